#!/usr/bin/python3
"""Reference energies of a wox job from its FCIDUMP and job.fix (numpy only).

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
alpha, whatever the multiplicity. Writes breakdown.txt (name value per line)
into the case directory and prints it.

Usage: /usr/bin/python3 wox_oracle.py CASEDIR [CASEDIR ...]
"""
import itertools
import os
import re
import sys

import numpy as np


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


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for case in sys.argv[1:]:
        run(case)
