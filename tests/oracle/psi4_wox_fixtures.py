#!/usr/bin/python3
"""The wox fixtures of tests/fixtures/wox/ from psi4 (Debian psi4 1.3.2).

For each case: RHF or ROHF in C1, then the integrals over ALL SCF orbitals
written as an FCIDUMP (h = C^T (T + V) C, (pq|rs) from MintsHelper.mo_eri,
8-fold unique, |value| < 1e-13 left out, the nuclear repulsion as the core
energy, orbital energies as "e i 0 0 0"), and a job file for woxfix naming
the core, the open shells and the GVB pairs by FCIDUMP orbital number.

Each pair takes an occupied orbital g and the unused virtual u whose pair
gives the lowest energy; its coefficients are the lower root of the 2x2 CI
of |..g g~..| and |..u u~..| with everything else at the SCF reference
(c1 > 0 > c2, c1^2 + c2^2 = 1).

Checks: C^T S C = 1, and the energy of the SCF determinant recomputed from
the MO integrals equals psi4's energy to 1e-9 (so the FCIDUMP is complete).

Usage, from a scratch directory (psi4 leaves files there):
  /usr/bin/python3 /work/main/tests/oracle/psi4_wox_fixtures.py [OUTDIR] [CASE ...]
OUTDIR defaults to tests/fixtures/wox of this tree; CASE names select cases
(default all). Then run wox_oracle.py on the case directories for
breakdown.txt and the CI references.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, "/usr/lib/x86_64-linux-gnu")
sys.path.insert(0, HERE)
import numpy as np  # noqa: E402
import psi4  # noqa: E402
import wox_oracle  # noqa: E402  (Slater-Condon elements for the pair coefficients)

H2_074 = "H 0 0 0\nH 0 0 0.74"
H2_200 = "H 0 0 0\nH 0 0 2.0"
N2 = "N 0 0 0\nN 0 0 1.098"
H2O = "O 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692"
OH = "O 0 0 0\nH 0 0 0.970"
CH2 = "C 0 0 0\nH 0 0.9923 0.4212\nH 0 -0.9923 0.4212"
O2 = "O 0 0 0\nO 0 0 1.208"
CH = "C 0 0 0\nH 0 0 1.120"
# Water without its mirror plane between the two O-H bonds (Cs only).
H2O_ASYM = "O 0 0 0\nH 0 0.9500 0\nH -1.0000 -0.2600 0"
C2H4 = "C 0 0 0.6695\nC 0 0 -0.6695\nH 0 0.9289 1.2321\nH 0 -0.9289 1.2321\nH 0 0.9289 -1.2321\nH 0 -0.9289 -1.2321"
# Staggered ethane: C-C 1.536, C-H 1.094 A, HCC 111.2 degrees.
C2H6 = ("C 0 0 0.768\nC 0 0 -0.768\n"
        "H 1.0199 0 1.1636\nH -0.50995 0.88326 1.1636\nH -0.50995 -0.88326 1.1636\n"
        "H -1.0199 0 -1.1636\nH 0.50995 -0.88326 -1.1636\nH 0.50995 0.88326 -1.1636")
# Ethyl radical (Cs): C-C 1.49; CH3 with C-H 1.095, HCC 111.0; planar CH2 with C-H 1.081, HCC 121.0 A/degrees.
C2H5 = ("C 0 0 0\nC 0 0 1.49\n"
        "H 0 1.0223 -0.3924\nH -0.88534 -0.51115 -0.3924\nH 0.88534 -0.51115 -0.3924\n"
        "H 0.92660 0 2.0468\nH -0.92660 0 2.0468")

# name, geometry, basis, charge, multiplicity (SCF), docc, socc, job:
#   core / open: SCF orbital numbers; pairs: [(g, ci?)]; extra job lines.
CASES = [
    ("h2_sto3g_074", H2_074, "sto-3g", 0, 1, 1, 0, dict(core=[], open=[], pairs=[(1, True)])),
    ("h2_sto3g_200", H2_200, "sto-3g", 0, 1, 1, 0, dict(core=[], open=[], pairs=[(1, True)])),
    ("h2_631gss_074", H2_074, "6-31g**", 0, 1, 1, 0, dict(core=[], open=[], pairs=[(1, True)])),
    ("h2_631gss_200", H2_200, "6-31g**", 0, 1, 1, 0, dict(core=[], open=[], pairs=[(1, True)])),
    ("n2_631g", N2, "6-31g", 0, 1, 7, 0,
     dict(core=[1, 2, 3, 4], open=[], pairs=[(5, True), (6, True), (7, False)], extra=["strip 3"])),
    ("h2o_631g", H2O, "6-31g", 0, 1, 5, 0,
     dict(core=[1, 2, 3], open=[], pairs=[(4, False), (5, True)])),
    ("oh_631g_doublet", OH, "6-31g", 0, 2, 4, 1,
     dict(core=[1, 2], open=[5], pairs=[(3, True), (4, False)], extra=["rotate 7"])),
    ("ch2_631g_triplet", CH2, "6-31g", 0, 3, 3, 2,
     dict(core=[1], open=[4, 5], pairs=[(2, True), (3, True)])),
    # Triplet orbitals; the job is the open-shell singlet (multip 1).
    ("o2_631g_singlet", O2, "6-31g", 0, 3, 7, 2,
     dict(core=[1, 2, 3, 4, 5], open=[8, 9], pairs=[(6, True), (7, False)], multip=1)),
    # Quartet orbitals (1s2 2s2 3s 1pi2, 4Sigma-); the job is a doublet with three open shells.
    ("ch_631g_doublet", CH, "6-31g", 0, 4, 2, 3,
     dict(core=[], open=[3, 4, 5], pairs=[(1, True), (2, True)], multip=2)),
    ("h2o_631g_3ci", H2O, "6-31g", 0, 1, 5, 0,
     dict(core=[1], open=[], pairs=[(2, False), (3, True), (4, True), (5, True)])),
    # Two CI pairs whose orbitals share a symmetry, so that singles within a pair do not vanish.
    ("h2o_631g_asym", H2O_ASYM, "6-31g", 0, 1, 5, 0,
     dict(core=[1], open=[], pairs=[(2, True), (3, True), (4, False), (5, False)])),
    ("c2h4_sto3g_4ci", C2H4, "sto-3g", 0, 1, 8, 0,
     dict(core=[1, 2], open=[], pairs=[(3, False), (4, False), (5, True), (6, True), (7, True), (8, True)])),
    ("n2_631g_5ci", N2, "6-31g", 0, 1, 7, 0,
     dict(core=[1, 2], open=[], pairs=[(3, True), (4, True), (5, True), (6, True), (7, True)])),
    # The triple bond's three pairs (the orbitals of n2_631g).
    ("n2_631g_3ci", N2, "6-31g", 0, 1, 7, 0,
     dict(core=[1, 2, 3, 4], open=[], pairs=[(5, True), (6, True), (7, True)])),
    # Four CI pairs: more than three pairs out of G are cut off.
    ("h2o_631g_4ci", H2O, "6-31g", 0, 1, 5, 0,
     dict(core=[1], open=[], pairs=[(2, True), (3, True), (4, True), (5, True)])),
    # Beyond 300 CSFs (energy.txt): every valence pair of ethylene and ethane,
    # and the ethyl radical with its lowest valence pair outside the CI.
    ("c2h4_sto3g_6ci", C2H4, "sto-3g", 0, 1, 8, 0,
     dict(core=[1, 2], open=[], pairs=[(g, True) for g in range(3, 9)])),
    ("c2h6_sto3g_7ci", C2H6, "sto-3g", 0, 1, 9, 0,
     dict(core=[1, 2], open=[], pairs=[(g, True) for g in range(3, 10)])),
    ("c2h5_sto3g_5ci", C2H5, "sto-3g", 0, 2, 8, 1,
     dict(core=[1, 2], open=[9], pairs=[(3, False)] + [(g, True) for g in range(4, 9)])),
]


def scf(geom, basis, charge, mult, docc, socc):
    psi4.core.clean()
    psi4.core.clean_options()
    mol = psi4.geometry("%d %d\n%s\nunits angstrom\nsymmetry c1\nno_reorient\nno_com\n" % (charge, mult, geom))
    psi4.set_options({"basis": basis, "reference": "rhf" if mult == 1 else "rohf", "scf_type": "pk",
                      "e_convergence": 1e-12, "d_convergence": 1e-10, "docc": [docc], "socc": [socc],
                      "guess": "core" if mult == 1 else "gwh"})
    e, wfn = psi4.energy("scf", molecule=mol, return_wfn=True)
    C = wfn.Ca().to_array()
    mints = psi4.core.MintsHelper(wfn.basisset())
    S = mints.ao_overlap().to_array()
    assert np.abs(C.T @ S @ C - np.eye(C.shape[1])).max() < 1e-10
    hao = mints.ao_kinetic().to_array() + mints.ao_potential().to_array()
    Cm = wfn.Ca()
    eri = mints.mo_eri(Cm, Cm, Cm, Cm).to_array()
    h = C.T @ hao @ C
    eps = wfn.epsilon_a().to_array()
    return e, mol.nuclear_repulsion_energy(), h, eri, eps


def det_energy(alpha, beta, h, eri):
    """Energy of one determinant (orbital lists from 0), straight from J and K."""
    J = np.einsum("iijj->ij", eri)
    K = np.einsum("ijij->ij", eri)
    e = sum(h[i, i] for i in alpha) + sum(h[i, i] for i in beta)
    for s in (alpha, beta):
        e += 0.5 * sum(J[i, j] - K[i, j] for i in s for j in s)
    e += sum(J[i, j] for i in alpha for j in beta)
    return e


def pair_coefficients(core, opens, gs, k, u, h, eri):
    """c1, c2 and the lowering of the 2x2 CI of pair k (g = gs[k] -> u), the rest at the reference."""
    base = [2 * c + s for c in core for s in (0, 1)] + [2 * m for m in opens]
    ref = base + [2 * g + s for g in gs for s in (0, 1)]
    exc = base + [2 * g + s for g in gs if g != gs[k] for s in (0, 1)] + [2 * u, 2 * u + 1]
    d1, d2 = tuple(sorted(ref)), tuple(sorted(exc))
    h11 = wox_oracle.slater_condon(d1, d1, h, eri)
    h22 = wox_oracle.slater_condon(d2, d2, h, eri)
    h12 = eri[gs[k], u, gs[k], u]
    w, v = np.linalg.eigh(np.array([[h11, h12], [h12, h22]]))
    c = v[:, 0] * (1 if v[0, 0] > 0 else -1)
    return c[0], c[1], w[0] - h11


def make(outdir, name, geom, basis, charge, mult, docc, socc, job):
    e, enuc, h, eri, eps = scf(geom, basis, charge, mult, docc, socc)
    n = h.shape[0]
    alpha = list(range(docc + socc))
    beta = list(range(docc))
    eref = det_energy(alpha, beta, h, eri) + enuc
    assert abs(eref - e) < 1e-9, (name, eref, e)
    nelec = 2 * docc + socc
    ms2 = job.get("multip", mult) - 1
    core = [c - 1 for c in job["core"]]
    opens = [m - 1 for m in job["open"]]
    gs = [g - 1 for g, _ in job["pairs"]]
    virt = list(range(docc + socc, n))
    lines = ["# %s: %s %s, %s in C1, E(SCF) = %.12f" % (name, geom.replace("\n", "; "), basis,
                                                         "RHF" if mult == 1 else "ROHF", e)]
    if core:
        lines.append("core " + " ".join(str(c + 1) for c in core))
    if opens:
        lines.append("open " + " ".join(str(m + 1) for m in opens))
    for k, (g, ci) in enumerate(job["pairs"]):
        u = min(virt, key=lambda x: pair_coefficients(core, opens, gs, k, x, h, eri)[2])
        virt.remove(u)
        c1, c2, _ = pair_coefficients(core, opens, gs, k, u, h, eri)
        assert c1 > 0 > c2, (name, g, u)
        lines.append("pair %d %d %.17g %.17g%s" % (g, u + 1, c1, c2, " ci" if ci else ""))
    lines.append("multip %d" % job.get("multip", mult))
    lines += job.get("extra", [])
    d = os.path.join(outdir, name)
    os.makedirs(d, exist_ok=True)
    wox_oracle.write_fcidump(os.path.join(d, "FCIDUMP"), h, eri, enuc, eps, nelec, ms2)
    with open(os.path.join(d, "job.fix"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%-18s norb %2d  E(SCF) %.12f  enuc %.12f" % (name, n, e, enuc))


def main():
    names = [c[0] for c in CASES]
    chosen = [a for a in sys.argv[1:] if a in names]
    rest = [a for a in sys.argv[1:] if a not in names]
    outdir = rest[0] if rest else os.path.join(HERE, "..", "fixtures", "wox")
    psi4.core.set_output_file("psi4_wox.out", False)
    psi4.set_memory("500 MB")
    for case in CASES:
        if not chosen or case[0] in chosen:
            make(outdir, *case)


if __name__ == "__main__":
    main()
