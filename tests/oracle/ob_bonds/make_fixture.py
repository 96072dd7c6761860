#!/usr/bin/python3
"""Makes the bond-perception references of tests/fixtures/ob_bonds/.

Each molecule of the table below is built at a textbook equilibrium geometry
(standard bond lengths in angstroms and angles in degrees, through a small
Z-matrix builder of this script) and written as <name>.xyz. Open Babel then
perceives its bonds from the coordinates alone:

    obabel -ixyz <name>.xyz -osdf

and the bond block of that SDF record goes to <name>.bonds, one bond a line:
the two atom numbers (smaller first, in the order of the xyz file) and Open
Babel's bond order, sorted.

The script checks each molecule's bond count against the count its formula
gives (benzene 12, ethanol 8, glycine 9, ...), so a geometry slip cannot
silently change a reference. Needs the Debian package openbabel. Run:
    /usr/bin/python3 tests/oracle/ob_bonds/make_fixture.py [OUT_DIR]
OUT_DIR defaults to tests/fixtures/ob_bonds of this source tree.
"""

import math
import os
import subprocess
import sys

# A row of a molecule is one of
#   ("E", x, y, z)                    Cartesian position
#   ("E", a, r)                       bonded to atom a (along z from it)
#   ("E", a, r, b, ang)               angle at a with b (in the xz plane)
#   ("E", a, r, b, ang, c, dih)       dihedral new-a-b-c
#   ("E", "bis", a, b, c, r)          at distance r from a, along the outer
#                                     bisector of a-b and a-c (ring hydrogens)
#   ("E", "ext", a, b, r)             at distance r from b, on the line a-b
#                                     beyond b (linear chains)
# Atom references are 1-based row numbers.

TET = 109.4712206


def ring(n, rc, rh, elem_c="C"):
    """A regular planar ring of n atoms of radius rc, each with a hydrogen at rh."""
    rows = []
    for k in range(n):
        t = 2 * math.pi * k / n
        rows.append((elem_c, rc * math.cos(t), rc * math.sin(t), 0.0))
    for k in range(n):
        t = 2 * math.pi * k / n
        rows.append(("H", rh * math.cos(t), rh * math.sin(t), 0.0))
    return rows


def water_dimer():
    """Donor O1-H2 on the O...O line (linear hydrogen bond, O...O 2.91), free
    H3 in the xy plane; acceptor O4 with its bisector tilted 57 degrees from
    the O...O axis and its hydrogens H5, H6 symmetric about the xz plane."""
    roh, ahoh, roo, tilt = 0.9572, 104.52, 2.91, 57.0
    a = math.radians(ahoh)
    rows = [("O", 0.0, 0.0, 0.0), ("H", roh, 0.0, 0.0),
            ("H", roh * math.cos(a), roh * math.sin(a), 0.0)]
    b = (math.cos(math.radians(tilt)), 0.0, math.sin(math.radians(tilt)))
    h = a / 2
    rows.append(("O", roo, 0.0, 0.0))
    for s in (1, -1):
        rows.append(("H", roo + roh * math.cos(h) * b[0], s * roh * math.sin(h), roh * math.cos(h) * b[2]))
    return rows


# (name, expected bond count, rows)
MOLECULES = [
    ("water", 2, [("O", 0, 0, 0), ("H", 1, 0.9572), ("H", 1, 0.9572, 2, 104.52)]),
    ("ammonia", 3, [("N", 0, 0, 0), ("H", 1, 1.0124), ("H", 1, 1.0124, 2, 106.67),
                    ("H", 1, 1.0124, 2, 106.67, 3, 113.72)]),
    ("methane", 4, [("C", 0, 0, 0), ("H", 1, 1.087), ("H", 1, 1.087, 2, TET),
                    ("H", 1, 1.087, 2, TET, 3, 120.0), ("H", 1, 1.087, 2, TET, 3, -120.0)]),
    ("ethylene", 5, [("C", 0, 0, 0), ("C", 1, 1.339), ("H", 1, 1.086, 2, 121.2),
                     ("H", 1, 1.086, 2, 121.2, 3, 180.0), ("H", 2, 1.086, 1, 121.2, 3, 0.0),
                     ("H", 2, 1.086, 1, 121.2, 3, 180.0)]),
    ("acetylene", 3, [("C", 0.0, 0.0, -0.6015), ("C", 0.0, 0.0, 0.6015), ("H", "ext", 2, 1, 1.063),
                      ("H", "ext", 1, 2, 1.063)]),
    ("hcn", 2, [("H", 0.0, 0.0, 0.0), ("C", 0.0, 0.0, 1.0655), ("N", "ext", 1, 2, 1.1532)]),
    ("formaldehyde", 3, [("C", 0, 0, 0), ("O", 1, 1.205), ("H", 1, 1.111, 2, 121.9),
                         ("H", 1, 1.111, 2, 121.9, 3, 180.0)]),
    ("methanol", 5, [("C", 0, 0, 0), ("O", 1, 1.427), ("H", 2, 0.956, 1, 108.9),
                     ("H", 1, 1.093, 2, 106.3, 3, 180.0), ("H", 1, 1.093, 2, 112.0, 3, 61.0),
                     ("H", 1, 1.093, 2, 112.0, 3, -61.0)]),
    ("acetonitrile", 5, [("C", 0, 0, 0), ("C", 1, 1.458), ("H", 1, 1.087, 2, 109.7),
                         ("H", 1, 1.087, 2, 109.7, 3, 120.0), ("H", 1, 1.087, 2, 109.7, 3, -120.0),
                         ("N", "ext", 1, 2, 1.157)]),
    ("methylamine", 6, [("C", 0, 0, 0), ("N", 1, 1.471), ("H", 2, 1.011, 1, 110.3),
                        ("H", 2, 1.011, 1, 110.3, 3, 116.0), ("H", 1, 1.093, 2, 109.5, 3, 58.0),
                        ("H", 1, 1.093, 2, 109.5, 3, 178.0), ("H", 1, 1.093, 2, 109.5, 3, -62.0)]),
    ("h2s", 2, [("S", 0, 0, 0), ("H", 1, 1.3356), ("H", 1, 1.3356, 2, 92.12)]),
    ("chloromethane", 4, [("C", 0, 0, 0), ("Cl", 1, 1.785), ("H", 1, 1.090, 2, 108.4),
                          ("H", 1, 1.090, 2, 108.4, 3, 120.0), ("H", 1, 1.090, 2, 108.4, 3, -120.0)]),
    ("benzene", 12, ring(6, 1.397, 1.397 + 1.084)),
    ("pyridine", 11, [("N", 0, 0, 0), ("C", 1, 1.338), ("C", 2, 1.394, 1, 123.8),
                      ("C", 3, 1.392, 2, 118.5, 1, 0.0), ("C", 4, 1.392, 3, 118.4, 2, 0.0),
                      ("C", 1, 1.338, 2, 116.7, 3, 0.0),
                      ("H", "bis", 2, 1, 3, 1.087), ("H", "bis", 3, 2, 4, 1.083),
                      ("H", "bis", 4, 3, 5, 1.082), ("H", "bis", 5, 4, 6, 1.083),
                      ("H", "bis", 6, 5, 1, 1.087)]),
    ("ethanol", 8, [("C", 0, 0, 0), ("C", 1, 1.512), ("O", 2, 1.431, 1, 107.8),
                    ("H", 3, 0.971, 2, 108.5, 1, 180.0), ("H", 2, 1.095, 1, 110.0, 3, 120.0),
                    ("H", 2, 1.095, 1, 110.0, 3, -120.0), ("H", 1, 1.093, 2, 110.5, 3, 180.0),
                    ("H", 1, 1.093, 2, 110.5, 3, 60.0), ("H", 1, 1.093, 2, 110.5, 3, -60.0)]),
    ("acetic_acid", 7, [("C", 0, 0, 0), ("C", 1, 1.500), ("O", 2, 1.210, 1, 126.0),
                        ("O", 2, 1.360, 1, 111.0, 3, 180.0), ("H", 4, 0.970, 2, 106.0, 1, 180.0),
                        ("H", 1, 1.090, 2, 109.5, 3, 0.0), ("H", 1, 1.090, 2, 109.5, 3, 120.0),
                        ("H", 1, 1.090, 2, 109.5, 3, -120.0)]),
    ("glycine", 9, [("N", 0, 0, 0), ("C", 1, 1.450), ("C", 2, 1.520, 1, 112.0),
                    ("O", 3, 1.210, 2, 125.0, 1, 0.0), ("O", 3, 1.350, 2, 111.0, 4, 180.0),
                    ("H", 5, 0.970, 3, 106.0, 2, 180.0), ("H", 1, 1.010, 2, 110.0, 3, 60.0),
                    ("H", 1, 1.010, 2, 110.0, 3, -60.0), ("H", 2, 1.090, 1, 109.5, 3, 120.0),
                    ("H", 2, 1.090, 1, 109.5, 3, -120.0)]),
    ("water_dimer", 4, water_dimer()),
]


def sub(a, b):
    return [a[k] - b[k] for k in range(3)]


def add(a, b):
    return [a[k] + b[k] for k in range(3)]


def scale(s, a):
    return [s * x for x in a]


def unit(a):
    n = math.sqrt(sum(x * x for x in a))
    return [x / n for x in a]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def build(rows):
    pos = []
    for row in rows:
        e, rest = row[0], row[1:]
        if rest and rest[0] == "bis":
            a, b, c, r = rest[1:]
            pa = pos[a - 1]
            u = add(unit(sub(pa, pos[b - 1])), unit(sub(pa, pos[c - 1])))
            p = add(pa, scale(r, unit(u)))
        elif rest and rest[0] == "ext":
            a, b, r = rest[1:]
            p = add(pos[b - 1], scale(r, unit(sub(pos[b - 1], pos[a - 1]))))
        elif len(rest) == 3 and not pos:
            p = [float(x) for x in rest]
        elif len(rest) == 3 and isinstance(rest[0], float):
            p = [float(x) for x in rest]
        elif len(rest) == 2:
            a, r = rest
            p = add(pos[a - 1], [0.0, 0.0, r])
        elif len(rest) == 4:
            a, r, b, ang = rest
            t = math.radians(ang)
            # In the xz plane: angle at a between b and the new atom.
            ab = unit(sub(pos[b - 1], pos[a - 1]))
            perp = unit(cross(cross(ab, [0.0, 1.0, 0.0]), ab)) if abs(ab[1]) < 0.999 else [1.0, 0.0, 0.0]
            p = add(pos[a - 1], add(scale(r * math.cos(t), ab), scale(r * math.sin(t), perp)))
        else:
            a, r, b, ang, c, dih = rest
            pa, pb, pc = pos[a - 1], pos[b - 1], pos[c - 1]
            t, f = math.radians(ang), math.radians(dih)
            bc = unit(sub(pa, pb))
            n = unit(cross(sub(pb, pc), bc))
            m = cross(n, bc)
            d = [-r * math.cos(t), r * math.sin(t) * math.cos(f), r * math.sin(t) * math.sin(f)]
            p = add(pa, add(scale(d[0], bc), add(scale(d[1], m), scale(d[2], n))))
        pos.append(p)
    return [(row[0], p) for row, p in zip(rows, pos)]


def dist(a, b):
    return math.sqrt(sum((a[k] - b[k]) ** 2 for k in range(3)))


def sdf_bonds(sdf):
    lines = sdf.splitlines()
    natom, nbond = int(lines[3][0:3]), int(lines[3][3:6])
    bonds = []
    for line in lines[4 + natom:4 + natom + nbond]:
        i, j, order = int(line[0:3]), int(line[3:6]), int(line[6:9])
        bonds.append((min(i, j), max(i, j), order))
    return sorted(bonds)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "fixtures", "ob_bonds")
    out = os.path.normpath(out)
    os.makedirs(out, exist_ok=True)
    version = subprocess.run(["obabel", "-V"], capture_output=True, text=True, check=True).stdout.strip()
    print(version)
    for name, count, rows in MOLECULES:
        atoms = build(rows)
        xyz = os.path.join(out, name + ".xyz")
        with open(xyz, "w") as f:
            f.write("%d\n%s\n" % (len(atoms), name))
            for e, p in atoms:
                f.write("%-2s %16.10f %16.10f %16.10f\n" % (e, p[0], p[1], p[2]))
        run = subprocess.run(["obabel", "-ixyz", name + ".xyz", "-osdf"], cwd=out, capture_output=True,
                             text=True, check=True)
        bonds = sdf_bonds(run.stdout)
        if len(bonds) != count:
            sys.exit("%s: Open Babel found %d bonds, the formula has %d" % (name, len(bonds), count))
        shortest = min(dist(atoms[i][1], atoms[j][1]) for i in range(len(atoms)) for j in range(i))
        with open(os.path.join(out, name + ".bonds"), "w") as f:
            f.write("# %s: bonds perceived by %s (obabel -ixyz %s.xyz -osdf): i j order\n"
                    % (name, version.split(" --")[0], name))
            for i, j, order in bonds:
                f.write("%d %d %d\n" % (i, j, order))
        print("%-14s %2d atoms %2d bonds, shortest distance %.4f" % (name, len(atoms), len(bonds), shortest))


if __name__ == "__main__":
    main()
