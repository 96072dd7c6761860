#!/usr/bin/python3
"""The size-consistency fixture h2x2 (numpy only): two H2 STO-3G (0.74 A)
100 bohr apart, each with the orbitals of the monomer case h2_sto3g_074.

The dimer's orbitals are the monomer's g and u on unit A and on unit B, in
the order g_A, g_B, u_A, u_B. Orbitals of different units do not overlap
(their products vanish to about exp(-R)), so every integral with a charge
distribution made of one orbital of each unit is zero. What is left between
the units is the Coulomb interaction of charge distributions 100 bohr apart,
taken in the point-charge (monopole) model, each unit's charges at its
centre:

  (a a'|b b') = S_aa' S_bb' / R = delta_aa' delta_bb' / R   (a, a' on A; b, b' on B)
  h_aa' += -2 delta_aa' / R   (the other unit's two protons)
  enuc  += 4 / R              (four proton pairs)

The multipoles beyond the charge (the g u transition dipoles, about
1e-6 hartree per integral; the quadrupoles) are left out: the model is two
neutral units that interact only through their charges. In every function of
the CI each unit holds two electrons, so the inter-unit terms add the
constant -4 (2/R) + 4 (1/R) + 4/R = 0 and the spectrum of the dimer is that
of the two units side by side: the lowest energy is exactly twice the
monomer's (to rounding), the test of size consistency. The g-u integrals of
a unit couple nothing across (S_gu = 0).

Writes tests/fixtures/wox/h2x2/FCIDUMP and job.fix (both pairs flagged, the
monomer's pair coefficients); then run wox_oracle.py on the directory.

Usage: /usr/bin/python3 tests/oracle/wox_h2x2.py [OUTDIR]
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wox_oracle  # noqa: E402

FIX = os.path.join(HERE, "..", "fixtures", "wox")
MONOMER = "h2_sto3g_074"
R = 100.0  # bohr between the two units' centres


def read_eps(path):
    """The orbital energies (lines `value i 0 0 0`) of an FCIDUMP."""
    eps = {}
    with open(path) as f:
        body = f.read().split("&END", 1)[1]
    for line in body.splitlines():
        w = line.split()
        if len(w) == 5 and int(w[1]) > 0 and w[2:] == ["0", "0", "0"]:
            eps[int(w[1]) - 1] = float(w[0])
    return np.array([eps[i] for i in range(len(eps))])


def dimer(h, eri, enuc):
    """h, eri, enuc of the two units; orbital p of unit t is dimer orbital
    2 p + t (g_A, g_B, u_A, u_B for the two monomer orbitals g, u)."""
    n = h.shape[0]
    m = 2 * n
    unit = np.arange(m) % 2
    mono = np.arange(m) // 2
    H = np.zeros((m, m))
    G = np.zeros((m,) * 4)
    for p in range(m):
        for q in range(m):
            if unit[p] == unit[q]:
                H[p, q] = h[mono[p], mono[q]] - (2.0 / R if p == q else 0.0)
    for p in range(m):
        for q in range(m):
            for r in range(m):
                for s in range(m):
                    if unit[p] == unit[q] == unit[r] == unit[s]:
                        G[p, q, r, s] = eri[mono[p], mono[q], mono[r], mono[s]]
                    elif unit[p] == unit[q] and unit[r] == unit[s] and p == q and r == s:
                        G[p, q, r, s] = 1.0 / R
    return H, G, 2 * enuc + 4.0 / R


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else FIX
    src = os.path.join(FIX, MONOMER)
    norb, nelec, ms2, enuc, h, eri = wox_oracle.read_fcidump(os.path.join(src, "FCIDUMP"))
    job = wox_oracle.read_job(os.path.join(src, "job.fix"))
    assert norb == 2 and nelec == 2 and ms2 == 0 and len(job["pairs"]) == 1 and not job["core"]
    g, u, c1, c2, flag = job["pairs"][0]
    assert (g, u, flag) == (1, 2, 1)
    H, G, e2 = dimer(h, eri, enuc)
    eps = np.repeat(read_eps(os.path.join(src, "FCIDUMP")), 2)
    # the monopole terms cancel on the two-electrons-per-unit space: -8/R + 4/R (ee) + 4/R (nuclei)
    assert abs(-8.0 / R + 4.0 / R + 4.0 / R) == 0.0
    d = os.path.join(outdir, "h2x2")
    os.makedirs(d, exist_ok=True)
    wox_oracle.write_fcidump(os.path.join(d, "FCIDUMP"), H, G, e2, eps, 4, 0)
    with open(os.path.join(d, "job.fix"), "w") as f:
        f.write("# h2x2: two %s units %g bohr apart, inter-unit terms in the point-charge model\n" % (MONOMER, R))
        f.write("pair 1 3 %.17g %.17g ci\n" % (c1, c2))
        f.write("pair 2 4 %.17g %.17g ci\n" % (c1, c2))
        f.write("multip 1\n")
    print("h2x2  norb 4  enuc %.16e" % e2)


if __name__ == "__main__":
    main()
