#!/usr/bin/env python3
"""Records which functions of the suite's own binaries a start of the portal runs, for the linker
to lay them out side by side (cmake/start-order/<binary>.txt, read by kv_order_start_code).

Code the start runs lies scattered over the whole text of each binary; the kernel maps the pages
around each one it touches, so without the order nearly all of the portal's and the modules
library's code is resident after a start. Run it again after large changes to the start:

    scripts/start-order.py [build-dir]

It runs the start-up benchmark once with the portal under callgrind (from launch through the
main window to its close) and writes one list of mangled names per binary: first, sorted, the
functions run up to the main window's first frame, then, sorted, those run only after it, so
that the frame needs as few pages of code as the start can have.
"""
import os
import re
import subprocess
import sys
import tempfile

# The binaries by file name, with their place in the installation tree.
BINARIES = {"KVPortalnew": "KVPortalnew", "KVModules.so": "Modules/KVModules.so",
            "libkvruntime.so": "libkvruntime.so"}


def executed_functions(profile):
    """{binary file name: set of mangled function names} of one callgrind output."""
    objects, functions, executed = {}, {}, {}
    current = None
    with open(profile, errors="replace") as lines:
        for line in lines:
            match = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if match:
                kind, number, name = match.groups()
                if name:
                    objects[number] = os.path.basename(name)
                if kind == "ob":
                    current = objects[number]
                continue
            match = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if match:
                kind, number, name = match.groups()
                if name:
                    functions[number] = name
                if kind == "fn" and current in BINARIES:
                    name = functions[number]
                    if re.fullmatch(r"[A-Za-z_][\w.$]*", name):
                        executed.setdefault(current, set()).add(name)
    return executed


def cold_parts(binary, names):
    """The parts the compiler split off `names` as unlikely to run (name.cold). callgrind counts
    them with their function, but they lie in a section of their own, where a start that runs
    into one of them touches a page of its own."""
    symbols = subprocess.run(["nm", "--defined-only", binary], capture_output=True, text=True,
                             check=True).stdout.split()
    return {symbol for symbol in symbols
            if symbol.endswith(".cold") and symbol.removesuffix(".cold") in names}


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ)
        # The bench driver calls the marked function at the main window's first frame; the
        # profile up to there is written as callgrind.<pid>.1, the rest as callgrind.<pid>.
        env["KV_BENCH_WRAPPER"] = (
            "valgrind --tool=callgrind --demangle=no --dump-instr=no "
            "--dump-before=kvBenchMainWindowPainted "
            f"--callgrind-out-file={folder}/callgrind.%p")
        subprocess.run([os.path.join(build, "bench", "startup_bench"), "1"], env=env, check=True)
        before, after = {}, {}
        for profile in os.listdir(folder):
            part = before if re.fullmatch(r"callgrind\.\d+\.\d+", profile) else after
            for binary, names in executed_functions(os.path.join(folder, profile)).items():
                part.setdefault(binary, set()).update(names)
    target = os.path.join(source, "cmake", "start-order")
    os.makedirs(target, exist_ok=True)
    for binary in sorted(before.keys() | after.keys()):
        file = os.path.join(build, "portal", BINARIES[binary])
        first = before.get(binary, set())
        first |= cold_parts(file, first)
        then = after.get(binary, set()) - first
        then |= cold_parts(file, then) - first
        path = os.path.join(target, binary.removesuffix(".so") + ".txt")
        with open(path, "w") as out:
            out.writelines(name + "\n" for name in sorted(first) + sorted(then))
        print(f"{path}: {len(first)} functions up to the main window's first frame, "
              f"{len(then)} after")


if __name__ == "__main__":
    main()
