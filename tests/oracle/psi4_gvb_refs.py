#!/usr/bin/python3
"""The GVB driver's references, tests/fixtures/scf_gvb/refs.txt, from psi4
(Debian psi4 1.3.2).

One GVB pair in the field of doubly occupied orbitals, all orbitals
optimized, is the CASSCF(2,2) of those orbitals: the two-electron singlet in
two orbitals is c1 g^2 + c2 u^2 in its natural orbitals, so the CAS energy
is the pair's energy and the natural occupations are 2 c1^2 and 2 c2^2.

For each case (the geometries and bases of tests/oracle/psi4_ao_export.py,
whose AO integrals the driver reads): RHF in C1 (the export's settings),
then CASSCF with restricted_docc = the closed orbitals and active = the RHF
HOMO and LUMO (the pair), tight convergence; the natural occupations are the
eigenvalues of the active one-particle density (spin summed).

Checks before writing: the occupations add up to 2; the CASSCF energy lies
below the RHF energy; the active density is the one of two electrons.

refs.txt: "case energy occ1 occ2 erhf" per line (occ1 >= occ2, 17 digits).

Usage, from a scratch directory (psi4 leaves files there):
  /usr/bin/python3 /work/main/tests/oracle/psi4_gvb_refs.py [OUTFILE]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, "/usr/lib/x86_64-linux-gnu")
sys.path.insert(0, HERE)
import numpy as np  # noqa: E402
import psi4  # noqa: E402
import psi4_ao_export as ao  # noqa: E402

# AO case, closed orbitals below the pair.
CASES = [
    ("h2_631gss_074", 0),
    ("h2_ccpvdz_074", 0),
    ("h2_631gss_200", 0),
    ("c2h4_sto3g", 7),
    ("c2h4_631gs", 7),
]


def casscf(name, ncore):
    _, geom, basis, docc = next(c for c in ao.CASES if c[0] == name)
    assert docc == ncore + 1, name
    psi4.core.clean()
    psi4.core.clean_options()
    mol = psi4.geometry("0 1\n%s\nunits angstrom\nsymmetry c1\nno_reorient\nno_com\n" % geom)
    psi4.set_options({"basis": basis, "reference": "rhf", "scf_type": "pk", "e_convergence": 1e-12,
                      "d_convergence": 1e-10, "docc": [docc], "guess": "core"})
    erhf, scf_wfn = psi4.energy("scf", molecule=mol, return_wfn=True)
    psi4.set_options({"restricted_docc": [ncore], "active": [2], "mcscf_type": "conv",
                      "mcscf_e_convergence": 1e-12, "mcscf_r_convergence": 1e-9,
                      "mcscf_maxiter": 200})
    e, wfn = psi4.energy("casscf", ref_wfn=scf_wfn, return_wfn=True)
    d = wfn.get_opdm(-1, -1, "SUM", False).to_array()
    d = np.asarray(d)
    occ = np.sort(np.linalg.eigvalsh(d))[::-1]
    assert abs(occ.sum() - 2.0) < 1e-10, (name, occ)
    assert e < erhf, (name, e, erhf)
    return e, occ[0], occ[1], erhf


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "fixtures", "scf_gvb", "refs.txt")
    psi4.core.set_output_file("psi4_gvb.out", False)
    psi4.set_memory("500 MB")
    lines = []
    for name, ncore in CASES:
        e, o1, o2, erhf = casscf(name, ncore)
        lines.append("%s %.17g %.17g %.17g %.17g" % (name, e, o1, o2, erhf))
        print("%-14s E(CASSCF 2,2) %.12f  occupations %.10f %.10f  E(RHF) %.12f" % (name, e, o1, o2, erhf))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
