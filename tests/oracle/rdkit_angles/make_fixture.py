#!/usr/bin/python3
"""Makes the bend and torsion reference values of tests/fixtures/rdkit_angles/.

Draws random four-atom chains i-j-k-l (seeded, coordinates within a few
angstroms, both bends i-j-k and j-k-l kept away from 0 and 180 degrees and
every bond at least 0.5 angstrom long) and measures them with RDKit's
rdMolTransforms on the conformer of a four-atom molecule: GetAngleRad for
the bends i-j-k (at j) and j-k-l (at k), GetDihedralRad for the torsion
i-j-k-l. The coordinates are written in repr() precision, so a reader gets
the same doubles RDKit measured.

Needs RDKit's Python module (Debian: python3-rdkit). Run:
    /usr/bin/python3 tests/oracle/rdkit_angles/make_fixture.py [OUT_FILE]
OUT_FILE defaults to tests/fixtures/rdkit_angles/chains.txt of this source tree.
"""

import math
import os
import random
import sys

import rdkit
from rdkit import Chem
from rdkit.Chem import rdMolTransforms
from rdkit.Geometry import Point3D

SEED = 20240615
COUNT = 500
HALF_BOX = 2.5           # angstrom: coordinates in [-2.5, 2.5]
MIN_BOND = 0.5           # angstrom
MIN_BEND = math.radians(10.0)  # bends kept within [10, 170] degrees


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def norm(a):
    return math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])


def bend(a, b, c):
    """Angle at b (a plain check for the rejection step, not the reference)."""
    u, v = sub(a, b), sub(c, b)
    cs = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (norm(u) * norm(v))
    return math.acos(max(-1.0, min(1.0, cs)))


def draw(rng):
    while True:
        p = [tuple(rng.uniform(-HALF_BOX, HALF_BOX) for _ in range(3)) for _ in range(4)]
        if min(norm(sub(p[0], p[1])), norm(sub(p[1], p[2])), norm(sub(p[2], p[3]))) < MIN_BOND:
            continue
        if not all(MIN_BEND <= bend(*p[m:m + 3]) <= math.pi - MIN_BEND for m in (0, 1)):
            continue
        return p


def chain_molecule(points):
    mol = Chem.RWMol()
    for _ in points:
        mol.AddAtom(Chem.Atom(6))
    for a in range(len(points) - 1):
        mol.AddBond(a, a + 1, Chem.BondType.SINGLE)
    conf = Chem.Conformer(len(points))
    for a, q in enumerate(points):
        conf.SetAtomPosition(a, Point3D(*q))
    mol.AddConformer(conf, assignId=True)
    return mol


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(
        here, "..", "..", "fixtures", "rdkit_angles", "chains.txt"))
    rng = random.Random(SEED)
    lines = [
        "# RDKit %s rdMolTransforms, %d random chains i-j-k-l (seed %d)" % (rdkit.__version__, COUNT, SEED),
        "# xi yi zi xj yj zj xk yk zk xl yl zl (angstrom)"
        " angle_ijk angle_jkl dihedral_ijkl (radian)",
    ]
    for _ in range(COUNT):
        p = draw(rng)
        conf = chain_molecule(p).GetConformer()
        # Positions read back from the conformer: the doubles RDKit measured.
        q = [conf.GetAtomPosition(a) for a in range(4)]
        coords = [v for pt in q for v in (pt.x, pt.y, pt.z)]
        assert coords == [v for pt in p for v in pt]
        values = [rdMolTransforms.GetAngleRad(conf, 0, 1, 2),
                  rdMolTransforms.GetAngleRad(conf, 1, 2, 3),
                  rdMolTransforms.GetDihedralRad(conf, 0, 1, 2, 3)]
        lines.append(" ".join(repr(v) for v in coords + values))
    with open(out, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    print("RDKit", rdkit.__version__, "->", out, COUNT, "chains")


if __name__ == "__main__":
    main()
