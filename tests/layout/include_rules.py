#!/usr/bin/env python3
"""Checks the include direction between the folders of the source tree.

The rooms and what each may include are the table of docs/ARCHITECTURE.md
(columns: directory, library, may include, what lives there). On top of the
table, fixed one-way rules that no table row can lift:
  - the lower rooms (main/win32, start, main/blocks, main/runtime,
    main/craylib, main/numerics) include only lower rooms;
  - pointgroup/ includes only main/win32 and start;
  - nothing in main/ outside main/setup/ includes main/setup/, and nothing
    in main/, start/ or pointgroup/ includes programs/ or tests/.
It also requires that main/ holds only folders, each listed in the table and
each with a README.md.

  include_rules.py [--root DIR]   check the tree (exit 1 on a violation)
  include_rules.py --self-test    check that seeded violations are caught
"""
import argparse
import os
import re
import shutil
import sys
import tempfile

LOWER = ("main/win32", "start", "main/blocks", "main/runtime", "main/craylib", "main/numerics")
POINTGROUP_MAY = ("main/win32", "start")
SOURCE_EXT = (".cpp", ".hpp", ".h", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ROW = re.compile(r"^\|\s*`([^`]+)/`\s*\|[^|]*\|([^|]*)\|")


def read_table(root):
    """The rooms of docs/ARCHITECTURE.md and the rooms each may include."""
    rooms = {}
    with open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line)
            if m:
                rooms[m.group(1)] = tuple(re.findall(r"`([^`]+)/`", m.group(2)))
    return rooms


def room_of(path, rooms):
    """The longest room that is a prefix of a tree-relative path, or None."""
    best = None
    for r in rooms:
        if path == r or path.startswith(r + "/"):
            if best is None or len(r) > len(best):
                best = r
    return best


def check(root):
    errors = []
    rooms = read_table(root)
    if not rooms:
        return ["docs/ARCHITECTURE.md: no room table found"]
    for r, may in rooms.items():
        for u in may:
            if u not in rooms:
                errors.append(f"docs/ARCHITECTURE.md: room {r}/ names {u}/, which is not a room")
    main_dir = os.path.join(root, "main")
    for name in sorted(os.listdir(main_dir)):
        full = os.path.join(main_dir, name)
        if os.path.isdir(full):
            if f"main/{name}" not in rooms:
                errors.append(f"main/{name}/: folder missing from the room table of docs/ARCHITECTURE.md")
            if not os.path.isfile(os.path.join(full, "README.md")):
                errors.append(f"main/{name}/: no README.md")
        elif name.endswith(SOURCE_EXT):
            errors.append(f"main/{name}: source file directly in main/ (it belongs in a room)")
    for r in rooms:
        if not os.path.isdir(os.path.join(root, r)):
            errors.append(f"docs/ARCHITECTURE.md: room {r}/ does not exist")
    for r, may in sorted(rooms.items()):
        base = os.path.join(root, r)
        for dirpath, _, files in os.walk(base):
            for fn in sorted(files):
                if not fn.endswith(SOURCE_EXT):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, fn), root).replace(os.sep, "/")
                if room_of(rel, rooms) != r:
                    continue  # a nested room checks its own files
                with open(os.path.join(dirpath, fn), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for inc in INCLUDE.findall(text):
                    errors.extend(rule_errors(rel, r, inc, may, rooms))
    return errors


def rule_errors(rel, r, inc, may, rooms):
    target = room_of(inc, rooms)
    out = []
    where = f'{rel}: #include "{inc}"'
    if target == r:
        return out
    if target is None:
        if inc.startswith(("main/", "start/", "pointgroup/", "programs/", "tests/")) or r.startswith(("main/", "start", "pointgroup")):
            out.append(f"{where}: names no room of the table")
        return out
    if target not in may:
        out.append(f"{where}: {r}/ may not include {target}/ (docs/ARCHITECTURE.md)")
    if r in LOWER and target not in LOWER:
        out.append(f"{where}: a lower room includes a room above it")
    if r == "pointgroup" and target not in POINTGROUP_MAY:
        out.append(f"{where}: pointgroup/ includes only main/win32 and start")
    if r.startswith("main/") and target in ("main/setup", "programs"):
        out.append(f"{where}: nothing in main/ includes {target}/")
    return out


def self_test():
    """Seeds each kind of violation into a copy of the tree and expects it reported."""
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    cases = [
        ("main/runtime/zz_bad.cpp", '#include "main/input/input_reader.hpp"\n', "lower room includes a room above"),
        ("main/numerics/zz_bad.cpp", '#include "main/setup/fault.hpp"\n', "nothing in main/ includes main/setup/"),
        ("main/input/zz_bad.cpp", '#include "programs/vyr/x.hpp"\n', "may not include programs/"),
        ("pointgroup/zz_bad.cpp", '#include "main/runtime/giveup.hpp"\n', "pointgroup/ includes only"),
        ("main/win32/zz_bad.hpp", '#include "start/frame.hpp"\n', "main/win32/ may not include start/"),
        ("main/zz_flat.cpp", "int x;\n", "source file directly in main/"),
        ("main/zz_room/a.cpp", "int x;\n", "folder missing from the room table"),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for rel, text, expect in cases:
            copy = os.path.join(tmp, "tree")
            shutil.rmtree(copy, ignore_errors=True)
            for top in ("docs", "main", "start", "pointgroup", "programs"):
                shutil.copytree(os.path.join(root, top), os.path.join(copy, top))
            clean = check(copy)
            if clean:
                print("self-test: the copied tree is not clean:", *clean, sep="\n  ")
                return 1
            os.makedirs(os.path.dirname(os.path.join(copy, rel)), exist_ok=True)
            with open(os.path.join(copy, rel), "w") as f:
                f.write(text)
            found = check(copy)
            if not any(expect in e for e in found):
                print(f"self-test: {rel} with {text.strip()!r} not reported as '{expect}'; got: {found}")
                failed += 1
    print("self-test:", "failed" if failed else f"all {len(cases)} seeded violations reported")
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    ap.add_argument("--self-test", action="store_true")
    a = ap.parse_args()
    if a.self_test:
        return self_test()
    errors = check(a.root)
    for e in errors:
        print(e)
    if not errors:
        print("include rules: every folder includes only the rooms it may")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
