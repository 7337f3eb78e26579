#!/usr/bin/env python3
"""Prints the speed table of the suite for an older tree beside the current build, in one run.

    bench/run_table.py [--old COMMIT] [--old-build DIR] [--megabytes 200] [--rounds 5]
                       [--starts 9] [--passes 1] [--keep-old]

The older tree (by default the commit where this branch left main) is checked out in a
temporary worktree and its installation and benchmarks are built there with the shared compiler
cache; the current tree's build folder (BUILD_DIR, default build/) is brought up to date. Each
tree's own benchmarks then run one after the other, `--passes` times (old first, then new
first, in turn); every figure is the median of its benchmark's rounds, and over several passes
the median of the passes (with two, their mean). Each tree runs its own benchmark programs: the
start-up benchmark's driver is preloaded into the portal and links the runtime library of the
build it comes from, so one driver cannot measure another tree's portal.
Not run by CI: it needs some 600 MB of disk and a few minutes.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
FLAGS = "-O2 -g1 -DNDEBUG"  # as scripts/build.sh, so that the compiler cache serves both trees


def git(*args, cwd=REPO):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True,
                          text=True).stdout.strip()


def build_environment(source):
    env = dict(os.environ)
    env.setdefault("CCACHE_DIR", os.path.expanduser("~/.cache/ccache"))
    env["CCACHE_BASEDIR"] = source
    env.setdefault("CCACHE_NOHASHDIR", "1")
    return env


def bench_targets(build):
    """The installation tree's programs and libraries, and the benchmarks."""
    listed = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True,
                            capture_output=True, text=True).stdout.splitlines()
    targets = [line.split(":")[0] for line in listed
               if line.startswith("portal/") and "LINKER" in line]
    return targets + ["bench/all"]


def build_tree(source, build, jobs):
    env = build_environment(source)
    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        f"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO={FLAGS}",
                        f"-DCMAKE_C_FLAGS_RELWITHDEBINFO={FLAGS}"],
                       check=True, env=env, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--parallel", str(jobs), "--target",
                    *bench_targets(build)], check=True, env=env, stdout=subprocess.DEVNULL)


def run(program, *args):
    done = subprocess.run([program, *map(str, args)], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{program} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
    return done.stdout


def number(pattern, text, default=None):
    found = re.search(pattern, text, re.M)
    return float(found.group(1)) if found else default


def datamgr_figures(build, megabytes, rounds):
    text = run(os.path.join(build, "bench", "datamgr_backup_bench"), megabytes, rounds)
    seconds = r"\s+([\d.]+) s"
    return {
        "unzip": number(r"unzip ([\d.]+) s", text),
        "cp": number(r"cp -r ([\d.]+) s", text),
        # Printed by newer benchmarks only: cp -r followed by sync of the copied files.
        "durable floor": number(r"^durable floor" + seconds, text),
        "tool backup": number(r"^tool backup" + seconds, text),
        "one-click backup": number(r"^one-click backup" + seconds, text),
        "tool restore": number(r"^tool restore" + seconds, text),
        "one-click restore": number(r"^one-click restore" + seconds, text),
        # Printed by newer benchmarks only: the disk's own limit for a restore.
        "write limit": number(r"^write limit" + seconds, text),
        "tool start": number(r"^tool start" + seconds, text),
        "remove limit": number(r"^remove limit" + seconds, text),
        # Printed by newer benchmarks only: the tool backup's work done by a least program.
        "archive floor": number(r"^archive floor" + seconds, text),
        "flushed floor": number(r"^flushed floor" + seconds, text),
    }


def startup_figures(build, starts):
    text = run(os.path.join(build, "bench", "startup_bench"), starts)
    row = r"\s+([\d.]+) ms\s+[\d.]+x\s+([\d.]+) MiB"
    figures = {}
    for key, label in (("bare", "bare Qt window, first paint"),
                       ("login", "launch to the login step"),
                       ("main", "launch to the main window"),
                       # Printed by newer benchmarks only: the floors of the portal's start.
                       ("floor", "floor: portal's libraries and font"),
                       ("keyed floor", "floor: the same + a keyed store"),
                       ("own floor", "the same + the suite's own libraries"),
                       ("http floor", "the same + the HTTP library in use")):
        found = re.search("^  " + re.escape(label) + row, text, re.M)
        figures[key + " ms"] = float(found.group(1)) if found else None
        figures[key + " MiB"] = float(found.group(2)) if found else None
    return figures


def division_figures(build):
    """The median times of opening the new-company guide's division list, of 400 and of 3,400
    lines; none for a tree without the benchmark."""
    program = os.path.join(build, "bench", "guide_division_bench")
    if not os.path.exists(program):
        return {"division 400": None, "division 3400": None}
    text = run(program, "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true")
    return {f"division {lines}": number(rf"^firstOpen/{lines}/real_time_median\s+([\d.]+) ms", text)
            for lines in (400, 3400)}


def median_of(passes, key):
    values = [p[key] for p in passes if p.get(key) is not None]
    return statistics.median(values) if values else None


def ratio(top, bottom):
    return top / bottom if top is not None and bottom else None


# (figure, how it is computed from one tree's medians, goal, whether higher is better)
# A backup must survive a power cut, so both backups are held to the durable floor; a plain
# cp -r, which flushes nothing, is printed under each as a limit.
ROWS = [
    ("tool backup / durable floor (cp -r, then sync of the files)",
     lambda f: ratio(f["tool backup"], f["durable floor"]),
     lambda f: f"{f['tool backup']:.2f} s / {f['durable floor']:.2f} s", 2.0, False),
    ("unzip / tool restore", lambda f: ratio(f["unzip"], f["tool restore"]),
     lambda f: f"{f['unzip']:.2f} s / {f['tool restore']:.2f} s", 3.0, True),
    ("one-click backup / durable floor (cp -r, then sync of the files)",
     lambda f: ratio(f["one-click backup"], f["durable floor"]),
     lambda f: f"{f['one-click backup']:.2f} s / {f['durable floor']:.2f} s", 2.0, False),
    ("unzip / one-click restore", lambda f: ratio(f["unzip"], f["one-click restore"]),
     lambda f: f"{f['unzip']:.2f} s / {f['one-click restore']:.2f} s", 3.0, True),
    ("launch → login step / bare Qt window", lambda f: ratio(f["login ms"], f["bare ms"]),
     lambda f: f"{f['login ms']:.0f} ms / {f['bare ms']:.0f} ms", 2.0, False),
    ("launch → main window / bare Qt window", lambda f: ratio(f["main ms"], f["bare ms"]),
     lambda f: f"{f['main ms']:.0f} ms / {f['bare ms']:.0f} ms", 3.0, False),
    ("peak memory at the main window / bare Qt window",
     lambda f: ratio(f["main MiB"], f["bare MiB"]),
     lambda f: f"{f['main MiB']:.1f} MiB / {f['bare MiB']:.1f} MiB", 2.0, False),
    ("opening the guide's division list of 3,400 lines / of 400 lines",
     lambda f: ratio(f["division 3400"], f["division 400"]),
     lambda f: f"{f['division 3400']:.1f} ms / {f['division 400']:.1f} ms", 1.5, False),
]

def summed(*values):
    return None if any(value is None for value in values) else sum(values)


def seconds_over(top, bottom):
    return lambda f: f"{f[top]:.2f} s / {f[bottom]:.2f} s"


# The limits of this disk and machine, each printed under the figure it bounds.
BACKUP_LIMITS = [
    ("(not a goal) tool backup / cp -r, which flushes nothing",
     lambda f: ratio(f["tool backup"], f["cp"]), seconds_over("tool backup", "cp")),
    ("limit: least backup program / cp -r (same work: crash record, pinned reads, one stored "
     "archive renamed)", lambda f: ratio(f["archive floor"], f["cp"]),
     seconds_over("archive floor", "cp")),
    ("limit: (least backup program + a bare start of the tool) / cp -r",
     lambda f: ratio(summed(f["archive floor"], f["tool start"]), f["cp"]),
     lambda f: f"({f['archive floor']:.2f} + {f['tool start']:.2f}) s / {f['cp']:.2f} s"),
    ("limit: least backup program, archive flushed before its rename / cp -r",
     lambda f: ratio(f["flushed floor"], f["cp"]), seconds_over("flushed floor", "cp")),
]
RESTORE_LIMITS = [
    ("limit: unzip / writing the restored bytes (fsync per file, then the folder)",
     lambda f: ratio(f["unzip"], f["write limit"]), seconds_over("unzip", "write limit")),
    ("limit: unzip / (writing the bytes + a bare start of the tool)",
     lambda f: ratio(f["unzip"], summed(f["write limit"], f["tool start"])),
     lambda f: f"{f['unzip']:.2f} s / ({f['write limit']:.2f} + {f['tool start']:.2f}) s"),
    # A restore also removes the files it replaces, and on a disk that discards freed blocks as
    # they go that is no small part of its time.
    ("limit: unzip / (writing the bytes + removing the files they replace + a bare start of the "
     "tool)", lambda f: ratio(f["unzip"], summed(f["write limit"], f["remove limit"],
                                                f["tool start"])),
     lambda f: (f"{f['unzip']:.2f} s / ({f['write limit']:.2f} + {f['remove limit']:.2f} + "
                f"{f['tool start']:.2f}) s")),
]


def over_bare(name, key, unit):
    """A limit row: a yardstick window's figure over the bare window's (unit "ms" or "MiB")."""
    top, bottom = f"{key} {unit}", f"bare {unit}"
    digits = 0 if unit == "ms" else 1
    return (name, lambda f: ratio(f[top], f[bottom]),
            lambda f: f"{f[top]:.{digits}f} {unit} / {f[bottom]:.{digits}f} {unit}")


OWN_LIBRARIES = "(not a limit) that + the suite's own libraries loaded, no code run / bare Qt window"
# The network time's first exchange loads and initialises the HTTP library before the login step.
HTTP_LIBRARY = "(not a limit) that + the HTTP library loaded and initialised / bare Qt window"
START_LIMITS = [
    over_bare("limit: floor window (the portal's libraries + CJK font) / bare Qt window", "floor",
              "ms"),
    over_bare("limit: floor window + a keyed store opened / bare Qt window", "keyed floor", "ms"),
    over_bare(OWN_LIBRARIES, "own floor", "ms"),
]
LIMITS = {
    "tool backup / durable floor (cp -r, then sync of the files)": BACKUP_LIMITS,
    "one-click backup / durable floor (cp -r, then sync of the files)": [
        ("(not a goal) one-click backup / cp -r, which flushes nothing",
         lambda f: ratio(f["one-click backup"], f["cp"]), seconds_over("one-click backup", "cp")),
    ],
    "unzip / tool restore": RESTORE_LIMITS,
    "unzip / one-click restore": RESTORE_LIMITS,
    "launch → login step / bare Qt window": START_LIMITS,
    "launch → main window / bare Qt window": START_LIMITS + [
        over_bare(HTTP_LIBRARY, "http floor", "ms")],
    "peak memory at the main window / bare Qt window": [
        over_bare("limit: peak memory of the floor window + a keyed store / bare Qt window",
                  "keyed floor", "MiB"),
        over_bare(OWN_LIBRARIES, "own floor", "MiB"),
        over_bare(HTTP_LIBRARY, "http floor", "MiB"),
    ],
}


def cell(figures, value, detail):
    if value is None:
        return "n/a"
    try:
        return f"{value:.2f}× ({detail(figures)})"
    except (TypeError, KeyError):
        return f"{value:.2f}×"


def print_table(names, trees, rounds, starts, passes, megabytes):
    print(f"\nMedians: {rounds} rounds of backup and restore of {megabytes} MB, {starts} starts, "
          f"{passes} pass(es) of each tree")
    print(f"| figure | {' | '.join(names)} | goal |")
    print("|---|" + "---|" * len(names) + "---|")
    for name, compute, detail, goal, higher in ROWS:
        cells = []
        for figures in trees:
            value = compute(figures)
            mark = "" if value is None else (" met" if (value >= goal if higher else
                                                         value <= goal) else " not met")
            cells.append(cell(figures, value, detail) + mark)
        print(f"| {name} | {' | '.join(cells)} | {'≥' if higher else '≤'} {goal:g}× |")
        for limit, limit_compute, limit_detail in LIMITS.get(name, []):
            cells = [cell(figures, limit_compute(figures), limit_detail) for figures in trees]
            print(f"| ↳ {limit} | {' | '.join(cells)} | |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--old", help="commit of the older tree (default: where HEAD left main)")
    parser.add_argument("--old-build", help="an already built older tree's build folder")
    parser.add_argument("--new-build", default=os.environ.get("BUILD_DIR",
                                                              os.path.join(REPO, "build")))
    parser.add_argument("--megabytes", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--starts", type=int, default=9)
    parser.add_argument("--passes", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("KV_JOBS", "3")))
    parser.add_argument("--keep-old", action="store_true",
                        help="keep the older tree's worktree and build for another run")
    options = parser.parse_args()

    new_build = os.path.abspath(options.new_build)
    print(f"building the current tree in {new_build}", flush=True)
    build_tree(REPO, new_build, options.jobs)

    worktree = None
    old_build = options.old_build
    old_commit = options.old or git("merge-base", "HEAD", "main")
    if old_build is None:
        worktree = tempfile.mkdtemp(prefix="kv-bench-old-")
        os.rmdir(worktree)
        git("worktree", "add", "--detach", worktree, old_commit)
        old_build = os.path.join(worktree, "build")
        print(f"building {old_commit[:10]} in {worktree}", flush=True)
    try:
        if worktree:
            build_tree(worktree, old_build, options.jobs)
        names = [f"old {old_commit[:10]}" if worktree or options.old else "old", "new (current)"]
        builds = [os.path.abspath(old_build), new_build]
        passes = [[], []]
        for number_of_pass in range(options.passes):
            # Every other pass runs the new tree first, so that a drift of the machine's load
            # does not favour one tree.
            order = [0, 1] if number_of_pass % 2 == 0 else [1, 0]
            for index in order:
                build = builds[index]
                print(f"pass {number_of_pass + 1}: {names[index]}: backup and restore", flush=True)
                figures = datamgr_figures(build, options.megabytes, options.rounds)
                print(f"pass {number_of_pass + 1}: {names[index]}: start-up", flush=True)
                figures.update(startup_figures(build, options.starts))
                print(f"pass {number_of_pass + 1}: {names[index]}: division list", flush=True)
                figures.update(division_figures(build))
                passes[index].append(figures)
        trees = [{key: median_of(tree_passes, key) for key in tree_passes[0]}
                 for tree_passes in passes]
        print_table(names, trees, options.rounds, options.starts, options.passes,
                    options.megabytes)
    finally:
        if worktree and not options.keep_old:
            shutil.rmtree(worktree, ignore_errors=True)
            git("worktree", "prune")
        elif worktree:
            print(f"older tree kept in {worktree} (--old-build {old_build})")


if __name__ == "__main__":
    main()
