#!/usr/bin/env python3
"""Lists the functions of src/ and apps/ whose only callers are tests.

A function counts when it is defined at the top level of a source file in src/ or apps/, its name
appears nowhere else in src/, apps/ or resources/ (its declarations in headers aside), and the
tests, fuzz targets or benchmarks use it. Names are compared as words, so this is a list of places
to look at, not a call graph: a function reached only through a pointer, and a name that two
functions share, escape it. Run from anywhere: scripts/unreached.py [repository]
"""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
QUALIFIED = re.compile(r"\b\w+::(\w+)\s*\(")
FREE = re.compile(r"^(?:[\w:<>\*&]+\s+)+\**&*(\w+)\s*\(")
KEYWORDS = {"if", "for", "while", "switch", "return", "main", "sizeof"}


def definitions():
    found = {}
    for folder in ("src", "apps"):
        for directory, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in names:
                if not name.endswith((".cpp", ".c")):
                    continue
                path = os.path.join(directory, name)
                with open(path, errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        if line.startswith((" ", "\t", "#", "/", "}")):
                            continue
                        match = QUALIFIED.search(line) or FREE.search(line)
                        if match and match.group(1) not in KEYWORDS and not match.group(1).startswith("~"):
                            found.setdefault(match.group(1), []).append(
                                f"{os.path.relpath(path, ROOT)}:{number}")
    return found


def index(names, folders):
    """Every line of the folders' text files that holds one of the names, by name."""
    word = re.compile(r"\w+")
    lines = {name: [] for name in names}
    for folder in folders:
        for directory, _, files in os.walk(os.path.join(ROOT, folder)):
            for file in files:
                path = os.path.join(directory, file)
                try:
                    with open(path, errors="replace") as text:
                        for number, line in enumerate(text, 1):
                            for token in set(word.findall(line)) & names:
                                lines[token].append((os.path.relpath(path, ROOT), number, line.strip()))
                except OSError:
                    continue
    return lines


def is_declaration(name, path, text):
    return path.endswith(".h") and re.search(rf"\b{name}\s*\(", text) and not re.search(
        rf"\breturn\b|=\s*{name}|\.{name}|->{name}", text)


def main():
    found = definitions()
    names = set(found)
    product = index(names, ["src", "apps", "resources"])
    tests = index(names, ["tests", "fuzz", "bench"])
    for name, places in sorted(found.items()):
        used = any(f"{path}:{number}" not in places and not text.startswith(("//", "*", "/*"))
                   and not is_declaration(name, path, text)
                   for path, number, text in product[name])
        users = sorted({os.path.basename(path) for path, _, _ in tests[name]})
        if not used and users:
            print(f"{name}\t{' '.join(places)}\t{' '.join(users)}")


if __name__ == "__main__":
    main()
