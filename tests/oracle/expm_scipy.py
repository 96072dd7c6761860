#!/usr/bin/python3
"""Reference matrix exponentials for tests/unit/scf/gvb_mat_test.cpp.

A seeded random antisymmetric 6 x 6 matrix R (entries drawn uniformly from
[-0.4, 0.4] below the diagonal, R' = -R) and exp(R) by
scipy.linalg.expm (scaling and squaring with a Pade approximant, an
algorithm independent of the power series under test).

Self-checks (the script fails when one disagrees): exp(R) is orthogonal to
1e-14, its determinant is 1, and expm(R) expm(-R) = I.

Writes tests/fixtures/expm/expm6.txt: the order n, then the n x n values of
R by rows, then those of exp(R) by rows, 17 significant digits each (they
read back to the same doubles).
"""
import os
import sys

import numpy as np
import scipy.linalg

N = 6
SEED = 20240611


def main():
    rng = np.random.default_rng(SEED)
    r = np.zeros((N, N))
    for i in range(N):
        for j in range(i):
            r[i, j] = rng.uniform(-0.4, 0.4)
            r[j, i] = -r[i, j]
    e = scipy.linalg.expm(r)
    if np.abs(e.T @ e - np.eye(N)).max() > 1e-14:
        sys.exit("expm(R) is not orthogonal")
    if abs(np.linalg.det(e) - 1.0) > 1e-14:
        sys.exit("det expm(R) is not 1")
    if np.abs(e @ scipy.linalg.expm(-r) - np.eye(N)).max() > 1e-14:
        sys.exit("expm(R) expm(-R) is not I")

    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "fixtures", "expm", "expm6.txt")
    with open(out, "w") as f:
        f.write("%d\n" % N)
        for m in (r, e):
            for i in range(N):
                f.write(" ".join("%.17e" % m[i, j] for j in range(N)) + "\n")


if __name__ == "__main__":
    main()
