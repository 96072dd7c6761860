#!/usr/bin/python3
"""Generalized inverses of a redundant B matrix (tests/fixtures/mbbmb/).

Ammonia (pyramidal, bohr) with a redundant set of nine coordinates: the
three N-H stretches, the three H-N-H bends and the three H...H distances
(rank 6 = 3N - 6). The B matrix rows are the analytic derivatives of each
value with respect to the twelve Cartesian coordinates (column 3(a-1)+c for
component c of atom a); the script checks them against central differences.

Written to b.txt, pinv.txt and mwinv.txt (one matrix row per line, 17
significant digits):
  b      the B matrix, 9 x 12;
  pinv   numpy.linalg.pinv(B), 12 x 9 (the unweighted inverse B^T (B B^T)^+);
  mwinv  the mass-weighted inverse M^-1 B^T (B M^-1 B^T)^+, 12 x 9, with
         the masses of masses.txt (one per atom), the pseudo-inverse of
         B M^-1 B^T taken by numpy.linalg.pinv with its default cutoff.
geometry.txt holds the atoms (x y z, bohr) and list.txt the coordinate list
(kind and atoms per line).
"""
import os
import numpy as np

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "mbbmb")

xyz = np.array([[0.0, 0.0, 0.22],
                [1.77, 0.0, -0.52],
                [-0.885, 1.5329, -0.52],
                [-0.885, -1.5329, -0.52]]) + np.array([[0.0, 0.0, 0.0], [0.03, 0.01, 0.0],
                                                        [0.0, -0.02, 0.04], [0.01, 0.0, -0.03]])
masses = np.array([14.003074, 1.007825, 1.007825, 1.007825])
coords = [(1, 1, 2), (1, 1, 3), (1, 1, 4),
          (2, 2, 1, 3), (2, 2, 1, 4), (2, 3, 1, 4),
          (1, 2, 3), (1, 2, 4), (1, 3, 4)]


def value(x, c):
    if c[0] == 1:
        return np.linalg.norm(x[c[2] - 1] - x[c[1] - 1])
    u = x[c[1] - 1] - x[c[2] - 1]
    v = x[c[3] - 1] - x[c[2] - 1]
    return np.arccos(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v))


def row(x, c):
    r = np.zeros(12)
    if c[0] == 1:
        i, j = c[1] - 1, c[2] - 1
        e = (x[j] - x[i]) / np.linalg.norm(x[j] - x[i])
        r[3 * i:3 * i + 3] = -e
        r[3 * j:3 * j + 3] = e
        return r
    i, j, k = c[1] - 1, c[2] - 1, c[3] - 1
    u, v = x[i] - x[j], x[k] - x[j]
    lu, lv = np.linalg.norm(u), np.linalg.norm(v)
    eu, ev = u / lu, v / lv
    cth = np.dot(eu, ev)
    sth = np.sqrt(1.0 - cth * cth)
    di = (cth * eu - ev) / (lu * sth)
    dk = (cth * ev - eu) / (lv * sth)
    r[3 * i:3 * i + 3] = di
    r[3 * k:3 * k + 3] = dk
    r[3 * j:3 * j + 3] = -di - dk
    return r


b = np.array([row(xyz, c) for c in coords])
h = 1e-6
num = np.zeros_like(b)
for a in range(4):
    for comp in range(3):
        xp, xm = xyz.copy(), xyz.copy()
        xp[a, comp] += h
        xm[a, comp] -= h
        num[:, 3 * a + comp] = [(value(xp, c) - value(xm, c)) / (2 * h) for c in coords]
assert np.max(np.abs(num - b)) < 1e-8, np.max(np.abs(num - b))
assert np.linalg.matrix_rank(b) == 6

pinv = np.linalg.pinv(b)
minv = np.diag(np.repeat(1.0 / masses, 3))
mwinv = minv @ b.T @ np.linalg.pinv(b @ minv @ b.T)


def save(name, m):
    with open(os.path.join(here, name), "w") as f:
        for r in np.atleast_2d(m):
            f.write(" ".join("%.17g" % v for v in r) + "\n")


save("b.txt", b)
save("pinv.txt", pinv)
save("mwinv.txt", mwinv)
save("masses.txt", masses[:, None])
save("geometry.txt", xyz)
with open(os.path.join(here, "list.txt"), "w") as f:
    for c in coords:
        f.write(" ".join(str(v) for v in c) + "\n")
