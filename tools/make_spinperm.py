#!/usr/bin/env python3
"""Writes data/spinperm.dat, the spin-permutation data of the CI (unit 56).

Each line is one nonzero matrix element, FORMAT (I1,4I3,F20.15):

    q, b, c, d, e, spmat(q, b, c, d, e)

with spmat(q, b, c, d, e) = -<chi_b(1,2) chi_c(3,4) | P_xy | chi_d(1,2) chi_e(3,4)>,
where P_xy exchanges the spins of electrons x and y (the minus makes +K*S the
exchange energy by Dirac's identity). Operators q = 1, 2, 3, 4 act on the
electron pairs (1,3), (1,4), (2,3), (2,4): electrons 1, 2 belong to the lower
slot, 3, 4 to the higher one.

Pair spin codes of a slot:
    1 = (ab - ba)/sqrt2, 2 = (ab + ba)/sqrt2, 3 = aa, 4 = bb   (a = alpha, b = beta)
    5 = a, 6 = b  for the odd electron, which sits at electron 3 and only in
                  the higher slot (q = 2 and q = 4 do not exist for it).

Lines run q outermost, then b, c, d, e. The file has no comment lines: the
reader takes every line as an element.

Usage: make_spinperm.py [output]   (default: data/spinperm.dat of the tree)
       make_spinperm.py --check    (exit 1 when the committed file differs)
"""

import sys
import math
from math import isqrt
from pathlib import Path

# Unnormalized spin functions of one slot: {spins: integer coefficient},
# with the squared norm of each. Spins are 'a' (alpha) and 'b' (beta).
SLOT = {
    1: ({"ab": 1, "ba": -1}, 2),
    2: ({"ab": 1, "ba": 1}, 2),
    3: ({"aa": 1}, 1),
    4: ({"bb": 1}, 1),
    5: ({"a": 1}, 1),
    6: ({"b": 1}, 1),
}

# Electron pairs (1-based) of the operators q = 1..4.
PAIRS = {1: (1, 3), 2: (1, 4), 3: (2, 3), 4: (2, 4)}


def product(lower, higher):
    """The function chi_lower(1,2) chi_higher(3,...) and its squared norm."""
    f1, n1 = SLOT[lower]
    f2, n2 = SLOT[higher]
    return {s1 + s2: c1 * c2 for s1, c1 in f1.items() for s2, c2 in f2.items()}, n1 * n2


def swap(spins, x, y):
    s = list(spins)
    s[x - 1], s[y - 1] = s[y - 1], s[x - 1]
    return "".join(s)


def element(q, b, c, d, e):
    """spmat(q, b, c, d, e)."""
    bra, nbra = product(b, c)
    ket, nket = product(d, e)
    x, y = PAIRS[q]
    overlap = 0
    for spins, coef in ket.items():
        overlap += bra.get(swap(spins, x, y), 0) * coef
    if overlap == 0:
        return 0.0
    norm2 = nbra * nket
    root = isqrt(norm2)
    if root * root == norm2:
        return -overlap / root  # exact: 0, +-1/2, +-1
    return -overlap / math.sqrt(norm2)  # +-1/sqrt2, beside the odd electron


def lines():
    out = []
    for q in range(1, 5):
        for b in range(1, 5):
            for c in range(1, 7):
                for d in range(1, 5):
                    for e in range(1, 7):
                        if (c >= 5) != (e >= 5):
                            continue  # functions of different electron counts
                        if c >= 5 and q in (2, 4):
                            continue  # no electron 4 beside the odd electron
                        v = element(q, b, c, d, e)
                        if v != 0:
                            out.append("%1d%3d%3d%3d%3d%20.15f" % (q, b, c, d, e, v))
    return out


def main(argv):
    root = Path(__file__).resolve().parent.parent
    default = root / "data" / "spinperm.dat"
    text = "".join(line + "\n" for line in lines())
    if argv[1:] == ["--check"]:
        if not default.is_file() or default.read_text() != text:
            print("make_spinperm.py: %s differs from the generator's output" % default, file=sys.stderr)
            return 1
        return 0
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-")):
        print("usage: make_spinperm.py [output] | --check", file=sys.stderr)
        return 2
    target = Path(argv[1]) if len(argv) == 2 else default
    target.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
