#!/usr/bin/env python3
"""Fails when a folder of src/ reaches up: a source or header that includes a header of a folder
not below its own, or a folder's fragment that links the library of a folder not below it. It
also fails when a folder includes the headers of a folder its library does not link, directly or
through the folders it links (the lowest four every library links). The order is the one
cmake/KVLayers.cmake declares (bottom first); src/outside/* sits above all."""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
LINK = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)", re.S)
OUTSIDE = "outside"
# What every subsystem library links (kv_core and what it stands on).
ALWAYS_LINKED = {"core", "platform", "runtime", "foundation"}


def declared_order(layers_file):
    """The folder names of the KV_SRC_FOLDERS list, bottom first."""
    text = re.sub(r"#[^\n]*", "", layers_file.read_text(encoding="utf-8"))
    match = re.search(r"set\(KV_SRC_FOLDERS(.*?)\)", text, re.S)
    if not match:
        sys.exit(f"check-layers: no KV_SRC_FOLDERS list in {layers_file}")
    return match.group(1).split()


def folder_of(path, src):
    """The src folder a path lies in, or None outside src/."""
    try:
        parts = path.resolve().relative_to(src.resolve()).parts
    except ValueError:
        return None
    return parts[0] if len(parts) > 1 else None


def included_folder(source, header, src, folders):
    """The src folder of the header an include line names, or None for system headers."""
    local = source.parent / header
    if local.exists():
        return folder_of(local, src)
    first = header.split("/")[0]
    if "/" in header and first in folders and (src / header).exists():
        return first
    return None


def check(root):
    src = root / "src"
    order = declared_order(root / "cmake" / "KVLayers.cmake")
    rank = {name: index for index, name in enumerate(order)}
    rank[OUTSIDE] = len(order)
    present = {p.name for p in src.iterdir() if p.is_dir()}
    faults = [f"src/{name}/ is not in cmake/KVLayers.cmake" for name in sorted(present - set(rank))]

    def below(lower, upper):
        return lower == upper or rank[lower] < rank[upper]

    included = {name: set() for name in rank}
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        own = folder_of(path, src)
        if own not in rank:
            continue
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = included_folder(path, match.group(1), src, present)
            if target not in rank or target == own:
                continue
            included[own].add(target)
            if not below(target, own):
                faults.append(f"{path.relative_to(root)}:{number}: {own} includes "
                              f"{match.group(1)} of {target}, which is not below it")

    links = {name: set() for name in rank}
    for fragment in sorted(src.glob("*/*.cmake")) + sorted(src.glob("*/CMakeLists.txt")):
        own = fragment.parent.name
        if own not in rank:
            continue
        text = re.sub(r"#[^\n]*", "", fragment.read_text(encoding="utf-8"))
        for match in LINK.finditer(text):
            for name in match.group(2).split():
                if name not in rank or name == OUTSIDE:
                    continue
                if match.group(1) == own:
                    links[own].add(name)
                if not below(name, own):
                    faults.append(f"{fragment.relative_to(root)}: {match.group(1)} links {name}, "
                                  "which is not below it")

    def linked(name):
        reached, pending = set(ALWAYS_LINKED), [name]
        while pending:
            for other in links[pending.pop()] - reached:
                reached.add(other)
                pending.append(other)
        return reached

    for name in order:
        for target in sorted(included[name] - linked(name) - {name}):
            faults.append(f"src/{name}/ includes headers of {target} but does not link it")
    return order, faults


def main():
    root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT
    order, faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} faults against the folder order of "
              "cmake/KVLayers.cmake", file=sys.stderr)
        return 1
    print("check-layers: " + " < ".join(order))
    return 0


if __name__ == "__main__":
    sys.exit(main())
