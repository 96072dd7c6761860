#!/usr/bin/python3
"""Point groups of the reference molecules by pymatgen, as an independent check.

Reads tests/fixtures/pointgroup/molecules.txt (made by
tools/make_pointgroup_molecules.py), gives every molecule to pymatgen's
PointGroupAnalyzer, once as it stands and once turned by a random rotation
(seeded), and writes tests/fixtures/pointgroup/pymatgen_groups.txt: per
molecule the group the point-group library must name, pymatgen's
Schoenflies symbol for both orientations, and whether they agree. Every
disagreement carries its reason; a disagreement without a known reason stops
the script with an error, so the fixture never holds an unexplained one.

Coordinates are converted from bohr to angstrom with 0.529177210903. The
distance tolerance is 0.01 angstrom (pymatgen's default of 0.3 merges
near-symmetric cases); the eigenvalue and matrix tolerances keep pymatgen's
defaults (0.01 and 0.1).

Needs pymatgen and numpy (Debian: python3-pymatgen, python3-numpy). Run from
the source tree:
    /usr/bin/python3 tests/oracle/pointgroup_pymatgen/run_pymatgen.py [MOLECULES [OUT_FILE]]
The unit test tests/unit/pointgroup/pg_groups_test.cpp reads the committed
output; pymatgen is needed only to remake it.
"""

import math
import os
import sys

import numpy as np
import pymatgen.core
from pymatgen.core.structure import Molecule
from pymatgen.symmetry.analyzer import PointGroupAnalyzer

BOHR = 0.529177210903  # angstrom per bohr
TOLERANCE = 0.01       # angstrom
SEED = 20240711

# The library names C-infinity-v C4v and D-infinity-h D4h; pymatgen names a
# single atom Kh.
LINEAR = {("C4v", "C*v"), ("D4h", "D*h")}

# Disagreements that pymatgen's method explains, by molecule. pymatgen takes
# the principal axes of the inertia tensor as its candidate axes; when two or
# three moments are equal by accident, an axis of the degenerate set is an
# arbitrary direction of it.
EXPLAINED = {
    "accidental_spherical_c3v":
        "accidental spherical top: pymatgen looks for cubic axes only among the "
        "smallest set of equal centres, here the apex alone, and finds none; it "
        "then treats the molecule as a symmetric top about an arbitrary principal "
        "axis of the isotropic inertia tensor, finds only the 1-fold rotation "
        "there, does that step twice, counts two axes and names the group D1d",
    "accidental_symmetric_top_c2v_in_plane":
        "accidental symmetric top whose unique principal axis (x) carries no "
        "operation: pymatgen tests rotations only about that axis, finds none "
        "and names the group by the mirror it finds, Cs",
}


def read_molecules(path):
    mols = []
    with open(path) as f:
        lines = [l.split() for l in f if l.strip() and not l.startswith("#")]
    i = 0
    while i < len(lines):
        head = lines[i]
        if head[0] != "molecule":
            raise RuntimeError(f"expected a molecule line, got {head}")
        name, group, nops, n = head[1], head[2], int(head[3]), int(head[4])
        atoms = [(l[0], [float(v) for v in l[2:5]]) for l in lines[i + 1:i + 1 + n]]
        mols.append((name, group, nops, atoms))
        i += 1 + n
    return mols


def random_rotation(rng):
    q = rng.normal(size=4)
    w, x, y, z = q / np.linalg.norm(q)
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
        [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
        [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)],
    ])


def pymatgen_group(atoms, rot):
    species = [el for el, _ in atoms]
    coords = [rot @ (np.array(p) * BOHR) for _, p in atoms]
    try:
        return PointGroupAnalyzer(Molecule(species, coords), tolerance=TOLERANCE).sch_symbol
    except Exception as e:  # pymatgen's own failure is a result too
        return "error:" + type(e).__name__


def reason(name, expected, found, ncentre):
    if all((expected, f) in LINEAR for f in found):
        return "linear molecule: pymatgen names the infinite group, the library its order-4 stand-in"
    if ncentre == 1 and all(f == "Kh" for f in found):
        return "single atom: pymatgen names the group of the sphere Kh, the library D4h"
    if name in EXPLAINED:
        return EXPLAINED[name]
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..", "..", "..")
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "fixtures", "pointgroup", "molecules.txt")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "tests", "fixtures", "pointgroup", "pymatgen_groups.txt")
    rng = np.random.default_rng(SEED)
    rows, unexplained = [], []
    for name, expected, _, atoms in read_molecules(src):
        rot = random_rotation(rng)
        found = (pymatgen_group(atoms, np.eye(3)), pymatgen_group(atoms, rot))
        if all(f == expected for f in found):
            rows.append(f"{name} {expected} {found[0]} {found[1]} agrees")
            continue
        why = reason(name, expected, found, len(atoms))
        if why is None:
            unexplained.append(f"{name}: expected {expected}, pymatgen {found[0]} / {found[1]}")
            why = "UNEXPLAINED"
        rows.append(f"{name} {expected} {found[0]} {found[1]} differs {why}")
    header = [
        "# Point groups of tests/fixtures/pointgroup/molecules.txt by pymatgen's PointGroupAnalyzer.",
        "# Made by tests/oracle/pointgroup_pymatgen/run_pymatgen.py (pymatgen %s, numpy %s);"
        % (pymatgen.core.__version__, np.__version__),
        "# remake from the source tree with",
        "#     /usr/bin/python3 tests/oracle/pointgroup_pymatgen/run_pymatgen.py",
        "# Coordinates bohr * %.12g = angstrom, tolerance %g angstrom (eigenvalue and"
        % (BOHR, TOLERANCE),
        "# matrix tolerances pymatgen's defaults). Columns: molecule, the group the library",
        "# must name, pymatgen's symbol for the geometry as it stands, pymatgen's symbol",
        "# after a random rotation (numpy seed %d, one rotation per molecule in file" % SEED,
        "# order), 'agrees' when both symbols are the expected group, else 'differs'",
        "# followed by the reason.",
    ]
    with open(out, "w") as f:
        f.write("\n".join(header + rows) + "\n")
    print(f"{len(rows)} molecules, {sum(r.endswith('agrees') is False for r in rows)} disagreements, "
          f"written to {os.path.normpath(out)}")
    if unexplained:
        print("unexplained disagreements:\n  " + "\n  ".join(unexplained), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
