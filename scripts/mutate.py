#!/usr/bin/env python3
"""Puts deliberate faults into the code, one at a time, and tells which the tests catch.

For each fault of the lists in scripts/mutations/*.txt: the fault is applied to its file, the
targets it names are built, its test program runs with its filter, and the file is put back.
A fault is caught when the test program fails; a fault whose build fails is reported as such.
At the end the targets are built again from the code as it is.

  scripts/mutate.py [--build-dir build] [--jobs 3] [name-fragment ...]

Only the faults whose name or area contains one of the fragments run (all without any). A
developer's tool: it rewrites source files while it runs, so run it on a clean tree.

A list holds one fault per paragraph (lines "key: value", paragraphs split by blank lines,
"#" starts a comment line):
  name:  what the fault does
  file:  the source file, relative to the repository
  from:  text that occurs exactly once in the file ("\\n" for a line break)
  to:    what replaces it
  build: targets to build (the test program is always built)
  test:  the test program and its GoogleTest filter
"""

import argparse
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
LISTS = ROOT / "scripts" / "mutations"
KEYS = {"name", "file", "from", "to", "build", "test"}


def read_faults():
    faults = []
    for path in sorted(LISTS.glob("*.txt")):
        for paragraph in path.read_text(encoding="utf-8").split("\n\n"):
            fields = {}
            for line in paragraph.splitlines():
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                key, _, value = line.partition(":")
                key = key.strip()
                if key not in KEYS:
                    sys.exit(f"{path.name}: unknown key '{key}'")
                fields[key] = value.strip().replace("\\n", "\n")
            if not fields:
                continue
            missing = {"name", "file", "from", "to", "test"} - fields.keys()
            if missing:
                sys.exit(f"{path.name}: '{fields.get('name', '?')}' lacks {sorted(missing)}")
            fields["area"] = path.stem
            faults.append(fields)
    return faults


def build(build_dir, jobs, targets, log):
    command = ["cmake", "--build", str(build_dir), "--parallel", str(jobs), "--target", *targets]
    return subprocess.run(command, stdout=log, stderr=subprocess.STDOUT).returncode == 0


def run_test(build_dir, test, log):
    program, _, test_filter = test.partition(" ")
    command = [str(build_dir / "tests" / "bin" / program)]
    if test_filter.strip():
        command.append("--gtest_filter=" + test_filter.strip())
    try:
        return subprocess.run(command, stdout=log, stderr=subprocess.STDOUT,
                              timeout=1200).returncode
    except subprocess.TimeoutExpired:
        return -1


def targets_of(fault):
    return fault.get("build", "").split() + [fault["test"].split()[0]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("only", nargs="*")
    args = parser.parse_args()
    build_dir = (ROOT / args.build_dir).resolve()
    logs = build_dir / "mutations"
    logs.mkdir(parents=True, exist_ok=True)

    faults = [f for f in read_faults()
              if not args.only or any(o in f["name"] or o == f["area"] for o in args.only)]
    rows = []
    for index, fault in enumerate(faults, 1):
        source = ROOT / fault["file"]
        original = source.read_text(encoding="utf-8")
        if original.count(fault["from"]) != 1:
            rows.append((fault, "not applicable: the text is not there exactly once", 0))
            continue
        started = time.monotonic()
        log_path = logs / f"{index:02d}.log"
        with open(log_path, "w", encoding="utf-8") as log:
            try:
                source.write_text(original.replace(fault["from"], fault["to"]), encoding="utf-8")
                if not build(build_dir, args.jobs, targets_of(fault), log):
                    outcome = "build failed"
                else:
                    code = run_test(build_dir, fault["test"], log)
                    outcome = ("caught" if code > 0 else
                               "survived" if code == 0 else "caught (crash or time-out)")
            finally:
                source.write_text(original, encoding="utf-8")
        rows.append((fault, outcome, time.monotonic() - started))
        print(f"[{index}/{len(faults)}] {outcome:9} {fault['name']}  ({log_path})", flush=True)

    # The build as the code stands again.
    targets = sorted({t for fault in faults for t in targets_of(fault)})
    if targets:
        with open(logs / "restore.log", "w", encoding="utf-8") as log:
            if not build(build_dir, args.jobs, targets, log):
                print("the closing build failed: see", logs / "restore.log")

    print()
    print("| area | fault | test | outcome |")
    print("|---|---|---|---|")
    for fault, outcome, _ in rows:
        print(f"| {fault['area']} | {fault['name']} | {fault['test']} | {outcome} |")
    survived = sum(1 for _, outcome, _ in rows if not outcome.startswith("caught"))
    print(f"\n{len(rows) - survived} of {len(rows)} caught")
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
