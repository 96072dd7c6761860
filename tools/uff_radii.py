#!/usr/bin/env python3
"""Default van der Waals radii of the elements H..Lr (Z = 1..103).

Each radius is half the van der Waals distance x1 of the Universal Force
Field (Rappe et al., J. Am. Chem. Soc. 114 (1992) 10024-10035), in angstrom.
The parameters are read from the UFF parameter file that Open Babel ships
(Debian package libopenbabel7: /usr/share/openbabel/<version>/UFF.prm).
All atom types of one element share x1; the first type of each element is
taken and the others are checked against it.

Prints the body of the table kUffHalfX in main/runtime/constants_tables.cpp:
    python3 tools/uff_radii.py [path/to/UFF.prm]
"""
import glob
import re
import sys

SYMBOLS = """H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe
Co Ni Cu Zn Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I
Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg
Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr""".split()


def main():
    if len(sys.argv) > 1:
        path = sys.argv[1]
    else:
        found = sorted(glob.glob("/usr/share/openbabel/*/UFF.prm"))
        if not found:
            sys.exit("UFF.prm not found: apt-get install -y libopenbabel7")
        path = found[-1]
    x1 = {}
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) < 5 or w[0] != "param":
                continue
            m = re.match(r"[A-Z][a-z]?", w[1])
            sym = m.group(0)
            if sym == "Lw":  # the file's name for lawrencium
                sym = "Lr"
            # "H_b" and "D" are hydrogen types; "Du" is the dummy atom.
            if sym not in SYMBOLS:
                continue
            value = float(w[4])
            if sym in x1:
                if x1[sym] != value:
                    print(f"// note: {w[1]} has x1 {value}, first type {x1[sym]}",
                          file=sys.stderr)
                continue
            x1[sym] = value
    missing = [s for s in SYMBOLS if s not in x1]
    if missing:
        sys.exit("no UFF parameters for " + " ".join(missing))
    vals = []
    for s in SYMBOLS:
        r = x1[s] / 2.0
        vals.append(f"{r:.6f}".rstrip("0").rstrip(".") if r != int(r) else f"{r:.1f}")
    for i in range(0, len(vals), 10):
        chunk = vals[i:i + 10]
        print("    " + ", ".join(f"sp({v})" for v in chunk) + ",  // Z "
              f"{i + 1}-{i + len(chunk)}")


if __name__ == "__main__":
    main()
