#!/usr/bin/python3
"""psi4's CASCI against the determinant CI of wox_oracle.py (Debian psi4 1.3.2).

With the pair restriction off, the CI of a closed-shell wox case becomes the
full CI of its 2 nwox electrons in its 2 nwox CI orbitals (every other
occupied orbital doubly occupied, as core): a CASCI(2 nwox, 2 nwox) in the
SCF orbitals of the FCIDUMP. For each case below this script

  - repeats the case's SCF (same settings as psi4_wox_fixtures.py) and checks
    that its orbitals are those of the committed FCIDUMP (h, orbital energies);
  - moves the frozen occupied orbitals to the front of the orbital list and
    the CI orbitals right behind them (ascending, psi4's energy order), so
    that restricted_docc / active of DETCI name exactly those orbitals, and
    runs energy('fci') on that reference: CASCI in the same orbitals;
  - computes the same CASCI with wox_oracle.casci (Slater-Condon over all
    M_S = 0 determinants of the active orbitals) and asserts agreement 1e-10;
  - for a case with one CI pair, asserts that the restricted CI of
    wox_oracle.CICase (the non-CI pairs moved to the core) has the spectrum of
    the full CASCI(2,2): with one pair the restriction removes nothing.

It writes tests/fixtures/wox/casci.txt (case, CAS size, psi4, oracle,
difference) and prints it.

Usage, from a scratch directory (psi4 leaves files there):
  /usr/bin/python3 /work/main/tests/oracle/psi4_casci.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, "/usr/lib/x86_64-linux-gnu")
sys.path.insert(0, HERE)
import numpy as np  # noqa: E402
import psi4  # noqa: E402
import psi4_wox_fixtures as fx  # noqa: E402
import wox_oracle as wo  # noqa: E402

FIX = os.path.join(HERE, "..", "fixtures", "wox")

CASES = ["h2_sto3g_074", "h2_sto3g_200", "h2_631gss_074", "h2_631gss_200", "h2o_631g", "n2_631g",
         "h2o_631g_asym", "h2o_631g_3ci", "c2h4_sto3g_4ci", "n2_631g_5ci", "n2_631g_3ci", "h2o_631g_4ci"]


def scf_wfn(geom, basis, charge, mult, docc, socc):
    psi4.core.clean()
    psi4.core.clean_options()
    mol = psi4.geometry("%d %d\n%s\nunits angstrom\nsymmetry c1\nno_reorient\nno_com\n" % (charge, mult, geom))
    psi4.set_options({"basis": basis, "reference": "rhf", "scf_type": "pk",
                      "e_convergence": 1e-12, "d_convergence": 1e-10, "docc": [docc], "socc": [socc],
                      "guess": "core"})
    e, wfn = psi4.energy("scf", molecule=mol, return_wfn=True)
    return wfn


def psi4_casci(name):
    """(psi4 CASCI energy, frozen orbitals, active orbitals) of a case, orbitals from 0."""
    geom, basis, charge, mult, docc, socc, _ = next(c[1:] for c in fx.CASES if c[0] == name)
    assert mult == 1 and socc == 0, name
    _, _, _, _, h, _ = wo.read_fcidump(os.path.join(FIX, name, "FCIDUMP"))
    job = wo.read_job(os.path.join(FIX, name, "job.fix"))
    assert not job["open"], name
    ci = [(g - 1, u - 1) for g, u, _, _, f in job["pairs"] if f == 1]
    active = sorted(o for p in ci for o in p)
    frozen = sorted(set(range(docc)) - set(active))
    wfn = scf_wfn(geom, basis, charge, mult, docc, socc)
    mints = psi4.core.MintsHelper(wfn.basisset())
    C = wfn.Ca().to_array()
    hao = mints.ao_kinetic().to_array() + mints.ao_potential().to_array()
    assert np.abs(np.diag(C.T @ hao @ C) - np.diag(h)).max() < 1e-9, name  # the FCIDUMP's orbitals
    n = C.shape[1]
    order = frozen + active + [o for o in range(n) if o not in frozen and o not in active]
    ca = wfn.Ca().np
    ca[:, :] = C[:, order]
    eps = wfn.epsilon_a().np
    eps[:] = eps[order].copy()
    psi4.set_options({"restricted_docc": [len(frozen)], "active": [len(active)],
                      "e_convergence": 1e-12, "r_convergence": 1e-8, "ci_maxiter": 100})
    e = psi4.energy("fci", ref_wfn=wfn)
    return e, frozen, active


def restricted_is_casci22(name, frozen, active):
    """One CI pair: the restricted CI (non-CI pairs made core) has the CASCI(2,2) spectrum."""
    norb, nelec, _, enuc, h, eri = wo.read_fcidump(os.path.join(FIX, name, "FCIDUMP"))
    job = wo.read_job(os.path.join(FIX, name, "job.fix"))
    cij = dict(job)
    cij["core"] = job["core"] + [g for g, _, _, _, f in job["pairs"] if f != 1]
    cij["pairs"] = [p for p in job["pairs"] if p[4] == 1]
    assert len(cij["pairs"]) == 1
    ci = wo.CICase(cij, h, eri, enuc)
    es = ci.solve() + ci.const
    full = wo.casci_spectrum(h, eri, enuc, frozen, active, 2)
    assert len(es) == len(full) == 3 and np.abs(es - full).max() < 1e-10, (name, es, full)
    return np.abs(es - full).max()


def main():
    psi4.core.set_output_file("psi4_casci.out", False)
    psi4.set_memory("500 MB")
    lines = ["# CASCI(2 nwox, 2 nwox) in the CI orbitals of each case, the other occupied orbitals core:",
             "# case  CAS  psi4 (energy('fci'), restricted_docc/active)  oracle (wox_oracle.casci)  oracle - psi4"]
    for name in CASES:
        e_psi4, frozen, active = psi4_casci(name)
        norb, nelec, _, enuc, h, eri = wo.read_fcidump(os.path.join(FIX, name, "FCIDUMP"))
        e_or = wo.casci(h, eri, enuc, frozen, active, len(active))
        d = e_or - e_psi4
        assert abs(d) < 1e-10, (name, e_psi4, e_or)
        note = ""
        if len(active) == 2:
            note = "  (restricted CI = CASCI(2,2): %.1e)" % restricted_is_casci22(name, frozen, active)
        lines.append("%-15s (%d,%d)  %.16e  %.16e  %.1e" % (name, len(active), len(active), e_psi4, e_or, d))
        print(lines[-1] + note)
    with open(os.path.join(FIX, "casci.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
