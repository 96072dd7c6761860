#!/usr/bin/python3
"""Independent checks of the redundant internal coordinates (tests/fixtures/intcoord/).

For every molecule of the table below this script

1. writes its geometry as <name>.xyz (angstrom): the organic molecules are
   embedded by RDKit (ETKDGv3, fixed seed) and minimised with MMFF94; the
   linear molecules, the water dimer and the dummy-atom case are textbook
   geometries built here (the dummy written as element X);
2. writes <name>.refs: the bonds that Open Babel perceives from the xyz alone
   (ConnectTheDots, the atom numbers of the xyz file, smaller first) and, on
   separate "hbond" lines, the hydrogen bonds found by a geometric rule on
   Open Babel's donor and acceptor types (Open Babel perceives no hydrogen
   bonds as bonds: the water dimer is two molecules to it);
3. when <name>.list exists (the coordinates our generator produced, written
   by the dump mode of tests/unit/coords/fintx_check_test.cpp), evaluates
   every listed coordinate with the formulas below, differentiates them by
   central differences with respect to the Cartesian coordinates of the real
   atoms (bohr) and writes <name>.rank: the numerical rank of that B matrix,
   the 3N-6 (3N-5 for a linear molecule) it should have, and for a linear
   molecule also the rank N-1 of its stretches alone (the list the
   generator makes when the molecule is flagged linear).

Coordinate values (atoms a1..a4 of a list line, bohr and radians):
  1 stretch    |x1 - x2|
  2 bend       angle at a2 between a1 and a3 (arccos of the clamped cosine)
  3 torsion    dihedral a1-a2-a3-a4 (atan2 of the two plane normals)
  4 wag        angle between the bond a1->a4 and the plane of a1->a3, a1->a2
  5, 6         the two halves of the linear bend a1-a2-a3: with the axis
               a = e(a1->a3), the reference direction w2 = the trial vector
               (7.19, 6.2, 5.21) (single precision, normalised) minus its part
               along a, or (7.19, 6.2, -5.21) when that part leaves less than
               1e-7 squared, normalised, and w1 = w2 x a; kind 5 uses w1,
               kind 6 w2; ry = w x e(a2->a3), rx = ry x w, value =
               atan2(ry.e(a2->a1), rx.e(a2->a1)) in [0, 2 pi)
  7, 8, 9      x, y, z of a1
Differences of the periodic values (3, 5, 6) are wrapped into (-pi, pi].

The rank is taken over the internal displacements: the columns of the B
matrix are projected onto the complement of the rigid-body modes (three
translations, three rotations, or two for a linear molecule). Stretches,
bends and torsions do not change under those modes anyway; the halves of a
linear bend are measured against a direction fixed in space and move
slightly under a rotation when the bend is only nearly straight (MMFF's
propyne and 2-butyne), which would otherwise show as a tiny extra singular
value. The rank is the number of singular values above TOL. The script
refuses a molecule whose singular values do not fall clearly on either side
of TOL (none between GAP_LOW and GAP_HIGH), so the rank does not depend on
the step or on rounding.

Needs numpy, RDKit 2022.09 and Open Babel 3.1.1 (Debian: python3-numpy,
python3-rdkit, python3-openbabel). From the source tree:

    /usr/bin/python3 tests/oracle/intcoord_rank.py            # xyz, refs (and rank where lists exist)
    cmake --build <build> --target fintx_check_test
    VYR_INTCOORD_DUMP=1 <build>/tests/fintx_check_test        # writes the <name>.list files
    /usr/bin/python3 tests/oracle/intcoord_rank.py            # now also every <name>.rank

A rerun rewrites the same bytes. The test reads the committed files only.
"""

import math
import os
import sys

import numpy as np
import rdkit
from openbabel import openbabel as ob
from rdkit import Chem
from rdkit.Chem import AllChem

SEED = 20240617
BOHR = 0.5291772484779358  # angstrom per bohr (0.52917725 in single precision)
STEP = 1.0e-5              # bohr, central differences
TOL = 1.0e-6               # numerical rank: singular values above this
GAP_LOW, GAP_HIGH = 1.0e-8, 1.0e-2
HBOND_MAX = 2.5            # angstrom, H...acceptor
HBOND_MIN_ANGLE = 120.0    # degrees, donor-H...acceptor

# (name, SMILES) embedded by RDKit and minimised with MMFF94.
EMBEDDED = [
    ("h2o", "O"),
    ("nh3", "N"),
    ("ch4", "C"),
    ("c2h6", "CC"),
    ("c2h4", "C=C"),
    ("benzene", "c1ccccc1"),
    ("cyclopropane", "C1CC1"),
    ("propyne", "CC#C"),
    ("h2o2", "OO"),
    ("butyne", "CC#CC"),
]


def water_dimer():
    """Donor O1-H2 on the O...O line (a linear hydrogen bond, O...O 2.91),
    free H3 in the xy plane; acceptor O4 with its bisector tilted 57 degrees
    from the O...O axis and its hydrogens H5, H6 symmetric about the xz plane."""
    roh, ahoh, roo, tilt = 0.9572, 104.52, 2.91, 57.0
    a = math.radians(ahoh)
    rows = [("O", 0.0, 0.0, 0.0), ("H", roh, 0.0, 0.0), ("H", roh * math.cos(a), roh * math.sin(a), 0.0)]
    b = (math.cos(math.radians(tilt)), 0.0, math.sin(math.radians(tilt)))
    h = a / 2
    rows.append(("O", roo, 0.0, 0.0))
    for s in (1, -1):
        rows.append(("H", roo + roh * math.cos(h) * b[0], s * roh * math.sin(h), roh * math.cos(h) * b[2]))
    return rows


# (name, rows of element and x, y, z in angstrom): textbook geometries.
BUILT = [
    ("hcn", [("H", 0.0, 0.0, -1.0655), ("C", 0.0, 0.0, 0.0), ("N", 0.0, 0.0, 1.1532)]),
    ("co2", [("O", 0.0, 0.0, -1.1600), ("C", 0.0, 0.0, 0.0), ("O", 0.0, 0.0, 1.1600)]),
    ("water_dimer", water_dimer()),
    # Acetylene as a Z-matrix gives it: C1, C2, a dummy X3 one angstrom off C2
    # at right angles to the axis (the angle reference of the hydrogens),
    # H4 beyond C2, H5 beyond C1.
    ("acetylene_x", [("C", 0.0, 0.0, -0.6015), ("C", 0.0, 0.0, 0.6015), ("X", 1.0, 0.0, 0.6015),
                     ("H", 0.0, 0.0, 1.6645), ("H", 0.0, 0.0, -1.6645)]),
]

NAMES = [n for n, _ in EMBEDDED] + [n for n, _ in BUILT]


# ---------------------------------------------------------------------------
# Geometries

def embedded(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = SEED
    if AllChem.EmbedMolecule(mol, params) != 0:
        sys.exit("embedding failed: " + smiles)
    if AllChem.MMFFOptimizeMolecule(mol, maxIters=5000) != 0:
        sys.exit("MMFF did not converge: " + smiles)
    pos = mol.GetConformer().GetPositions()
    return [(a.GetSymbol(), *map(float, pos[a.GetIdx()])) for a in mol.GetAtoms()]


def write_xyz(path, name, rows):
    with open(path, "w") as f:
        f.write("%d\n%s\n" % (len(rows), name))
        for e, x, y, z in rows:
            f.write("%-2s %16.10f %16.10f %16.10f\n" % (e, x + 0.0, y + 0.0, z + 0.0))


def read_xyz(path):
    with open(path) as f:
        lines = f.read().splitlines()
    n = int(lines[0])
    elems, xyz = [], []
    for line in lines[2:2 + n]:
        w = line.split()
        elems.append(w[0])
        xyz.append([float(v) / BOHR for v in w[1:4]])
    return elems, np.array(xyz)


# ---------------------------------------------------------------------------
# Open Babel references

def ob_refs(path):
    conv = ob.OBConversion()
    conv.SetInFormat("xyz")
    mol = ob.OBMol()
    if not conv.ReadFile(mol, path):
        sys.exit("Open Babel cannot read " + path)
    bonds = sorted((min(b.GetBeginAtomIdx(), b.GetEndAtomIdx()), max(b.GetBeginAtomIdx(), b.GetEndAtomIdx()),
                    b.GetBondOrder()) for b in ob.OBMolBondIter(mol))
    atoms = {a.GetIdx(): a for a in ob.OBMolAtomIter(mol)}
    hbonds = []
    for ih, h in atoms.items():
        if not h.IsHbondDonorH():
            continue
        donors = [n.GetIdx() for n in ob.OBAtomAtomIter(h)]
        for ia, acc in atoms.items():
            if ia in donors or ia == ih or not acc.IsHbondAcceptor():
                continue
            if h.GetDistance(acc) > HBOND_MAX:
                continue
            # OBAtom::GetAngle(b, c) is the angle at b between this atom and c.
            if all(atoms[d].GetAngle(h, acc) >= HBOND_MIN_ANGLE for d in donors):
                hbonds.append((min(ih, ia), max(ih, ia), round(h.GetDistance(acc), 4)))
    return bonds, sorted(hbonds)


def write_refs(path, name, bonds, hbonds):
    with open(path, "w") as f:
        f.write("# %s: bonds perceived by Open Babel %s from %s.xyz: bond i j order\n"
                % (name, ob.OBReleaseVersion(), name))
        f.write("# hydrogen bonds: hbond i j (the hydrogen and its acceptor, smaller first) and their distance (angstrom),\n")
        f.write("# for an Open Babel donor hydrogen and acceptor within %.1f angstrom at a donor-H...acceptor\n"
                % HBOND_MAX)
        f.write("# angle of %.0f degrees or more (not bonds to Open Babel)\n" % HBOND_MIN_ANGLE)
        for i, j, order in bonds:
            f.write("bond %d %d %d\n" % (i, j, order))
        for i, j, d in hbonds:
            f.write("hbond %d %d %.4f\n" % (i, j, d))


# ---------------------------------------------------------------------------
# Coordinate values

def unit(v):
    return v / np.linalg.norm(v)


def f32(x):
    return float(np.float32(x))


def lbend_dirs(xi, xk):
    a = unit(xk - xi)
    for t in ((f32(7.19), f32(6.2), f32(5.21)), (f32(7.19), f32(6.2), -f32(5.21))):
        t = unit(np.array(t))
        w2 = t - np.dot(t, a) * a
        if np.dot(w2, w2) >= f32(1e-7):
            break
    w2 = unit(w2)
    return np.cross(w2, a), w2


def value(kind, at, x):
    p = [x[a - 1] if a > 0 else None for a in at]
    if kind == 1:
        return np.linalg.norm(p[0] - p[1])
    if kind == 2:
        u, v = unit(p[0] - p[1]), unit(p[2] - p[1])
        return math.acos(max(-1.0, min(1.0, float(np.dot(u, v)))))
    if kind == 3:
        b1, b2, b3 = p[1] - p[0], p[2] - p[1], p[3] - p[2]
        n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
        m = np.cross(n1, unit(b2))
        return math.atan2(float(np.dot(m, n2)), float(np.dot(n1, n2)))
    if kind == 4:
        e1, e2, e3 = unit(p[3] - p[0]), unit(p[2] - p[0]), unit(p[1] - p[0])
        n = np.cross(e2, e3)
        return math.asin(max(-1.0, min(1.0, float(np.dot(e1, n)) / np.linalg.norm(n))))
    if kind in (5, 6):
        w1, w2 = lbend_dirs(p[0], p[2])
        w = w1 if kind == 5 else w2
        ry = np.cross(w, unit(p[2] - p[1]))
        rx = np.cross(ry, w)
        e = unit(p[0] - p[1])
        q = math.atan2(float(np.dot(ry, e)), float(np.dot(rx, e)))
        return q + 2 * math.pi if q < 0 else q
    if kind in (7, 8, 9):
        return p[0][kind - 7]
    sys.exit("unknown coordinate kind %d" % kind)


def wrap(d):
    while d > math.pi:
        d -= 2 * math.pi
    while d <= -math.pi:
        d += 2 * math.pi
    return d


def bmatrix(coords, x, real):
    cols = [(a, c) for a in real for c in range(3)]
    b = np.zeros((len(coords), len(cols)))
    for r, (kind, at) in enumerate(coords):
        for col, (a, c) in enumerate(cols):
            xp, xm = x.copy(), x.copy()
            xp[a - 1, c] += STEP
            xm[a - 1, c] -= STEP
            d = value(kind, at, xp) - value(kind, at, xm)
            if kind in (3, 5, 6):
                d = wrap(d)
            b[r, col] = d / (2 * STEP)
    return b


def internal(b, x, real):
    """b with its columns restricted to the internal displacements: the rigid
    translations and rotations of the real atoms projected out (five modes for
    a linear molecule, whose rotation about its axis moves no atom)."""
    pos = np.array([x[a - 1] for a in real])
    pos = pos - pos.mean(axis=0)
    modes = []
    for c in range(3):
        t = np.zeros_like(pos)
        t[:, c] = 1.0
        modes.append(t.ravel())
        e = np.zeros(3)
        e[c] = 1.0
        modes.append(np.cross(e, pos).ravel())
    u, s, _ = np.linalg.svd(np.array(modes).T, full_matrices=False)
    q = u[:, s > 1e-8 * s[0]]
    return b - (b @ q) @ q.T, q.shape[1]


def rank(b, what):
    if b.shape[0] == 0:
        return 0, np.zeros(0)
    s = np.linalg.svd(b, compute_uv=False)
    if np.any((s > GAP_LOW) & (s < GAP_HIGH)):
        sys.exit("%s: singular values between %g and %g: %s" % (what, GAP_LOW, GAP_HIGH, s))
    return int(np.sum(s > TOL)), s


def read_list(path):
    coords = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            w = [int(v) for v in line.split()]
            coords.append((w[0], w[1:5]))
    return coords


def checksum(coords):
    """Position-weighted sum of the list entries (also computed by the test)."""
    s = 0
    for p, (kind, at) in enumerate(coords, 1):
        s = (s + p * (kind + 10 * at[0] + 1000 * at[1] + 100000 * at[2] + 10000000 * at[3])) % 1000000007
    return s


def is_linear(x):
    c = x - x.mean(axis=0)
    s = np.linalg.svd(c, compute_uv=False)
    return s[1] < 1e-8 * s[0]


def write_rank(path, name, coords, elems, x):
    real = [i + 1 for i, e in enumerate(elems) if e != "X"]
    n = len(real)
    linear = is_linear(x[[a - 1 for a in real]])
    expected = 3 * n - 5 if linear else 3 * n - 6
    b = bmatrix(coords, x, real)
    bint, nrigid = internal(b, x, real)
    r, s = rank(bint, name)
    counts = [sum(1 for k, _ in coords if k == kind) for kind in range(1, 10)]
    with open(path, "w") as f:
        f.write("# %s: numerical rank of the B matrix of %s.list (central differences, step %g bohr)\n"
                % (name, name, STEP))
        f.write("# over the Cartesians of the real atoms, rigid-body modes projected out; rank = singular values\n")
        f.write("# above %g, none lies in (%g, %g)\n" % (TOL, GAP_LOW, GAP_HIGH))
        f.write("real_atoms %d\n" % n)
        f.write("linear %d\n" % int(linear))
        f.write("rigid_modes %d\n" % nrigid)
        f.write("coordinates %d\n" % len(coords))
        f.write("kinds %s\n" % " ".join(str(c) for c in counts))
        f.write("checksum %d\n" % checksum(coords))
        f.write("expected %d\n" % expected)
        f.write("rank %d\n" % r)
        f.write("singular_values_kept %s\n" % " ".join("%.6f" % v for v in s[s > TOL]))
        if linear:
            stretches = [c for c in coords if c[0] == 1]
            rs, _ = rank(internal(bmatrix(stretches, x, real), x, real)[0], name + " stretches")
            f.write("stretch_coordinates %d\n" % len(stretches))
            f.write("stretch_expected %d\n" % (n - 1))
            f.write("stretch_rank %d\n" % rs)
    return r, expected


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.normpath(os.path.join(here, "..", "fixtures", "intcoord"))
    os.makedirs(out, exist_ok=True)
    print("RDKit %s, Open Babel %s, numpy %s" % (rdkit.__version__, ob.OBReleaseVersion(), np.__version__))
    geometry = dict(BUILT)
    for name, smiles in EMBEDDED:
        geometry[name] = embedded(smiles)
    for name in NAMES:
        xyz = os.path.join(out, name + ".xyz")
        write_xyz(xyz, name, geometry[name])
        elems, x = read_xyz(xyz)
        bonds, hbonds = ob_refs(xyz)
        write_refs(os.path.join(out, name + ".refs"), name, bonds, hbonds)
        lst = os.path.join(out, name + ".list")
        if not os.path.exists(lst):
            print("%-13s %2d atoms %2d bonds %d hbonds, no list yet" % (name, len(elems), len(bonds), len(hbonds)))
            continue
        r, expected = write_rank(os.path.join(out, name + ".rank"), name, read_list(lst), elems, x)
        print("%-13s %2d atoms %2d bonds %d hbonds, rank %2d of %2d%s"
              % (name, len(elems), len(bonds), len(hbonds), r, expected, "" if r == expected else "  DEFICIENT"))


if __name__ == "__main__":
    main()
