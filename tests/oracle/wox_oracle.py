#!/usr/bin/python3
"""Reference energies of a wox job from its FCIDUMP and job.fix (numpy, scipy).

For a case directory holding FCIDUMP and job.fix (the two inputs of woxfix)
this computes

  the energy <Psi|H|Psi> + nuclear repulsion of the GVB wavefunction
      Psi = A[ core(alpha beta) . open(alpha) . prod_i (c1 g_i g_i~ + c2 u_i u_i~) ]
  by Slater-Condon rules over its 2^npair determinants, and

  the terms of the energy breakdown wox prints, each straight from the MO
  integrals (Jc = sum over core c of (pq|cc), Kc = sum of (pc|qc),
  Fc = h + 2 Jc - Kc):
    ecore    = sum_core 2 h_ii + 2 Jc_ii - Kc_ii
    pair     = sum_i [ sum_{o in i} c_o^2 (2 Fc_oo + (oo|oo)) + 2 c1 c2 (gu|gu)
                       + sum_{j<i} sum_{o in i, o' in j} c_o^2 c_o'^2 (4 (oo|o'o') - 2 (oo'|oo')) ]
    eoutside = the same over the pairs whose flag is not 1 (couplings between
               two such pairs only)
    open     = sum_m [ Fc_mm + sum_{m'<m} ((mm|m'm') - (mm'|mm'))
                       + sum_pairs sum_o c_o^2 (2 (mm|oo) - (mo|mo)) ]
    eopen    = sum_m [ Fc_mm + sum_{m'<m} (mm|m'm')
                       + sum_{pairs not flagged 1} sum_o c_o^2 (2 (mm|oo) - (mo|mo)) ]
    total    = open + ecore + pair + enuc

and asserts that total equals the determinant energy. Open orbitals are all
alpha, whatever the multiplicity. Writes breakdown.txt (name value per line).

Then the restricted CI of the job, by determinants (class CICase):

  active orbitals: g_1 u_1 g_2 u_2 ... of the CI pairs (flag 1, job order),
  then the open orbitals; the core and the other pairs are a frozen field
  F = h + sum_core (2J - K) + sum_{other pairs} sum_b c_b^2 (2J_b - K_b) with
  the constant enuc + the frozen electrons' own energy (frozen_energy);
  space: M_S = S determinants with two electrons in each CI pair and one in
  each open orbital; products of pair states G, D and the four open
  determinants with at most three pairs out of G (for nwox <= 3 also the full
  product space over g^2, u^2, g u, asserted to give the same spectrum);
  H projected onto the product functions, diagonalized, the eigenvalues with
  <S^2> = S(S+1) kept (their number asserted to be the CSF count).

It asserts, where the case has pairs outside the CI, that keeping those pairs
explicitly (in G, their orbitals active, only the core as field) gives the
same spectrum, and writes spectrum.txt, density.txt and, for the cases in
ELEMENTS, elements.txt (formats in tests/fixtures/wox/README.md). Beyond
SPECTRUM_MAX CSFs it writes energy.txt instead: the lowest S eigenvalue,
found again by sparse Lanczos on H + PENALTY (S^2 - S(S+1)) and asserted
equal to the dense value.

Usage: /usr/bin/python3 wox_oracle.py CASEDIR [CASEDIR ...]
"""
import itertools
import math
import os
import re
import sys
import time

import numpy as np
import scipy.sparse as sp_sparse
import scipy.sparse.linalg as sp_linalg


def read_fcidump(path):
    """(norb, nelec, ms2, ecore, h[norb,norb], eri[norb]*4) from an FCIDUMP file."""
    with open(path) as f:
        text = f.read()
    m = re.search(r"(&END|^\s*/)", text, re.IGNORECASE | re.MULTILINE)
    if not m:
        raise ValueError(path + ": no end of the header")
    head, body = text[:m.start()], text[m.end():]
    head = re.sub(r"^\s*&FCI", "", head, flags=re.IGNORECASE)
    items = {}
    key = None
    for tok in re.split(r"[,\s]+", head):
        if not tok:
            continue
        if "=" in tok:
            key, _, val = tok.partition("=")
            key = key.upper()
            items[key] = []
            if val:
                items[key].append(val)
        elif key is not None:
            items[key].append(tok)
    norb = int(items["NORB"][0])
    nelec = int(items["NELEC"][0])
    ms2 = int(items.get("MS2", ["0"])[0])
    h = np.zeros((norb, norb))
    eri = np.zeros((norb,) * 4)
    ecore = 0.0
    for line in body.splitlines():
        w = line.split()
        if not w:
            continue
        v = float(w[0].replace("D", "E").replace("d", "e"))
        i, j, k, l = (int(x) for x in w[1:5])
        if i == j == k == l == 0:
            ecore = v
        elif k == 0 and l == 0:
            if j == 0:
                continue  # an orbital energy
            h[i - 1, j - 1] = h[j - 1, i - 1] = v
        else:
            a, b, c, d = i - 1, j - 1, k - 1, l - 1
            for p, q, r, s in ((a, b, c, d), (b, a, c, d), (a, b, d, c), (b, a, d, c)):
                eri[p, q, r, s] = eri[r, s, p, q] = v
    return norb, nelec, ms2, ecore, h, eri


def write_fcidump(path, h, eri, ecore, eps, nelec, ms2):
    """An FCIDUMP file: 8-fold unique integrals (|value| < 1e-13 left out), h, the
    orbital energies, the core energy; 17 significant digits."""
    n = h.shape[0]
    lines = [" &FCI NORB=%d,NELEC=%d,MS2=%d," % (n, nelec, ms2),
             "  ORBSYM=" + "1," * n, "  ISYM=1,", " &END"]
    fmt = "%24.16e %3d %3d %3d %3d"
    for i in range(n):
        for j in range(i + 1):
            for k in range(i + 1):
                for l in range(k + 1 if k < i else j + 1):
                    v = eri[i, j, k, l]
                    if abs(v) >= 1e-13:
                        lines.append(fmt % (v, i + 1, j + 1, k + 1, l + 1))
    for i in range(n):
        for j in range(i + 1):
            if abs(h[i, j]) >= 1e-13:
                lines.append(fmt % (h[i, j], i + 1, j + 1, 0, 0))
    for i in range(n):
        lines.append(fmt % (eps[i], i + 1, 0, 0, 0))
    lines.append(fmt % (ecore, 0, 0, 0, 0))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def read_job(path):
    """The job file as a dict: core, open (lists), pairs [(g, u, c1, c2, flag)], enuc."""
    job = {"core": [], "open": [], "pairs": [], "enuc": None, "multip": None}
    with open(path) as f:
        for line in f:
            w = line.split("#", 1)[0].split()
            if not w:
                continue
            key = w[0].lower()
            if key in ("core", "open"):
                job[key] += [int(x) for x in w[1:]]
            elif key == "pair":
                flag = 0
                if len(w) > 5:
                    flag = 1 if w[5].lower() == "ci" else int(w[5])
                job["pairs"].append((int(w[1]), int(w[2]), float(w[3]), float(w[4]), flag))
            elif key == "enuc":
                job["enuc"] = float(w[1])
            elif key == "multip":
                job["multip"] = int(w[1])
    return job


# Determinants: sorted tuples of spin orbitals 2p (alpha) and 2p+1 (beta), p from 0.

def permutation_sign(seq):
    """Sign of the permutation that sorts seq (distinct entries)."""
    s = list(seq)
    sign = 1
    for i in range(len(s)):
        for j in range(i + 1, len(s)):
            if s[i] > s[j]:
                sign = -sign
    return sign


def gvb_expansion(job):
    """{determinant: coefficient} of the GVB wavefunction, core and open first."""
    base = [2 * (c - 1) + s for c in job["core"] for s in (0, 1)] + [2 * (m - 1) for m in job["open"]]
    dets = {}
    for choice in itertools.product((0, 1), repeat=len(job["pairs"])):
        order = list(base)
        coef = 1.0
        for (g, u, c1, c2, _), k in zip(job["pairs"], choice):
            o = (g, u)[k] - 1
            order += [2 * o, 2 * o + 1]
            coef *= (c1, c2)[k]
        det = tuple(sorted(order))
        dets[det] = dets.get(det, 0.0) + permutation_sign(order) * coef
    return dets


def apply(det, ops):
    """Apply ops [(create?, spin orbital), ...] right to left; (sign, det) or (0, None)."""
    occ = list(det)
    sign = 1
    for create, p in reversed(ops):
        if create:
            if p in occ:
                return 0, None
            pos = sum(1 for q in occ if q < p)
            occ.insert(pos, p)
        else:
            if p not in occ:
                return 0, None
            pos = occ.index(p)
            occ.pop(pos)
        if pos % 2:
            sign = -sign
    return sign, tuple(occ)


def slater_condon(d1, d2, h, eri):
    """<d2|H|d1> (electronic part) for two determinants."""
    def g(p, q, r, s):  # <pq|rs> over spin orbitals = (pr|qs) with spin deltas
        if p % 2 != r % 2 or q % 2 != s % 2:
            return 0.0
        return eri[p // 2, r // 2, q // 2, s // 2]

    def one(p, q):
        return h[p // 2, q // 2] if p % 2 == q % 2 else 0.0

    holes = sorted(set(d1) - set(d2))
    parts = sorted(set(d2) - set(d1))
    if len(holes) > 2:
        return 0.0
    if not holes:
        e = sum(one(i, i) for i in d1)
        e += 0.5 * sum(g(i, j, i, j) - g(i, j, j, i) for i in d1 for j in d1)
        return e
    if len(holes) == 1:
        m, p = holes[0], parts[0]
        s, d = apply(d1, [(True, p), (False, m)])
        assert d == d2
        return s * (one(p, m) + sum(g(p, n, m, n) - g(p, n, n, m) for n in d1 if n != m))
    m, n = holes
    p, q = parts
    s, d = apply(d1, [(True, p), (True, q), (False, n), (False, m)])
    assert d == d2
    return s * (g(p, q, m, n) - g(p, q, n, m))


def determinant_energy(job, h, eri):
    """<Psi|H|Psi> / <Psi|Psi> of the GVB wavefunction, electronic part."""
    dets = list(gvb_expansion(job).items())
    num = sum(ci * cj * slater_condon(di, dj, h, eri) for di, ci in dets for dj, cj in dets)
    norm = sum(c * c for _, c in dets)
    return num / norm, norm


def breakdown(job, h, eri, enuc):
    """The breakdown terms from their definitions over MO integrals (orbitals from 0)."""
    J = lambda a, b: eri[a, a, b, b]  # noqa: E731
    K = lambda a, b: eri[a, b, a, b]  # noqa: E731
    core = [c - 1 for c in job["core"]]
    opens = [m - 1 for m in job["open"]]
    pairs = [((g - 1, c1), (u - 1, c2), c1, c2, flag) for g, u, c1, c2, flag in job["pairs"]]
    n = h.shape[0]
    Jc = np.zeros((n, n))
    Kc = np.zeros((n, n))
    for c in core:
        Jc += eri[:, :, c, c]
        Kc += eri[:, c, :, c]
    Fc = h + 2 * Jc - Kc
    ecore = sum(2 * h[i, i] + 2 * Jc[i, i] - Kc[i, i] for i in core)

    def pair_sum(use):
        total = 0.0
        for i, (gi, ui, c1, c2, _) in enumerate(pairs):
            if not use(i):
                continue
            g = gi[0]
            u = ui[0]
            total += sum(c * c * (2 * Fc[o, o] + J(o, o)) for o, c in (gi, ui))
            total += 2 * c1 * c2 * K(g, u)
            for j in range(i):
                if not use(j):
                    continue
                gj, uj = pairs[j][0], pairs[j][1]
                for o, c in (gi, ui):
                    for o2, c2_ in (gj, uj):
                        total += (c * c2_) ** 2 * (4 * J(o, o2) - 2 * K(o, o2))
        return total

    pair = pair_sum(lambda i: True)
    eoutside = pair_sum(lambda i: pairs[i][4] != 1)

    eopen_open = 0.0  # the open-shell contribution
    eopen = 0.0
    for k, m in enumerate(opens):
        eopen_open += Fc[m, m]
        eopen += Fc[m, m]
        for m2 in opens[:k]:
            eopen_open += J(m, m2) - K(m, m2)
            eopen += J(m, m2)
        for gi, ui, _, _, flag in pairs:
            for o, c in (gi, ui):
                t = c * c * (2 * J(m, o) - K(m, o))
                eopen_open += t
                if flag != 1:
                    eopen += t
    total = eopen_open + ecore + pair + enuc
    return [("total", total), ("enuc", enuc), ("ecore", ecore), ("pair", pair),
            ("open", eopen_open), ("eoutside", eoutside), ("eopen", eopen)]


# ---------------------------------------------------------------------------
# The restricted CI by determinants.
#
# Determinants are int bit strings over the spin orbitals of an active orbital
# list: bit 2p is orbital p alpha, bit 2p+1 orbital p beta (p = position in the
# active list); a determinant stands for a+_{j1} a+_{j2} ... |frozen> with
# j1 < j2 < ... ascending. Frozen electrons (core orbitals, GVB pairs kept in
# their pair function) enter as a field and a constant.

MAXEXC = 3  # at most this many CI pairs leave the pair function at once
SPECTRUM_MAX = 300  # above this many CSFs only the lowest eigenvalue is written (energy.txt)
PENALTY = 10.0  # hartree per unit of S^2 - S(S+1) in the sparse check of the lowest state


def parity(d, p):
    """(-1)^(number of occupied spin orbitals below p in d)."""
    return -1 if (d & ((1 << p) - 1)).bit_count() & 1 else 1


def string_sign(ops):
    """Sign that turns the creation string a+_{ops[0]} a+_{ops[1]} ... into ascending order."""
    sign = 1
    for i in range(len(ops)):
        for j in range(i + 1, len(ops)):
            if ops[i] > ops[j]:
                sign = -sign
    return sign


def frozen_energy(h, eri, core, pairs):
    """Energy of the frozen electrons: doubly occupied core orbitals and GVB pairs
    [(g, u, c1, c2)] in their pair function c1 g^2 + c2 u^2 (orbitals from 0).

    The pairs' one-particle density is diagonal (2 c_b^2 on orbital b) and two
    pairs over disjoint orbitals are a product, so each couple of electron
    groups interacts through n_a n_b (J_ab - K_ab / 2); inside a pair
    <G|g|G> = c1^2 (gg|gg) + c2^2 (uu|uu) + 2 c1 c2 (gu|gu)."""
    J = lambda a, b: eri[a, a, b, b]  # noqa: E731
    K = lambda a, b: eri[a, b, a, b]  # noqa: E731
    e = 0.0
    for c in core:
        e += 2 * h[c, c]
        for c2 in core:
            e += 2 * J(c, c2) - K(c, c2)
    for g, u, c1, c2 in pairs:
        for b, cb in ((g, c1), (u, c2)):
            e += 2 * cb * cb * (h[b, b] + sum(2 * J(b, c) - K(b, c) for c in core))
        e += c1 * c1 * J(g, g) + c2 * c2 * J(u, u) + 2 * c1 * c2 * K(g, u)
    for i, (g, u, c1, c2) in enumerate(pairs):
        for g2, u2, d1, d2 in pairs[:i]:
            for b, cb in ((g, c1), (u, c2)):
                for b2, cb2 in ((g2, d1), (u2, d2)):
                    e += (cb * cb2) ** 2 * (4 * J(b, b2) - 2 * K(b, b2))
    return e


class ActiveSpace:
    """Spin-orbital tables of an active orbital list: F1[p, q] (the field operator,
    spin-diagonal) and A[p, q, r, s] = <pq||rs>."""

    def __init__(self, h, eri, active, frozen):
        self.active = list(active)
        a = np.array(self.active)
        n = len(a)
        F = h[np.ix_(a, a)].copy()
        for o, occ in frozen:
            F += occ * (eri[np.ix_(a, a, [o], [o])][:, :, 0, 0] - 0.5 * eri[np.ix_(a, [o], a, [o])][:, 0, :, 0])
        self.F = F
        g = eri[np.ix_(a, a, a, a)]
        ns = 2 * n
        sp = np.arange(ns) // 2
        sg = np.arange(ns) % 2
        same = (sg[:, None] == sg[None, :]).astype(float)
        self.F1 = F[np.ix_(sp, sp)] * same
        # <pq|rs> = (pr|qs) with spin deltas
        G = g.transpose(0, 2, 1, 3)[np.ix_(sp, sp, sp, sp)] * same[:, None, :, None] * same[None, :, None, :]
        self.A = G - G.transpose(0, 1, 3, 2)
        self.ns = ns


def det_matrix(space, dets):
    """The Hamiltonian over the determinant list (scipy CSR, both triangles);
    couples outside the list are dropped."""
    F1, A, ns = space.F1, space.A, space.ns
    index = {d: i for i, d in enumerate(dets)}
    rows, cols, vals = [], [], []
    for i, d in enumerate(dets):
        occ = [p for p in range(ns) if d >> p & 1]
        vir = [p for p in range(ns) if not d >> p & 1]
        o = np.array(occ, dtype=int)
        rows.append(i)
        cols.append(i)
        vals.append(F1[o, o].sum() + 0.5 * A[o[:, None], o[None, :], o[:, None], o[None, :]].sum())
        for m in occ:
            for p in vir:
                if (p - m) & 1:
                    continue
                j = index.get(d ^ (1 << m) ^ (1 << p))
                if j is None or j <= i:
                    continue
                s = parity(d, m)
                s *= parity(d ^ (1 << m), p)
                v = s * (F1[p, m] + A[p, o, m, o].sum())
                if v != 0.0:
                    rows += [i, j]
                    cols += [j, i]
                    vals += [v, v]
        holes = {}
        for x in range(len(occ)):
            for y in range(x + 1, len(occ)):
                holes.setdefault((occ[x] & 1) + (occ[y] & 1), []).append((occ[x], occ[y]))
        parts = {}
        for x in range(len(vir)):
            for y in range(x + 1, len(vir)):
                parts.setdefault((vir[x] & 1) + (vir[y] & 1), []).append((vir[x], vir[y]))
        for key, hl in holes.items():
            pl = parts.get(key, [])
            for m, n in hl:
                dh = d ^ (1 << m) ^ (1 << n)
                for p, q in pl:
                    j = index.get(dh ^ (1 << p) ^ (1 << q))
                    if j is None or j <= i:
                        continue
                    v = A[p, q, m, n]
                    if v == 0.0:
                        continue
                    # a+_p a+_q a_n a_m applied right to left
                    s = parity(d, m)
                    d1 = d ^ (1 << m)
                    s *= parity(d1, n)
                    d2 = d1 ^ (1 << n)
                    s *= parity(d2, q)
                    d3 = d2 ^ (1 << q)
                    s *= parity(d3, p)
                    rows += [i, j]
                    cols += [j, i]
                    vals += [s * v, s * v]
    nd = len(dets)
    return sp_sparse.csr_matrix((vals, (rows, cols)), shape=(nd, nd))


def spin_shift(d, up, norb):
    """S+ (up) or S- applied to determinant d: [(sign, det)]."""
    out = []
    for p in range(norb):
        src, dst = (2 * p + 1, 2 * p) if up else (2 * p, 2 * p + 1)
        if d >> src & 1 and not d >> dst & 1:
            s = parity(d, src)
            d1 = d ^ (1 << src)
            s *= parity(d1, dst)
            out.append((s, d1 | (1 << dst)))
    return out


def s2_matrix(dets, norb):
    """S^2 = S- S+ + Sz (Sz + 1) over the determinant list, which must be closed
    under it (scipy CSR)."""
    index = {d: i for i, d in enumerate(dets)}
    rows, cols, vals = [], [], []
    for i, d in enumerate(dets):
        na = sum(d >> (2 * p) & 1 for p in range(norb))
        nb = sum(d >> (2 * p + 1) & 1 for p in range(norb))
        sz = 0.5 * (na - nb)
        rows.append(i)
        cols.append(i)
        vals.append(sz * (sz + 1))
        for s1, d1 in spin_shift(d, True, norb):
            for s2, d2 in spin_shift(d1, False, norb):
                assert d2 in index, "determinant list not closed under S^2"
                rows.append(index[d2])
                cols.append(i)
                vals.append(s1 * s2)
    nd = len(dets)
    return sp_sparse.csr_matrix((vals, (rows, cols)), shape=(nd, nd))


# Unit states: (name, excited?, twoms, [(creation string, coefficient)]).

def pair_states(p, q, c1, c2, full):
    """States of a pair whose orbitals are active positions p (g) and q (u)."""
    ga, gb, ua, ub = 2 * p, 2 * p + 1, 2 * q, 2 * q + 1
    opens = [("ga.ua", True, 2, [((ga, ua), 1.0)]), ("ga.ub", True, 0, [((ga, ub), 1.0)]),
             ("gb.ua", True, 0, [((gb, ua), 1.0)]), ("gb.ub", True, -2, [((gb, ub), 1.0)])]
    if full:
        return [("gg", False, 0, [((ga, gb), 1.0)]), ("uu", False, 0, [((ua, ub), 1.0)])] + opens
    return [("G", False, 0, [((ga, gb), c1), ((ua, ub), c2)]),
            ("D", True, 0, [((ga, gb), -c2), ((ua, ub), c1)])] + opens


def open_states(p):
    return [("a", False, 1, [((2 * p,), 1.0)]), ("b", False, -1, [((2 * p + 1,), 1.0)])]


def expand(states):
    """{det: coefficient} of the product of unit states (creation strings in unit order)."""
    out = {}
    for terms in itertools.product(*[s[3] for s in states]):
        ops = [o for t in terms for o in t[0]]
        coef = 1.0
        for t in terms:
            coef *= t[1]
        d = 0
        for o in ops:
            d |= 1 << o
        out[d] = out.get(d, 0.0) + string_sign(ops) * coef
    return out


def product_basis(units, twoms, maxexc=None):
    """Product functions of the unit states with total 2 M_S = twoms and at most
    maxexc excited units (None: no limit): (labels, [{det: coef}])."""
    labels, vecs = [], []
    for choice in itertools.product(*units):
        if sum(s[2] for s in choice) != twoms:
            continue
        if maxexc is not None and sum(s[1] for s in choice) > maxexc:
            continue
        labels.append(tuple(s[0] for s in choice))
        vecs.append(expand(choice))
    return labels, vecs


def to_matrix(vecs):
    """(dets, B) with B[det, basis function] (CSR) over the union of the supports."""
    dets = sorted({d for v in vecs for d in v})
    index = {d: i for i, d in enumerate(dets)}
    rows, cols, vals = [], [], []
    for k, v in enumerate(vecs):
        for d, c in v.items():
            rows.append(index[d])
            cols.append(k)
            vals.append(c)
    return dets, sp_sparse.csr_matrix((vals, (rows, cols)), shape=(len(dets), len(vecs)))


def spin_filter(Hp, S2p, twos):
    """Eigenpairs of Hp with <S^2> = S(S+1): degenerate blocks are resolved by
    diagonalizing S^2 inside them. Returns (energies ascending, vectors)."""
    target = 0.25 * twos * (twos + 2)
    w, V = np.linalg.eigh(Hp)
    es, vs = [], []
    i = 0
    while i < len(w):
        j = i + 1
        while j < len(w) and w[j] - w[j - 1] < 1e-7:
            j += 1
        blk = V[:, i:j]
        sw, sv = np.linalg.eigh(blk.T @ S2p @ blk)
        for k in range(len(sw)):
            s = (np.sqrt(1 + 4 * sw[k]) - 1) / 2  # S from S(S+1)
            assert abs(2 * s - round(2 * s)) < 1e-7, ("<S^2> not of a spin eigenstate", sw[k])
            if abs(sw[k] - target) < 1e-7:
                x = blk @ sv[:, k]
                es.append(x @ Hp @ x)
                vs.append(x)
        i = j
    order = np.argsort(es)
    return np.array(es)[order], np.array(vs).T[:, order] if vs else np.zeros((len(w), 0))


def spin_space_spectrum(Hp, S2p, twos):
    """The same spectrum another way: H inside the S(S+1) eigenspace of S^2."""
    target = 0.25 * twos * (twos + 2)
    sw, sv = np.linalg.eigh(S2p)
    Q = sv[:, np.abs(sw - target) < 1e-7]
    return np.linalg.eigvalsh(Q.T @ Hp @ Q)


def branching(n, twos):
    """Number of spin eigenfunctions of n electrons with total spin S = twos / 2."""
    if twos > n or (n - twos) % 2:
        return 0
    k = (n - twos) // 2
    return math.comb(n, k) - (math.comb(n, k - 1) if k else 0)


def csf_count(nwox, nopen, twos):
    """CSFs of the restricted CI: configurations with at most min(nwox, 3) CI pairs
    out of G, each in D or open, times the spin functions of their open electrons."""
    total = 0
    for e in range(min(nwox, MAXEXC) + 1):
        for w in range(e + 1):
            total += math.comb(nwox, e) * math.comb(e, w) * branching(2 * w + nopen, twos)
    return total


class CICase:
    """The restricted CI of a job: CI pairs (flag 1) and open orbitals active,
    core and the other pairs frozen."""

    def __init__(self, job, h, eri, enuc):
        self.job = job
        self.h, self.eri, self.enuc = h, eri, enuc
        self.core = [c - 1 for c in job["core"]]
        self.opens = [m - 1 for m in job["open"]]
        self.cipairs = [(g - 1, u - 1, c1, c2) for g, u, c1, c2, f in job["pairs"] if f == 1]
        self.outside = [(g - 1, u - 1, c1, c2) for g, u, c1, c2, f in job["pairs"] if f != 1]
        self.nwox = len(self.cipairs)
        multip = job["multip"] if job["multip"] is not None else len(self.opens) + 1
        self.twos = multip - 1
        assert self.twos <= len(self.opens) + 2 * self.nwox and (len(self.opens) - self.twos) % 2 == 0
        self.active = [o for g, u, _, _ in self.cipairs for o in (g, u)] + self.opens
        frozen = [(c, 2.0) for c in self.core]
        frozen += [(o, 2 * c * c) for g, u, c1, c2 in self.outside for o, c in ((g, c1), (u, c2))]
        self.space = ActiveSpace(h, eri, self.active, frozen)
        self.const = enuc + frozen_energy(h, eri, self.core, self.outside)

    def units(self, full):
        us = [pair_states(2 * k, 2 * k + 1, c1, c2, full) for k, (_, _, c1, c2) in enumerate(self.cipairs)]
        return us + [open_states(2 * self.nwox + m) for m in range(len(self.opens))]

    def project(self, full):
        """(labels, dets, B, H over dets, projected H, projected S^2)."""
        labels, vecs = product_basis(self.units(full), self.twos, None if full else MAXEXC)
        dets, B = to_matrix(vecs)
        ortho = (B.T @ B).toarray()
        assert np.abs(ortho - np.eye(len(vecs))).max() < 1e-13, "product basis not orthonormal"
        H = det_matrix(self.space, dets)
        S2 = s2_matrix(dets, len(self.active))
        Hp = (B.T @ (H @ B)).toarray()
        S2p = (B.T @ (S2 @ B)).toarray()
        assert np.abs(Hp @ S2p - S2p @ Hp).max() < 1e-9, "projected H and S^2 do not commute"
        return labels, dets, B, H, Hp, S2p

    def solve(self):
        """S-filtered eigenvalues (electronic, active part) and the ground state over dets."""
        labels, dets, B, H, Hp, S2p = self.project(full=False)
        es, vs = spin_filter(Hp, S2p, self.twos)
        other = spin_space_spectrum(Hp, S2p, self.twos)
        assert len(other) == len(es) and np.abs(other - es).max() < 1e-10
        if self.nwox <= MAXEXC:
            _, _, _, _, Hf, S2f = self.project(full=True)
            ef, _ = spin_filter(Hf, S2f, self.twos)
            assert len(ef) == len(es) and np.abs(ef - es).max() < 1e-10, "full and truncated spaces differ"
            assert np.abs(np.linalg.eigvalsh(Hf) - np.linalg.eigvalsh(Hp)).max() < 1e-10
            eo = self.occupation_spectrum()
            assert len(eo) == len(es) and np.abs(eo - es).max() < 1e-10, "occupation space differs"
        ncsf = csf_count(self.nwox, len(self.opens), self.twos)
        assert len(es) == ncsf, ("CSF count", len(es), ncsf)
        self.dets, self.B, self.H, self.Hp, self.labels = dets, B, H, Hp, labels
        self.energies = es
        self.ground = B @ vs[:, 0]
        return es

    def lowest_sparse(self):
        """The lowest S state once more, without the dense S-filter: Lanczos
        (eigsh) on the sparse projected H + PENALTY (S^2 - S(S+1)). Every
        function of the space has M_S = S, so S^2 - S(S+1) >= 0 on it and the
        penalty only lifts the higher spins; the root found must have
        <S^2> = S(S+1). Call after solve(); electronic, active part."""
        target = 0.25 * self.twos * (self.twos + 2)
        B = self.B
        Hs = (B.T @ (self.H @ B)).tocsr()
        S2s = (B.T @ (s2_matrix(self.dets, len(self.active)) @ B)).tocsr()
        n = Hs.shape[0]
        M = Hs + PENALTY * (S2s - target * sp_sparse.identity(n, format="csr"))
        w, V = sp_linalg.eigsh(M, k=min(6, n - 1), which="SA", tol=1e-14, v0=np.ones(n))
        k = int(np.argmin(w))
        x = V[:, k]
        s2 = x @ (S2s @ x)
        assert abs(s2 - target) < 1e-8, ("lowest penalized root not of spin S", s2)
        return x @ (Hs @ x)

    def occupation_spectrum(self):
        """The full product space a third way, without product functions: every
        M_S = S determinant of the active orbitals with two electrons in each
        CI pair and one in each open orbital."""
        nact = len(self.active)
        na = (2 * self.nwox + len(self.opens) + self.twos) // 2
        dets = []
        for occ in itertools.combinations(range(2 * nact), 2 * self.nwox + len(self.opens)):
            if sum(1 for o in occ if o % 2 == 0) != na:
                continue
            count = [0] * nact
            for o in occ:
                count[o // 2] += 1
            if all(count[2 * k] + count[2 * k + 1] == 2 for k in range(self.nwox)) \
                    and all(c == 1 for c in count[2 * self.nwox:]):
                dets.append(sum(1 << o for o in occ))
        dets.sort()
        H = det_matrix(self.space, dets).toarray()
        S2 = s2_matrix(dets, nact).toarray()
        es, _ = spin_filter(H, S2, self.twos)
        return es

    def density(self):
        """Spin-summed one-particle density of the ground state over the CI orbitals."""
        n = 2 * self.nwox
        D = np.zeros((n, n))
        amp = dict(zip(self.dets, self.ground))
        for d, c in amp.items():
            for p in range(n):
                for q in range(n):
                    for s in (0, 1):
                        a, b = 2 * p + s, 2 * q + s
                        if not d >> b & 1:
                            continue
                        x = d ^ (1 << b)
                        if x >> a & 1:
                            continue
                        sign = parity(d, b) * parity(x, a)
                        D[p, q] += amp.get(x | (1 << a), 0.0) * sign * c
        return D

    def element(self, bra, ket):
        """<bra|H|ket> (electronic, active part) of two product functions given
        as lists of unit states."""
        vb, vk = expand(bra), expand(ket)
        dets, B = to_matrix([vb, vk])
        H = det_matrix(self.space, dets).toarray()
        x, y = B[:, 0].toarray()[:, 0], B[:, 1].toarray()[:, 0]
        return x @ H @ y


def casci_dets(n, nel):
    """All M_S = 0 determinants of nel electrons in n orbitals, ascending."""
    strings = [sum(1 << x for x in c) for c in itertools.combinations(range(n), nel // 2)]
    dets = []
    for a in strings:
        for b in strings:
            d = 0
            for p in range(n):
                d |= (a >> p & 1) << (2 * p) | (b >> p & 1) << (2 * p + 1)
            dets.append(d)
    return sorted(dets)


def casci_spectrum(h, eri, enuc, core, active, nel):
    """Every singlet of the full CI of nel electrons (M_S = 0) in the active
    orbitals, the core doubly occupied (orbitals from 0); total energies."""
    space = ActiveSpace(h, eri, active, [(c, 2.0) for c in core])
    dets = casci_dets(len(active), nel)
    H = det_matrix(space, dets).toarray()
    S2 = s2_matrix(dets, len(active)).toarray()
    es, _ = spin_filter(H, S2, 0)
    return es + enuc + frozen_energy(h, eri, core, [])


def casci(h, eri, enuc, core, active, nel):
    """Lowest singlet of the same CI (sparse Lanczos for the larger spaces)."""
    if len(active) <= 6:
        return casci_spectrum(h, eri, enuc, core, active, nel)[0]
    space = ActiveSpace(h, eri, active, [(c, 2.0) for c in core])
    dets = casci_dets(len(active), nel)
    H = det_matrix(space, dets)
    w, V = sp_linalg.eigsh(H, k=8, which="SA", tol=1e-14)
    order = np.argsort(w)
    w, V = w[order], V[:, order]
    S2 = s2_matrix(dets, len(active))
    for k in range(len(w)):
        if k + 1 < len(w):
            assert w[k + 1] - w[k] > 1e-8, "degenerate root"
        if abs(V[:, k] @ (S2 @ V[:, k])) < 1e-8:
            return w[k] + enuc + frozen_energy(h, eri, core, [])
    raise AssertionError("no singlet among the lowest roots")


ELEMENTS = {
    # CI pair 1 in D, the open electron alpha.
    "oh_631g_doublet": ["diag_state2"],
    # The singly excited CI pair beside a pair in D, both ways round.
    "h2o_631g_asym": ["single_beside_state2", "single_beside_state2_swapped"],
}


def singlet_open(p, q):
    s = 1 / math.sqrt(2)
    return ("S", True, 0, [((2 * p, 2 * q + 1), s), ((2 * p + 1, 2 * q), -s)])


def full_orbital_element(job, h, eri, states_of, ket_states_of):
    """<bra|H|ket> + enuc over ALL orbitals with the tuple determinants and
    slater_condon above: core and open (alpha) electrons explicit, every pair
    explicit. states_of(k) gives pair k's state as [(orbital list from 1 with
    spins as (orbital, spin) in string order, coefficient)]; k over all pairs."""
    def vec(states):
        base = [2 * (c - 1) + s for c in job["core"] for s in (0, 1)] + [2 * (m - 1) for m in job["open"]]
        out = {}
        for terms in itertools.product(*[states(k) for k in range(len(job["pairs"]))]):
            order = list(base)
            coef = 1.0
            for t in terms:
                order += [2 * (o - 1) + s for o, s in t[0]]
                coef *= t[1]
            det = tuple(sorted(order))
            out[det] = out.get(det, 0.0) + permutation_sign(order) * coef
        return out
    bra, ket = vec(states_of), vec(ket_states_of)
    return sum(cb * ck * slater_condon(dk, db, h, eri) for db, cb in bra.items() for dk, ck in ket.items())


def elements(ci, names):
    out = []
    units = ci.units(full=False)
    job = ci.job
    cik = [k for k, p in enumerate(job["pairs"]) if p[4] == 1]  # CI pair -> job pair

    def gvb(k):
        g, u, c1, c2, _ = job["pairs"][k]
        return [([(g, 0), (g, 1)], c1), ([(u, 0), (u, 1)], c2)]

    def dbl(k):
        g, u, c1, c2, _ = job["pairs"][k]
        return [([(g, 0), (g, 1)], -c2), ([(u, 0), (u, 1)], c1)]

    def sgl(k):
        g, u, _, _, _ = job["pairs"][k]
        s = 1 / math.sqrt(2)
        return [([(g, 0), (u, 1)], s), ([(g, 1), (u, 0)], -s)]

    for name in names:
        if name == "diag_state2":
            assert ci.nwox == 1 and len(ci.opens) == 1
            phi = [units[0][1], units[1][0]]
            assert phi[0][0] == "D" and phi[1][0] == "a"
            e = ci.element(phi, phi) + ci.const
            st = lambda k: dbl(k) if k == cik[0] else gvb(k)  # noqa: E731
            e2 = full_orbital_element(job, ci.h, ci.eri, st, st) + ci.enuc
            assert abs(e - e2) < 1e-10, (name, e, e2)
            out.append((name, e))
        elif name.startswith("single_beside_state2"):
            assert ci.nwox == 2 and not ci.opens and ci.twos == 0
            a, b = (0, 1) if name == "single_beside_state2" else (1, 0)
            d_ = units[b][1]
            assert d_[0] == "D" and units[a][0][0] == "G"
            phi1 = [None, None]
            phi2 = [None, None]
            phi1[a], phi1[b] = singlet_open(2 * a, 2 * a + 1), d_
            phi2[a], phi2[b] = units[a][0], d_
            # the singlet really is one
            v = expand(phi1)
            dets, B = to_matrix([v])
            x = B[:, 0].toarray()[:, 0]
            assert abs(x @ (s2_matrix(dets, len(ci.active)) @ x)) < 1e-14
            e = ci.element(phi1, phi2)
            s1 = lambda k: sgl(k) if k == cik[a] else dbl(k) if k == cik[b] else gvb(k)  # noqa: E731
            s2 = lambda k: dbl(k) if k == cik[b] else gvb(k)  # noqa: E731
            e2 = full_orbital_element(job, ci.h, ci.eri, s1, s2)
            assert abs(abs(e) - abs(e2)) < 1e-10, (name, e, e2)
            out.append((name, abs(e)))
        else:
            raise ValueError(name)
    return out


def brute_force_check(job, h, eri, enuc, energies):
    """The frozen-field constant and operator against the non-CI pairs kept
    explicitly: their orbitals active, each pair held in G, only the core as a
    field. The S-filtered spectrum must be the same."""
    ci = CICase(job, h, eri, enuc)
    if not ci.outside:
        return None
    active = ci.active + [o for g, u, _, _ in ci.outside for o in (g, u)]
    space = ActiveSpace(h, eri, active, [(c, 2.0) for c in ci.core])
    units = ci.units(full=False)
    for k, (_, _, c1, c2) in enumerate(ci.outside):
        p, q = len(ci.active) + 2 * k, len(ci.active) + 2 * k + 1
        units.append([pair_states(p, q, c1, c2, False)[0]])
    _, vecs = product_basis(units, ci.twos, MAXEXC)
    dets, B = to_matrix(vecs)
    H = det_matrix(space, dets)
    Hp = (B.T @ (H @ B)).toarray()
    S2p = (B.T @ (s2_matrix(dets, len(active)) @ B)).toarray()
    es, _ = spin_filter(Hp, S2p, ci.twos)
    es = es + enuc + frozen_energy(h, eri, ci.core, [])
    diff = np.abs(es - energies).max()
    assert len(es) == len(energies) and diff < 1e-10, ("brute force", diff)
    return diff


def write_ci(case, job, h, eri, enuc, terms):
    """spectrum.txt, density.txt and (where listed) elements.txt of a case."""
    name = os.path.basename(os.path.normpath(case))
    ci = CICase(job, h, eri, enuc)
    tb = dict(terms)
    assert abs(ci.const - (tb["enuc"] + tb["ecore"] + tb["eoutside"])) < 1e-10
    t0 = time.perf_counter()
    es = ci.solve() + ci.const
    solve_time = time.perf_counter() - t0
    ncsf = len(es)
    assert es[1] - es[0] > 1e-6 if ncsf > 1 else True, (case, "degenerate ground state")
    # at high spin the GVB function itself is in the space: the ground state lies below it
    if ci.twos == len(ci.opens):
        assert es[0] <= tb["total"] + 1e-10, (case, es[0], tb["total"])
    if ncsf > SPECTRUM_MAX:
        return write_lowest(case, name, ci, es, tb, solve_time)
    with open(os.path.join(case, "spectrum.txt"), "w") as f:
        f.write("# %s: restricted CI, S = %g, ncsf = %d\n" % (name, ci.twos / 2, ncsf))
        f.write("# every eigenvalue with <S^2> = S(S+1), total energy (enuc and frozen terms included)\n")
        f.write("".join("%.16e\n" % e for e in es))
    D = ci.density()
    assert np.abs(D - D.T).max() < 1e-12
    assert abs(np.trace(D) - 2 * ci.nwox) < 1e-12
    for k in range(ci.nwox):  # two electrons stay in each CI pair
        assert abs(D[2 * k, 2 * k] + D[2 * k + 1, 2 * k + 1] - 2) < 1e-12
    with open(os.path.join(case, "density.txt"), "w") as f:
        f.write("# %s: ground-state one-particle density (spin-summed) over the CI orbitals\n" % name)
        f.write("# i j value; CI orbital 2k-1 = g_k, 2k = u_k; trace %d\n" % (2 * ci.nwox))
        for i in range(2 * ci.nwox):
            for j in range(i + 1):
                if i == j or (i % 2 == 1 and j == i - 1):
                    f.write("%d %d %.16e\n" % (i + 1, j + 1, D[i, j]))
    extra = []
    if name in ELEMENTS:
        extra = elements(ci, ELEMENTS[name])
        with open(os.path.join(case, "elements.txt"), "w") as f:
            f.write("# %s: pinned Hamiltonian elements over product functions (total energy for diagonals)\n" % name)
            f.write("".join("%s %.16e\n" % t for t in extra))
    bf = brute_force_check(job, h, eri, enuc, es)
    print("%s  ncsf %d  lowest %.16e  (GVB %.12f)%s" % (
        name, ncsf, es[0], tb["total"], "" if bf is None else "  brute force %.1e" % bf))
    for t in extra:
        print("  %s %.16e" % t)
    return es


def write_lowest(case, name, ci, es, tb, solve_time):
    """energy.txt of a case beyond SPECTRUM_MAX CSFs: the lowest S eigenvalue,
    from the dense S-filter and checked by the sparse penalized Lanczos."""
    t0 = time.perf_counter()
    e_sparse = ci.lowest_sparse() + ci.const
    sparse_time = time.perf_counter() - t0
    assert abs(e_sparse - es[0]) < 1e-10, (case, es[0], e_sparse)
    with open(os.path.join(case, "energy.txt"), "w") as f:
        f.write("# %s: restricted CI, S = %g, ncsf = %d\n" % (name, ci.twos / 2, len(es)))
        f.write("# the lowest eigenvalue with <S^2> = S(S+1), total energy (enuc and frozen terms included)\n")
        f.write("lowest %.16e\n" % es[0])
    bf = brute_force_check(ci.job, ci.h, ci.eri, ci.enuc, es)
    print("%s  ncsf %d  lowest %.16e  (GVB %.12f)  solve %.2f s, sparse check %.2f s (%.1e)%s" % (
        name, len(es), es[0], tb["total"], solve_time, sparse_time, e_sparse - es[0],
        "" if bf is None else "  brute force %.1e" % bf))
    return es


def run(case):
    norb, nelec, _, fcore, h, eri = read_fcidump(os.path.join(case, "FCIDUMP"))
    job = read_job(os.path.join(case, "job.fix"))
    named = job["core"] + job["open"] + [o for p in job["pairs"] for o in p[:2]]
    assert len(named) == len(set(named)) and all(1 <= o <= norb for o in named), case
    assert 2 * len(job["core"]) + len(job["open"]) + 2 * len(job["pairs"]) == nelec, case
    enuc = fcore if job["enuc"] is None else job["enuc"]
    edet, norm = determinant_energy(job, h, eri)
    assert abs(norm - 1.0) < 1e-14, (case, norm)
    terms = breakdown(job, h, eri, enuc)
    total = terms[0][1]
    assert abs(total - (edet + enuc)) < 1e-11, (case, total, edet + enuc)
    text = "".join("%-9s %.16e\n" % t for t in terms)
    with open(os.path.join(case, "breakdown.txt"), "w") as f:
        f.write(text)
    print("%s  (determinant energy %.16e, difference %.1e)" % (case, edet + enuc, total - edet - enuc))
    sys.stdout.write(text)
    write_ci(case, job, h, eri, enuc, terms)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for case in sys.argv[1:]:
        run(case)
