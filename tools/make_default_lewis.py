#!/usr/bin/python3
"""Writes data/default.lewis, the Lewis data file of the setup program (unit 15).

Source: the van der Waals radii of Open Babel 3.1's element table, through
Debian's python3-openbabel (apt-get install -y python3-openbabel):
openbabel.GetVdwRad(Z), in angstrom. The table gives Bondi's radii (Bondi,
J. Phys. Chem. 68 (1964) 441) and, for the other main-group elements and for
hydrogen (1.10), those of Mantina et al. (J. Phys. Chem. A 113 (2009) 5806).
Elements for which the table holds only its placeholder of 2.00 angstrom get
no line, so their atoms keep their input radius.

Layout: comment lines, then the sections "radii type 1", "radii type 2" and
"radii type 3" (Hartree-Fock/GVB, MP2 and DFT jobs), each the same list. One
line per element, words split at blanks:
    Z  -1 -1 -1 -1 -1  r  r2 [r3 [r4]]
the atomic number, the five typing criteria (-1 = any atom of the element),
the radius r and the pKa radii, all equal to r: r2 for every element, r3 for
H and O, r4 for H, so that a pKa job reads a complete line. Each section ends
with the line of element 0.

There are no bonding or hybridization sections: no public source gives
per-element bonding and hybridization groups, and without them the typing
codes are the neighbour counts.

Usage: /usr/bin/python3 tools/make_default_lewis.py [output]   (default data/default.lewis)
       /usr/bin/python3 tools/make_default_lewis.py --check    (exit 1 when the committed file differs)
"""

import sys
from pathlib import Path

from openbabel import openbabel as ob

ZMAX = 103
PLACEHOLDER = 2.00
SECTIONS = (1, 2, 3)


def radius(z):
    r = ob.GetVdwRad(z)
    text = "%.2f" % r
    if abs(float(text) - r) > 1e-9:
        raise SystemExit("Z=%d: radius %r has more than two decimals" % (z, r))
    return text


def element_line(z):
    r = radius(z)
    words = [r, r]  # r, r2
    if z in (1, 8):
        words.append(r)  # r3
    if z == 1:
        words.append(r)  # r4
    return "%3d  -1 -1 -1 -1 -1  %s" % (z, "  ".join("%5s" % w for w in words))


def elements():
    return [z for z in range(1, ZMAX + 1) if abs(ob.GetVdwRad(z) - PLACEHOLDER) > 1e-9]


def content():
    zs = elements()
    head = [
        "# Lewis data file, made by tools/make_default_lewis.py: van der Waals",
        "# radii (angstrom) of Open Babel %s's element table (Bondi 1964;" % ob.OBReleaseVersion(),
        "# Mantina et al. 2009 for H and the other main-group elements). Lines:",
        "# Z, five criteria (-1 = any), radius, pKa radii (class 1/2/4; H, O:",
        "# class 3/5; H: class 6). Elements without a radius keep their input one.",
        "# No bonding or hybridization sections.",
    ]
    body = []
    for t in SECTIONS:
        body.append("radii type %d" % t)
        body += [element_line(z) for z in zs]
        body.append("  0  -1 -1 -1 -1 -1   0.00")
    return "\n".join(head + body) + "\n"


def main(argv):
    default = Path(__file__).resolve().parent.parent / "data" / "default.lewis"
    if argv[1:] == ["--check"]:
        same = default.read_text(encoding="ascii") == content()
        if not same:
            print("%s differs from the generator's output" % default, file=sys.stderr)
        return 0 if same else 1
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-")):
        print("usage: make_default_lewis.py [output] | --check", file=sys.stderr)
        return 2
    target = Path(argv[1]) if len(argv) == 2 else default
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write(content())
    print("%s: %d elements per section" % (target, len(elements())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
