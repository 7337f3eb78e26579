#!/usr/bin/env python3
"""Fails when a folder of src/ reaches up: a source or header that includes a header of a folder
not below its own, or a folder's fragment that links the library of a folder not below it. It
also fails when a folder includes the headers of a folder its library does not link, directly or
through the folders it links (the lowest four every library links). The order is the one
cmake/KVLayers.cmake declares (bottom first); src/outside/* sits above all. The window-free
folders it declares must include no header of a Qt GUI module (<QWidget>, <QColor>,
<QtGui/...>) and link no such module nor a folder that is not window-free. The window-free
libraries it declares in the folders above must do the same: none of their sources includes such
a header, directly or through the project's headers, and they link only window-free libraries.

Within a folder it fails on a circle: units (a header with its source of the same name) that
include each other round a loop, so that none of them can be understood or tested below the
others, or the source files of one class that call each other round a loop. The circles that
are known and not yet broken are listed in scripts/known-circles.txt; a circle outside that
list, or one that grew, fails, and so does a line that matches no circle any more."""

import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
LINK = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)", re.S)
SOURCES = re.compile(r"(?:target_sources|add_library)\(\s*(\w+)([^)]*)\)", re.S)
LIBRARY = re.compile(r"(?:add_library|kv_subsystem_library)\(\s*(\w+)")
OUTSIDE = "outside"
# What every subsystem library links (kv_core and what it stands on).
ALWAYS_LINKED = {"core", "platform", "runtime", "foundation"}
QT_TARGET = re.compile(r"Qt6?::(\w+)")


def declared_list(layers_file, name):
    """The names of a set(<name> ...) list of cmake/KVLayers.cmake, in order."""
    text = re.sub(r"#[^\n]*", "", layers_file.read_text(encoding="utf-8"))
    match = re.search(rf"set\({name}\s(.*?)\)", text, re.S)
    if not match:
        sys.exit(f"check-layers: no {name} list in {layers_file}")
    return match.group(1).split()


def qt_headers():
    """The folder of Qt's headers, as the installed Qt tells it."""
    for tool in ("qtpaths6", "qtpaths"):
        try:
            found = subprocess.run([tool, "--query", "QT_INSTALL_HEADERS"], capture_output=True,
                                   text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            continue
        if found and pathlib.Path(found).is_dir():
            return pathlib.Path(found)
    sys.exit("check-layers: no Qt headers found (qtpaths6 --query QT_INSTALL_HEADERS)")


def gui_header(header, headers, gui_modules):
    """Whether an include names a header of a Qt GUI module: <QtGui/QColor>, or <QColor>, which
    lies in the folder of a GUI module."""
    first, _, rest = header.partition("/")
    if first.startswith("Qt") and first[2:] in gui_modules and rest:
        return True
    if "/" in header or not header.startswith("Q"):
        return False
    return any((headers / f"Qt{module}" / header).is_file() for module in gui_modules)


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


def unit_of(path, src):
    """The unit a file belongs to: its path under src/ without suffix, so that a header and its
    source are one."""
    return path.resolve().relative_to(src.resolve()).with_suffix("").as_posix()


def included_unit(source, header, src):
    """The unit of src/ whose header an include line names, or None."""
    found = project_header(source, header, src)
    try:
        return unit_of(found, src) if found else None
    except ValueError:
        return None


def circles(edges):
    """The strongly connected components of more than one member, each sorted (Tarjan's, without
    recursion)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = len(index)
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return sorted(found)


def known_circles(root):
    """The lines of scripts/known-circles.txt as sets of units; none when the file is absent."""
    listed = root / "scripts" / "known-circles.txt"
    if not listed.is_file():
        return []
    lines = re.sub(r"#[^\n]*", "", listed.read_text(encoding="utf-8")).splitlines()
    return [set(line.split()) for line in lines if line.strip()]


# A function's definition at the start of a line: its name, maybe behind its class's, and "(".
DEFINITION = re.compile(
    r"^(?!(?:static|inline)\b)[A-Za-z_][^\n;()=]*?\b(?:(\w+)::)?(~?\w+)\s*\([^;]*$", re.M)
CLASS = re.compile(r"^\s*(?:class|struct)\s+(?:\w+\s+)?([A-Za-z_]\w*)\b[^;]*$", re.M)
ANONYMOUS = re.compile(r"^namespace \{\n.*?^\} // namespace\n", re.M | re.S)
COMMENT = re.compile(r"//[^\n]*")


def split_class_calls(src):
    """The calls between the sources of a class whose members are defined in several files: its
    header's own source and the parts, sources without a header of their own that define members
    of a class of a header beside them. A file calls another when it names a function that only
    the other defines (a call, or a member pointer), which the includes cannot show."""
    edges = {}
    for folder in sorted({path.parent for path in src.rglob("*.cpp")}):
        declared = {}
        for header in sorted(folder.glob("*.h")):
            for name in CLASS.findall(header.read_text(encoding="utf-8", errors="replace")):
                declared.setdefault(name, header)
        groups = {}
        for part in sorted(folder.glob("*.cpp")):
            if part.with_suffix(".h").exists():
                continue
            text = part.read_text(encoding="utf-8", errors="replace")
            owners = {declared[owner] for owner, _ in DEFINITION.findall(text) if owner in declared}
            for header in owners:
                groups.setdefault(header, []).append(part)
        for header, parts in groups.items():
            files = list(parts)
            if header.with_suffix(".cpp").exists():
                files.append(header.with_suffix(".cpp"))
            texts = {path: COMMENT.sub("", path.read_text(encoding="utf-8", errors="replace"))
                     for path in files}
            defined = {}
            for path, text in texts.items():
                for _, name in DEFINITION.findall(ANONYMOUS.sub("", text)):
                    defined.setdefault(name, set()).add(path)
            for name, where in defined.items():
                if len(where) != 1:
                    continue
                (owner,) = where
                word = re.escape(name)
                named = re.compile(rf"(?<![\w.>])(?:\w+::)?{word}\s*\(|::{word}\b")
                for path, text in texts.items():
                    if path != owner and named.search(text):
                        edges.setdefault(path.relative_to(src).as_posix(), set()).add(
                            owner.relative_to(src).as_posix())
    return edges


def circle_faults(graphs, known):
    """Faults for the circles of each (edges, what a member does to another) graph that no line
    of the known circles holds, and for the lines that hold none."""
    faults = []
    matched = set()
    for edges, verb in graphs:
        for component in circles(edges):
            entries = [number for number, entry in enumerate(known) if set(component) <= entry]
            if entries:
                matched.update(entries)
                continue
            faults.append(f"src/ files {verb} each other in a circle: " + "; ".join(
                f"{member} {verb}s {', '.join(sorted(set(edges[member]) & set(component)))}"
                for member in component))
    for number, entry in enumerate(known):
        if number not in matched:
            faults.append("scripts/known-circles.txt: no circle of " + ", ".join(sorted(entry)) +
                          " is left; strike the line")
    return faults


def check(root):
    src = root / "src"
    layers = root / "cmake" / "KVLayers.cmake"
    order = declared_list(layers, "KV_SRC_FOLDERS")
    windowless = set(declared_list(layers, "KV_WINDOWLESS_FOLDERS"))
    gui_modules = set(declared_list(layers, "KV_GUI_QT_MODULES"))
    headers = qt_headers()
    rank = {name: index for index, name in enumerate(order)}
    rank[OUTSIDE] = len(order)
    present = {p.name for p in src.iterdir() if p.is_dir()}
    faults = [f"src/{name}/ is not in cmake/KVLayers.cmake" for name in sorted(present - set(rank))]

    def below(lower, upper):
        return lower == upper or rank[lower] < rank[upper]

    included = {name: set() for name in rank}
    units = {}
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
            if own in windowless and gui_header(match.group(1), headers, gui_modules):
                faults.append(f"{path.relative_to(root)}:{number}: {own} is window-free but "
                              f"includes {match.group(1)}, a header of a Qt GUI module")
            unit = included_unit(path, match.group(1), src)
            if unit and unit.split("/")[0] == own and unit != unit_of(path, src):
                units.setdefault(unit_of(path, src), set()).add(unit)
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
            if own in windowless:
                for module in QT_TARGET.findall(match.group(2)):
                    if module in gui_modules:
                        faults.append(f"{fragment.relative_to(root)}: {match.group(1)} links "
                                      f"Qt6::{module}, but {own} is window-free")
            for name in match.group(2).split():
                if name not in rank or name == OUTSIDE:
                    continue
                if match.group(1) == own:
                    links[own].add(name)
                if not below(name, own):
                    faults.append(f"{fragment.relative_to(root)}: {match.group(1)} links {name}, "
                                  "which is not below it")
                elif own in windowless and name not in windowless:
                    faults.append(f"{fragment.relative_to(root)}: {match.group(1)} links {name}, "
                                  f"which is not window-free, but {own} is")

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
    faults += windowless_library_faults(root, declared_list(layers, "KV_WINDOWLESS_LIBRARIES"),
                                        windowless, gui_modules, headers)
    faults += circle_faults([(units, "include"), (split_class_calls(src), "call")],
                            known_circles(root))
    return order, faults


def fragment_texts(src):
    """The folder and the text (comments dropped) of every fragment and CMakeLists.txt of src/."""
    for fragment in sorted(src.glob("*/*.cmake")) + sorted(src.glob("*/CMakeLists.txt")):
        yield fragment, re.sub(r"#[^\n]*", "", fragment.read_text(encoding="utf-8"))


def library_sources(src, libraries):
    """The source files each of the libraries is given in the fragments."""
    sources = {name: [] for name in libraries}
    for fragment, text in fragment_texts(src):
        for match in SOURCES.finditer(text):
            if match.group(1) not in sources:
                continue
            for word in match.group(2).split():
                path = word.replace("${CMAKE_CURRENT_LIST_DIR}", str(fragment.parent)).replace(
                    "${CMAKE_CURRENT_SOURCE_DIR}", str(fragment.parent))
                if pathlib.Path(path).suffix in SOURCE_SUFFIXES:
                    sources[match.group(1)].append(fragment.parent / path)
    return sources


def project_header(source, header, src):
    """The file of the project an include line names, or None for a header from outside."""
    for candidate in (source.parent / header, src / header):
        if candidate.is_file():
            return candidate.resolve()
    return None


def windowless_library_faults(root, libraries, windowless_folders, gui_modules, headers):
    """Faults of the window-free libraries declared above the window-free folders: a GUI header
    reached from one of their sources (through any chain of the project's headers), a link to a
    Qt GUI module or to a library of the project that is not window-free, a declared library that
    no fragment creates."""
    src = root / "src"
    faults = []
    created = set()
    for _, text in fragment_texts(src):
        created.update(LIBRARY.findall(text))
    allowed = set(libraries) | set(windowless_folders) | {"kv_core"}
    for name in sorted(set(libraries) - created):
        faults.append(f"cmake/KVLayers.cmake: {name} is declared window-free, but no fragment "
                      "creates it")
    for name, sources in library_sources(src, libraries).items():
        seen = set()
        pending = [path.resolve() for path in sources]
        while pending:
            path = pending.pop()
            if path in seen or not path.is_file():
                continue
            seen.add(path)
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                if gui_header(match.group(1), headers, gui_modules):
                    faults.append(f"{path.relative_to(root)}:{number}: {name} is window-free but "
                                  f"includes {match.group(1)}, a header of a Qt GUI module")
                included = project_header(path, match.group(1), src)
                if included:
                    pending.append(included)
    for fragment, text in fragment_texts(src):
        for match in LINK.finditer(text):
            if match.group(1) not in libraries:
                continue
            for module in QT_TARGET.findall(match.group(2)):
                if module in gui_modules:
                    faults.append(f"{fragment.relative_to(root)}: {match.group(1)} links "
                                  f"Qt6::{module}, but {match.group(1)} is window-free")
            for word in match.group(2).split():
                if word in created and word not in allowed:
                    faults.append(f"{fragment.relative_to(root)}: {match.group(1)} links {word}, "
                                  f"which is not window-free, but {match.group(1)} is")
    return faults


def main():
    root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT
    order, faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} faults against the folder order of "
              "cmake/KVLayers.cmake or between the units of a folder", file=sys.stderr)
        return 1
    print("check-layers: " + " < ".join(order))
    return 0


if __name__ == "__main__":
    sys.exit(main())
