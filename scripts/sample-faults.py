#!/usr/bin/python3
"""Draws faults at random from the product code of folders of src/ and tells which the tests catch.

The places come from the compiler's own view of the code (libclang, Debian's python3-clang,
fed with the build's compile_commands.json; a unity batch is parsed whole with its own flags),
so a fault lands on code and never on a comment or a string. The kinds of fault:
  comparison   < and <=, > and >=, == and != traded (built-in and overloaded operators)
  logic        && and || traded
  negated      the condition of an if, a while or a ?: negated
  literal      true and false traded; an integer literal 0 made 1, any other n made n+1
  early-return a void function returns at once; a bool function returns false or true at once
  ignored      a bool call that a condition checks taken as true without its result
The folder's tests must build and pass without a fault first. Each fault is put in, the test
programs built and run (a time-out is five times the clean run, a minute at least), and the file
put back, also on Ctrl-C, SIGTERM or a failure (a fault left by a run killed outright is put back
at the next start). Faults that do not build are drawn past until COUNT have built. With
--journeys, a survivor also builds the whole installation and runs the journeys the pattern
names (slow). --again runs the survivors a run kept, e.g. after tests were added.

  scripts/sample-faults.py FOLDER... [--count 20] [--seed N] [--build-dir build] [--jobs 3]
                           [--timeout S] [--program NAME]... [--journeys REGEX] [--list]
  scripts/sample-faults.py --again build/faults/survivors-SEED.json

The seed (printed; drawn from the clock without --seed) and the code decide the sample. Outcomes
per fault, the survivors' diffs and a summary per folder are printed and kept in
<build>/faults/. A developer's tool run by hand: not part of CI, not a gate.
"""

import argparse
import dataclasses
import difflib
import functools
import json
import os
import pathlib
import random
import re
import signal
import subprocess
import sys
import time

from clang import cindex
from mutate import ROOT, build

K = cindex.CursorKind
COMPARISON_SWAPS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
LOGIC_SWAPS = {"&&": "||", "||": "&&"}
CONDITION_HOLDERS = {K.IF_STMT, K.WHILE_STMT, K.CONDITIONAL_OPERATOR}
FUNCTIONS = {K.FUNCTION_DECL, K.CXX_METHOD}
INTEGER = re.compile(r"(0[xX][0-9a-fA-F]+|[0-9]+)([uUlLzZ]*)")


@dataclasses.dataclass(frozen=True, order=True)
class Fault:
    file: str  # relative to the repository
    start: int  # byte offsets of the text replaced
    end: int
    replacement: str
    kind: str
    was: bytes  # the text replaced

    def apply(self, text: bytes) -> bytes:
        return text[: self.start] + self.replacement.encode() + text[self.end :]

    def diff(self, text: bytes) -> str:
        before = text.decode("utf-8", "replace").splitlines(keepends=True)
        after = self.apply(text).decode("utf-8", "replace").splitlines(keepends=True)
        return "".join(difflib.unified_diff(before, after, "a/" + self.file, "b/" + self.file, n=2))


class FaultFinder:
    """Walks the translation units that compile a folder's sources, collecting fault places."""

    def __init__(self, build_dir: pathlib.Path, folder: str):
        self.folder_dir = (ROOT / "src" / folder).resolve()
        self.database = cindex.CompilationDatabase.fromDirectory(str(build_dir))
        self.build_dir = build_dir
        self.texts = {}
        self.faults = set()

    def find(self):
        index = cindex.Index.create()
        for unit in self.translation_units():
            parsed = index.parse(unit, args=self.arguments_of(unit))
            for child in parsed.cursor.get_children():
                if self.is_ours(child):
                    self.walk(child, [])
        return sorted(self.faults)

    def translation_units(self):
        """The compiled files that hold the folder's sources: the sources or their batches."""
        with open(self.build_dir / "compile_commands.json", encoding="utf-8") as commands:
            files = sorted({entry["file"] for entry in json.load(commands)})
        units = []
        for name in files:
            path = pathlib.Path(name)
            members = [path]
            if "kv_unity" in path.parts:
                members = [(path.parent / line.split('"')[1]).resolve()
                           for line in path.read_text(encoding="utf-8").splitlines()
                           if line.startswith("#include \"")]
            if any(self.folder_dir in member.parents for member in members):
                units.append(name)
        return units

    def arguments_of(self, unit):
        arguments = list(next(iter(self.database.getCompileCommands(unit))).arguments)[1:]
        kept, skip_next = [], False
        for argument in arguments:
            if skip_next:
                skip_next = False
            elif argument == "-o":
                skip_next = True
            elif argument not in ("-c", unit):
                kept.append(argument)
        return kept + ["-Wno-unknown-warning-option"]

    def is_ours(self, cursor):
        location = cursor.location.file
        return location is not None and self.folder_dir in self.path_of(location.name).parents

    @functools.cache
    def path_of(self, name):
        # A batch includes its sources by a relative path ("../../src/...").
        return pathlib.Path(os.path.normpath(name))

    def text_of(self, name):
        if name not in self.texts:
            self.texts[name] = pathlib.Path(name).read_bytes()
        return self.texts[name]

    def add(self, cursor, start, end, replacement, kind):
        name = cursor.location.file.name
        self.faults.add(Fault(str(self.path_of(name).relative_to(ROOT)), start, end,
                              replacement, kind, self.text_of(name)[start:end]))

    def source(self, cursor):
        """The text of a cursor when it stands whole in its own file, else None."""
        extent = cursor.extent
        if (extent.start.file is None or extent.end.file is None
                or extent.start.file.name != cursor.location.file.name
                or extent.end.file.name != extent.start.file.name
                or extent.end.offset <= extent.start.offset):
            return None
        return self.text_of(extent.start.file.name)[extent.start.offset : extent.end.offset]

    def walk(self, cursor, parents):
        self.visit(cursor, parents)
        for child in cursor.get_children():
            if self.is_ours(child):
                self.walk(child, parents + [cursor])

    def visit(self, cursor, parents):
        kind = cursor.kind
        if kind == K.BINARY_OPERATOR:
            self.binary_operator(cursor)
        elif kind == K.CALL_EXPR and cursor.spelling.startswith("operator"):
            self.overloaded_operator(cursor)
        elif kind == K.CALL_EXPR:
            self.checked_call(cursor, parents)
        elif kind in CONDITION_HOLDERS:
            self.condition(cursor)
        elif kind == K.CXX_BOOL_LITERAL_EXPR:
            self.bool_literal(cursor)
        elif kind == K.INTEGER_LITERAL:
            self.integer_literal(cursor)
        elif kind in FUNCTIONS:
            self.early_return(cursor)

    def operator_between(self, cursor, left, right):
        """The operator token between two operands, with its offset, when the file shows it."""
        if self.source(left) is None or self.source(right) is None:
            return None, None
        text = self.text_of(cursor.location.file.name)
        between = text[left.extent.end.offset : right.extent.start.offset]
        token = between.strip().decode(errors="replace")
        if not token or " " in token:
            return None, None
        return token, left.extent.end.offset + between.index(token.encode())

    def binary_operator(self, cursor):
        children = list(cursor.get_children())
        if len(children) != 2 or self.source(cursor) is None:
            return
        token, offset = self.operator_between(cursor, *children)
        swaps = {**COMPARISON_SWAPS, **LOGIC_SWAPS}
        if token in swaps:
            kind = "comparison" if token in COMPARISON_SWAPS else "logic"
            self.add(cursor, offset, offset + len(token), swaps[token], kind)

    def overloaded_operator(self, cursor):
        token = cursor.spelling[len("operator"):]
        children = list(cursor.get_children())
        if token not in COMPARISON_SWAPS or len(children) != 3 or self.source(cursor) is None:
            return
        found, offset = self.operator_between(cursor, children[0], children[2])
        if found == token:
            self.add(cursor, offset, offset + len(token), COMPARISON_SWAPS[token], "comparison")

    def checked_call(self, cursor, parents):
        text = self.source(cursor)
        if text is None or cursor.type.kind != cindex.TypeKind.BOOL or not text.endswith(b")"):
            return
        holders = [p for p in parents if p.kind not in (K.UNEXPOSED_EXPR, K.PAREN_EXPR)]
        if not holders:
            return
        holder = holders[-1]
        start, end = cursor.extent.start.offset, cursor.extent.end.offset
        checked = ((holder.kind in CONDITION_HOLDERS and self.is_condition_of(holder, start, end))
                   or (holder.kind == K.UNARY_OPERATOR
                       and (self.source(holder) or b"").startswith(b"!"))
                   or (holder.kind == K.BINARY_OPERATOR
                       and self.operator_between(holder, *holder.get_children())[0]
                       in LOGIC_SWAPS))
        if checked:
            self.add(cursor, start, end,
                     f"(static_cast<void>({text.decode()}), true)", "ignored")

    @staticmethod
    def is_condition_of(holder, start, end):
        condition = next(holder.get_children()).extent
        return condition.start.offset <= start and end <= condition.end.offset

    def condition(self, cursor):
        children = list(cursor.get_children())
        if len(children) < 2 or not children[0].kind.is_expression():
            return
        condition = children[0]
        text = self.source(condition)
        whole = self.source(cursor)
        if text is None or whole is None or whole.startswith(b"if constexpr"):
            return
        start = condition.extent.start.offset
        before = self.text_of(cursor.location.file.name)[:start].rstrip()
        if cursor.kind != K.CONDITIONAL_OPERATOR and not before.endswith(b"("):
            return  # an if with an init statement
        self.add(condition, start, condition.extent.end.offset, f"!({text.decode()})", "negated")

    def bool_literal(self, cursor):
        text = self.source(cursor)
        if text in (b"true", b"false"):
            start = cursor.extent.start.offset
            self.add(cursor, start, start + len(text),
                     "false" if text == b"true" else "true", "literal")

    def integer_literal(self, cursor):
        text = self.source(cursor)
        match = INTEGER.fullmatch(text.decode(errors="replace")) if text else None
        if not match:
            return
        digits, suffix = match.groups()
        hexadecimal = digits.lower().startswith("0x")
        value = int(digits, 16) if hexadecimal else int(digits)
        changed = 1 if value == 0 else value + 1
        spelled = hex(changed) if hexadecimal else str(changed)
        start = cursor.extent.start.offset
        self.add(cursor, start, start + len(text), spelled + suffix, "literal")

    def early_return(self, cursor):
        if not cursor.is_definition():
            return
        bodies = [c for c in cursor.get_children() if c.kind == K.COMPOUND_STMT]
        if len(bodies) != 1 or self.source(bodies[0]) is None:
            return
        body = bodies[0]
        statements = list(body.get_children())
        if not statements or statements[0].kind == K.RETURN_STMT:
            return
        result = cursor.result_type.kind
        at = body.extent.start.offset + 1
        if result == cindex.TypeKind.VOID:
            self.add(body, at, at, " return;", "early-return")
        elif result == cindex.TypeKind.BOOL:
            for value in ("false", "true"):
                self.add(body, at, at, f" return {value};", "early-return")


class FaultInPlace:
    """One fault written into its file; the original is kept beside the build until put back, so
    that a run killed outright leaves what the next run needs to put the file back."""

    def __init__(self, keep_dir: pathlib.Path):
        self.record = keep_dir / "in-place.json"

    def put_back_leftover(self):
        if self.record.exists():
            kept = json.loads(self.record.read_text(encoding="utf-8"))
            (ROOT / kept["file"]).write_bytes(kept["original"].encode("latin-1"))
            self.record.unlink()
            print(f"put back {kept['file']}, left with a fault by an earlier run")

    def put_in(self, fault: Fault, original: bytes):
        kept = {"file": fault.file, "original": original.decode("latin-1")}  # any bytes
        self.record.write_text(json.dumps(kept), encoding="utf-8")
        (ROOT / fault.file).write_bytes(fault.apply(original))

    def put_back(self, fault: Fault, original: bytes):
        (ROOT / fault.file).write_bytes(original)
        self.record.unlink(missing_ok=True)


def draw_order(faults, rng):
    """Every fault in a random order that takes each next fault's kind at even odds, so that the
    many literals do not crowd out the rarer kinds."""
    by_kind = {}
    for fault in faults:
        by_kind.setdefault(fault.kind, []).append(fault)
    for kind_faults in by_kind.values():
        rng.shuffle(kind_faults)
    order = []
    while by_kind:
        kind = rng.choice(sorted(by_kind))
        order.append(by_kind[kind].pop())
        if not by_kind[kind]:
            del by_kind[kind]
    return order


def run(command, log, timeout, environment=None):
    """The exit code, None on a time-out; the process group ends with the run."""
    process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=environment,
                               start_new_session=True)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    finally:
        if process.returncode is None:  # timed out or interrupted
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


class Sampler:
    def __init__(self, args):
        self.args = args
        self.build_dir = (ROOT / args.build_dir).resolve()
        self.keep_dir = self.build_dir / "faults"
        self.keep_dir.mkdir(parents=True, exist_ok=True)
        self.in_place = FaultInPlace(self.keep_dir)
        self.environment = {**os.environ, "QT_QPA_PLATFORM": "offscreen",
                            "KV_BUILD_TREE": str(self.build_dir / "portal")}

    def test_programs(self, folder):
        return self.args.program or [f"kv_{folder}_tests"]

    def run_tests(self, folder, log, timeout):
        """The first failing exit code of the folder's test programs, 0 when all pass, None on a
        time-out."""
        for program in self.test_programs(folder):
            code = run([str(self.build_dir / "tests" / "bin" / program)], log, timeout,
                       self.environment)
            if code != 0:
                return code
        return 0

    def clean_run(self, folder):
        """Builds and runs the tests on the code as it stands: they must pass, and their time
        sets the time-out of a run with a fault unless one is given."""
        with open(self.keep_dir / f"{folder}-clean.log", "w", encoding="utf-8") as log:
            if not build(self.build_dir, self.args.jobs, self.test_programs(folder), log):
                sys.exit(f"{folder}: the tests do not build without a fault: see {log.name}")
            started = time.monotonic()
            if self.run_tests(folder, log, 3600) != 0:
                sys.exit(f"{folder}: the tests fail without a fault: see {log.name}")
        return self.args.timeout or max(60, round(5 * (time.monotonic() - started)))

    def outcome(self, folder, log, timeout):
        if not build(self.build_dir, self.args.jobs, self.test_programs(folder), log):
            return "did not build"
        code = self.run_tests(folder, log, timeout)
        if code is None:
            return "timed out"
        if code != 0:
            return "caught"
        if not self.args.journeys:
            return "survived"
        if not build(self.build_dir, self.args.jobs, ["all"], log):
            return "did not build"
        code = run(["ctest", "--test-dir", str(self.build_dir), "-R", self.args.journeys,
                    "--output-on-failure"], log, None)  # each journey has its own time-out
        return "timed out" if code is None else "caught" if code != 0 else "survived"

    def sample(self, folder, seed, rows):
        faults = FaultFinder(self.build_dir, folder).find()
        print(f"{folder}: {len(faults)} places", flush=True)
        if self.args.list:
            for kind in sorted({f.kind for f in faults}):
                print(f"  {kind}: {sum(1 for f in faults if f.kind == kind)}")
            return
        order = draw_order(faults, random.Random(f"{seed}:{folder}"))
        self.run_faults(folder, order, self.args.count, f"{folder}-{seed}", rows)

    def again(self, folder, faults, rows):
        """Runs faults of an earlier report again, those whose code is still there."""
        standing = [f for f in faults if f.was == (ROOT / f.file).read_bytes()[f.start : f.end]]
        for fault in sorted(set(faults) - set(standing)):
            print(f"{folder}: the code of {fault.file} @{fault.start} has changed, not run again")
        self.run_faults(folder, standing, len(standing), f"{folder}-again", rows)

    def run_faults(self, folder, faults, count, label, rows):
        timeout = self.clean_run(folder)
        built = 0
        for fault in faults:
            if built >= count:
                break
            original = (ROOT / fault.file).read_bytes()
            log_path = self.keep_dir / f"{label}-{len(rows) + 1:03d}.log"
            started = time.monotonic()
            with open(log_path, "w", encoding="utf-8") as log:
                log.write(fault.diff(original) + "\n")
                log.flush()
                try:
                    self.in_place.put_in(fault, original)
                    outcome = self.outcome(folder, log, timeout)
                finally:
                    self.in_place.put_back(fault, original)
            built += outcome != "did not build"
            rows.append((fault, outcome, fault.diff(original)))
            print(f"[{folder} {built}/{count}] {outcome:13} {fault.kind:12} {fault.file} "
                  f"@{fault.start} ({time.monotonic() - started:.0f} s, {log_path.name})",
                  flush=True)

    def report(self, results, seed):
        lines = [f"seed {seed}, {time.strftime('%Y-%m-%d', time.gmtime())}", ""]
        for folder, rows in results.items():
            for fault, outcome, diff in rows:
                if outcome == "survived":
                    lines += [f"survived ({fault.kind}):", diff]
        lines += ["| folder | built | caught | survived | timed out | not built | share caught |",
                  "|---|---|---|---|---|---|---|"]
        for folder, rows in results.items():
            counts = {o: sum(1 for _, outcome, _ in rows if outcome == o)
                      for o in ("caught", "survived", "timed out", "did not build")}
            built = len(rows) - counts["did not build"]
            caught = counts["caught"] + counts["timed out"]
            share = f"{100 * caught / built:.0f} %" if built else "-"
            lines.append(f"| {folder} | {built} | {counts['caught']} | {counts['survived']} | "
                         f"{counts['timed out']} | {counts['did not build']} | {share} |")
        text = "\n".join(lines) + "\n"
        (self.keep_dir / f"report-{seed}.md").write_text(text, encoding="utf-8")
        survivors = [{"folder": folder, **dataclasses.asdict(fault), "was": fault.was.decode()}
                     for folder, rows in results.items()
                     for fault, outcome, _ in rows if outcome == "survived"]
        (self.keep_dir / f"survivors-{seed}.json").write_text(json.dumps(survivors, indent=1),
                                                             encoding="utf-8")
        print("\n" + text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="*", help="folders of src/")
    parser.add_argument("--count", type=int, default=20, help="faults that build, per folder")
    parser.add_argument("--seed", type=int, help="the sample's seed (from the clock without it)")
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--timeout", type=int,
                        help="seconds per test run (five times a run without a fault, 60 at least)")
    parser.add_argument("--program", action="append",
                        help="a test program to run, again for more (kv_FOLDER_tests without it)")
    parser.add_argument("--journeys", help="also run the journeys ctest -R matches on survivors")
    parser.add_argument("--again", metavar="SURVIVORS",
                        help="run the survivors a run kept (build/faults/survivors-*.json)")
    parser.add_argument("--list", action="store_true", help="count the places, run nothing")
    args = parser.parse_args()
    if not args.folders and not args.again:
        parser.error("name the folders of src/ to sample")
    seed = args.seed if args.seed is not None else int(time.time()) % 100000
    print(f"seed {seed}", flush=True)
    # SIGTERM and SIGHUP end the run as Ctrl-C does, through the put-back of the fault in place
    # (SIGINT too: a run started in the background of a script would ignore it).
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.default_int_handler)
    sampler = Sampler(args)
    sampler.in_place.put_back_leftover()
    again = {}
    if args.again:
        for entry in json.loads(pathlib.Path(args.again).read_text(encoding="utf-8")):
            folder = entry.pop("folder")
            entry["was"] = entry["was"].encode()
            again.setdefault(folder, []).append(Fault(**entry))
    results = {}
    try:
        for folder in again or args.folders:
            results[folder] = []
            if again:
                sampler.again(folder, again[folder], results[folder])
            else:
                sampler.sample(folder, seed, results[folder])
    except KeyboardInterrupt:
        print("interrupted: the report holds the faults run so far")
    finally:
        if any(results.values()):
            # The build as the code stands again.
            with open(sampler.keep_dir / "restore.log", "w", encoding="utf-8") as log:
                targets = sorted({p for f in results for p in sampler.test_programs(f)})
                if not build(sampler.build_dir, args.jobs, targets, log):
                    print("the closing build failed: see", sampler.keep_dir / "restore.log")
    if not args.list:
        sampler.report(results, seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
