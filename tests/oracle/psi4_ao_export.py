#!/usr/bin/python3
"""The AO fixtures of tests/fixtures/scf_ao/ from psi4 (Debian psi4 1.3.2).

For each case: RHF in C1 (scf_type pk, e_convergence 1e-12, d_convergence
1e-10, core guess), then psi4's integrals over the BASIS FUNCTIONS:
  FCIDUMP      NORB = nbf, h_pq = T + V, (pq|rs) 8-fold unique with
               |value| < 1e-14 left out, the nuclear repulsion as the core
               energy (no orbital energies: there are no orbitals);
  overlap.txt  the first line nbf, then one line "p q S_pq" for q <= p;
  energy.txt   "energy E", "nbf n", "nocc m", "enuc V", "eps e1 .. em" (the
               occupied orbital energies, ascending; 17 digits).

Checks before writing: the RHF energy recomputed from the AO integrals and
psi4's density equals psi4's energy to 1e-10, also after the dropped
integrals are set to zero (so the file is complete).

Usage, from a scratch directory (psi4 leaves files there):
  /usr/bin/python3 /work/main/tests/oracle/psi4_ao_export.py [OUTDIR] [CASE ...]
OUTDIR defaults to tests/fixtures/scf_ao of this tree.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, "/usr/lib/x86_64-linux-gnu")
import numpy as np  # noqa: E402
import psi4  # noqa: E402

H2O = "O 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692"
# Pyramidal ammonia: N-H 1.012 A, HNH 106.7 degrees.
NH3 = ("N 0 0 0.1162\nH 0 0.9377 -0.2711\nH 0.8121 -0.4689 -0.2711\n"
       "H -0.8121 -0.4689 -0.2711")
C2H4 = ("C 0 0 0.6695\nC 0 0 -0.6695\nH 0 0.9289 1.2321\nH 0 -0.9289 1.2321\n"
        "H 0 0.9289 -1.2321\nH 0 -0.9289 -1.2321")
H2_074 = "H 0 0 0\nH 0 0 0.74"
H2_200 = "H 0 0 0\nH 0 0 2.0"

# name, geometry (angstrom), basis, doubly occupied orbitals.
CASES = [
    ("h2o_sto3g", H2O, "sto-3g", 5),
    ("h2o_631gs", H2O, "6-31g*", 5),
    ("nh3_ccpvdz", NH3, "cc-pvdz", 5),
    ("c2h4_631gs", C2H4, "6-31g*", 8),
    # The GVB driver's cases (tests/scf/gvb_driver_test.cpp).
    ("c2h4_sto3g", C2H4, "sto-3g", 8),
    ("h2_631gss_074", H2_074, "6-31g**", 1),
    ("h2_ccpvdz_074", H2_074, "cc-pvdz", 1),
    ("h2_631gss_200", H2_200, "6-31g**", 1),
]

CUT = 1e-14


def scf(geom, basis, docc):
    psi4.core.clean()
    psi4.core.clean_options()
    mol = psi4.geometry("0 1\n%s\nunits angstrom\nsymmetry c1\nno_reorient\nno_com\n" % geom)
    psi4.set_options({"basis": basis, "reference": "rhf", "scf_type": "pk", "e_convergence": 1e-12,
                      "d_convergence": 1e-10, "docc": [docc], "guess": "core"})
    e, wfn = psi4.energy("scf", molecule=mol, return_wfn=True)
    mints = psi4.core.MintsHelper(wfn.basisset())
    S = mints.ao_overlap().to_array()
    h = mints.ao_kinetic().to_array() + mints.ao_potential().to_array()
    eri = mints.ao_eri().to_array()
    D = wfn.Da().to_array()  # sum over occupied C C^T
    eps = wfn.epsilon_a().to_array()[:docc]
    return e, mol.nuclear_repulsion_energy(), S, h, eri, D, eps


def rhf_energy(h, eri, D, enuc):
    J = np.einsum("pqrs,rs->pq", eri, D)
    K = np.einsum("prqs,rs->pq", eri, D)
    F = h + 2.0 * J - K
    return enuc + np.sum(D * (h + F))


def unique_quartets(n):
    """(i, j, k, l) from 0 with i >= j, k >= l, (ij) >= (kl), in the file's order."""
    out = []
    for i in range(n):
        for j in range(i + 1):
            for k in range(i + 1):
                for l in range(k + 1 if k < i else j + 1):
                    out.append((i, j, k, l))
    return np.array(out, dtype=np.int64)


def make(outdir, name, geom, basis, docc):
    e, enuc, S, h, eri, D, eps = scf(geom, basis, docc)
    n = h.shape[0]
    assert abs(rhf_energy(h, eri, D, enuc) - e) < 1e-10, (name, rhf_energy(h, eri, D, enuc), e)
    q = unique_quartets(n)
    vals = eri[q[:, 0], q[:, 1], q[:, 2], q[:, 3]]
    keep = np.abs(vals) >= CUT
    # The dropped integrals set to zero in all eight places: the energy must not move.
    cut = eri.copy()
    cut[np.abs(cut) < CUT] = 0.0
    assert abs(rhf_energy(h, cut, D, enuc) - e) < 1e-10, name
    d = os.path.join(outdir, name)
    os.makedirs(d, exist_ok=True)
    lines = [" &FCI NORB=%d,NELEC=%d,MS2=0," % (n, 2 * docc), "  ORBSYM=" + "1," * n, "  ISYM=1,", " &END"]
    for (i, j, k, l), v in zip(q[keep], vals[keep]):
        lines.append("%.16e %d %d %d %d" % (v, i + 1, j + 1, k + 1, l + 1))
    for i in range(n):
        for j in range(i + 1):
            if abs(h[i, j]) >= CUT:
                lines.append("%.16e %d %d 0 0" % (h[i, j], i + 1, j + 1))
    lines.append("%.16e 0 0 0 0" % enuc)
    with open(os.path.join(d, "FCIDUMP"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(d, "overlap.txt"), "w") as f:
        f.write("%d\n" % n)
        for i in range(n):
            for j in range(i + 1):
                f.write("%d %d %.17g\n" % (i + 1, j + 1, S[i, j]))
    with open(os.path.join(d, "energy.txt"), "w") as f:
        f.write("energy %.17g\nnbf %d\nnocc %d\nenuc %.17g\n" % (e, n, docc, enuc))
        f.write("eps " + " ".join("%.17g" % x for x in eps) + "\n")
    print("%-12s nbf %2d  E(RHF) %.12f  enuc %.12f  integrals %d of %d  min eig(S) %.3e"
          % (name, n, e, enuc, int(keep.sum()), len(vals), np.linalg.eigvalsh(S)[0]))


def main():
    names = [c[0] for c in CASES]
    chosen = [a for a in sys.argv[1:] if a in names]
    rest = [a for a in sys.argv[1:] if a not in names]
    outdir = rest[0] if rest else os.path.join(HERE, "..", "fixtures", "scf_ao")
    psi4.core.set_output_file("psi4_ao.out", False)
    psi4.set_memory("500 MB")
    for case in CASES:
        if not chosen or case[0] in chosen:
            make(outdir, *case)


if __name__ == "__main__":
    main()
