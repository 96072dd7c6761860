#!/usr/bin/python3
"""Spin algebra of the CI from explicit spin determinants (numpy only).

For every case of CASES below this reads the spin-function file that wox's
SPINMAKE3 writes (unit 57), committed as tests/fixtures/spin/<case>/iosef.txt,
and checks it and the spin coupling data against a direct computation over
the 2^N spin determinants of N electrons. Nothing of wox's own coupling code
enters: the only input besides iosef.txt is the table of pair spin codes

    code 1: (ab - ba)/sqrt 2   on the two electrons of a slot (a = alpha)
    code 2: (ab + ba)/sqrt 2
    code 3: aa
    code 4: bb
    code 5, 6: the odd electron a, b

Slot s holds electrons 2s-1, 2s; the odd electron is the last one, after all
slots. A term of a record is the product of its slot functions; a record is
the sum of its terms with their coefficients (D20.10, so good to 1e-10).

Checks (the script stops with a message when one fails):
  - the records come in the order: triplet-set size m = 0, 1, ..., subsets
    of that size colexicographic (first member fastest), the spin functions
    of the subset; each header holds the running number, the term count,
    nslot - m, the subset's number within its size and the running number
    again; slots outside the subset have code 1, slots inside codes 2..4,
    the odd electron 5 or 6;
  - the number of spin functions of every m is the number of ways m spin-1
    pairs (and the odd electron) couple to S, from the projection counts of
    the product space;
  - a spin function reads the same on every subset (its codes on the
    members and its coefficients do not depend on where the members are);
  - all records together are orthonormal; every record has S_z = S and
    S^2 = S(S+1), with S+, S-, S_z built electron by electron.

Then it writes, into the case folder,

  srs.txt: for every slot pair (j < i; i = nslot+1 is the odd electron) and
    record pair r2 <= r1 that is connected (r1 = r2, or the same singlet
    slots outside i and j; the script checks that every pair that is not
    connected has all values 0), the values
        srs(kl, cc, q) = -<R1| P_xy |R2>,  kl = i(i-1)/2 + j,
        cc = r1(r1-1)/2 + r2,
    where P_xy swaps the spins of electrons x and y, and q = 1, 2, 3, 4 are
    the pairs (1,3), (1,4), (2,3), (2,4) of the lower slot j (1, 2) and the
    higher slot i (3, 4). For the odd electron as slot i only q = 1 and 3
    exist (y = the odd electron); q = 2, 4 are written as 0. Line:
    "kl cc q value" (value %.15e).

  couples.txt: for the configuration couples of COUPLES below, the coupling
    terms that SPINMAT3 (through the slots of units r and s) and NMR03
    (through two further slots closed on both sides) must produce. Worked
    out in the spin space of the units themselves, not the slot space:
    unit u (CI pair u = 1..nwox, then the open-shell pseudo-pairs) holds
    electrons 2u-1, 2u, NMR03's two closed slots are two more units after
    them, the odd electron comes last. A CSF of a configuration is a
    triplet set T of its open units and a spin function e of |T| triplet
    pairs: T's units carry the function's pair codes in unit order, every
    other unit (open singlet-coupled, or closed) code 1. Its number is
    (CSFs with fewer triplet pairs) + (colexicographic rank of T among the
    subsets of the open units) * nsef(|T|) + e. The couples: both CSFs have
    their triplet units among the common units (open on both sides, the
    pseudo-pairs, and for SPINMAT3 r and s), and the same triplet units
    apart from r and s (NMR03: the same triplet units); order: first CSF by
    size, colexicographic subset of the common units, function, and inside
    it the second CSF the same way. Values: ltval(t, q) = -<A| P_xy |B>
    with x, y of q on the lower and the higher of the two units; ltsame = 1
    for the same T and e; spsgn(a, p) = -1 for the units of T. The script
    checks that every CSF couple not listed has all values 0.
    Block per couple:
        couple LABEL ROUTINE nwox N nopp K r R s S
        p1 ...           (the first pattern over the CI pairs)
        p2 ...
        nterm N
        term t ltbra ltket ltsame v1 v2 v3 v4     (N lines)
        spsgn a s1 .. s(nwox+nopp)                (one line per CSF met)
        end

Regenerating the fixtures (from the source tree, after a change of the
spin-function code):
  1. build wox_spin_oracle_test and run it with VYR_REGEN_SPIN=1 in the
     environment: it writes tests/fixtures/spin/<case>/iosef.txt from
     SPINMAKE3 instead of comparing;
  2. /usr/bin/python3 tests/oracle/spin_oracle.py   (checks iosef.txt,
     writes srs.txt and couples.txt);
  3. review the diff of tests/fixtures/spin/ before committing it.
"""
import itertools
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "spin")

# name, multip, nopen, maxexc
CASES = [
    ("singlet_x3", 1, 0, 3),
    ("doublet_x2", 2, 1, 2),
    ("triplet_x2", 3, 2, 2),
    ("quartet_x1", 4, 3, 1),
]

# Configuration couples per case: (label, routine, nwox, r, s, p1, p2).
# Patterns over the CI pairs: 1 open, 0 or 2 closed. r, s are units (CI pairs
# 1..nwox, pseudo-pairs after them); 0 for NMR03.
COUPLES = {
    "singlet_x3": [
        ("closed_same", "NMR03", 3, 0, 0, [0, 0, 0], [0, 0, 0]),
        ("closed_double", "NMR03", 3, 0, 0, [2, 0, 2], [0, 2, 0]),
        ("two_open_same", "NMR03", 4, 0, 0, [1, 0, 1, 0], [1, 2, 1, 0]),
        ("three_open_same", "NMR03", 3, 0, 0, [1, 1, 1], [1, 1, 1]),
        ("open_rs", "SPINMAT3", 3, 1, 2, [1, 1, 0], [1, 1, 0]),
        ("open_rs_reversed", "SPINMAT3", 3, 2, 1, [1, 1, 0], [1, 1, 0]),
        ("three_open", "SPINMAT3", 3, 1, 3, [1, 1, 1], [1, 1, 1]),
        ("three_open_sr", "SPINMAT3", 4, 4, 2, [1, 1, 0, 1], [1, 1, 0, 1]),
        ("r_closed_first", "SPINMAT3", 3, 1, 2, [0, 1, 1], [1, 1, 1]),
        ("r_closed_second", "SPINMAT3", 3, 3, 1, [1, 1, 1], [1, 1, 2]),
        ("rs_closed_first", "SPINMAT3", 4, 1, 3, [0, 1, 0, 1], [1, 1, 1, 0]),
        ("open_one_side", "SPINMAT3", 4, 1, 2, [1, 1, 0, 1], [1, 1, 0, 0]),
        ("open_one_side_each", "SPINMAT3", 4, 2, 3, [1, 1, 1, 0], [0, 1, 1, 1]),
        ("both_closed", "SPINMAT3", 3, 1, 2, [0, 0, 1], [2, 0, 1]),
    ],
    "doublet_x2": [
        ("closed_same", "NMR03", 3, 0, 0, [0, 0, 0], [0, 2, 0]),
        ("one_open", "NMR03", 3, 0, 0, [0, 1, 0], [0, 1, 0]),
        ("open_one_side", "NMR03", 3, 0, 0, [1, 1, 0], [0, 1, 2]),
        ("open_rs", "SPINMAT3", 3, 1, 3, [1, 0, 1], [1, 0, 1]),
        ("open_rs_reversed", "SPINMAT3", 3, 3, 1, [1, 0, 1], [1, 0, 1]),
        ("r_closed_first", "SPINMAT3", 3, 2, 3, [1, 0, 1], [0, 1, 1]),
        ("rs_closed_first", "SPINMAT3", 2, 1, 2, [0, 0], [1, 1]),
        ("rs_closed_both", "SPINMAT3", 3, 1, 2, [0, 2, 1], [2, 0, 1]),
        ("open_one_side", "SPINMAT3", 3, 1, 2, [1, 0, 1], [1, 0, 0]),
    ],
    "triplet_x2": [
        ("closed_same", "NMR03", 3, 0, 0, [0, 0, 0], [0, 0, 0]),
        ("two_open_same", "NMR03", 3, 0, 0, [1, 0, 1], [1, 0, 1]),
        ("open_one_side", "NMR03", 3, 0, 0, [1, 1, 0], [1, 0, 0]),
        ("pseudo_pair", "SPINMAT3", 3, 2, 4, [0, 1, 0], [0, 1, 0]),
        ("pseudo_pair_first", "SPINMAT3", 3, 4, 1, [1, 0, 1], [1, 0, 1]),
        ("pseudo_closed", "SPINMAT3", 3, 3, 4, [0, 0, 0], [0, 0, 1]),
        ("open_rs", "SPINMAT3", 3, 1, 3, [1, 0, 1], [1, 0, 1]),
        ("r_closed_first", "SPINMAT3", 3, 1, 2, [0, 1, 1], [1, 1, 0]),
        ("open_one_side", "SPINMAT3", 4, 1, 2, [1, 1, 0, 0], [1, 0, 0, 1]),
    ],
    "quartet_x1": [
        ("closed_same", "NMR03", 2, 0, 0, [0, 0], [0, 0]),
        ("one_open_same", "NMR03", 2, 0, 0, [0, 1], [0, 1]),
        ("pseudo_pair", "SPINMAT3", 2, 1, 3, [1, 0], [1, 0]),
        ("pseudo_closed", "SPINMAT3", 2, 3, 2, [1, 0], [0, 1]),
        ("r_closed_first", "SPINMAT3", 2, 1, 3, [0, 0], [1, 0]),
        ("open_one_side", "SPINMAT3", 3, 1, 3, [0, 1, 0], [1, 0, 2]),
    ],
}

ISQ2 = 1.0 / math.sqrt(2.0)
# Pair spin functions on (first, second) electron; index 2*s1 + s2, s = 0 alpha, 1 beta.
SLOT_FN = {
    1: np.array([0.0, ISQ2, -ISQ2, 0.0]),
    2: np.array([0.0, ISQ2, ISQ2, 0.0]),
    3: np.array([1.0, 0.0, 0.0, 0.0]),
    4: np.array([0.0, 0.0, 0.0, 1.0]),
}
ODD_FN = {5: np.array([1.0, 0.0]), 6: np.array([0.0, 1.0])}

TOL_FILE = 1e-9    # coefficients carry 10 digits


def fail(msg):
    sys.exit("spin_oracle: " + msg)


# ---------------------------------------------------------------- spin space

def product(codes, nodd):
    """The determinant vector of one product of slot functions (electron 1
    the slowest index)."""
    v = np.ones(1)
    npairs = len(codes) - nodd
    for k, c in enumerate(codes):
        if k < npairs:
            if c not in SLOT_FN:
                fail("pair code %d on a pair slot" % c)
            v = np.kron(v, SLOT_FN[c])
        else:
            if c not in ODD_FN:
                fail("code %d on the odd electron" % c)
            v = np.kron(v, ODD_FN[c])
    return v


def swap(v, n, x, y):
    """P_xy v: the spins of electrons x and y (1-based) exchanged."""
    return np.swapaxes(v.reshape((2,) * n), x - 1, y - 1).reshape(-1)


def sz(v, n):
    t = v.reshape((2,) * n)
    out = np.zeros_like(t)
    for k in range(n):
        w = np.zeros(2)
        w[0], w[1] = 0.5, -0.5
        shape = [1] * n
        shape[k] = 2
        out = out + t * w.reshape(shape)
    return out.reshape(-1)


def raise_lower(v, n, up):
    """S+ v (up) or S- v: sum over electrons of the one-electron ladder."""
    t = v.reshape((2,) * n)
    out = np.zeros_like(t)
    src, dst = (1, 0) if up else (0, 1)
    for k in range(n):
        moved = np.zeros_like(t)
        idx_dst = [slice(None)] * n
        idx_src = [slice(None)] * n
        idx_dst[k] = dst
        idx_src[k] = src
        moved[tuple(idx_dst)] = t[tuple(idx_src)]
        out = out + moved
    return out.reshape(-1)


def s_squared(v, n):
    z = sz(v, n)
    return raise_lower(raise_lower(v, n, True), n, False) + sz(z, n) + z


def nsef_count(m, nodd, two_s):
    """Spin functions of total spin S (2S = two_s) of m spin-1 pairs and nodd
    spin-1/2 electrons: states of projection S minus states of S+1."""
    counts = {0: 1}
    for step in [[-2, 0, 2]] * m + [[-1, 1]] * nodd:
        nxt = {}
        for mm, c in counts.items():
            for d in step:
                nxt[mm + d] = nxt.get(mm + d, 0) + c
        counts = nxt
    return counts.get(two_s, 0) - counts.get(two_s + 2, 0)


def colex_subsets(items, k):
    """The k-subsets of items (a list in increasing order), first member
    fastest."""
    subs = list(itertools.combinations(range(len(items)), k))
    subs.sort(key=lambda c: tuple(reversed(c)))
    return [tuple(items[i] for i in c) for c in subs]


# ---------------------------------------------------------------- unit 57

def read_iosef(path, nslt2):
    recs = []
    with open(path) as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    pos = 0

    def ints(line, n, where):
        if len(line) != 5 * n:
            fail("%s: line %d has %d columns, expected %d" % (path, where + 1, len(line), 5 * n))
        return [int(line[5 * k:5 * k + 5]) for k in range(n)]

    while pos < len(lines):
        head = ints(lines[pos], 5, pos)
        pos += 1
        terms = []
        for _ in range(head[1]):
            if pos + 1 >= len(lines):
                fail("%s: record %d ends early" % (path, head[0]))
            codes = ints(lines[pos], nslt2, pos)
            c = lines[pos + 1]
            if len(c) != 20 or "D" not in c:
                fail("%s: line %d is not a D20.10 field: %r" % (path, pos + 2, c))
            terms.append((tuple(codes), float(c.replace("D", "E"))))
            pos += 2
        recs.append({"head": head, "terms": terms})
    return recs


class SpinCase:
    def __init__(self, name, multip, nopen, maxexc):
        self.name = name
        self.multip = multip
        self.nopp, self.nodd = nopen // 2, nopen % 2
        self.mxtrip = maxexc + self.nopp
        self.nslot = self.mxtrip + 2
        self.nslt2 = self.nslot + self.nodd
        self.two_s = multip - 1
        self.S = 0.5 * self.two_s
        self.nel = 2 * self.nslot + self.nodd
        self.dir = os.path.join(FIXTURES, name)
        self.nsef = [nsef_count(m, self.nodd, self.two_s) for m in range(self.mxtrip + 1)]
        self.recs = read_iosef(os.path.join(self.dir, "iosef.txt"), self.nslt2)
        self.check_layout()
        self.vecs = np.array([self.expand(r) for r in self.recs])
        self.check_algebra()

    def expand(self, rec):
        v = np.zeros(2 ** self.nel)
        for codes, c in rec["terms"]:
            v += c * product(codes, self.nodd)
        return v

    def check_layout(self):
        slots = list(range(1, self.nslot + 1))
        expect = []
        for m in range(self.mxtrip + 1):
            for ic, sub in enumerate(colex_subsets(slots, m), 1):
                for e in range(1, self.nsef[m] + 1):
                    expect.append((m, ic, sub, e))
        if len(expect) != len(self.recs):
            fail("%s: %d records, expected %d" % (self.name, len(self.recs), len(expect)))
        self.sef = {}   # (m, e) -> terms over the positions (members, then odd)
        self.members = []
        for n, (rec, (m, ic, sub, e)) in enumerate(zip(self.recs, expect), 1):
            h = rec["head"]
            if h != [n, len(rec["terms"]), self.nslot - m, ic, n]:
                fail("%s: record %d header %s, expected %s" %
                     (self.name, n, h, [n, len(rec["terms"]), self.nslot - m, ic, n]))
            pos_terms = []
            for codes, c in rec["terms"]:
                for s in slots:
                    if (s in sub) != (codes[s - 1] in (2, 3, 4)) or codes[s - 1] not in (1, 2, 3, 4):
                        fail("%s: record %d has code %d on slot %d (triplet set %s)" %
                             (self.name, n, codes[s - 1], s, sub))
                if self.nodd and codes[-1] not in (5, 6):
                    fail("%s: record %d has code %d on the odd electron" % (self.name, n, codes[-1]))
                pos_terms.append((tuple(codes[s - 1] for s in sub) + tuple(codes[self.nslot:]), c))
            key = (m, e)
            if key in self.sef and self.sef[key] != pos_terms:
                fail("%s: spin function %d of %d triplet pairs differs on subset %s" % (self.name, e, m, sub))
            self.sef[key] = pos_terms
            self.members.append(sub)

    def check_algebra(self):
        v = self.vecs
        gram = v @ v.T
        err = np.abs(gram - np.eye(len(v))).max()
        if err > TOL_FILE:
            fail("%s: records not orthonormal (%.3e)" % (self.name, err))
        want_s2 = self.S * (self.S + 1.0)
        for n, x in enumerate(v, 1):
            e1 = np.linalg.norm(sz(x, self.nel) - self.S * x)
            e2 = np.linalg.norm(s_squared(x, self.nel) - want_s2 * x)
            if e1 > TOL_FILE or e2 > 10 * TOL_FILE:
                fail("%s: record %d: |Sz - S| %.3e, |S^2 - S(S+1)| %.3e" % (self.name, n, e1, e2))

    # ------------------------------------------------------------ srs

    def electrons(self, j, i, q):
        """Electron pair of operator q between the lower slot j and the
        higher slot i (i = nslot+1: the odd electron); None when q does not
        exist."""
        lo = (2 * j - 1, 2 * j)
        if i == self.nslot + 1:
            if q in (2, 4):
                return None
            hi = (self.nel, self.nel)
        else:
            hi = (2 * i - 1, 2 * i)
        x = lo[0] if q in (1, 2) else lo[1]
        y = hi[0] if q in (1, 3) else hi[1]
        return x, y

    def connected(self, r1, r2, i, j):
        if r1 == r2:
            return True
        s1 = set(range(1, self.nslot + 1)) - set(self.members[r1 - 1])
        s2 = set(range(1, self.nslot + 1)) - set(self.members[r2 - 1])
        return s1 - {i, j} == s2 - {i, j}

    def write_srs(self):
        nrec = len(self.recs)
        out = []
        diag = np.zeros(nrec)   # sum over the slot pairs and q of <R|P|R>
        for i in range(2, self.nslt2 + 1):
            for j in range(1, i):
                kl = i * (i - 1) // 2 + j
                mats = []
                for q in range(1, 5):
                    pair = self.electrons(j, i, q)
                    if pair is None:
                        mats.append(np.zeros((nrec, nrec)))
                        continue
                    pv = np.array([swap(x, self.nel, *pair) for x in self.vecs])
                    mats.append(-(self.vecs @ pv.T))
                    diag -= np.diag(mats[-1])
                for r1 in range(1, nrec + 1):
                    for r2 in range(1, r1 + 1):
                        vals = [mats[q][r1 - 1, r2 - 1] for q in range(4)]
                        if not self.connected(r1, r2, i, j):
                            if max(abs(x) for x in vals) > TOL_FILE:
                                fail("%s: records %d, %d not connected on slots %d, %d but coupled" %
                                     (self.name, r1, r2, j, i))
                            continue
                        cc = r1 * (r1 - 1) // 2 + r2
                        for q in range(4):
                            val = 0.0 if abs(vals[q]) < 1e-14 else vals[q]
                            out.append("%d %d %d %.15e" % (kl, cc, q + 1, val))
        # Dirac: the sum of P over all electron pairs is N(N-4)/4 + S(S+1);
        # the pairs inside a slot give -1 (code 1) or +1 (triplet codes), so
        # the slot pairs and q must cover every other electron pair once.
        n = self.nel
        for r in range(nrec):
            inside = sum(1 if k in self.members[r] else -1 for k in range(1, self.nslot + 1))
            want = n * (n - 4) / 4.0 + self.S * (self.S + 1.0)
            if abs(diag[r] + inside - want) > 10 * TOL_FILE:
                fail("%s: record %d: the exchange sum %.12f is not %.12f" % (self.name, r + 1, diag[r] + inside, want))
        with open(os.path.join(self.dir, "srs.txt"), "w") as f:
            f.write("\n".join(out) + "\n")
        return len(out)

    # ------------------------------------------------------------ couples

    def csfs(self, units_open, nunits):
        """CSFs of a configuration with the open units units_open (in order):
        list of (number, T, e) in number order."""
        nb = len(units_open)
        res = []
        base = 0
        for m in range(nb + 1):
            nm = self.nsef[m] if m <= self.mxtrip else 0
            for rank, T in enumerate(colex_subsets(units_open, m)):
                for e in range(1, nm + 1):
                    res.append((base + rank * nm + e, T, e))
            base += math.comb(nb, m) * nm
        return res

    def csf_vector(self, T, e, nunits):
        nel = 2 * nunits + self.nodd
        v = np.zeros(2 ** nel)
        for codes, c in self.sef[(len(T), e)]:
            full = [1] * nunits
            for k, u in enumerate(T):
                full[u - 1] = codes[k]
            v += c * product(full + list(codes[len(T):]), self.nodd)
        return v

    def couple(self, label, routine, nwox, r, s, p1, p2):
        nunits = nwox + self.nopp
        units = list(range(1, nunits + 1))
        pseudo = list(range(nwox + 1, nunits + 1))
        open1 = [u for u in range(1, nwox + 1) if p1[u - 1] == 1] + pseudo
        open2 = [u for u in range(1, nwox + 1) if p2[u - 1] == 1] + pseudo
        both = set(open1) & set(open2)
        if routine == "SPINMAT3":
            common = sorted(both | {r, s})
            lo, hi = min(r, s), max(r, s)
            space = nunits
            outside = {r, s}
        else:
            common = sorted(both)
            lo, hi = nunits + 1, nunits + 2
            space = nunits + 2
            outside = set()
        if len(open1) > self.mxtrip or len(open2) > self.mxtrip:
            fail("%s %s: more open units than triplet pairs" % (self.name, label))
        if len(common) + (2 if routine == "NMR03" else 0) > self.nslot:
            fail("%s %s: %d common slots do not fit" % (self.name, label, len(common)))
        nel = 2 * space + self.nodd
        c1 = self.csfs(open1, nunits)
        c2 = self.csfs(open2, nunits)
        v1 = {a: self.csf_vector(T, e, space) for a, T, e in c1}
        v2 = {b: self.csf_vector(T, e, space) for b, T, e in c2}
        # Orthonormal CSFs of each configuration.
        for cs, vs in ((c1, v1), (c2, v2)):
            mat = np.array([vs[a] for a, _, _ in cs])
            if np.abs(mat @ mat.T - np.eye(len(cs))).max() > TOL_FILE:
                fail("%s %s: CSFs not orthonormal" % (self.name, label))
        pairs = [(2 * lo - 1, 2 * hi - 1), (2 * lo - 1, 2 * hi), (2 * lo, 2 * hi - 1), (2 * lo, 2 * hi)]

        def values(a, b):
            return [-float(v1[a] @ swap(v2[b], nel, x, y)) for x, y in pairs]

        def met(cs):
            # CSFs whose triplet units are common, by size, colex subset of
            # the common units, function.
            by_t = {}
            for a, Ta, e in cs:
                by_t.setdefault(Ta, []).append((a, Ta, e))
            ent = []
            for m in range(len(common) + 1):
                for T in colex_subsets(common, m):
                    ent += by_t.get(T, [])
            return ent

        m1, m2 = met(c1), met(c2)
        terms = []
        for a, Ta, ea in m1:
            for b, Tb, eb in m2:
                if set(Ta) - outside == set(Tb) - outside:
                    same = 1 if (Ta == Tb and ea == eb) else 0
                    terms.append((a, b, same, values(a, b)))
        listed = {(a, b) for a, b, _, _ in terms}
        for a, _, _ in c1:
            for b, _, _ in c2:
                if (a, b) not in listed and max(abs(x) for x in values(a, b)) > TOL_FILE:
                    fail("%s %s: CSFs %d, %d couple but are not listed" % (self.name, label, a, b))
        self.check_edge(label, routine, terms, m1)
        lines = ["couple %s %s nwox %d nopp %d r %d s %d" % (label, routine, nwox, self.nopp, r, s),
                 "p1 " + " ".join(str(x) for x in p1),
                 "p2 " + " ".join(str(x) for x in p2),
                 "nterm %d" % len(terms)]
        for t, (a, b, same, vals) in enumerate(terms, 1):
            vals = [0.0 if abs(x) < 1e-14 else x for x in vals]
            lines.append("term %d %d %d %d %s" % (t, a, b, same, " ".join("%.15e" % x for x in vals)))
        for a, T, _ in m1:
            lines.append("spsgn %d %s" % (a, " ".join("-1" if u in T else "1" for u in units)))
        lines.append("end")
        return lines

    def check_edge(self, label, routine, terms, m1):
        """The properties the couple table is meant to show."""
        if label == "closed_same" and self.multip == 1:
            if len(terms) != 1 or terms[0][:3] != (1, 1, 1):
                fail("%s %s: expected the one couple 1, 1" % (self.name, label))
        if routine == "NMR03":
            for a, b, same, vals in terms:
                want = -0.5 if same else 0.0
                if max(abs(x - want) for x in vals) > TOL_FILE:
                    fail("%s %s: two closed slots give %s" % (self.name, label, vals))

    def write_couples(self):
        out = []
        for c in COUPLES[self.name]:
            out += self.couple(*c)
        with open(os.path.join(self.dir, "couples.txt"), "w") as f:
            f.write("\n".join(out) + "\n")


def main():
    names = sys.argv[1:] or [c[0] for c in CASES]
    for case in CASES:
        if case[0] not in names:
            continue
        sc = SpinCase(*case)
        n = sc.write_srs()
        sc.write_couples()
        print("%s: %d records, nsef %s, %d srs lines" % (sc.name, len(sc.recs), sc.nsef, n))


if __name__ == "__main__":
    main()
