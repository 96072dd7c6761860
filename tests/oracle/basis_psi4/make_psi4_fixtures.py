#!/usr/bin/python3
"""Basis-set reference numbers from psi4, for the tests of the basis code.

psi4 (Debian package psi4 1.3.2) builds the basis sets of a few small
molecules from its own .gbs files and reports:

  counts.txt        basis-function counts: psi4's nbf with puream as the .gbs
                    file says (psi4's default), the spherical and the
                    Cartesian count, and the Cartesian functions of every atom
  shells.txt        the shells psi4 read for every element and basis set used
                    (exponents and the coefficients as the .gbs file has them)
  ecp.txt           core electrons replaced by psi4's LANL2DZ potentials, per
                    element and per atom, and the potential terms
  coefficients.txt  normalized contraction coefficients (psi4's
                    shell.coef(j)) of water 6-31G**, ethylene cc-pVDZ and
                    HCN 6-31+G**
  overlap_<molecule>_<basis>.txt
                    the Cartesian AO overlap matrices (puream false) of those
                    three cases

"lacvp**" is the mixed set of the setup program: psi4's LANL2DZ shells and
potentials for K-La and Hf-Bi, 6-31G** for H-Ar, six Cartesian d functions.

The geometries are textbook equilibrium structures, built in angstrom from
bond lengths and angles, converted with 0.529177210903 angstrom per bohr,
turned by one fixed rotation and shifted off the origin (so that no Cartesian
component is favoured in the overlaps), and handed to psi4 in bohr exactly as
the fixtures print them (no recentring, no reorientation, symmetry c1).

Every number psi4 returns is checked here against an independent evaluation
(the shell counts from the shell list; the unit norm of the x^L component
from the closed-form primitive overlap; the whole overlap matrix from a small
Obara-Saika implementation with psi4's coefficients and the stated component
order), so the fixtures cannot silently carry a misread convention.

Usage, from the source tree (psi4 leaves timer.dat in the working directory,
so run it from a scratch directory with the full path):
    apt-get install -y psi4 psi4-data
    /usr/bin/python3 /work/main/tests/oracle/basis_psi4/make_psi4_fixtures.py [OUT_DIR]
OUT_DIR defaults to tests/fixtures/basis/psi4 of this source tree.
"""

import math
import os
import subprocess
import sys

sys.path.insert(0, "/usr/lib/x86_64-linux-gnu")
import numpy as np  # noqa: E402
import psi4  # noqa: E402

BOHR = 0.529177210903  # angstrom per bohr
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "fixtures", "basis", "psi4"))
REMAKE = "/usr/bin/python3 tests/oracle/basis_psi4/make_psi4_fixtures.py"

SMALL = ["water", "ammonia", "methane", "ethylene", "hcn", "benzene", "h2s"]
HEAVY = ["fe_co5", "hi", "kbr"]
BASES = ["STO-3G", "6-31G", "6-31G*", "6-31G**", "6-31+G**", "cc-pVDZ"]
LACVP = "lacvp**"
OVERLAP_CASES = [("water", "6-31G**"), ("ethylene", "cc-pVDZ"), ("hcn", "6-31+G**")]

ELEMENTS = ("X H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni "
            "Cu Zn Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe "
            "Cs Ba La").split()
ZNUM = {s.upper(): z for z, s in enumerate(ELEMENTS)}


# ---------------------------------------------------------------- geometry
def water():
    r, a = 0.9572, math.radians(104.52)
    return [("O", 0, 0, 0), ("H", r, 0, 0), ("H", r * math.cos(a), r * math.sin(a), 0)]


def h2s():
    r, a = 1.3356, math.radians(92.11)
    return [("S", 0, 0, 0), ("H", r, 0, 0), ("H", r * math.cos(a), r * math.sin(a), 0)]


def ammonia():
    r, a = 1.0124, math.radians(106.67)
    # three N-H bonds of length r at mutual angle a about the z axis
    c = math.cos(a)
    ct = math.sqrt((1 + 2 * c) / 3)          # cosine of the bond-to-axis angle
    st = math.sqrt(1 - ct * ct)
    rows = [("N", 0, 0, 0)]
    for k in range(3):
        p = 2 * math.pi * k / 3
        rows.append(("H", r * st * math.cos(p), r * st * math.sin(p), -r * ct))
    return rows


def methane():
    r = 1.087 / math.sqrt(3)
    return [("C", 0, 0, 0), ("H", r, r, r), ("H", r, -r, -r), ("H", -r, r, -r), ("H", -r, -r, r)]


def ethylene():
    cc, ch, a = 1.339, 1.087, math.radians(121.3)
    rows = [("C", 0, 0, -cc / 2), ("C", 0, 0, cc / 2)]
    for sz in (-1, 1):
        for sy in (1, -1):
            rows.append(("H", 0, sy * ch * math.sin(math.pi - a), sz * (cc / 2 + ch * math.cos(math.pi - a))))
    return rows


def hcn():
    return [("H", 0, 0, -1.0655), ("C", 0, 0, 0), ("N", 0, 0, 1.1532)]


def benzene():
    rc, rh = 1.397, 1.397 + 1.084
    rows = []
    for el, rad in (("C", rc), ("H", rh)):
        for k in range(6):
            t = 2 * math.pi * k / 6
            rows.append((el, rad * math.cos(t), rad * math.sin(t), 0))
    return rows


def fe_co5():
    # D3h trigonal bipyramid: Fe-C axial 1.811, equatorial 1.803, C-O 1.133
    fc_ax, fc_eq, co = 1.811, 1.803, 1.133
    rows = [("Fe", 0, 0, 0)]
    for s in (1, -1):
        rows += [("C", 0, 0, s * fc_ax), ("O", 0, 0, s * (fc_ax + co))]
    for k in range(3):
        t = 2 * math.pi * k / 3
        u = (math.cos(t), math.sin(t))
        rows += [("C", fc_eq * u[0], fc_eq * u[1], 0), ("O", (fc_eq + co) * u[0], (fc_eq + co) * u[1], 0)]
    return rows


def hi():
    return [("H", 0, 0, 0), ("I", 0, 0, 1.6092)]


def kbr():
    return [("K", 0, 0, 0), ("Br", 0, 0, 2.8208)]


BUILDERS = {"water": water, "ammonia": ammonia, "methane": methane, "ethylene": ethylene,
            "hcn": hcn, "benzene": benzene, "h2s": h2s, "fe_co5": fe_co5, "hi": hi, "kbr": kbr}
TITLES = {"water": "H2O, r(OH) 0.9572, HOH 104.52",
          "ammonia": "NH3, r(NH) 1.0124, HNH 106.67",
          "methane": "CH4, r(CH) 1.087, tetrahedral",
          "ethylene": "C2H4, r(CC) 1.339, r(CH) 1.087, HCC 121.3",
          "hcn": "HCN, r(HC) 1.0655, r(CN) 1.1532",
          "benzene": "C6H6, r(CC) 1.397, r(CH) 1.084",
          "h2s": "H2S, r(SH) 1.3356, HSH 92.11",
          "fe_co5": "Fe(CO)5 D3h, Fe-C ax 1.811, eq 1.803, C-O 1.133",
          "hi": "HI, r 1.6092",
          "kbr": "KBr, r 2.8208"}


def rotation():
    """One fixed proper rotation (z-y-z Euler angles 0.3, 0.7, 1.1 rad)."""
    def rz(t):
        c, s = math.cos(t), math.sin(t)
        return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1.0]])

    def ry(t):
        c, s = math.cos(t), math.sin(t)
        return np.array([[c, 0, s], [0, 1.0, 0], [-s, 0, c]])
    return rz(0.3) @ ry(0.7) @ rz(1.1)


SHIFT = np.array([0.21, -0.37, 0.53])  # bohr


def geometry(name):
    rot = rotation()
    atoms = []
    for el, x, y, z in BUILDERS[name]():
        p = rot @ (np.array([x, y, z], dtype=float) / BOHR) + SHIFT
        # round-trip through the printed form so psi4 and the fixture agree bitwise
        p = [float("%.16e" % v) for v in p]
        atoms.append((el, p))
    return atoms


# ---------------------------------------------------------------- psi4
def psi4_molecule(atoms):
    lines = ["0 1", "units bohr", "no_com", "no_reorient", "symmetry c1"]
    lines += ["%s %.16e %.16e %.16e" % (el, *p) for el, p in atoms]
    mol = psi4.core.Molecule.from_string("\n".join(lines), dtype="psi4")
    mol.update_geometry()
    g = np.array(mol.geometry())
    want = np.array([p for _, p in atoms])
    if not np.array_equal(g, want):
        raise SystemExit("psi4 changed the geometry: max diff %g" % abs(g - want).max())
    return mol


def lacvp(mol, role):
    """LANL2DZ (shells and potentials) for K-La and Hf-Bi, 6-31G** for H-Ar."""
    mol.set_basis_all_atoms("lanl2dz", role=role)
    for z in range(1, 19):
        mol.set_basis_by_symbol(ELEMENTS[z], "6-31g**", role=role)


def target(basis):
    return lacvp if basis == LACVP else basis


def build(mol, basis, puream):
    return psi4.core.BasisSet.build(mol, "ORBITAL", target(basis), puream=puream, quiet=True)


def qcdb_dict(mol, basis):
    _, d = psi4.driver.qcdb.BasisSet.pyconstruct(mol.to_dict(), "BASIS", target(basis),
                                                 return_dict=True, verbose=0)
    return d


def ncart(l):
    return (l + 1) * (l + 2) // 2


def shells_by_atom(bs, natom):
    out = [[] for _ in range(natom)]
    for i in range(bs.nshell()):
        out[bs.shell_to_center(i)].append(bs.shell(i))
    return out


def cart_components(l):
    """psi4's Cartesian order within a shell: lx descending, then ly descending."""
    return [(l - i, i - j, j) for i in range(l + 1) for j in range(i + 1)]


# ---------------------------------------------------------------- independent checks
def dfact(n):
    r = 1
    while n > 1:
        r *= n
        n -= 2
    return r


def prim_norm(l, a):
    """Norm constant of the primitive x^l exp(-a r^2)."""
    return math.sqrt(2.0 ** (2 * l + 1.5) * a ** (l + 1.5) / (math.pi ** 1.5 * dfact(2 * l - 1)))


def xl_norm2(l, exps, coefs):
    """<phi|phi> of sum_k c_k x^l exp(-a_k r^2)."""
    s = 0.0
    for ai, ci in zip(exps, coefs):
        for aj, cj in zip(exps, coefs):
            s += ci * cj * dfact(2 * l - 1) * math.pi ** 1.5 / (2.0 ** l * (ai + aj) ** (l + 1.5))
    return s


def overlap_1d(la, lb, pa, pb, p):
    """Obara-Saika table E[i][j] of the 1D overlap without the exponential prefactor."""
    e = [[0.0] * (lb + 1) for _ in range(la + 1)]
    e[0][0] = math.sqrt(math.pi / p)
    for i in range(la + 1):
        for j in range(lb + 1):
            if i == 0 and j == 0:
                continue
            if i > 0:
                v = pa * e[i - 1][j]
                if i > 1:
                    v += (i - 1) / (2 * p) * e[i - 2][j]
                if j > 0:
                    v += j / (2 * p) * e[i - 1][j - 1]
            else:
                v = pb * e[i][j - 1]
                if j > 1:
                    v += (j - 1) / (2 * p) * e[i][j - 2]
            e[i][j] = v
    return e[la][lb]


def overlap_matrix(atoms, shells):
    """Cartesian overlap of the contracted functions, psi4's coefficients, psi4's order."""
    funcs = []
    for ia, (_, pos) in enumerate(atoms):
        for sh in shells[ia]:
            ex = [sh.exp(k) for k in range(sh.nprimitive)]
            cf = [sh.coef(k) for k in range(sh.nprimitive)]
            for comp in cart_components(sh.am):
                funcs.append((np.array(pos), comp, ex, cf))
    n = len(funcs)
    s = np.zeros((n, n))
    for i, (a, ca, ea, fa) in enumerate(funcs):
        for j, (b, cb, eb, fb) in enumerate(funcs[: i + 1]):
            v = 0.0
            ab2 = float(np.dot(a - b, a - b))
            for al, c1 in zip(ea, fa):
                for be, c2 in zip(eb, fb):
                    p = al + be
                    pp = (al * a + be * b) / p
                    t = c1 * c2 * math.exp(-al * be / p * ab2)
                    for d in range(3):
                        t *= overlap_1d(ca[d], cb[d], pp[d] - a[d], pp[d] - b[d], p)
                    v += t
            s[i, j] = s[j, i] = v
    return s


# ---------------------------------------------------------------- output helpers
def debian_version(pkg):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def header(f, what, lines):
    f.write("# %s\n" % what)
    f.write("# Made by tests/oracle/basis_psi4/make_psi4_fixtures.py with psi4 %s (Debian package\n"
            "# psi4 %s, psi4-data %s) and numpy %s.\n"
            % (psi4.__version__, debian_version("psi4"), debian_version("psi4-data"), np.__version__))
    f.write("# Remake from the source tree (apt-get install -y psi4 psi4-data):\n#     %s\n" % REMAKE)
    f.write("# Reals are printed with 17 significant digits. Lines starting with '#' are comments.\n")
    for ln in lines:
        f.write(("# " + ln).rstrip() + "\n")


def r17(v):
    return "%.16e" % v


def write_geometry(f, name, atoms):
    f.write("molecule %s %d\n" % (name, len(atoms)))
    for i, (el, p) in enumerate(atoms, 1):
        f.write("atom %d %s %d %s %s %s\n" % (i, el, ZNUM[el.upper()], r17(p[0]), r17(p[1]), r17(p[2])))


# ---------------------------------------------------------------- fixtures
def make_counts(out, geoms):
    cases = [(m, b) for m in SMALL for b in BASES] + [(m, LACVP) for m in HEAVY]
    used = {}  # (basis, element) -> shells
    with open(os.path.join(out, "counts.txt"), "w") as f:
        header(f, "Basis-function counts of psi4's basis sets.", [
            "Layout:",
            "  molecule NAME NATOM                         then NATOM lines",
            "  atom I SYMBOL Z X Y Z                       coordinates in bohr",
            "    (one block per molecule; the title of each molecule is a comment above it)",
            "  count MOLECULE BASIS NBF PUREAM NSPH NCART NSHELL",
            "    NBF    psi4's nbf with puream as the basis set's .gbs file says (psi4's default:",
            "           'spherical' for STO-3G and cc-pVDZ, 'cartesian' for the 6-31G family",
            "           and LANL2DZ)",
            "    PUREAM that default, 1 spherical, 0 Cartesian",
            "    NSPH   nbf with puream true, NCART nbf with puream false (the count of",
            "           Cartesian functions, each d shell 6, each f shell 10)",
            "    NSHELL psi4's shells (an SP line of a .gbs file is an s and a p shell)",
            "  atomcart MOLECULE BASIS N1 N2 ...           Cartesian functions of each atom",
            "BASIS lacvp** is LANL2DZ (psi4's lanl2dz.gbs, shells and potentials) for K-La and",
            "Hf-Bi and 6-31G** (psi4's 6-31gss.gbs) for H-Ar; it is meant with six d functions,",
            "so NCART is its count. psi4 uses the puream of its last shell for a mixed set",
            "(both files are 'cartesian' here). The shells of every basis set and element are",
            "in shells.txt. Each geometry: textbook bond lengths (angstrom) and angles, /",
            "0.529177210903, turned by the rotation Rz(0.3) Ry(0.7) Rz(1.1) and shifted by",
            "(0.21, -0.37, 0.53) bohr.",
        ])
        for name in SMALL + HEAVY:
            f.write("# %s\n" % TITLES[name])
            write_geometry(f, name, geoms[name])
        for name, basis in cases:
            atoms = geoms[name]
            mol = psi4_molecule(atoms)
            bdef, bsph, bcar = build(mol, basis, -1), build(mol, basis, 1), build(mol, basis, 0)
            sh = shells_by_atom(bcar, len(atoms))
            want_c = sum(ncart(s.am) for s in sum(sh, []))
            want_s = sum(2 * s.am + 1 for s in sum(sh, []))
            if (bcar.nbf(), bsph.nbf()) != (want_c, want_s):
                raise SystemExit("%s %s: psi4 nbf %d/%d, shells give %d/%d" %
                                 (name, basis, bcar.nbf(), bsph.nbf(), want_c, want_s))
            pure = int(bdef.has_puream())
            if bdef.nbf() != (want_s if pure else want_c):
                raise SystemExit("%s %s: default nbf disagrees with puream" % (name, basis))
            f.write("count %s %s %d %d %d %d %d\n" % (name, basis, bdef.nbf(), pure, want_s, want_c,
                                                      bcar.nshell()))
            f.write("atomcart %s %s %s\n" % (name, basis, " ".join(
                str(sum(ncart(s.am) for s in sh[i])) for i in range(len(atoms)))))
            for i, (el, _) in enumerate(atoms):
                eff = basis if basis != LACVP else ("6-31G**" if ZNUM[el.upper()] <= 18 else "LANL2DZ")
                used.setdefault((eff, el), sh[i])
    return used


def make_shells(out, used):
    order = BASES + ["LANL2DZ"]
    with open(os.path.join(out, "shells.txt"), "w") as f:
        header(f, "The shells psi4 read for each basis set and element of counts.txt.", [
            "Layout:",
            "  basis BASIS ELEMENT NSHELL",
            "  shell K L NPRIM SP        K the shell number on the atom, L its angular momentum;",
            "                            SP is 'sp' for a p shell whose exponents are those of",
            "                            the s shell just before it (an SP line of the .gbs",
            "                            file, which psi4 splits in two), else '-'",
            "  prim EXPONENT COEFFICIENT the exponent and psi4's original_coef(j), the",
            "                            contraction coefficient as the .gbs file gives it",
            "BASIS LANL2DZ is used for K, Fe, Br, I only (lacvp**); its potentials are in",
            "ecp.txt.",
        ])
        for basis in order:
            for el in sorted({e for b, e in used if b == basis}, key=lambda e: ZNUM[e.upper()]):
                shl = used[(basis, el)]
                f.write("basis %s %s %d\n" % (basis, el, len(shl)))
                for k, s in enumerate(shl, 1):
                    ex = [s.exp(j) for j in range(s.nprimitive)]
                    sp = "-"
                    if k > 1 and s.am == 1 and shl[k - 2].am == 0:
                        prev = shl[k - 2]
                        if prev.nprimitive == s.nprimitive and ex == [prev.exp(j) for j in range(prev.nprimitive)]:
                            sp = "sp"
                    f.write("shell %d %d %d %s\n" % (k, s.am, s.nprimitive, sp))
                    for j in range(s.nprimitive):
                        f.write("prim %s %s\n" % (r17(s.exp(j)), r17(s.original_coef(j))))


def gbs_ecp(element):
    """The potential of ELEMENT as lanl2dz.gbs spells it: (lmax, ncore, [(letter, [(n, exp, coef)])])."""
    path = os.path.join(psi4.core.get_datadir(), "basis", "lanl2dz.gbs")
    with open(path) as f:
        lines = [ln.split() for ln in f]
    for i, w in enumerate(lines):
        if len(w) == 3 and w[0].upper() == element.upper() + "-ECP":
            lmax, ncore, projs = int(w[1]), int(w[2]), []
            k = i + 1
            while k < len(lines) and len(lines[k]) == 2 and lines[k][0].endswith("-ul"):
                nterm = int(lines[k + 1][0])
                terms = [(int(t[0]), float(t[1]), float(t[2])) for t in lines[k + 2:k + 2 + nterm]]
                projs.append((lines[k][0][0].lower(), terms))
                k += 2 + nterm
            return lmax, ncore, projs
    raise SystemExit("no %s-ECP in %s" % (element, path))


def make_ecp(out, geoms):
    letters = "spdfghijk"
    with open(os.path.join(out, "ecp.txt"), "w") as f:
        header(f, "Effective core potentials of psi4's LANL2DZ (lanl2dz.gbs) in the lacvp** cases.", [
            "Layout:",
            "  ncore ELEMENT Z NCORE         psi4's n_ecp_core(label) for the element",
            "  atomcore MOLECULE I SYMBOL Z NCORE ZEFF",
            "                                per atom of the molecules of counts.txt (ZEFF =",
            "                                Z - NCORE; 0 core electrons on the 6-31G** atoms)",
            "  molcore MOLECULE NCORE        psi4's n_ecp_core() of the whole molecule",
            "  ecp ELEMENT LMAX NCORE NPROJ  the potential; LMAX is the angular momentum of the",
            "                                local ('ul') projection, which comes first; then",
            "                                s, p, ... up to LMAX-1 (the .gbs order)",
            "  proj LETTER NTERM             projection letter ('d' of 'd-ul' for LMAX 2)",
            "  term N EXPONENT COEFFICIENT   one term; N is the power as the .gbs file gives",
            "                                it (Gaussian convention: COEFFICIENT * r^(N-2) *",
            "                                exp(-EXPONENT r^2)); written as COEFFICIENT /",
            "                                r^M * exp(-EXPONENT r^2) the power is M = 2 - N",
        ])
        seen = {}
        for name in HEAVY:
            atoms = geoms[name]
            mol = psi4_molecule(atoms)
            bs = build(mol, LACVP, 0)
            d = qcdb_dict(mol, LACVP)
            ecpmap = d.get("ecp_shell_map", [])
            total = 0
            for i, (el, _) in enumerate(atoms):
                z = ZNUM[el.upper()]
                nc = bs.n_ecp_core(mol.label(i))
                entry = ecpmap[i]
                if entry[0].upper() != mol.label(i).upper() or entry[2] != nc:
                    raise SystemExit("%s atom %d: ecp map %r vs n_ecp_core %d" % (name, i + 1, entry[:3], nc))
                total += nc
                f.write("atomcore %s %d %s %d %d %d\n" % (name, i + 1, el, z, nc, z - nc))
                if nc > 0 and el not in seen:
                    seen[el] = entry
            if bs.n_ecp_core() != total:
                raise SystemExit("%s: n_ecp_core %d, per atom %d" % (name, bs.n_ecp_core(), total))
            f.write("molcore %s %d\n" % (name, total))
        for el in sorted(seen, key=lambda e: ZNUM[e.upper()]):
            f.write("ncore %s %d %d\n" % (el, ZNUM[el.upper()], seen[el][2]))
        for el in sorted(seen, key=lambda e: ZNUM[e.upper()]):
            entry = seen[el]
            projs = entry[3:]
            lmax = -projs[0][0]
            if projs[0][0] >= 0 or [p[0] for p in projs[1:]] != list(range(lmax)):
                raise SystemExit("%s: unexpected projection list %r" % (el, [p[0] for p in projs]))
            mine = [(letters[lmax if k == 0 else p[0]], [(n, ex, cf) for ex, cf, n in p[1:]])
                    for k, p in enumerate(projs)]
            if gbs_ecp(el) != (lmax, entry[2], mine):
                raise SystemExit("%s: psi4's potential differs from lanl2dz.gbs" % el)
            f.write("ecp %s %d %d %d\n" % (el, lmax, entry[2], len(projs)))
            for letter, terms in mine:
                f.write("proj %s %d\n" % (letter, len(terms)))
                for n, ex, cf in terms:
                    f.write("term %d %s %s\n" % (n, r17(ex), r17(cf)))


def make_coefficients(out, geoms):
    with open(os.path.join(out, "coefficients.txt"), "w") as f:
        header(f, "Normalized contraction coefficients of psi4's shells.", [
            "Layout, per case:",
            "  case MOLECULE BASIS NATOM      (geometry irrelevant here; see counts.txt)",
            "  atom I SYMBOL NSHELL",
            "  shell K L NPRIM                K the shell number on the atom",
            "  prim EXPONENT ORIGINAL COEF    per primitive j of the shell:",
            "    EXPONENT  psi4's shell.exp(j)",
            "    ORIGINAL  psi4's shell.original_coef(j), the coefficient of the .gbs file",
            "    COEF      psi4's shell.coef(j) = ORIGINAL * N(L, EXPONENT) * D, where",
            "              N(L, a) = [2^(2L+3/2) a^(L+3/2) / (pi^(3/2) (2L-1)!!)]^(1/2) is the norm",
            "              constant of the primitive x^L exp(-a r^2), and D is one factor per",
            "              shell chosen so that the contracted function",
            "              sum_j COEF_j x^L exp(-a_j r^2) has unit norm (checked here to 1e-13).",
            "So COEF is the program's rcoef after renormalization: coef * N, then divided by",
            "the square root of the self-overlap of the contraction's x^L component. In psi4",
            "1.3.2 the same COEF multiplies every Cartesian component (no per-component",
            "factor), so a component x^a y^b z^c of a Cartesian shell has norm",
            "[(2a-1)!! (2b-1)!! (2c-1)!! / (2L-1)!!]^(1/2) (1/sqrt(3) for xy, 1/sqrt(15) for",
            "xyz); the program's functions carry the factor rmfac, the inverse of it.",
            "The exponents and ORIGINAL of a shell of 6-31G-type basis sets are the file's,",
            "with an SP line split in an s and a p shell.",
        ])
        for name, basis in OVERLAP_CASES:
            atoms = geoms[name]
            mol = psi4_molecule(atoms)
            bs = build(mol, basis, 0)
            sh = shells_by_atom(bs, len(atoms))
            f.write("case %s %s %d\n" % (name, basis, len(atoms)))
            for i, (el, _) in enumerate(atoms):
                f.write("atom %d %s %d\n" % (i + 1, el, len(sh[i])))
                for k, s in enumerate(sh[i], 1):
                    ex = [s.exp(j) for j in range(s.nprimitive)]
                    cf = [s.coef(j) for j in range(s.nprimitive)]
                    og = [s.original_coef(j) for j in range(s.nprimitive)]
                    n2 = xl_norm2(s.am, ex, cf)
                    if abs(n2 - 1) > 1e-13:
                        raise SystemExit("%s %s atom %d shell %d: x^L norm^2 %r" % (name, basis, i + 1, k, n2))
                    ratios = [c / (o * prim_norm(s.am, a)) for c, o, a in zip(cf, og, ex) if o != 0]
                    if max(ratios) - min(ratios) > 1e-13 * abs(ratios[0]):
                        raise SystemExit("%s %s atom %d shell %d: coef/(orig*N) not constant %r"
                                         % (name, basis, i + 1, k, ratios))
                    f.write("shell %d %d %d\n" % (k, s.am, s.nprimitive))
                    for a, o, c in zip(ex, og, cf):
                        f.write("prim %s %s %s\n" % (r17(a), r17(o), r17(c)))


def make_overlaps(out, geoms):
    names = []
    for name, basis in OVERLAP_CASES:
        atoms = geoms[name]
        mol = psi4_molecule(atoms)
        bs = build(mol, basis, 0)
        sh = shells_by_atom(bs, len(atoms))
        s = np.array(psi4.core.MintsHelper(bs).ao_overlap())
        mine = overlap_matrix(atoms, sh)
        diff = np.abs(s - mine).max()
        if diff > 1e-13:
            raise SystemExit("%s %s: psi4 overlap differs from the Obara-Saika check by %g" % (name, basis, diff))
        funcs = []
        for ia in range(len(atoms)):
            for k, shl in enumerate(sh[ia], 1):
                for comp in cart_components(shl.am):
                    funcs.append((ia + 1, k, shl.am) + comp)
        n = len(funcs)
        assert n == s.shape[0] == bs.nbf()
        fname = "overlap_%s_%s.txt" % (name, basis.lower().replace("*", "s").replace("+", "p"))
        names.append(fname)
        with open(os.path.join(out, fname), "w") as f:
            header(f, "Cartesian AO overlap matrix of %s in psi4's %s (puream false)." % (name, basis), [
                "psi4's MintsHelper.ao_overlap(), as psi4 gives it (not rescaled); checked here",
                "against an independent Obara-Saika evaluation (max difference %.1e)." % diff,
                "Layout:",
                "  molecule NAME NATOM, then NATOM lines atom I SYMBOL Z X Y Z (bohr)",
                "  basis BASIS NBF",
                "  func I ATOM SHELL L LX LY LZ    the NBF functions in psi4's order: atoms in",
                "      order, shells of an atom in the order of coefficients.txt (SHELL is the",
                "      shell number there), the components of a shell with LX descending, then",
                "      LY descending: d xx, xy, xz, yy, yz, zz; f xxx, xxy, xxz, xyy, xyz, xzz,",
                "      yyy, yyz, yzz, zzz (the program's order is xx, yy, zz, xy, xz, yz and",
                "      xxx, yyy, zzz, xyy, xxy, xxz, xzz, yzz, yyz, xyz)",
                "  s I J VALUE                     the lower triangle, J <= I, row by row",
                "psi4 1.3.2 normalizes every Cartesian function like the x^L component, so the",
                "diagonal is (2a-1)!!(2b-1)!!(2c-1)!!/(2L-1)!!: 1 for s, p, xx, yy, zz, 1/3",
                "for xy, xz, yz (and 1/5 for xxy, 1/15 for xyz). Divide S_IJ by",
                "sqrt(S_II S_JJ) to compare with unit-norm functions.",
            ])
            write_geometry(f, name, atoms)
            f.write("basis %s %d\n" % (basis, n))
            for i, fn in enumerate(funcs, 1):
                f.write("func %d %d %d %d %d %d %d\n" % ((i,) + fn))
            for i in range(n):
                for j in range(i + 1):
                    f.write("s %d %d %s\n" % (i + 1, j + 1, r17(s[i, j])))
    return names


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    os.makedirs(out, exist_ok=True)
    psi4.core.be_quiet()
    psi4.core.clean_options()
    geoms = {name: geometry(name) for name in SMALL + HEAVY}
    used = make_counts(out, geoms)
    make_shells(out, used)
    make_ecp(out, geoms)
    make_coefficients(out, geoms)
    names = make_overlaps(out, geoms)
    print("wrote counts.txt shells.txt ecp.txt coefficients.txt %s in %s" % (" ".join(names), out))


if __name__ == "__main__":
    main()
