#!/usr/bin/python3
"""Mass-weighted Kabsch fits by numpy's SVD, the reference of ALIGNMOL.

For each molecule of the table below (coordinates in bohr, isotope masses in
amu) the script makes a moving copy of the target: every atom turned by a
known rotation G (z-y-z Euler angles (a1, a2, a3), G = Rz(a3) Ry(a2) Rz(a1)),
shifted by a known translation d, and displaced by Gaussian noise of
standard deviation NOISE bohr per coordinate (seeded), x_k = G y_k + d + n_k.

The mass-weighted Kabsch fit then finds the proper rotation U that minimises
sum_k m_k |U (x_k - c_x) - (y_k - c_y)|^2, c_x and c_y being the centres of
mass, from the SVD of H = sum_k m_k (x_k - c_x)(y_k - c_y)^T = A S B^T:
U = B diag(1, 1, sign det(B A^T)) A^T. The file gives R = U^T (the rotation
in ALIGNMOL's sense: R transposed maps the centred moving geometry onto the
centred target) and the aligned coordinates U (x_k - c_x) + c_y. Before
writing, the script checks that U is proper and optimal (U H symmetric and
positive semi-definite) and that it undoes G up to the noise, so a slip
cannot pass silently.

Output, tests/fixtures/geometry/kabsch.txt: '#' header lines, then per
molecule
    molecule NAME NATOM
    made A1 A2 A3 D1 D2 D3 NOISE SEED
    target K MASS X Y Z          (NATOM lines)
    moving K X Y Z               (NATOM lines)
    rotation I R(I,1) R(I,2) R(I,3)   (3 lines, by rows)
    aligned K X Y Z              (NATOM lines)
    end
every real number with 17 significant digits.

Needs numpy (Debian: python3-numpy). Run from the source tree:
    /usr/bin/python3 tests/oracle/align_kabsch/make_kabsch.py [OUT_FILE]
The unit test tests/unit/geometry/align_test.cpp reads the committed output;
numpy is needed only to remake it.
"""

import math
import os
import sys

import numpy as np

NOISE = 0.01      # bohr
SEED = 20240802

H, C, N, O, F = 1.00782503223, 12.0, 14.00307400443, 15.99491461957, 18.99840316273

# name: (Euler angles of G, translation d, atoms (mass, x, y, z) in bohr)
MOLECULES = [
    ("water", (0.3, 1.1, -2.0), (1.5, -0.7, 2.2), [
        (O, 0.0, 0.0, 0.2217),
        (H, 0.0, 1.4309, -0.8867),
        (H, 0.0, -1.4309, -0.8867)]),
    ("ammonia", (-1.2, 2.4, 0.8), (-3.0, 0.25, 1.0), [
        (N, 0.0, 0.0, 0.1277),
        (H, 0.0, 1.7712, -0.5910),
        (H, 1.5339, -0.8856, -0.5910),
        (H, -1.5339, -0.8856, -0.5910)]),
    ("methanol", (2.9, 0.4, 1.7), (0.0, 4.0, -1.5), [
        (C, -0.0953, 1.3257, 0.0),
        (O, -0.0953, -1.3701, 0.0),
        (H, 1.6158, -1.9027, 0.0),
        (H, -2.1087, 1.8790, 0.0),
        (H, 0.8560, 2.0810, 1.6870),
        (H, 0.8560, 2.0810, -1.6870)]),
    ("fluoroethylene", (0.05, 2.95, -0.6), (10.0, -2.0, 0.5), [
        (C, 0.0, 0.0, 0.0),
        (C, 2.5134, 0.0, 0.0),
        (F, -1.3606, 2.1390, 0.0),
        (H, -1.0620, -1.7610, 0.0),
        (H, 3.5780, 1.7560, 0.0),
        (H, 3.5690, -1.7690, 0.0)]),
    ("cluster8", (-2.2, 1.9, 2.6), (-0.4, -0.9, 3.3), [
        (O, 0.8, -1.1, 0.3),
        (C, -1.9, 0.4, 1.2),
        (N, 2.4, 1.7, -0.6),
        (H, -0.3, 2.6, -1.8),
        (F, 1.2, -0.2, 2.9),
        (C, -2.7, -2.3, -0.9),
        (H, 3.1, -2.8, 1.4),
        (O, 0.1, 0.9, -3.2)]),
]


def eulrot(a1, a2, a3):
    def rz(t):
        return np.array([[math.cos(t), -math.sin(t), 0.0], [math.sin(t), math.cos(t), 0.0], [0.0, 0.0, 1.0]])

    def ry(t):
        return np.array([[math.cos(t), 0.0, math.sin(t)], [0.0, 1.0, 0.0], [-math.sin(t), 0.0, math.cos(t)]])

    return rz(a3) @ ry(a2) @ rz(a1)


def kabsch(x, y, m):
    """U (proper) minimising sum m |U (x - cx) - (y - cy)|^2, and the aligned x."""
    cx = (m[:, None] * x).sum(0) / m.sum()
    cy = (m[:, None] * y).sum(0) / m.sum()
    p, q = x - cx, y - cy
    hm = (m[:, None] * p).T @ q
    a, s, bt = np.linalg.svd(hm)
    d = np.sign(np.linalg.det(bt.T @ a.T))
    u = bt.T @ np.diag([1.0, 1.0, d]) @ a.T
    # U H is symmetric positive semi-definite at the optimum of a proper fit
    # with a positive determinant of H (true for every molecule here).
    uh = u @ hm
    if not np.allclose(uh, uh.T, atol=1e-10) or np.linalg.eigvalsh((uh + uh.T) / 2).min() < -1e-10:
        sys.exit("kabsch: the rotation is not the optimum")
    if abs(np.linalg.det(u) - 1.0) > 1e-12:
        sys.exit("kabsch: the rotation is not proper")
    return u, (u @ p.T).T + cy


def g17(v):
    return "%.16e" % v


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "fixtures", "geometry", "kabsch.txt")
    out = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else default)
    rng = np.random.default_rng(SEED)
    lines = [
        "# Mass-weighted Kabsch fits by numpy %s SVD (tests/oracle/align_kabsch/make_kabsch.py)" % np.__version__,
        "# moving = G target + d + noise (sigma %g bohr, seed %d); G = Rz(a3) Ry(a2) Rz(a1)" % (NOISE, SEED),
        "# rotation: R with R^T (moving - c_moving) + c_target = aligned, c the centres of mass",
        "# remake: /usr/bin/python3 tests/oracle/align_kabsch/make_kabsch.py",
    ]
    for name, eul, shift, atoms in MOLECULES:
        m = np.array([a[0] for a in atoms])
        y = np.array([a[1:] for a in atoms])
        g = eulrot(*eul)
        x = (g @ y.T).T + np.array(shift) + rng.normal(0.0, NOISE, y.shape)
        u, aligned = kabsch(x, y, m)
        r = u.T
        # The fit undoes the known rotation up to the noise.
        if np.abs(r - g).max() > 0.05:
            sys.exit("kabsch: %s: the fit does not recover the rotation" % name)
        lines.append("molecule %s %d" % (name, len(atoms)))
        lines.append("made " + " ".join(g17(v) for v in (*eul, *shift)) + " %g %d" % (NOISE, SEED))
        for k, a in enumerate(atoms, 1):
            lines.append("target %d %s %s" % (k, g17(a[0]), " ".join(g17(v) for v in y[k - 1])))
        for k in range(1, len(atoms) + 1):
            lines.append("moving %d %s" % (k, " ".join(g17(v) for v in x[k - 1])))
        for i in range(3):
            lines.append("rotation %d %s" % (i + 1, " ".join(g17(v) for v in r[i])))
        for k in range(1, len(atoms) + 1):
            lines.append("aligned %d %s" % (k, " ".join(g17(v) for v in aligned[k - 1])))
        lines.append("end")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
