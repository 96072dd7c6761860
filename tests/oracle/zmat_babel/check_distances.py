#!/usr/bin/env python3
"""Checks vyr's Z-matrix geometries against Open Babel's coordinates.

Usage: check_distances.py --build BUILD_DIR --source SOURCE_DIR [--self-test]

For every job tests/fixtures/zmat_babel/<name>.in, vyr runs the way the
suite's driver starts it (fresh directory, FORT12 = the input file, FORT11 =
data/default.basis, FORT9/10/13 = data/default.daf/.grid/.cutoff, FORT23 =
data/default.mass, command line *PATH*<name>);
the "Input geometry:" table of its output file (the one in angstroms) is
read and every interatomic distance
among the real atoms must agree with the distances of <name>.xyz (Open Babel,
made by make_fixture.py) within 1e-8 angstrom. Distances do not depend on the
orientation, so vyr's standard orientation need not match Open Babel's.

--self-test checks the table reader and the comparison on output files made
here from the fixture coordinates (no vyr run).

Exit status 0 when every molecule passes, 1 otherwise.
"""

import argparse
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOLERANCE = 1e-8  # angstrom
TITLE = "Input geometry:"


# --- fixture files ---------------------------------------------------------

def read_fixture(path):
    """<name>.xyz: [(label, symbol, (x, y, z))] of the real atoms in order."""
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()
    n = int(lines[0])
    m = re.search(r"labels: (.*)$", lines[1])
    if not m:
        raise ValueError(f"{path}: no 'labels:' on the comment line")
    labels = m.group(1).split()
    if len(labels) != n or len(lines) < 2 + n:
        raise ValueError(f"{path}: {n} atoms announced, {len(labels)} labels, {len(lines) - 2} rows")
    atoms = []
    for label, line in zip(labels, lines[2:2 + n]):
        sym, x, y, z = line.split()
        atoms.append((label, sym, (float(x), float(y), float(z))))
    return atoms


def zmat_labels(path):
    """The labels of the &zmat rows of a job, dummy rows included."""
    labels = []
    inside = False
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0].lower() == "&zmat":
                inside = True
            elif inside and words[0][0] in "&$":
                break
            elif inside:
                labels.append(words[0][:4])
    return labels


def is_dummy(label):
    """A label that names no element: Du..., or X... other than Xe..."""
    low = label.lower()
    return low.startswith("du") or (low.startswith("x") and not low.startswith("xe"))


# --- the geometry table of the output file ----------------------------------

def parse_input_geometry(text):
    """Rows (label, (x, y, z)) of the angstrom table after "Input geometry:".

    Layout of a row: 2 blanks, the 4-character label, 1 blank, then three
    times a blank, the value in f16.10 and one mark character. A bohr table
    may stand before the angstrom one; the table ends at the first empty line.
    Raises ValueError when the table is missing or a row is unreadable.
    """
    lines = text.split("\n")
    try:
        start = next(i for i, l in enumerate(lines) if l.strip() == TITLE)
    except StopIteration:
        raise ValueError(f"no {TITLE!r} line in the output file") from None
    # The title, then an optional bohr table ending at an empty line, then
    # the angstrom table.
    i = start + 1
    if i < len(lines) and lines[i].strip() == "bohr":
        while i < len(lines) and lines[i].strip():
            i += 1
        i += 1
    if i >= len(lines) or lines[i].strip() != "angstroms":
        raise ValueError(f"no angstrom table after {TITLE!r}")
    head = lines[i + 1].split() if i + 1 < len(lines) else []
    if head != ["atom", "x", "y", "z"]:
        raise ValueError(f"unexpected table heading {lines[i + 1] if i + 1 < len(lines) else ''!r}")
    rows = []
    for line in lines[i + 2:]:
        if not line.strip():
            break
        label = line[2:6].strip()
        coords = []
        for k in range(3):
            field = line[8 + 18 * k:24 + 18 * k]
            try:
                coords.append(float(field))
            except ValueError:
                raise ValueError(f"unreadable coordinate {field!r} in row {line!r}") from None
        rows.append((label, tuple(coords)))
    if not rows:
        raise ValueError("the angstrom table has no rows")
    return rows


# --- the comparison -----------------------------------------------------------

def compare(name, fixture, all_labels, rows, quiet=False):
    """Problems (list of texts) of vyr's rows against the fixture atoms."""
    problems = []
    got_labels = [lab for lab, _ in rows]
    real_labels = [lab for lab, _, _ in fixture]
    if got_labels not in (all_labels, real_labels):
        return [f"{name}: table labels {got_labels}, expected {all_labels}"
                + (f" or {real_labels}" if real_labels != all_labels else "")]
    for lab in got_labels:
        if lab not in real_labels and not is_dummy(lab):
            problems.append(f"{name}: {lab} is neither in the fixture nor a dummy atom")
    pos = {lab: xyz for lab, xyz in rows}
    worst = 0.0
    for i in range(len(fixture)):
        for j in range(i):
            li, lj = fixture[i][0], fixture[j][0]
            want = math.dist(fixture[i][2], fixture[j][2])
            have = math.dist(pos[li], pos[lj])
            dev = abs(have - want)
            worst = max(worst, dev)
            if not dev <= TOLERANCE:
                problems.append(f"{name}: {lj}-{li} vyr {have:.12f} Open Babel {want:.12f} "
                                f"difference {dev:.3e}")
    if not problems and not quiet:
        print(f"{name}: ok, {len(fixture)} atoms, largest difference {worst:.2e} angstrom")
    return problems


def fixture_names(source):
    top = os.path.join(source, "tests", "fixtures", "zmat_babel")
    names = sorted(os.path.basename(p)[:-3] for p in glob.glob(os.path.join(top, "*.in")))
    return top, names


# --- running vyr --------------------------------------------------------------

def run_vyr(program, source, job):
    """Runs one job in a fresh directory; returns (exit code, out text, stderr)."""
    stem = os.path.basename(job)[:-3]
    work = tempfile.mkdtemp(prefix="zmat-babel-" + stem + "-")
    try:
        shutil.copy(job, work)
        env = {k: v for k, v in os.environ.items() if not re.fullmatch(r"FORT\d+", k)}
        env["FORT12"] = "./" + stem + ".in"
        env["FORT23"] = os.path.join(source, "data", "default.mass")
        env["FORT11"] = os.path.join(source, "data", "default.basis")
        env["FORT9"] = os.path.join(source, "data", "default.daf")
        env["FORT10"] = os.path.join(source, "data", "default.grid")
        env["FORT13"] = os.path.join(source, "data", "default.cutoff")
        p = subprocess.run([program, "*PATH*" + stem], cwd=work, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        out = os.path.join(work, "out")
        text = ""
        if os.path.isfile(out):
            with open(out, "rb") as f:
                text = f.read().decode("latin-1")
        return p.returncode, text, p.stderr.decode("latin-1")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def error_lines(text):
    """The message lines of a fatal error in an output file, for the report."""
    lines = text.split("\n")
    for i, l in enumerate(lines):
        if "ERROR: fatal error" in l:
            found = []
            for m in lines[i + 1:]:
                if m.startswith(" ---") or len(found) == 6:
                    break
                if m.strip():
                    found.append(m.rstrip())
            return found
    return []


def check_all(program, source):
    top, names = fixture_names(source)
    if not names:
        print(f"no jobs in {top}")
        return 1
    problems = []
    for name in names:
        fixture = read_fixture(os.path.join(top, name + ".xyz"))
        labels = zmat_labels(os.path.join(top, name + ".in"))
        code, text, err = run_vyr(program, source, os.path.join(top, name + ".in"))
        if err:
            sys.stdout.write(f"{name}: stderr:\n{err}")
        if code != 0:
            problems.append(f"{name}: vyr exit code {code}")
        try:
            rows = parse_input_geometry(text)
        except ValueError as e:
            problems.append(f"{name}: {e}")
            problems += [f"{name}: out: {l}" for l in error_lines(text)]
            continue
        problems += compare(name, fixture, labels, rows)
    for p in problems:
        print(p)
    print("ok" if not problems else "FAILED")
    return 0 if not problems else 1


# --- self-test of the table reader and the comparison --------------------------

def f16_10(v):
    s = f"{v:16.10f}"
    return s if len(s) == 16 else "*" * 16


def table(title, rows, scale):
    lines = [" " * 32 + title, "  atom" + " " * 12 + "x" + " " * 17 + "y" + " " * 17 + "z"]
    for lab, xyz, marks in rows:
        lines.append("  " + f"{lab:<4}" + " " + "".join(" " + f16_10(c * scale) + m for c, m in zip(xyz, marks)))
    return lines + [""]


def fake_out(rows, with_bohr):
    """An output file around one "Input geometry:" table of the given rows."""
    lines = ["  start of program vyr", "", " " + TITLE]
    if with_bohr:
        lines += table("   bohr", rows, 1.0 / 0.52917725)
    lines += table("angstroms", rows, 1.0)
    # A later table of other numbers must not be read.
    lines += [" Symmetrized geometry:"] + table("angstroms", [(l, (0.0, 0.0, 0.0), m) for l, _, m in rows], 1.0)
    return "\n".join(lines) + "\n"


def self_test(source):
    top, names = fixture_names(source)
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    for n, name in enumerate(names):
        fixture = read_fixture(os.path.join(top, name + ".xyz"))
        labels = zmat_labels(os.path.join(top, name + ".in"))
        # The rows as vyr would print them: a rotated and shifted copy, the
        # dummy rows (placed anywhere) in their Z-matrix places, some marks.
        c, s = math.cos(0.3 + n), math.sin(0.3 + n)
        pos = {lab: (c * x - s * y + 1.25, s * x + c * y - 0.5, z + 2.0) for lab, _, (x, y, z) in fixture}
        marks = ("#", " ", " ") if n % 2 else (" ", " ", " ")
        rows = [(lab, pos.get(lab, (9.0, -9.0, 3.0)), marks) for lab in labels]
        parsed = parse_input_geometry(fake_out(rows, with_bohr=n % 3 == 0))
        expect(len(parsed) == len(labels), f"{name}: parsed {len(parsed)} rows")
        expect(compare(name, fixture, labels, parsed) == [], f"{name}: the exact copy was not accepted")
        # Without the dummy rows the table still matches.
        real_rows = [r for r in rows if r[0] in pos]
        expect(compare(name, fixture, labels, parse_input_geometry(fake_out(real_rows, False)), quiet=True) == [],
               f"{name}: the copy without dummy rows was not accepted")
        # The last atom moved by 3e-8 angstrom away from the first is caught.
        lab0 = fixture[-1][0]
        away = [p - q for p, q in zip(pos[lab0], pos[fixture[0][0]])]
        step = [3e-8 * v / math.hypot(*away) for v in away]
        bad = [(l, tuple(v + d for v, d in zip(xyz, step)) if l == lab0 else xyz, m) for l, xyz, m in rows]
        expect(compare(name, fixture, labels, parse_input_geometry(fake_out(bad, False)), quiet=True) != [],
               f"{name}: a shift of 3e-8 angstrom was not caught")
        # Mirror image: the same distances.
        mirror = [(l, (x, y, -z), m) for l, (x, y, z), m in rows]
        expect(compare(name, fixture, labels, parse_input_geometry(fake_out(mirror, False)), quiet=True) == [],
               f"{name}: the mirror image was not accepted")
        # Two atoms exchanged is caught (all molecules have distinct distances).
        if len(fixture) >= 3:
            a, b = fixture[0][0], fixture[-1][0]
            swap = [(b if l == a else a if l == b else l, xyz, m) for l, xyz, m in rows]
            swap = sorted(swap, key=lambda r: labels.index(r[0]))
            expect(compare(name, fixture, labels, parse_input_geometry(fake_out(swap, False)), quiet=True) != [],
                   f"{name}: exchanged atoms {a} and {b} were not caught")

    # A torsion whose sign was lost: methane's H4 and H5 coincide.
    fixture = read_fixture(os.path.join(top, "methane.xyz"))
    pos = {lab: xyz for lab, _, xyz in fixture}
    lost = [(l, pos["H4"] if l == "H5" else pos[l], "   ") for l in pos]
    expect(compare("methane", fixture, list(pos), parse_input_geometry(fake_out(lost, False)), quiet=True) != [],
           "methane: a lost torsion sign was not caught")
    # A missing table, a table in bohr only, an overflowing field, a wrong label.
    for text, what in [("  start of program vyr\n", "missing title"),
                       (" " + TITLE + "\n" + "\n".join(table("   bohr", lost, 1.0)
                                                          + [" Symmetrized geometry:"]
                                                          + table("angstroms", lost, 1.0)) + "\n",
                        "bohr table only"),
                       (fake_out([("H1", (1e9, 0.0, 0.0), "   ")], False), "overflowing field")]:
        try:
            parse_input_geometry(text)
            failures.append(f"{what}: was read")
        except ValueError:
            pass
    renamed = [("Q" + l[1:] if l == "H4" else l, xyz, m) for l, xyz, m in lost]
    expect(compare("methane", fixture, list(pos), parse_input_geometry(fake_out(renamed, False)), quiet=True) != [],
           "a changed label was not caught")
    expect(is_dummy("X1") and is_dummy("Du3") and is_dummy("x12") and not is_dummy("Xe1")
           and not is_dummy("H2"), "dummy labels")

    for f in failures:
        print("self-test:", f)
    print("self-test ok" if not failures else "self-test FAILED")
    return 0 if not failures else 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--self-test", action="store_true")
    a = ap.parse_args()
    source = os.path.abspath(a.source)
    if a.self_test:
        return self_test(source)
    program = os.path.join(os.path.abspath(a.build), "bin", "vyr")
    if not os.access(program, os.X_OK):
        print(f"program not found: {program}")
        return 1
    return check_all(program, source)


if __name__ == "__main__":
    sys.exit(main())
