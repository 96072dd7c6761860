#!/usr/bin/python3
"""Writes data/default.basis, the basis-set library of the setup program (unit 11).

Source: the Gaussian-format (.gbs) basis files of Debian's psi4-data 1.3.2
(apt-get install -y psi4-data; the files are in /usr/share/psi4/basis), which
psi4 took from the EMSL Basis Set Exchange. The library holds four sets:

  sto-3g     from sto-3g.gbs, H-I.
  6-31++g**  6-31G (level 0) with the shells that 6-31G* adds (level 1), that
             6-31G** adds on top (level 2), that 6-31+G* adds to 6-31G*
             (level -1) and that 6-31++G** adds on top of those (level -2),
             from 6-31g.gbs, 6-31gs.gbs, 6-31gss.gbs, 6-31pgs.gbs and
             6-31ppgss.gbs; H-Kr (diffuse shells only where the files have
             them: H-Ca for 6-31+G*, H and Li-Ca for 6-31++G**). A request
             for 6-31g, 6-31g*, 6-31+g**, ... takes the shells of its levels.
             Every shell a larger set shares with a smaller one must be equal
             in both files, or the script stops.
  cc-pvdz    from cc-pvdz.gbs, every element whose full basis fits the
             reader's 150 primitives per atom (H-Ar, Ca, Ga-Kr; Sc-Zn need
             174 and are left out; the file has no K).
  lacvp**    LANL2DZ shells and effective core potentials from lanl2dz.gbs for
             K-La, Hf-Bi and U-Pu (those of them the file has); every other
             element comes through the backup 6-31g** (so H-Ar get 6-31G,
             6-31G* or 6-31G** by the marks requested).

Layout of the library (as the reader takes it): free text up to the first
line that begins with "BASIS"; then per set a line "BASIS name 5d|6d [ecp]
[backup name]" and element blocks, each the element symbol on a line of its
own, shell lines "type level count" (sp: s and p with shared exponents), one
line per primitive "exponent coefficient" (sp: "exponent s-coef p-coef") and a
line "**". In a set marked ecp each element block is followed by its
potential: "symbol lpmax ncore", then per projection a line with its letter
(the local one, of l = lpmax, first, then s, p, ...) and term lines
"power exponent coefficient", where the power is n of 1/r^n, and "**".
The Gaussian files give a term as r^(k-2) exp(-a r^2), so the power written
is 2 - k.

5d or 6d: from the header line of the source file ("spherical" or
"cartesian"). Numbers are copied as the source writes them (a D exponent
becomes E). Exponents descend within each shell; a shell whose source does
not list them so is sorted and named in the header of the library.

The script reads its output back under the reader's rules (BASIS lines,
names and options, element search with the separator rule, levels, free-form
primitive lines, ECP blocks), checks that every set and element gives back
what was written and that no atom needs more than 150 shells or primitives
(or ECP terms), and writes tests/fixtures/basis/library_summary.txt: per
requested name and element the counts and sums that the reader must return.

Usage: /usr/bin/python3 tools/make_basis_library.py [basis-dir [tree]]
       (defaults /usr/share/psi4/basis and the tree holding this script;
       writes tree/data/default.basis and
       tree/tests/fixtures/basis/library_summary.txt)
"""

import hashlib
import os
import subprocess
import sys
import textwrap

NSH = 150  # shells, primitives and ECP terms per atom the reader takes
WIDTH = 80  # longest line written (the reader takes 132 characters)

SYMBOLS = (
    "X H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn "
    "Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce "
    "Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn "
    "Fr Ra Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lw"
).split()
ZOF = {s.lower(): z for z, s in enumerate(SYMBOLS)}

TYPES = "spdfghijk"  # shell letters, angular momentum 0..8
NCART = [(l + 1) * (l + 2) // 2 for l in range(9)]


class Fail(SystemExit):
    pass


def fail(msg):
    raise Fail("make_basis_library: " + msg)


# ---------------------------------------------------------------------------
# Gaussian-format (.gbs) files


class Shell:
    """One contracted shell: type ('s', 'p', ..., 'sp') and primitive rows of
    texts (exponent, coefficient[, p coefficient])."""

    def __init__(self, kind, rows):
        self.kind = kind
        self.rows = rows
        self.level = 0

    def values(self):
        return (self.kind, tuple(tuple(float(t) for t in r) for r in self.rows))

    def lkey(self):
        return 0.5 if self.kind == "sp" else TYPES.index(self.kind)


def number_text(tok):
    t = tok.replace("D", "E").replace("d", "e")
    try:
        float(t)
    except ValueError:
        fail("not a number: %r" % tok)
    return t


class Gbs:
    def __init__(self, path):
        self.path = path
        self.name = os.path.basename(path)
        with open(path, "rb") as f:
            raw = f.read()
        self.sha256 = hashlib.sha256(raw).hexdigest()
        lines = raw.decode("ascii").splitlines()
        self.puream = None
        self.comments = []  # reference lines of the file's header
        self.basis = {}  # z -> [Shell]
        self.ecp = {}  # z -> (lmax, ncore, [(letter, [(k, exp, coef)])])
        self.order = []
        self.sorted = []  # shells whose primitives were sorted
        self._parse(lines)

    def _err(self, i, msg):
        fail("%s line %d: %s" % (self.name, i + 1, msg))

    def _parse(self, lines):
        n = len(lines)
        i = 0
        in_header = True
        while i < n:
            s = lines[i].strip()
            w = s.split()
            if not s:
                i += 1
                continue
            if s.startswith("!"):
                if in_header:
                    self.comments.append(s)
                i += 1
                continue
            if s.lower() in ("spherical", "cartesian"):
                if self.puream is not None:
                    self._err(i, "second spherical/cartesian line")
                self.puream = s.lower()
                i += 1
                continue
            if s == "****":
                in_header = False
                i += 1
                continue
            if len(w) == 2 and w[1] == "0" and w[0].lower() in ZOF:
                in_header = False
                z = ZOF[w[0].lower()]
                # An ECP block: "FE 0", "FE-ECP lmax ncore", projections.
                if i + 1 < n and lines[i + 1].split() and lines[i + 1].split()[0].upper().endswith("-ECP"):
                    i = self._parse_ecp(lines, i + 1, z)
                else:
                    i = self._parse_element(lines, i + 1, z)
                continue
            if s.startswith("v") and len(w) == 1:  # a version tag ("v1.2.2")
                i += 1
                continue
            self._err(i, "unexpected line %r" % s)
        if self.puream is None:
            fail("%s: no spherical/cartesian line" % self.name)

    def _parse_element(self, lines, i, z):
        if z in self.basis:
            self._err(i - 1, "element %s twice" % SYMBOLS[z])
        shells = []
        while True:
            if i >= len(lines):
                fail("%s: end of file in the block of %s" % (self.name, SYMBOLS[z]))
            w = lines[i].split()
            if w == ["****"]:
                break
            if len(w) != 3:
                self._err(i, "shell line expected")
            kind = w[0].lower()
            if kind not in ("sp",) and (len(kind) != 1 or kind not in TYPES):
                self._err(i, "shell type %r" % w[0])
            count = int(w[1])
            if float(w[2]) != 1.0:
                self._err(i, "scale factor %s (only 1.00 is taken)" % w[2])
            ncol = 3 if kind == "sp" else 2
            rows = []
            for j in range(count):
                t = lines[i + 1 + j].split()
                if len(t) != ncol:
                    self._err(i + 1 + j, "%d numbers expected" % ncol)
                rows.append(tuple(number_text(x) for x in t))
            ex = [float(r[0]) for r in rows]
            if any(ex[k] < ex[k + 1] for k in range(len(ex) - 1)):
                # Same shell, primitives by descending exponent (stable).
                rows.sort(key=lambda r: -float(r[0]))
                self.sorted.append("%s %s shell %d (%s, %d primitives)"
                                   % (self.name, SYMBOLS[z], len(shells) + 1, kind, count))
            shells.append(Shell(kind, rows))
            i += 1 + count
        self.basis[z] = shells
        self.order.append(z)
        return i + 1

    def _parse_ecp(self, lines, i, z):
        w = lines[i].split()
        if len(w) != 3 or w[0].upper() != SYMBOLS[z].upper() + "-ECP":
            self._err(i, "ECP header expected")
        lmax, ncore = int(w[1]), int(w[2])
        projs = []
        i += 1
        while i < len(lines):
            w = lines[i].split()
            if len(w) == 2 and w[1] == "potential":
                letter = w[0][0].lower()
                count = int(lines[i + 1].split()[0])
                terms = []
                for j in range(count):
                    t = lines[i + 2 + j].split()
                    if len(t) != 3:
                        self._err(i + 2 + j, "ECP term expected")
                    terms.append((int(t[0]), number_text(t[1]), number_text(t[2])))
                projs.append((letter, terms))
                i += 2 + count
            else:
                break
        want = [TYPES[lmax]] + list(TYPES[:lmax])
        if [p[0] for p in projs] != want:
            fail("%s: ECP of %s: projections %s, expected %s" % (self.name, SYMBOLS[z], [p[0] for p in projs], want))
        if z in self.ecp:
            self._err(i, "second ECP of %s" % SYMBOLS[z])
        self.ecp[z] = (lmax, ncore, projs)
        return i


# ---------------------------------------------------------------------------
# Building the sets


def counts(shells):
    """Shells and primitives the reader makes of these shells (sp twice)."""
    ns = sum(2 if s.kind == "sp" else 1 for s in shells)
    np_ = sum((2 if s.kind == "sp" else 1) * len(s.rows) for s in shells)
    return ns, np_


def nd_of(gbs_list):
    kinds = {g.puream for g in gbs_list}
    if len(kinds) != 1:
        fail("sources disagree on spherical/cartesian: %s" % ", ".join("%s %s" % (g.name, g.puream) for g in gbs_list))
    return "5d" if kinds.pop() == "spherical" else "6d"


def take_out(pool, shells, what):
    """Removes from pool (list of Shells) one equal shell for each of shells;
    stops when one is missing: the sources then differ in a shared shell."""
    rest = list(pool)
    for s in shells:
        v = s.values()
        for k, t in enumerate(rest):
            if t.values() == v:
                del rest[k]
                break
        else:
            fail("%s: the %s shell of %d primitives (first exponent %s) is not in the larger set: "
                 "the sources differ" % (what, s.kind, len(s.rows), s.rows[0][0]))
    return rest


def place(merged, shell):
    """Puts an added shell behind the last shell of the same or lower angular
    momentum (sp between s and p)."""
    pos = 0
    for k, t in enumerate(merged):
        if t.lkey() <= shell.lkey():
            pos = k + 1
    merged.insert(pos, shell)


def build_631(src):
    """6-31++g**: level 0 from 6-31G, 1 from 6-31G*, 2 from 6-31G**, -1 from
    6-31+G*, -2 from 6-31++G**."""
    g0, g1, g2, gd1, gd2 = (src[k] for k in ("6-31g", "6-31gs", "6-31gss", "6-31pgs", "6-31ppgss"))
    elements = {}
    for z in g0.order:
        el = SYMBOLS[z]
        for g in (g1, g2):
            if z not in g.basis:
                fail("%s has no %s" % (g.name, el))
        base = g0.basis[z]
        add1 = take_out(g1.basis[z], base, "%s 6-31G in 6-31G*" % el)
        add2 = take_out(g2.basis[z], base + add1, "%s 6-31G* in 6-31G**" % el)
        addd1 = []
        addd2 = []
        if z in gd1.basis:
            addd1 = take_out(gd1.basis[z], base + add1, "%s 6-31G* in 6-31+G*" % el)
        if z in gd2.basis:
            if z not in gd1.basis:
                fail("%s: in %s but not in %s" % (el, gd2.name, gd1.name))
            addd2 = take_out(gd2.basis[z], base + add1 + add2 + addd1, "%s 6-31G** and 6-31+G* in 6-31++G**" % el)
        merged = []
        for level, group in ((0, base), (1, add1), (2, add2), (-1, addd1), (-2, addd2)):
            for s in group:
                t = Shell(s.kind, list(s.rows))
                t.level = level
                if level == 0:
                    merged.append(t)
                else:
                    place(merged, t)
        elements[z] = merged
    for g in (g1, g2, gd1, gd2):
        extra = [SYMBOLS[z] for z in g.order if z not in g0.basis]
        if extra:
            fail("%s has elements that 6-31g.gbs lacks: %s" % (g.name, " ".join(extra)))
    return elements


def copy_shells(shells):
    return [Shell(s.kind, list(s.rows)) for s in shells]


def build_sets(src):
    notes = []  # shells sorted in the sources
    left = []  # elements left out, with the reason
    sets = []

    def fit(name, z, shells, ecp=None):
        ns, np_ = counts(shells)
        nt = sum(len(p[1]) for p in ecp[2]) if ecp else 0
        if ns > NSH or np_ > NSH or nt > NSH:
            left.append("%s %s: %d shells, %d primitives%s (the reader takes %d)"
                        % (name, SYMBOLS[z], ns, np_, ", %d ECP terms" % nt if ecp else "", NSH))
            return False
        return True

    g = src["sto-3g"]
    els = {}
    for z in g.order:
        if fit("sto-3g", z, g.basis[z]):
            els[z] = copy_shells(g.basis[z])
    sets.append({"name": "sto-3g", "words": ["sto-3g", nd_of([g])], "ecp": False, "els": els,
                 "sources": [g.name]})

    srcs = [src[k] for k in ("6-31g", "6-31gs", "6-31gss", "6-31pgs", "6-31ppgss")]
    els = {z: s for z, s in build_631(src).items() if fit("6-31++g**", z, s)}
    sets.append({"name": "6-31++g**", "words": ["6-31++g**", nd_of(srcs)], "ecp": False, "els": els,
                 "sources": [x.name for x in srcs]})

    g = src["cc-pvdz"]
    els = {}
    for z in g.order:
        if fit("cc-pvdz", z, g.basis[z]):
            els[z] = copy_shells(g.basis[z])
    sets.append({"name": "cc-pvdz", "words": ["cc-pvdz", nd_of([g])], "ecp": False, "els": els,
                 "sources": [g.name]})

    g = src["lanl2dz"]
    wanted = list(range(19, 58)) + list(range(72, 84)) + list(range(92, 95))
    els = {}
    ecps = {}
    for z in wanted:
        if z not in g.basis:
            left.append("lacvp**: %s is not in %s" % (SYMBOLS[z], g.name))
            continue
        if z not in g.ecp:
            fail("%s: %s has shells but no potential" % (g.name, SYMBOLS[z]))
        if fit("lacvp**", z, g.basis[z], g.ecp[z]):
            els[z] = copy_shells(g.basis[z])
            ecps[z] = g.ecp[z]
    sets.append({"name": "lacvp**", "words": ["lacvp**", nd_of([g]), "ecp", "backup", "6-31g**"], "ecp": True,
                 "els": els, "ecps": ecps, "sources": [g.name]})

    for key in sorted(src):
        notes += src[key].sorted
    return sets, notes, left


# ---------------------------------------------------------------------------
# Writing


def fmt_row(row):
    return "".join("%20s" % t for t in row)


def ranges(zs):
    """Element list as runs: "H-Ar Ca Ga-Kr"."""
    zs = sorted(zs)
    runs = []
    for z in zs:
        if runs and runs[-1][1] == z - 1:
            runs[-1][1] = z
        else:
            runs.append([z, z])
    return " ".join(SYMBOLS[a] if a == b else "%s-%s" % (SYMBOLS[a], SYMBOLS[b]) for a, b in runs)


def render(sets, src, notes, left, version):
    out = [
        "# Basis-set library of vyr (unit 11), made by tools/make_basis_library.py",
        "# from the Gaussian-format basis files of Debian's psi4-data %s" % version,
        "# (/usr/share/psi4/basis, taken by psi4 from the EMSL Basis Set Exchange).",
        "# Rerun the script to remake this file; do not edit it by hand.",
        "#",
        "# Sets:",
    ]
    for st in sets:
        out.append("#   %-10s %s; %s" % (st["name"], " ".join(st["words"][1:]), ranges(st["els"])))
    out += [
        "#   6-31++g** levels: 0 6-31G, 1 added by 6-31G*, 2 added by 6-31G**,",
        "#   -1 added by 6-31+G*, -2 added by 6-31++G**.",
        "#   lacvp**: LANL2DZ shells and potentials; other elements from 6-31g**.",
        "#   ECP terms: power n of 1/r^n (the Gaussian files' r^(k-2) gives n = 2 - k).",
        "#",
        "# Source files:",
    ]
    for key in sorted(src):
        out.append("#   %-14s sha256 %s" % (src[key].name, src[key].sha256[:32]))
        out.append("#   %-14s        %s" % ("", src[key].sha256[32:]))
    out.append("#")
    out.append("# Shells sorted to descending exponents:%s" % (" none" if not notes else ""))
    out += ["#   " + n for n in notes]
    out.append("# Left out:%s" % (" none" if not left else ""))
    out += ["#   " + n for n in left]
    out.append("#")
    out.append("# References given by the source files:")
    for key in sorted(src):
        out.append("#   %s:" % src[key].name)
        for c in src[key].comments:
            c = c.lstrip("!").strip()
            if c:
                out += textwrap.wrap(c, WIDTH, initial_indent="#     ", subsequent_indent="#       ",
                                     break_on_hyphens=False)
    for line in out:
        if line[:5] in ("BASIS", "basis") or not line.startswith("#") or len(line) > WIDTH:
            fail("header line not a short comment: %r" % line)
    for st in sets:
        out.append("BASIS " + " ".join(st["words"]))
        for z in sorted(st["els"]):
            out.append(SYMBOLS[z])
            for s in st["els"][z]:
                out.append("%s %d %d" % (s.kind, s.level, len(s.rows)))
                out += [fmt_row(r) for r in s.rows]
            out.append("**")
            if st["ecp"]:
                lmax, ncore, projs = st["ecps"][z]
                out.append("%s %d %d" % (SYMBOLS[z], lmax, ncore))
                for letter, terms in projs:
                    out.append(letter)
                    out += ["%3d%20s%20s" % (2 - k, e, c) for k, e, c in terms]
                out.append("**")
    for line in out:
        if len(line) > WIDTH:
            fail("line too long: %r" % line)
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------
# Reading back, under the reader's rules


def split_words(line):
    """Words as the line splitter takes them: separated by blanks, tabs,
    commas or equals signs; at most 40 words of at most 80 characters."""
    for c in "\t,=":
        line = line.replace(c, " ")
    return [w[:80] for w in line.split()][:40]


def poldif(name):
    return name.replace("*", "").replace("+", ""), name.count("*"), name.count("+")


def fixpldf(name, npol, ndif):
    out = []
    for c in name:
        if c == "*":
            if npol > 0:
                out.append(c)
            npol -= 1
        elif c == "+":
            if ndif > 0:
                out.append(c)
            ndif -= 1
        else:
            out.append(c)
    return "".join(out)


class Library:
    def __init__(self, text):
        self.lines = text.split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()

    def find_basis(self, stripped):
        """First BASIS line one of whose name words matches; returns its line
        index and its words."""
        for i, raw in enumerate(self.lines):
            if raw[:5] not in ("BASIS", "basis"):
                continue
            w = split_words(raw[:132].lower())
            names = []
            for x in w:
                if x[:2] in ("5d", "6d") or x[:3] == "ecp":
                    break
                names.append(x)
            for x in names:
                if x[:2] == stripped[:2] and poldif(x[:16])[0] == stripped:
                    return i, w, poldif(x[:16])
        fail("read-back: basis set %s not found in file" % stripped)

    def read(self, z, bname):
        """What the reader returns for element z under the name bname."""
        alternatives = [bname]
        alt = 0
        while alt < len(alternatives):
            work = alternatives[alt].lower()[:16]
            stripped, rp, rd = poldif(work)
            i, w, (_, ap, ad) = self.find_basis(stripped)
            nd = 5
            for x in w[1:]:
                if x[:2] == "5d":
                    nd = 5
                elif x[:2] == "6d":
                    nd = 6
            if ap < rp or ad < rd:
                fail("read-back: %s does not allow %s" % (w[1], work))
            canon = fixpldf(w[1][:16], rp, rd)
            has_ecp = "ecp" in w[1:]
            if alt == 0 and "backup" in w[1:]:
                last = len(w) - 1 - w[::-1].index("backup")
                alternatives += [fixpldf(x[:16], rp, rd) for x in w[last + 1:]]
            block = self.find_element(i, z)
            if block is not None:
                return self.read_block(block, z, rp, rd, canon, nd, has_ecp)
            alt += 1
        fail("read-back: %s not found for %s" % (bname, SYMBOLS[z]))

    def find_element(self, i, z):
        sym = SYMBOLS[z].lower().ljust(2)
        counter = 0
        fresh = True
        for j in range(i + 1, len(self.lines)):
            line = self.lines[j][:6].lower()
            if line[:6] == "basis ":
                if fresh:
                    counter = 0
                    continue
                return None
            fresh = False
            counter += 1
            if line[:2] in ("**", "++"):
                counter = 0
                continue
            if counter == 1 and line.ljust(2)[:2] == sym:
                return j + 1
        return None

    def read_block(self, j, z, npol, ndif, canon, nd, has_ecp):
        shells = []  # (type code, level, [rows]) of the used shells, sp as read
        ncon = nash = 0
        lines = self.lines
        while True:
            if j >= len(lines):
                fail("read-back: end of file in the block of %s" % SYMBOLS[z])
            w = split_words(lines[j].lower())
            j += 1
            if w and w[0][:2] in ("**", "++"):
                break
            if len(w) != 3:
                fail("read-back: shell line of %s: %r" % (SYMBOLS[z], lines[j - 1]))
            kind = "sp" if w[0][:2] == "sp" else w[0][:2].strip()
            level, count = int(w[1]), int(w[2])
            ncol = 3 if kind == "sp" else 2
            used = -ndif <= level <= npol
            rows = []
            for _ in range(count):
                nums = []
                while len(nums) < (ncol if used else 1):
                    if j >= len(lines):
                        fail("read-back: end of file in primitives of %s" % SYMBOLS[z])
                    nums += [float(x.replace("d", "e").replace("D", "e")) for x in split_words(lines[j])]
                    j += 1
                rows.append(tuple(nums[:ncol]))
            if not used:
                continue
            if kind not in ("sp",) and kind not in TYPES:
                fail("read-back: shell type %r" % kind)
            ncon += 2 if kind == "sp" else 1
            nash += (2 if kind == "sp" else 1) * count
            if ncon > NSH or nash > NSH:
                fail("read-back: %s under %s: more than %d shells or primitives" % (SYMBOLS[z], canon, NSH))
            ex = [r[0] for r in rows]
            if any(ex[k] < ex[k + 1] for k in range(len(ex) - 1)):
                fail("read-back: %s under %s: exponents not descending" % (SYMBOLS[z], canon))
            shells.append((kind, level, rows))
        res = {"bname": canon, "nd": nd, "ncon": ncon, "nash": nash, "shells": shells,
               "lpmax": -1, "lpcor": 0, "ecp": []}
        if not has_ecp:
            return res
        w = split_words(lines[j].lower())
        j += 1
        if len(w) != 3 or w[0][:2].ljust(2) != SYMBOLS[z].lower().ljust(2)[:2]:
            fail("read-back: ECP header of %s: %r" % (SYMBOLS[z], lines[j - 1]))
        res["lpmax"], res["lpcor"] = int(w[1]), int(w[2])
        order = [TYPES[res["lpmax"]]] + list(TYPES)
        projs = []
        nterm = 0
        while True:
            if j >= len(lines):
                fail("read-back: end of file in the ECP of %s" % SYMBOLS[z])
            raw = lines[j]
            j += 1
            if raw[:2] in ("**", "++"):
                break
            w = split_words(raw.lower())
            if len(w) == 1:
                if w[0][0] != order[len(projs)]:
                    fail("read-back: ECP projections of %s out of order" % SYMBOLS[z])
                projs.append((w[0][0], []))
            elif len(w) == 3 and projs:
                nterm += 1
                if nterm > NSH:
                    fail("read-back: more than %d ECP terms for %s" % (NSH, SYMBOLS[z]))
                projs[-1][1].append((int(w[0]), float(w[1]), float(w[2])))
            else:
                fail("read-back: ECP line of %s: %r" % (SYMBOLS[z], raw))
        if len(projs) > 10:
            fail("read-back: more than ten projections for %s" % SYMBOLS[z])
        res["ecp"] = projs
        return res


def expected(st, z, npol, ndif):
    """What the written set must give for element z under the given marks."""
    rows = []
    for s in st["els"][z]:
        if -ndif <= s.level <= npol:
            rows.append((s.kind, s.level, [tuple(float(t) for t in r) for r in s.rows]))
    return rows


def check(text, sets):
    """Reads every set and element back and compares; returns the summary
    lines (request, Z, bname, nd, ncon, nash, functions, lpmax, lpcor,
    ECP terms, sums)."""
    lib = Library(text)
    by_name = {st["name"]: st for st in sets}
    requests = [
        ("sto-3g", "sto-3g", 0, 0),
        ("6-31g", "6-31++g**", 0, 0),
        ("6-31g*", "6-31++g**", 1, 0),
        ("6-31g**", "6-31++g**", 2, 0),
        ("6-31+g*", "6-31++g**", 1, 1),
        ("6-31+g**", "6-31++g**", 2, 1),
        ("6-31++g**", "6-31++g**", 2, 2),
        ("cc-pvdz", "cc-pvdz", 0, 0),
        ("lacvp", "lacvp**", 0, 0),
        ("lacvp**", "lacvp**", 2, 0),
    ]
    summary = []
    for req, setname, npol, ndif in requests:
        st = by_name[setname]
        zs = set(st["els"])
        backup = None
        if setname == "lacvp**":
            backup = by_name["6-31++g**"]
            zs |= set(backup["els"])
        for z in sorted(zs):
            got = lib.read(z, req)
            if z in st["els"]:
                src, canon = st, fixpldf(setname, npol, ndif)
            else:
                src, canon = backup, fixpldf("6-31g**", npol, ndif)
            want = expected(src, z, npol, ndif)
            if got["shells"] != want:
                fail("read-back: %s %s: shells differ from what was written" % (req, SYMBOLS[z]))
            if got["bname"] != canon:
                fail("read-back: %s %s: name %s, expected %s" % (req, SYMBOLS[z], got["bname"], canon))
            wnd = 5 if "5d" in src["words"] else 6
            if got["nd"] != wnd:
                fail("read-back: %s %s: nd %d" % (req, SYMBOLS[z], got["nd"]))
            if src["ecp"]:
                lmax, ncore, projs = src["ecps"][z]
                wecp = [(p, [(2 - k, float(e), float(c)) for k, e, c in t]) for p, t in projs]
                if (got["lpmax"], got["lpcor"], got["ecp"]) != (lmax, ncore, wecp):
                    fail("read-back: %s %s: ECP differs from what was written" % (req, SYMBOLS[z]))
            elif got["lpmax"] != -1:
                fail("read-back: %s %s: ECP without ecp" % (req, SYMBOLS[z]))
            nfun = 0
            zsum = csum = 0.0
            for kind, _, rows in got["shells"]:
                nfun += 4 if kind == "sp" else NCART[TYPES.index(kind)]
                for r in rows:
                    zsum += r[0] * (2 if kind == "sp" else 1)
                    csum += sum(r[1:])
            nterm = sum(len(t) for _, t in got["ecp"])
            esum = sum(e for _, t in got["ecp"] for _, e, _ in t)
            psum = sum(n for _, t in got["ecp"] for n, _, _ in t)
            summary.append("%-10s %3d %-2s %-10s %d %3d %3d %3d %2d %3d %3d %3d %.12e %.12e %.12e"
                           % (req, z, SYMBOLS[z], got["bname"], got["nd"], got["ncon"], got["nash"], nfun,
                              got["lpmax"], got["lpcor"], nterm, psum, zsum, csum, esum))
    return summary


# ---------------------------------------------------------------------------


def package_version():
    try:
        v = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "psi4-data"], check=True,
                           capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        fail("psi4-data is not installed (apt-get install -y psi4-data)")
    return v


SOURCE_FILES = {
    "sto-3g": "sto-3g.gbs",
    "6-31g": "6-31g.gbs",
    "6-31gs": "6-31gs.gbs",
    "6-31gss": "6-31gss.gbs",
    "6-31pgs": "6-31pgs.gbs",
    "6-31ppgss": "6-31ppgss.gbs",
    "cc-pvdz": "cc-pvdz.gbs",
    "lanl2dz": "lanl2dz.gbs",
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.normpath(os.path.join(here, ".."))
    bdir = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/psi4/basis"
    if len(sys.argv) > 2:
        top = sys.argv[2]
    version = package_version()
    src = {}
    for key, fname in SOURCE_FILES.items():
        path = os.path.join(bdir, fname)
        if not os.path.isfile(path):
            fail("%s not found (apt-get install -y psi4-data)" % path)
        src[key] = Gbs(path)
    sets, notes, left = build_sets(src)
    text = render(sets, src, notes, left, version)
    summary = check(text, sets)
    target = os.path.join(top, "data", "default.basis")
    fixture = os.path.join(top, "tests", "fixtures", "basis", "library_summary.txt")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    os.makedirs(os.path.dirname(fixture), exist_ok=True)
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    head = [
        "# Made by tools/make_basis_library.py with data/default.basis: what the reader",
        "# returns per requested name and element. Columns: request, Z, symbol,",
        "# canonical name, nd, ncon, nash, Cartesian functions, lpmax, lpcor, ECP terms,",
        "# sum of ECP powers, sum of zash over all nash primitives, sum of contraction",
        "# coefficients (sp: s and p), sum of ECP exponents.",
    ]
    with open(fixture, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(head + summary) + "\n")
    for st in sets:
        print("%-10s %3d elements" % (st["name"], len(st["els"])))
    for n in notes:
        print("sorted: " + n)
    for n in left:
        print("left out: " + n)
    print("%s: %d lines; %s: %d lines" % (os.path.relpath(target, top), text.count("\n"),
                                         os.path.relpath(fixture, top), len(summary)))


if __name__ == "__main__":
    main()
