#!/usr/bin/python3
"""Water in STO-3G from psi4, for tests/unit/basis/basis_atspc_test.cpp.

The molecule is the water of tests/oracle/basis_psi4 (same geometry in bohr,
turned and shifted off the origin, symmetry c1). psi4 gives:

  the AO overlap S and the one-electron Hamiltonian H0 = T + V in STO-3G,
  the RHF orbitals (all seven columns, the first five occupied) and the RHF
  energy, and
  the overlap between the STO-3G functions (rows) and the 6-31G functions
  (columns) of the same molecule (MintsHelper.ao_overlap(bs1, bs2)).

From these numpy derives the eigenvalues of S_kk D_kk for each atom k, in
decreasing order, with D = b b^T the density of the five occupied orbitals,
the first one taken twice (the atomic-density step doubles its first ninntot
vectors; here ninntot = 1). S_kk D_kk is similar to S_kk^(1/2) D_kk S_kk^(1/2),
so these are the eigenvalues the atomic-density step must find with
Xa = S_kk^(-1/2).

Checks before anything is written: S symmetric with unit diagonal (s and p
functions only: every Cartesian component has unit norm in psi4 as in the
program); C^T S C = 1; the RHF energy near the textbook STO-3G value
(-74.96 hartree); both overlaps against an independent Obara-Saika
evaluation (the one of basis_psi4), the mixed one included.

Usage, from a scratch directory (psi4 leaves timer.dat there; needs Debian's
psi4 and psi4-data packages):
  /usr/bin/python3 /work/main/tests/oracle/atspc_psi4.py > tests/fixtures/atspc/water_sto3g.inc
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, "/usr/lib/x86_64-linux-gnu")
sys.path.insert(0, os.path.join(HERE, "basis_psi4"))
import numpy as np  # noqa: E402
import psi4  # noqa: E402
import make_psi4_fixtures as bp  # noqa: E402  (geometry, shells and the Obara-Saika check)


def functions(bs, natom):
    """(atom, l, lx, ly, lz) of every function in psi4's order."""
    out = []
    for ia, shells in enumerate(bp.shells_by_atom(bs, natom)):
        for sh in shells:
            for comp in bp.cart_components(sh.am):
                out.append((ia + 1, sh.am) + comp)
    return out


def cross_overlap(atoms, sh1, sh2):
    """Obara-Saika overlap of the functions of one basis with those of another."""
    def flat(shells):
        f = []
        for ia, (_, pos) in enumerate(atoms):
            for sh in shells[ia]:
                ex = [sh.exp(k) for k in range(sh.nprimitive)]
                cf = [sh.coef(k) for k in range(sh.nprimitive)]
                for comp in bp.cart_components(sh.am):
                    f.append((np.array(pos), comp, ex, cf))
        return f
    f1, f2 = flat(sh1), flat(sh2)
    s = np.zeros((len(f1), len(f2)))
    for i, (a, ca, ea, fa) in enumerate(f1):
        for j, (b, cb, eb, fb) in enumerate(f2):
            ab2 = float(np.dot(a - b, a - b))
            v = 0.0
            for al, c1 in zip(ea, fa):
                for be, c2 in zip(eb, fb):
                    p = al + be
                    pp = (al * a + be * b) / p
                    t = c1 * c2 * math.exp(-al * be / p * ab2)
                    for d in range(3):
                        t *= bp.overlap_1d(ca[d], cb[d], pp[d] - a[d], pp[d] - b[d], p)
                    v += t
            s[i, j] = v
    return s


def emit_matrix(name, m):
    """A C array of the matrix by columns (element (i, j) at j*rows + i)."""
    rows, cols = m.shape
    print("static const double %s[%d] = {" % (name, rows * cols))
    for j in range(cols):
        print("    " + ", ".join("%.17e" % m[i, j] for i in range(rows)) + ",")
    print("};")


def emit_funcs(name, funcs):
    print("static const int %s[%d][5] = {" % (name, len(funcs)))
    for f in funcs:
        print("    {%d, %d, %d, %d, %d}," % f)
    print("};")


def main():
    psi4.core.be_quiet()
    psi4.core.clean_options()
    atoms = bp.geometry("water")
    mol = bp.psi4_molecule(atoms)
    natom = len(atoms)

    bs1 = bp.build(mol, "STO-3G", 0)
    bs2 = bp.build(mol, "6-31G", 0)
    mints = psi4.core.MintsHelper(bs1)
    s = np.array(mints.ao_overlap())
    h0 = np.array(mints.ao_kinetic()) + np.array(mints.ao_potential())
    smix = np.array(mints.ao_overlap(bs1, bs2))
    n, n2 = s.shape[0], smix.shape[1]
    f1, f2 = functions(bs1, natom), functions(bs2, natom)
    assert n == len(f1) == 7 and n2 == len(f2) == 13

    d_os = np.abs(s - bp.overlap_matrix(atoms, bp.shells_by_atom(bs1, natom))).max()
    d_mix = np.abs(smix - cross_overlap(atoms, bp.shells_by_atom(bs1, natom),
                                        bp.shells_by_atom(bs2, natom))).max()
    if d_os > 1e-13 or d_mix > 1e-13:
        raise SystemExit("psi4 overlaps differ from the Obara-Saika check: %g %g" % (d_os, d_mix))
    if np.abs(s - s.T).max() > 1e-15 or np.abs(np.diag(s) - 1.0).max() > 1e-13:
        raise SystemExit("STO-3G overlap not symmetric with unit diagonal")
    if np.abs(h0 - h0.T).max() > 1e-12:
        raise SystemExit("H0 not symmetric")

    psi4.set_options({"basis": "sto-3g", "scf_type": "pk", "puream": False, "reference": "rhf",
                      "e_convergence": 1e-12, "d_convergence": 1e-10})
    energy, wfn = psi4.energy("scf", molecule=mol, return_wfn=True)
    c = np.array(wfn.Ca())
    nocc = wfn.nalpha()
    if nocc != 5 or wfn.basisset().nbf() != n:
        raise SystemExit("unexpected RHF set-up")
    orth = np.abs(c.T @ s @ c - np.eye(n)).max()
    if orth > 1e-10:
        raise SystemExit("RHF orbitals not S-orthonormal: %g" % orth)
    if not -75.1 < energy < -74.8:
        raise SystemExit("RHF energy %r far from the STO-3G value" % energy)

    b = c[:, :nocc].copy()
    b[:, 0] *= 2.0
    d = b @ b.T
    first, eigs = 0, []
    for ia in range(natom):
        k = sum(1 for f in f1 if f[0] == ia + 1)
        blk = slice(first, first + k)
        ev = np.linalg.eigvals(s[blk, blk] @ d[blk, blk])
        eigs += sorted(ev.real, reverse=True)
        first += k

    print("// Generated by tests/oracle/atspc_psi4.py (psi4 %s, numpy %s): do not edit." %
          (psi4.__version__, np.__version__))
    print("// Water (the geometry of tests/oracle/basis_psi4, bohr) in STO-3G; overlaps")
    print("// checked against an Obara-Saika evaluation (max differences %.1e, %.1e)." % (d_os, d_mix))
    print("// Matrices by columns: element (i, j) at j * rows + i (0-based).")
    print("#define ATSPC_PSI4_NFB %d" % n)
    print("#define ATSPC_PSI4_NFB2 %d" % n2)
    print("#define ATSPC_PSI4_NOCC %d" % nocc)
    print("static const double kWaterEnergy = %.17e;" % energy)
    print("static const int kWaterZ[%d] = {%s};" % (natom, ", ".join(str(bp.ZNUM[el.upper()]) for el, _ in atoms)))
    print("static const double kWaterXyz[%d][3] = {" % natom)
    for _, p in atoms:
        print("    {%.17e, %.17e, %.17e}," % tuple(p))
    print("};")
    print("// Functions {atom, l, lx, ly, lz}, STO-3G and 6-31G, in psi4's order.")
    emit_funcs("kSto3gFuncs", f1)
    emit_funcs("k631gFuncs", f2)
    print("// STO-3G overlap, H0 = T + V, RHF orbitals (canonical order).")
    emit_matrix("kWaterS", s)
    emit_matrix("kWaterH0", h0)
    emit_matrix("kWaterC", c)
    print("// Overlap of the STO-3G functions (rows) with the 6-31G functions (columns).")
    emit_matrix("kWaterSmix", smix)
    print("// Eigenvalues of S_kk D_kk per atom, decreasing; D from the occupied orbitals,")
    print("// the first one doubled.")
    print("static const double kWaterDensityEig[%d] = {%s};" % (n, ", ".join("%.17e" % v for v in eigs)))


if __name__ == "__main__":
    main()
