#!/usr/bin/python3
"""Writes data/default.mass, the isotope-mass file of the setup program.

Source: Debian's python3-periodictable (apt-get install -y python3-periodictable),
which carries the NIST compilation "Atomic Weights and Isotopic Compositions"
(Coursey, Schwab, Dragoset): standard atomic weights of Coplen (1999, with the
2001 changes), isotopic compositions of Rosman and Taylor (1997) and isotope
masses of the 1995 Audi-Wapstra atomic mass evaluation.

Layout: free text up to a line that begins with "****"; then one record per
line, in the Fortran format (i3,4x,i3,2x,f13.9,i2):
    atomic number, isotope (mass) number, mass in u, default flag.
Elements 1 to 103, ascending, the records of one element together. Each
element starts with its isotope-0 record, which carries the average atomic
mass (used when massav = 1), followed by every isotope the package lists, by
ascending mass number.

Default isotope (flag 1, exactly one per element):
  - the isotope of the largest natural abundance;
  - for an element without natural abundances (Tc, Pm, Po and beyond Bi
    except Th, Pa, U), the isotope whose mass number the package gives as the
    element's mass: the longest-lived isotope, the bracketed value of the
    standard atomic weights.
For those elements there is no average either: their isotope-0 record holds
the mass of that default isotope.

Usage: python3 tools/make_default_mass.py [output]   (default data/default.mass)
"""

import os
import sys

import periodictable as pt

ZMAX = 103
MAX_RECORDS = 5000  # the reader's table size


def record(z, iso, mass, flag):
    line = "%3d    %3d  %13.9f%2d" % (z, iso, mass, flag)
    if len(line) != 27:
        raise SystemExit("field overflow: %r" % line)
    return line


def element_records(z):
    el = pt.elements[z]
    isos = [el[a] for a in sorted(el.isotopes)]
    if not isos:
        raise SystemExit("no isotopes for Z=%d" % z)
    natural = [i for i in isos if i.abundance > 0]
    if natural:
        # max() keeps the first of equal abundances: the lighter isotope.
        default = max(natural, key=lambda i: i.abundance)
        average = float(el.mass)
    else:
        marked = int(round(el.mass))
        matches = [i for i in isos if i.isotope == marked]
        if not matches:
            raise SystemExit("Z=%d: no isotope %d in the package" % (z, marked))
        default = matches[0]
        average = float(default.mass)
    out = [record(z, 0, average, 0)]
    out += [record(z, i.isotope, float(i.mass), 1 if i is default else 0) for i in isos]
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "default.mass")
    body = []
    for z in range(1, ZMAX + 1):
        body += element_records(z)
    if len(body) > MAX_RECORDS:
        raise SystemExit("%d records: more than the reader takes (%d)" % (len(body), MAX_RECORDS))
    head = [
        "Isotope masses (u) for elements 1-%d, made by tools/make_default_mass.py" % ZMAX,
        "from the NIST atomic weights and isotopic compositions (python3-periodictable %s)." % pt.__version__,
        "Columns: atomic number, isotope (0 = average atomic mass), mass, default flag.",
        "Default isotope: the most abundant one; for elements without natural",
        "abundances the longest-lived one.",
        "*" * 40,
    ]
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(head + body) + "\n")
    print("%s: %d records" % (os.path.normpath(target), len(body)))


if __name__ == "__main__":
    main()
