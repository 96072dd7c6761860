#!/usr/bin/python3
"""The CI benchmark ladder: n far-apart H2/STO-3G units as one wox job (numpy).

From the H2 integrals over its two natural orbitals (g, u) in
tests/fixtures/wox/h2_sto3g_074/ this writes, for every rung n,

  bench/data/h2xN/FCIDUMP   2n orbitals, unit I (1-based) owns 2I-1 (g) and
                            2I (u); within a unit the H2 integrals as they
                            are; between units I and J only Coulomb terms of
                            point charges at the unit distance R_IJ:
                              (aa|bb) = 1/R_IJ for a in I, b in J,
                              h_aa   -= 2/R_IJ for every other unit J (its two
                                        protons as one charge +2),
                              enuc   += 4/R_IJ (two charges +2);
                            units on a line, R_IJ = SPACING |I - J| bohr
  bench/data/h2xN/job.fix   one pair per unit, g u, flagged ci, with
                            c1 = cos(ANGLE), c2 = -sin(ANGLE); singlet
  bench/data/h2xN/expect.txt  the CSF count and the lowest CI energy (below)

The pair coefficients are not the H2 fixture's: with its optimal ones
(angle 0.1128) the GVB function of far-apart units is already the exact
ground state of the CI and the iteration ends after one pass. At ANGLE =
0.2 every unit's GVB function is off its optimum and the CI recovers the
difference, within its three-pair limit, over several passes.

Each unit is neutral and its electrons stay in its two orbitals in the
restricted CI, so the inter-unit terms add up to zero on the whole CI space
(4/R - 8/R + 4/R for every couple of units) and H is a sum of unit
Hamiltonians. g and u differ in parity, so the open (g u) pair state couples
to neither G nor D: the ground state lies in the products of G and D with at
most three units in D. In the symmetric combinations |m> of m units in D
(m = 0..3) H is tridiagonal: <m|H|m> = (n - m) a + m b, <m|H|m+1> =
c sqrt((m + 1)(n - m)), with a, b, c the unit's <G|H|G>, <D|H|D>, <G|H|D>
(D = -c2 g^2 + c1 u^2). Its lowest eigenvalue plus n times the unit's
nuclear repulsion is the expected CI energy: a check on the benchmark's
result that shares no code with wox.

CSF count of n flagged singlet pairs with at most three out of G:
1 + 2 n + 5 C(n,2) + 15 C(n,3) (each out-of-G pair in D or open; 1, 1, 2, 5
singlet couplings of 0, 1, 2, 3 open pairs).

Usage: /usr/bin/python3 bench/wox_ladder.py [--check]
--check compares the committed files with what the script writes.
"""
import math
import os
import sys

import numpy as np

RUNGS = (6, 7, 9, 12, 15, 17)
SPACING = 20.0  # bohr between neighbouring units
ANGLE = 0.2  # pair angle: c1 = cos, c2 = -sin
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "tests", "fixtures", "wox", "h2_sto3g_074")
OUT = os.path.join(ROOT, "bench", "data")


def read_h2():
    """h (2x2), eri (2x2x2x2), enuc of the unit."""
    h = np.zeros((2, 2))
    eri = np.zeros((2,) * 4)
    enuc = None
    with open(os.path.join(SOURCE, "FCIDUMP")) as f:
        body = f.read().split("&END", 1)[1]
    for line in body.splitlines():
        w = line.split()
        if not w:
            continue
        v = float(w[0])
        i, j, k, l = (int(x) - 1 for x in w[1:5])
        if i == j == k == l == -1:
            enuc = v
        elif k == l == -1:
            if j >= 0:
                h[i, j] = h[j, i] = v
        else:
            for p, q, r, s in ((i, j, k, l), (j, i, k, l), (i, j, l, k), (j, i, l, k)):
                eri[p, q, r, s] = eri[r, s, p, q] = v
    assert enuc is not None
    return h, eri, enuc


def csf_count(n):
    return 1 + 2 * n + 5 * math.comb(n, 2) + 15 * math.comb(n, 3)


def expected_energy(n, h, eri, enuc, c1, c2):
    """Lowest restricted-CI energy of n independent units (see the doc)."""
    gg = 2 * h[0, 0] + eri[0, 0, 0, 0]
    uu = 2 * h[1, 1] + eri[1, 1, 1, 1]
    k = eri[0, 1, 0, 1]
    H = np.array([[gg, k], [k, uu]])  # over the determinants g g~, u u~
    G = np.array([c1, c2])
    D = np.array([-c2, c1])
    a, b, c = G @ H @ G, D @ H @ D, G @ H @ D
    m = min(n, 3)
    T = np.zeros((m + 1, m + 1))
    for i in range(m + 1):
        T[i, i] = (n - i) * a + i * b
        if i < m:
            T[i, i + 1] = T[i + 1, i] = c * math.sqrt((i + 1) * (n - i))
    return np.linalg.eigvalsh(T)[0] + n * enuc


def rung(n, h, eri, enuc, coef):
    """The three files of rung n as texts."""
    norb = 2 * n
    H = np.zeros((norb, norb))
    E = {}  # (i, j, k, l) with i >= j, k >= l, (ij) >= (kl), 1-based -> value
    en = n * enuc
    for I in range(n):
        o = 2 * I
        H[o:o + 2, o:o + 2] = h
        for p in range(2):
            for q in range(p + 1):
                for r in range(2):
                    for s in range(r + 1):
                        if (p, q) >= (r, s) and eri[p, q, r, s] != 0.0:
                            E[(o + p + 1, o + q + 1, o + r + 1, o + s + 1)] = eri[p, q, r, s]
    for I in range(n):
        for J in range(I):
            R = SPACING * (I - J)
            en += 4.0 / R
            for a in (2 * I, 2 * I + 1):
                H[a, a] -= 2.0 / R
            for a in (2 * J, 2 * J + 1):
                H[a, a] -= 2.0 / R
            for a in (2 * I, 2 * I + 1):
                for b in (2 * J, 2 * J + 1):
                    E[(a + 1, a + 1, b + 1, b + 1)] = 1.0 / R
    lines = [" &FCI NORB=%d,NELEC=%d,MS2=0," % (norb, norb),
             "  ORBSYM=" + ",".join(["1"] * norb) + ",",
             "  ISYM=1,",
             " &END"]
    for key in sorted(E, key=lambda t: (t[2], t[3], t[0], t[1])):
        lines.append("%24.16e %3d %3d %3d %3d" % ((E[key],) + key))
    for i in range(norb):
        for j in range(i + 1):
            if H[i, j] != 0.0:
                lines.append("%24.16e %3d %3d %3d %3d" % (H[i, j], i + 1, j + 1, 0, 0))
    lines.append("%24.16e %3d %3d %3d %3d" % (en, 0, 0, 0, 0))
    fcidump = "\n".join(lines) + "\n"

    job = ["# h2x%d: %d H2/STO-3G units (R = 0.74 A) %g bohr apart on a line," % (n, n, SPACING),
           "# inter-unit Coulomb of point charges only; made by bench/wox_ladder.py"]
    for I in range(n):
        job.append("pair %d %d %s %s ci" % (2 * I + 1, 2 * I + 2, coef[0], coef[1]))
    job.append("multip 1")
    jobfix = "\n".join(job) + "\n"

    e = expected_energy(n, h, eri, enuc, float(coef[0]), float(coef[1]))
    expect = "ncsf %d\nenergy %.16e\n" % (csf_count(n), e)
    return {"FCIDUMP": fcidump, "job.fix": jobfix, "expect.txt": expect}


def main():
    check = "--check" in sys.argv[1:]
    h, eri, enuc = read_h2()
    coef = ("%.17g" % math.cos(ANGLE), "%.17g" % -math.sin(ANGLE))
    differ = []
    for n in RUNGS:
        d = os.path.join(OUT, "h2x%d" % n)
        for name, text in rung(n, h, eri, enuc, coef).items():
            path = os.path.join(d, name)
            if check:
                old = open(path).read() if os.path.exists(path) else None
                if old != text:
                    differ.append(path)
            else:
                os.makedirs(d, exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
        print("h2x%-3d ncsf %6d" % (n, csf_count(n)))
    if differ:
        sys.exit("differs from the generator: " + " ".join(differ))


if __name__ == "__main__":
    main()
