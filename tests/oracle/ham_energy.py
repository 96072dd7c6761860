#!/usr/bin/python3
"""Reference energies of the shell and coupling tables for
tests/unit/wavefn/wavefn_energy_test.cpp.

Random integrals (fixed seed) over N orthonormal orbitals: a symmetric
one-electron matrix h and two-electron integrals (ij|kl) with the full
8-fold permutational symmetry. Each wavefunction of the cases below is
written as a combination of Slater determinants over spin orbitals, and
<Psi|H|Psi> with

  H = sum_pq h_pq a+p aq + 1/2 sum_pqrs (pq|rs) a+p a+r as aq

is evaluated with the Slater-Condon rules (diagonal, single and double
differences, with the permutation signs). No coupling coefficient of the
set-up is used: the energies come from the determinants alone.

Orbital numbering as the set-up uses it: closed orbitals 1..ncore, open
orbitals ncore+1..ncore+nopen, then for GVB pair k natural orbital 1 is
ncore+nopen+k and natural orbital 2 is ncore+nopen+npair+k.

Self-checks (the script fails when one disagrees):
  - the Slater-Condon energy of every case equals the expectation value
    built by applying the second-quantized H to each determinant;
  - <S^2> of every spin-adapted case is S(S+1) of its multiplicity;
  - the closed-shell, high-spin, open-shell-singlet and one-pair energies
    equal their textbook closed forms.

Writes tests/fixtures/ham_energy/integrals.txt and cases.txt (reals with
17 significant digits, so they read back to the same doubles).

Usage: /usr/bin/python3 tests/oracle/ham_energy.py   (needs numpy)
"""
import itertools
import math
import os
import sys

import numpy as np

N = 10            # orbitals
NAUX = 14         # rank of the positive part of (ij|kl)
SEED = 8101917
HERE = os.path.dirname(os.path.abspath(__file__))
OUTDIR = os.path.join(HERE, "..", "fixtures", "ham_energy")


# --------------------------------------------------------------- integrals
def make_integrals():
    rng = np.random.default_rng(SEED)
    a = rng.uniform(-0.4, 0.4, (N, N))
    h = (a + a.T) / 2
    h[np.diag_indices(N)] = -rng.uniform(1.0, 6.0, N)
    # (ij|kl) = sum_P B^P_ij B^P_kl (positive, like real repulsion
    # integrals) plus a small 8-fold symmetrized random part, so that no
    # two integrals coincide by construction.
    b = rng.normal(0.0, 0.35, (NAUX, N, N))
    b = (b + b.transpose(0, 2, 1)) / 2
    g = np.einsum("pij,pkl->ijkl", b, b)
    r = rng.normal(0.0, 0.02, (N, N, N, N))
    r = r + r.transpose(1, 0, 2, 3)
    r = r + r.transpose(0, 1, 3, 2)
    r = r + r.transpose(2, 3, 0, 1)
    g = g + r / 8
    # Round-trip through the fixture's 17-digit text so that the energies
    # below are those of exactly the numbers the test reads.
    h = np.vectorize(lambda x: float("%.17g" % x))(h)
    g = np.vectorize(lambda x: float("%.17g" % x))(g)
    check_symmetry(h, g)
    return h, g


def check_symmetry(h, g):
    assert np.array_equal(h, h.T)
    for perm in [(1, 0, 2, 3), (0, 1, 3, 2), (2, 3, 0, 1)]:
        assert np.array_equal(g, g.transpose(perm)), perm


# ------------------------------------------------------ spin orbitals, dets
# Spin orbital 2p is orbital p with spin alpha, 2p+1 with spin beta
# (p 0-based). A determinant is the ascending tuple of its spin orbitals,
# a+_{i1} a+_{i2} ... |0> with i1 < i2 < ...
def alpha(p):
    return 2 * p


def beta(p):
    return 2 * p + 1


def canon(orbs):
    """Sign and ascending tuple of the determinant with the creators in the
    given order."""
    orbs = list(orbs)
    assert len(set(orbs)) == len(orbs)
    inv = sum(1 for i in range(len(orbs)) for j in range(i + 1, len(orbs)) if orbs[i] > orbs[j])
    return (-1) ** inv, tuple(sorted(orbs))


def annihilate(sign, det, m):
    if det is None or m not in det:
        return 0, None
    k = det.index(m)
    return sign * (-1) ** k, det[:k] + det[k + 1:]


def create(sign, det, p):
    if det is None or p in det:
        return 0, None
    k = sum(1 for x in det if x < p)
    return sign * (-1) ** k, det[:k] + (p,) + det[k:]


class Integrals:
    def __init__(self, h, g):
        self.h, self.g = h, g

    def h1(self, p, q):
        return self.h[p // 2, q // 2] if p % 2 == q % 2 else 0.0

    def g2(self, p, q, r, s):
        """(pq|rs) over spin orbitals, chemists' order."""
        if p % 2 != q % 2 or r % 2 != s % 2:
            return 0.0
        return self.g[p // 2, q // 2, r // 2, s // 2]


def slater_condon(ints, d1, d2):
    """<d1|H|d2> by the Slater-Condon rules."""
    holes = sorted(set(d2) - set(d1))      # in d2 only
    parts = sorted(set(d1) - set(d2))      # in d1 only
    if len(holes) > 2:
        return 0.0
    if not holes:
        e = sum(ints.h1(i, i) for i in d1)
        for i in d1:
            for j in d1:
                e += 0.5 * (ints.g2(i, i, j, j) - ints.g2(i, j, j, i))
        return e
    # phase <d1| a+p (a+q) (an) am |d2>
    sign, det = 1, d2
    for m in holes:
        sign, det = annihilate(sign, det, m)
    for p in reversed(parts):
        sign, det = create(sign, det, p)
    assert det == d1
    if len(holes) == 1:
        m, p = holes[0], parts[0]
        common = [n for n in d2 if n != m]
        v = ints.h1(p, m) + sum(ints.g2(p, m, n, n) - ints.g2(p, n, n, m) for n in common)
        return sign * v
    (m, n), (p, q) = holes, parts
    return sign * (ints.g2(p, m, q, n) - ints.g2(p, n, q, m))


def apply_h(ints, det):
    """H|det> by the second-quantized operators: {det': amplitude}."""
    out = {}
    norb = 2 * N

    def add(sign, d, v):
        if d is not None and v != 0.0:
            out[d] = out.get(d, 0.0) + sign * v

    for q in det:
        s0, d0 = annihilate(1, det, q)
        for p in range(norb):
            s1, d1 = create(s0, d0, p)
            add(s1, d1, ints.h1(p, q))
    for q in det:
        s0, d0 = annihilate(1, det, q)
        for s in d0:
            s1, d1 = annihilate(s0, d0, s)
            for r in range(norb):
                s2, d2 = create(s1, d1, r)
                if d2 is None:
                    continue
                for p in range(norb):
                    s3, d3 = create(s2, d2, p)
                    add(s3, d3, 0.5 * ints.g2(p, q, r, s))
    return out


def energy_sc(ints, psi):
    return sum(c1 * c2 * slater_condon(ints, d1, d2) for d1, c1 in psi.items() for d2, c2 in psi.items())


def energy_sq(ints, psi):
    e = 0.0
    for d2, c2 in psi.items():
        for d1, v in apply_h(ints, d2).items():
            e += psi.get(d1, 0.0) * c2 * v
    return e


def s_squared(psi):
    """<S^2> = <S- S+> + Sz^2 + Sz."""
    def s_plus(state):
        out = {}
        for det, c in state.items():
            for p in range(N):
                s0, d0 = annihilate(1, det, beta(p))
                s1, d1 = create(s0, d0, alpha(p))
                if d1 is not None:
                    out[d1] = out.get(d1, 0.0) + s1 * c
        return out

    sp = s_plus(psi)
    first = sum(c * c for c in sp.values())          # <S- S+> = |S+ Psi|^2
    det = next(iter(psi))
    sz = 0.5 * sum(1 if x % 2 == 0 else -1 for x in det)
    return first + sz * sz + sz


def normalized(psi):
    norm = sum(c * c for c in psi.values())
    assert abs(norm - 1.0) < 1e-14, norm
    return psi


# ------------------------------------------------------------ wavefunctions
def product(*factors):
    """Antisymmetrized product of factor functions, each a list of
    (coefficient, spin orbitals in creation order)."""
    psi = {}
    for combo in itertools.product(*factors):
        coef, orbs = 1.0, []
        for c, o in combo:
            coef *= c
            orbs += o
        sign, det = canon(orbs)
        psi[det] = psi.get(det, 0.0) + sign * coef
    return normalized(psi)


def core(ncore):
    orbs = []
    for p in range(ncore):
        orbs += [alpha(p), beta(p)]
    return [(1.0, orbs)]


def pair(a, b, c1, c2):
    return [(c1, [alpha(a), beta(a)]), (c2, [alpha(b), beta(b)])]


def gvb(ncore, nopen, pairs):
    """Core, high-spin alpha open orbitals, GVB pairs (c1, c2)."""
    npair = len(pairs)
    opens = [(1.0, [alpha(ncore + i) for i in range(nopen)])]
    facs = [core(ncore), opens]
    for k, (c1, c2) in enumerate(pairs):
        facs.append(pair(ncore + nopen + k, ncore + nopen + npair + k, c1, c2))
    return product(*facs)


def open_singlet(ncore):
    a, b = ncore, ncore + 1
    r = 1 / math.sqrt(2)
    return product(core(ncore), [(r, [alpha(a), beta(b)]), (-r, [beta(a), alpha(b)])])


# ------------------------------------------------------------ closed forms
def jk(g):
    j = np.einsum("iijj->ij", g)
    k = np.einsum("ijji->ij", g)
    return j, k


def closed_form_high_spin(h, g, ncore, nopen):
    j, k = jk(g)
    c = range(ncore)
    o = range(ncore, ncore + nopen)
    e = sum(2 * h[i, i] for i in c) + sum(2 * j[i, m] - k[i, m] for i in c for m in c)
    e += sum(h[i, i] for i in o) + sum(2 * j[i, m] - k[i, m] for i in c for m in o)
    e += sum(j[i, m] - k[i, m] for i in o for m in o if i < m)
    return e


def closed_form_open_singlet(h, g, ncore):
    j, k = jk(g)
    a, b = ncore, ncore + 1
    e = closed_form_high_spin(h, g, ncore, 0)
    for o in (a, b):
        e += h[o, o] + sum(2 * j[i, o] - k[i, o] for i in range(ncore))
    return e + j[a, b] + k[a, b]


def closed_form_one_pair(h, g, ncore, c1, c2):
    j, k = jk(g)
    a, b = ncore, ncore + 1
    e = closed_form_high_spin(h, g, ncore, 0)
    e += c1 * c1 * (2 * h[a, a] + j[a, a]) + c2 * c2 * (2 * h[b, b] + j[b, b]) + 2 * c1 * c2 * k[a, b]
    for i in range(ncore):
        e += c1 * c1 * 2 * (2 * j[i, a] - k[i, a]) + c2 * c2 * 2 * (2 * j[i, b] - k[i, b])
    return e


# ------------------------------------------------------------------ cases
# The averaged open subshell of a lone atom: closed electrons and subshell
# orbitals of the set-up's element tables for B..Ne.
ICLSUB = {5: 4, 6: 4, 7: 4, 8: 4, 9: 4, 10: 10}
NOPSUB = {5: 3, 6: 3, 7: 3, 8: 3, 9: 3, 10: 0}


def averaged_atom(ints, z, lpcor):
    """Equal-weight average of the determinant energies over all ways of
    putting the subshell's alpha and beta electrons into its orbitals."""
    navg = NOPSUB[z]
    m = ICLSUB[z] - lpcor
    assert m % 2 == 0
    ncore = m // 2
    nelec = z - lpcor
    t = nelec - 2 * ncore
    x = max(t - navg, 0)
    na, nb = t - x, x
    shell = range(ncore, ncore + navg)
    energies = []
    for pa in itertools.combinations(shell, na):
        for pb in itertools.combinations(shell, nb):
            psi = product(core(ncore), [(1.0, [alpha(p) for p in pa] + [beta(p) for p in pb])])
            e = energy_sc(ints, psi)
            assert abs(e - energy_sq(ints, psi)) < 1e-11
            energies.append(e)
    return sum(energies) / len(energies), ncore + navg, ncore + na, ncore + nb, len(energies)


PAIRS = [(0.96, -math.sqrt(1 - 0.96 ** 2)),
         (0.91, -math.sqrt(1 - 0.91 ** 2)),
         (0.83, -math.sqrt(1 - 0.83 ** 2))]


def main():
    h, g = make_integrals()
    ints = Integrals(h, g)
    cases = []

    def spin_case(name, psi, inputs, multip, closed=None):
        e = energy_sc(ints, psi)
        e2 = energy_sq(ints, psi)
        assert abs(e - e2) < 1e-11, (name, e, e2)
        s = (multip - 1) / 2
        s2 = s_squared(psi)
        assert abs(s2 - s * (s + 1)) < 1e-12, (name, s2)
        line = "%-22s E = %.15f  second-quantized %.2e  <S^2> = %.12f" % (name, e, e - e2, s2)
        if closed is not None:
            assert abs(e - closed) < 1e-11, (name, e, closed)
            line += "  closed form %.2e" % (e - closed)
        print(line)
        det = next(iter(psi))
        nalpha = sum(1 for x in det if x % 2 == 0)
        nbeta = len(det) - nalpha
        nocc = len({x // 2 for d in psi for x in d})
        cases.append(dict(name=name, multip=multip, nocc=nocc, nalpha=nalpha, nbeta=nbeta, energy=e, **inputs))

    def inp(ihamtyp, ichg, molchg=0, pairs=(), iatno=None, lpcor=0):
        return dict(ihamtyp=ihamtyp, ichg=ichg, iatno=iatno if iatno else ichg, lpcor=lpcor, molchg=molchg,
                    pairs=list(pairs))

    spin_case("closed_shell", gvb(4, 0, []), inp(0, 8), 1, closed_form_high_spin(h, g, 4, 0))
    spin_case("doublet_cation", gvb(3, 1, []), inp(0, 8, molchg=1), 2, closed_form_high_spin(h, g, 3, 1))
    spin_case("triplet", gvb(3, 2, []), inp(0, 8), 3, closed_form_high_spin(h, g, 3, 2))
    spin_case("quartet_anion", gvb(2, 3, []), inp(0, 6, molchg=-1), 4, closed_form_high_spin(h, g, 2, 3))
    spin_case("open_singlet", open_singlet(3), inp(2, 8), 1, closed_form_open_singlet(h, g, 3))
    spin_case("one_pair", gvb(3, 0, PAIRS[:1]), inp(0, 8, pairs=PAIRS[:1]), 1,
              closed_form_one_pair(h, g, 3, *PAIRS[0]))
    spin_case("two_pairs", gvb(3, 0, PAIRS[:2]), inp(0, 10, pairs=PAIRS[:2]), 1)
    spin_case("pair_beside_open", gvb(2, 1, PAIRS[:1]), inp(0, 7, pairs=PAIRS[:1]), 2)
    spin_case("three_pairs_no_core", gvb(0, 0, PAIRS), inp(0, 6, pairs=PAIRS), 1)

    # Type 1: the averaged p subshell of B..F over the 1s2s core, O also
    # with its 1s pair in an effective core potential; Ne has no open
    # subshell and falls back to the closed shell.
    for sym, z, lpcor in [("B", 5, 0), ("C", 6, 0), ("N", 7, 0), ("O", 8, 0), ("F", 9, 0),
                          ("O_ecp", 8, 2), ("Ne", 10, 0)]:
        e, nocc, nalpha, nbeta, ndet = averaged_atom(ints, z, lpcor)
        print("%-22s E = %.15f  average of %d determinants" % ("atom_" + sym, e, ndet))
        cases.append(dict(name="atom_" + sym, multip=1, nocc=nocc, nalpha=nalpha, nbeta=nbeta, energy=e,
                          **inp(1, z - lpcor, iatno=z, lpcor=lpcor)))

    write_fixtures(h, g, cases)


def write_fixtures(h, g, cases):
    os.makedirs(OUTDIR, exist_ok=True)
    head = "# Generated by tests/oracle/ham_energy.py (seed %d): do not edit.\n" % SEED
    with open(os.path.join(OUTDIR, "integrals.txt"), "w") as f:
        f.write(head)
        f.write("# n; then h i j value (i >= j); then g i j k l value for (ij|kl) with\n"
                "# i >= j, k >= l, ij >= kl (pair index i(i-1)/2 + j); 1-based orbitals\n")
        f.write("n %d\n" % N)
        for i in range(N):
            for j in range(i + 1):
                f.write("h %d %d %.17g\n" % (i + 1, j + 1, h[i, j]))
        for i in range(N):
            for j in range(i + 1):
                for k in range(N):
                    for l in range(k + 1):
                        if i * (i + 1) // 2 + j >= k * (k + 1) // 2 + l:
                            f.write("g %d %d %d %d %.17g\n" % (i + 1, j + 1, k + 1, l + 1, g[i, j, k, l]))
    with open(os.path.join(OUTDIR, "cases.txt"), "w") as f:
        f.write(head)
        f.write("# Per case: the job inputs (one atom: ichg, iatno, lpcor; molchg, multip,\n"
                "# ihamtyp, npair, then cipr k c1 c2 per pair), the occupied orbitals and\n"
                "# electron counts of the determinants, and <Psi|H|Psi> over integrals.txt.\n")
        for c in cases:
            f.write("case %s\n" % c["name"])
            for key in ("ihamtyp", "ichg", "iatno", "lpcor", "molchg", "multip"):
                f.write("%s %d\n" % (key, c[key]))
            f.write("npair %d\n" % len(c["pairs"]))
            for k, (c1, c2) in enumerate(c["pairs"]):
                f.write("cipr %d %.17g %.17g\n" % (k + 1, c1, c2))
            for key in ("nocc", "nalpha", "nbeta"):
                f.write("%s %d\n" % (key, c[key]))
            f.write("energy %.17g\n" % c["energy"])
            f.write("end\n")


if __name__ == "__main__":
    main()
    sys.exit(0)
