#!/usr/bin/python3
"""Makes the Z-matrix reference geometries of tests/fixtures/zmat_babel/.

Each molecule of the table below is written twice: as a Gaussian Z-matrix
("gzmat") that Open Babel converts to Cartesian coordinates, and as a vyr
input job with the same rows and variables. The coordinates Open Babel
returns (full double precision) go to <name>.xyz, the job to <name>.in.

Open Babel drops dummy atoms when it reads a gzmat file, so <name>.xyz holds
the real atoms only, in Z-matrix order; its comment line names their vyr
labels so that a check can match them to the rows of vyr's geometry table.

Needs Open Babel's Python module (Debian: python3-openbabel). Run:
    /usr/bin/python3 tests/oracle/zmat_babel/make_fixture.py [OUT_DIR]
OUT_DIR defaults to tests/fixtures/zmat_babel of this source tree.
"""

import math
import os
import sys

# Each molecule: (name, title, rows, variables).
# A row is (label, ref1, r, ref2, angle, ref3, torsion), cut after the values
# the row has; references are labels of earlier rows (or 1-based row numbers,
# dummy rows counted), values are numbers or variable names with an optional
# leading '-'. Labels begin with the element symbol; X marks a dummy atom.
# Lengths in angstroms, angles in degrees. Variables keep their input order.
MOLECULES = [
    ("water", "water, shared bond variable", [
        ("O1",),
        ("H2", "O1", "roh"),
        ("H3", "O1", "roh", "H2", "ahoh"),
    ], [("roh", "0.9572"), ("ahoh", "104.52")]),

    ("ammonia", "ammonia, pyramid from one torsion", [
        ("N1",),
        ("H2", "N1", "rnh"),
        ("H3", "N1", "rnh", "H2", "ahnh"),
        ("H4", "N1", "rnh", "H2", "ahnh", "H3", "dhnh"),
    ], [("rnh", "1.0124"), ("ahnh", "106.67"), ("dhnh", "113.72")]),

    ("methane", "methane, tetrahedral, torsions +-120", [
        ("C1",),
        ("H2", "C1", "rch"),
        ("H3", "C1", "rch", "H2", "tet"),
        ("H4", "C1", "rch", "H2", "tet", "H3", "d120"),
        ("H5", "C1", "rch", "H2", "tet", "H3", "-d120"),
    ], [("rch", "1.087"), ("tet", "109.4712206"), ("d120", "120.0")]),

    ("ethane", "ethane, staggered, signed torsion variables", [
        ("C1",),
        ("C2", "C1", "rcc"),
        ("H3", "C1", "rch", "C2", "acch"),
        ("H4", "C1", "rch", "C2", "acch", "H3", "dhh"),
        ("H5", "C1", "rch", "C2", "acch", "H3", "-dhh"),
        ("H6", "C2", "rch", "C1", "acch", "H3", "danti"),
        ("H7", "C2", "rch", "C1", "acch", "H6", "dhh"),
        ("H8", "C2", "rch", "C1", "acch", "H6", "-dhh"),
    ], [("rcc", "1.5351"), ("rch", "1.0940"), ("acch", "111.17"), ("dhh", "120.0"), ("danti", "180.0")]),

    ("h2o2", "hydrogen peroxide, chiral torsion", [
        ("O1",),
        ("O2", "O1", "roo"),
        ("H3", "O1", "roh", "O2", "aooh"),
        ("H4", "O2", "roh", "O1", "aooh", "H3", "dhooh"),
    ], [("roo", "1.4556"), ("roh", "0.9670"), ("aooh", "102.32"), ("dhooh", "113.70")]),

    ("nh3_dummy", "ammonia with a dummy atom on the threefold axis", [
        ("X1",),
        ("N2", "X1", "1.0"),
        ("H3", "N2", "rnh", "X1", "ahnx"),
        ("H4", "N2", "rnh", "X1", "ahnx", "H3", "dx"),
        ("H5", "N2", "rnh", "X1", "ahnx", "H3", "-dx"),
    ], [("rnh", "1.0124"), ("ahnx", "112.15"), ("dx", "120.0")]),

    ("hcn_dummy", "hydrogen cyanide, linear through a dummy atom", [
        ("N1",),
        ("C2", "N1", "rcn"),
        ("X3", "C2", "1.0", "N1", "90.0"),
        ("H4", "C2", "rch", "X3", "90.0", "N1", "180.0"),
    ], [("rcn", "1.1532"), ("rch", "1.0655")]),

    ("acetylene", "acetylene, linear, two dummy atoms, dummy first", [
        ("X1",),
        ("C2", "X1", "1.0"),
        ("C3", "C2", "rcc", "X1", "90.0"),
        ("H4", "C2", "rch", "X1", "90.0", "C3", "180.0"),
        ("X5", "C3", "1.0", "C2", "90.0", "X1", "0.0"),
        ("H6", "C3", "rch", "X5", "90.0", "C2", "180.0"),
    ], [("rcc", "1.2033"), ("rch", "1.0625")]),

    ("cyclopropane", "cyclopropane, three-membered ring", [
        ("C1",),
        ("C2", "C1", "rcc"),
        ("C3", "C1", "rcc", "C2", "60.0"),
        ("H4", "C1", "rch", "C2", "ahcc", "C3", "dhc"),
        ("H5", "C1", "rch", "C2", "ahcc", "C3", "-dhc"),
        ("H6", "C2", "rch", "C3", "ahcc", "C1", "dhc"),
        ("H7", "C2", "rch", "C3", "ahcc", "C1", "-dhc"),
        ("H8", "C3", "rch", "C1", "ahcc", "C2", "dhc"),
        ("H9", "C3", "rch", "C1", "ahcc", "C2", "-dhc"),
    ], [("rcc", "1.510"), ("rch", "1.089"), ("ahcc", "117.8"), ("dhc", "107.6")]),

    ("benzene", "benzene, six-membered ring, torsions 0 and 180", [
        ("C1",),
        ("C2", "C1", "rcc"),
        ("C3", "C2", "rcc", "C1", "a120"),
        ("C4", "C3", "rcc", "C2", "a120", "C1", "0.0"),
        ("C5", "C4", "rcc", "C3", "a120", "C2", "0.0"),
        ("C6", "C5", "rcc", "C4", "a120", "C3", "0.0"),
        ("H7", "C1", "rch", "C2", "a120", "C3", "d180"),
        ("H8", "C2", "rch", "C3", "a120", "C4", "d180"),
        ("H9", "C3", "rch", "C4", "a120", "C5", "d180"),
        ("H10", "C4", "rch", "C5", "a120", "C6", "d180"),
        ("H11", "C5", "rch", "C6", "a120", "C1", "d180"),
        ("H12", "C6", "rch", "C1", "a120", "C2", "d180"),
    ], [("rcc", "1.397"), ("rch", "1.084"), ("a120", "120.0"), ("d180", "180.0")]),

    ("formaldehyde", "formaldehyde, planar", [
        ("C1",),
        ("O2", "C1", "rco"),
        ("H3", "C1", "rch", "O2", "ahco"),
        ("H4", "C1", "rch", "O2", "ahco", "H3", "180.0"),
    ], [("rco", "1.2078"), ("rch", "1.1161"), ("ahco", "121.75")]),

    ("dichloroethane", "1,2-dichloroethane, gauche, negative torsion variable", [
        ("C1",),
        ("C2", "C1", "rcc"),
        ("Cl3", "C1", "rccl", "C2", "acccl"),
        ("Cl4", "C2", "rccl", "C1", "acccl", "Cl3", "-dgau"),
        ("H5", "C1", "rch", "C2", "acch", "Cl3", "dh"),
        ("H6", "C1", "rch", "C2", "acch", "Cl3", "-dh"),
        ("H7", "C2", "rch", "C1", "acch", "Cl4", "dh"),
        ("H8", "C2", "rch", "C1", "acch", "Cl4", "-dh"),
    ], [("rcc", "1.519"), ("rccl", "1.790"), ("rch", "1.090"), ("acccl", "112.0"),
        ("acch", "110.5"), ("dgau", "68.5"), ("dh", "121.3")]),

    ("methanol", "methanol, references by atom number", [
        ("C1",),
        ("O2", "1", "rco"),
        ("H3", "2", "roh", "1", "acoh"),
        ("H4", "1", "rch1", "2", "ahco1", "3", "180.0"),
        ("H5", "1", "rch2", "2", "ahco2", "3", "dh"),
        ("H6", "1", "rch2", "2", "ahco2", "3", "-dh"),
    ], [("rco", "1.4246"), ("roh", "0.9451"), ("acoh", "108.53"), ("rch1", "1.0936"),
        ("ahco1", "107.03"), ("rch2", "1.0987"), ("ahco2", "112.0"), ("dh", "61.43")]),
]

ELEMENTS = {"H": 1, "C": 6, "N": 7, "O": 8, "Cl": 17}


def element(label):
    """Element symbol of a label ('X' for a dummy atom)."""
    if label[0] in "Xx":
        return "X"
    two = label[:2].capitalize()
    return two if two in ELEMENTS else label[0].upper()


def row_index(rows):
    return {row[0]: i + 1 for i, row in enumerate(rows)}


def ref_number(ref, index):
    return int(ref) if ref[0].isdigit() else index[ref]


def gzmat_text(title, rows, variables):
    """The molecule as a Gaussian Z-matrix input (references by number)."""
    index = row_index(rows)
    lines = ["#Put Keywords Here, check Charge and Multiplicity.", "", " " + title, "", "0 1"]
    for row in rows:
        words = [element(row[0])]
        for k in range(1, len(row), 2):
            words += [str(ref_number(row[k], index)), row[k + 1]]
        lines.append(" ".join(words))
    lines.append("Variables:")
    lines += [f"{name}= {value}" for name, value in variables]
    return "\n".join(lines) + "\n\n"


def vyr_input(name, rows, variables):
    lines = [f"JOB: {name}", "&gen", "basis=6-31g**", "&", "&zmat"]
    lines += [" ".join(row) for row in rows]
    lines.append("&")
    lines.append("&zvar")
    lines += [f"{n} = {v}" for n, v in variables]
    lines.append("&")
    return "\n".join(lines) + "\n"


def babel_coordinates(ob, text):
    conv = ob.OBConversion()
    if not conv.SetInFormat("gzmat"):
        sys.exit("Open Babel has no gzmat input format")
    mol = ob.OBMol()
    if not conv.ReadString(mol, text):
        sys.exit("Open Babel could not read:\n" + text)
    return [(a.GetAtomicNum(), (float(a.GetX()), float(a.GetY()), float(a.GetZ())))
            for a in ob.OBMolAtomIter(mol)]


# --- a plain Z-matrix build, only to confirm what Open Babel returned -------

def value_of(word, variables):
    sign = -1.0 if word.startswith("-") else 1.0
    word = word.lstrip("+-")
    return sign * (float(variables[word]) if word in variables else float(word))


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    n = math.sqrt(sum(x * x for x in a))
    return [x / n for x in a]


def plain_build(rows, variables):
    """Cartesian positions of all rows (dummies included), standard convention."""
    var = dict(variables)
    index = row_index(rows)
    pos = []
    for i, row in enumerate(rows):
        refs = [ref_number(row[k], index) - 1 for k in range(1, len(row), 2)]
        vals = [value_of(row[k + 1], var) for k in range(1, len(row), 2)]
        if i == 0:
            pos.append([0.0, 0.0, 0.0])
            continue
        if i == 1:
            p = pos[refs[0]]
            pos.append([p[0], p[1], p[2] + vals[0]])
            continue
        r = vals[0]
        th = math.radians(vals[1])
        b = pos[refs[0]]
        c = pos[refs[1]]
        if len(refs) == 2:
            # Any direction perpendicular to the bond: the plane is free.
            d = [0.0, 1.0, 0.0] if abs(unit(sub(c, b))[1]) < 0.9 else [1.0, 0.0, 0.0]
            a = sub(b, d)
        else:
            a = pos[refs[2]]
        ph = math.radians(vals[2]) if len(refs) == 3 else 0.0
        bc = unit(sub(b, c))
        n = unit(cross(sub(c, a), bc))
        m = cross(n, bc)
        d = [-r * math.cos(th), r * math.sin(th) * math.cos(ph), r * math.sin(th) * math.sin(ph)]
        pos.append([b[k] + d[0] * bc[k] + d[1] * m[k] + d[2] * n[k] for k in range(3)])
    return pos


def distances(xyz):
    return [math.dist(xyz[i], xyz[j]) for i in range(len(xyz)) for j in range(i)]


def main():
    from openbabel import openbabel as ob

    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "fixtures", "zmat_babel")
    out = os.path.normpath(out)
    os.makedirs(out, exist_ok=True)
    version = ob.OBReleaseVersion()
    print(f"Open Babel {version}")
    worst = 0.0
    for name, title, rows, variables in MOLECULES:
        labels = [row[0] for row in rows]
        real = [lab for lab in labels if element(lab) != "X"]
        atoms = babel_coordinates(ob, gzmat_text(title, rows, variables))
        # Open Babel leaves the dummy rows out; the real ones keep their order.
        if len(atoms) != len(real):
            sys.exit(f"{name}: Open Babel returned {len(atoms)} atoms, expected {len(real)} real atoms")
        for lab, (z, _) in zip(real, atoms):
            if z != ELEMENTS[element(lab)]:
                sys.exit(f"{name}: atom {lab} came back with atomic number {z}")
        xyz = [c for _, c in atoms]
        plain = [p for lab, p in zip(labels, plain_build(rows, variables)) if element(lab) != "X"]
        dev = max(abs(a - b) for a, b in zip(distances(xyz), distances(plain)))
        worst = max(worst, dev)
        if dev > 1e-11:
            sys.exit(f"{name}: Open Babel and the plain build differ by {dev} angstrom")
        with open(os.path.join(out, name + ".xyz"), "w", encoding="ascii") as f:
            f.write(f"{len(real)}\n")
            f.write(f"{title}; Open Babel {version} gzmat; labels: {' '.join(real)}\n")
            for lab, (x, y, z) in zip(real, xyz):
                f.write(f"{element(lab)} {x!r} {y!r} {z!r}\n")
        with open(os.path.join(out, name + ".in"), "w", encoding="ascii") as f:
            f.write(vyr_input(name, rows, variables))
        print(f"{name}: {len(real)} atoms ({len(labels) - len(real)} dummy)")
    print(f"largest distance difference to the plain build: {worst:.3e} angstrom")


if __name__ == "__main__":
    main()
