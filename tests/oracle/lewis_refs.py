#!/usr/bin/python3
"""Makes the Lewis-structure references of tests/fixtures/lewis/.

For every molecule of the table below (a SMILES string and its charge) the
script
  1. builds a geometry with RDKit: AddHs, EmbedMolecule with a fixed seed,
     then an MMFF94 optimization (UFF for a molecule MMFF has no parameters
     for, which is BF3; cyclobutadiene_rect takes the rectangular geometry
     given below), and writes it as <name>.xyz in angstroms (heavy
     atoms in SMILES order, then the hydrogens, as AddHs numbers them);
     MMFF94 gives CO2 and N2 single-bond lengths (C-O 1.405, N-N 1.460
     angstrom), so those two take UFF as well (1.237 and 1.120);
  2. reads that xyz file back with Open Babel's xyz reader, which connects
     the atoms and perceives bond orders from the coordinates alone, and
     records each bond with its order;
  3. enumerates RDKit's resonance structures of the SMILES molecule
     (ResonanceMolSupplier with KEKULE_ALL, no charge separation: every
     Kekule structure of every charge distribution): its bond orders, and per atom the formal charge and the lone
     pairs, (outer electrons - formal charge - sum of bond orders) / 2;
  4. lists the simple cycles of the bond graph (networkx: every simple cycle
     of the undirected graph of length 3 or more, each once, found as the
     simple cycles of the directed graph with both directions of each bond,
     two-atom cycles dropped and each ring's two directions merged), with
     their sizes and whether RDKit calls them aromatic (every bond of the
     cycle aromatic in the sanitized SMILES molecule) and whether the cycle
     is one of RDKit's smallest set of smallest rings.
Everything goes to <name>.refs (format in tests/fixtures/lewis/README.md).
The seed and the formats are fixed, so a rerun with the same packages
rewrites the same bytes.

Needs RDKit 2022.09, Open Babel 3.1.1 (Python module openbabel) and
networkx 2.8 (Debian: python3-rdkit, python3-openbabel, python3-networkx).
Run from anywhere:
    /usr/bin/python3 tests/oracle/lewis_refs.py [OUT_DIR]
OUT_DIR defaults to tests/fixtures/lewis of this source tree.
"""

import math
import os
import sys

import networkx as nx
from openbabel import openbabel as ob
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem
from rdkit.Geometry import Point3D

SEED = 20240521

# name, SMILES, molecular charge
# Molecules whose MMFF94 geometry is plainly wrong: optimized with UFF.
UFF_ONLY = {"co2", "n2"}

MOLECULES = [
    ("h2o", "O", 0),
    ("nh3", "N", 0),
    ("ch4", "C", 0),
    ("c2h4", "C=C", 0),
    ("c2h2", "C#C", 0),
    ("hcn", "C#N", 0),
    ("co2", "O=C=O", 0),
    ("h2co", "C=O", 0),
    ("acetic_acid", "CC(=O)O", 0),
    ("methanol", "CO", 0),
    ("bf3", "FB(F)F", 0),
    ("n2", "N#N", 0),
    ("benzene", "c1ccccc1", 0),
    ("pyridine", "c1ccncc1", 0),
    ("pyrrole", "c1cc[nH]c1", 0),
    ("furan", "c1ccoc1", 0),
    ("thiophene", "c1ccsc1", 0),
    ("naphthalene", "c1ccc2ccccc2c1", 0),
    ("cyclohexane", "C1CCCCC1", 0),
    ("cyclobutadiene", "C1=CC=C1", 0),
    ("cyclobutadiene_rect", "C1=CC=C1", 0),
    ("cyclooctatetraene", "C1=CC=CC=CC=C1", 0),
    ("phenol", "Oc1ccccc1", 0),
    ("acetate", "CC(=O)[O-]", -1),
    ("nh4", "[NH4+]", 1),
    ("nitromethane", "C[N+](=O)[O-]", 0),
    ("nitrate", "[N+](=O)([O-])[O-]", -1),
]


# Molecules given a geometry of their own instead of a force field's: the
# rectangular cyclobutadiene (C=C 1.35, C-C 1.57, C-H 1.08 angstrom, the
# hydrogens on the diagonals), near its computed equilibrium structure;
# MMFF94 makes the ring nearly square. Atoms in SMILES order, then the
# hydrogens of C1..C4.
def _rect_c4h4():
    a, b, ch = 1.35 / 2, 1.57 / 2, 1.08
    r = math.hypot(a, b)
    carbons = [(-a, b), (a, b), (a, -b), (-a, -b)]
    hydrogens = [(x * (1 + ch / r), y * (1 + ch / r)) for x, y in carbons]
    return [(x, y, 0.0) for x, y in carbons + hydrogens]


GIVEN = {"cyclobutadiene_rect": ("rectangular D2h geometry", _rect_c4h4())}


def build(name, smiles):
    """The molecule with hydrogens and one optimized conformer."""
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if AllChem.EmbedMolecule(mol, randomSeed=SEED) != 0:
        raise SystemExit("embedding failed: " + smiles)
    if name in GIVEN:
        field, coords = GIVEN[name]
        conf = mol.GetConformer()
        for i, p in enumerate(coords):
            conf.SetAtomPosition(i, Point3D(*p))
        return mol, field
    if name not in UFF_ONLY and AllChem.MMFFHasAllMoleculeParams(mol):
        AllChem.MMFFOptimizeMolecule(mol, maxIters=2000)
        field = "MMFF94"
    else:
        AllChem.UFFOptimizeMolecule(mol, maxIters=2000)
        field = "UFF"
    return mol, field


def xyz_text(mol, name):
    conf = mol.GetConformer()
    lines = [str(mol.GetNumAtoms()), name]
    for a in mol.GetAtoms():
        p = conf.GetAtomPosition(a.GetIdx())
        x, y, z = (0.0 if abs(v) < 5e-7 else v for v in (p.x, p.y, p.z))
        lines.append("%-2s %12.6f %12.6f %12.6f" % (a.GetSymbol(), x, y, z))
    return "\n".join(lines) + "\n"


def openbabel_bonds(path):
    conv = ob.OBConversion()
    conv.SetInFormat("xyz")
    m = ob.OBMol()
    if not conv.ReadFile(m, path):
        raise SystemExit("Open Babel cannot read " + path)
    bonds = []
    for b in ob.OBMolBondIter(m):
        i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        bonds.append((min(i, j), max(i, j), b.GetBondOrder()))
    return sorted(bonds)


def resonance_structures(mol):
    """Each structure: (bonds [(i, j, order)], atoms [(a, lone pairs, charge)])."""
    pt = Chem.GetPeriodicTable()
    supp = Chem.ResonanceMolSupplier(mol, Chem.KEKULE_ALL)
    out = []
    for k in range(len(supp)):
        s = Chem.Mol(supp[k])
        # The supplier hands out each structure with its own Kekule bonds;
        # kekulizing again would give every one the same pattern.
        if any(b.GetBondType() == Chem.BondType.AROMATIC for b in s.GetBonds()):
            Chem.Kekulize(s, clearAromaticFlags=True)
        bonds = []
        order_sum = [0] * s.GetNumAtoms()
        for b in s.GetBonds():
            i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
            o = int(round(b.GetBondTypeAsDouble()))
            bonds.append((min(i, j) + 1, max(i, j) + 1, o))
            order_sum[i] += o
            order_sum[j] += o
        atoms = []
        for a in s.GetAtoms():
            q = a.GetFormalCharge()
            e = pt.GetNOuterElecs(a.GetAtomicNum()) - q - order_sum[a.GetIdx()]
            if e < 0 or e % 2:
                raise SystemExit("odd or negative lone electrons at atom %d" % (a.GetIdx() + 1))
            atoms.append((a.GetIdx() + 1, e // 2, q))
        entry = (sorted(bonds), atoms)
        if entry not in out:
            out.append(entry)
    return out


def simple_cycles(mol):
    """Every simple cycle of the bond graph, each once: (atoms from the
    smallest, in ring order towards its smaller neighbour; aromatic; in SSSR)."""
    g = nx.Graph()
    g.add_nodes_from(range(1, mol.GetNumAtoms() + 1))
    for b in mol.GetBonds():
        g.add_edge(b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1)
    seen = {}
    for c in nx.simple_cycles(g.to_directed()):
        if len(c) < 3:
            continue
        start = c.index(min(c))
        ring = c[start:] + c[:start]
        if ring[-1] < ring[1]:
            ring = [ring[0]] + ring[1:][::-1]
        seen[tuple(ring)] = True
    sssr = {frozenset(a + 1 for a in r) for r in mol.GetRingInfo().AtomRings()}
    out = []
    for ring in sorted(seen, key=lambda r: (len(r), r)):
        arom = True
        for k in range(len(ring)):
            b = mol.GetBondBetweenAtoms(ring[k] - 1, ring[(k + 1) % len(ring)] - 1)
            arom = arom and b.GetIsAromatic()
        out.append((list(ring), int(arom), int(frozenset(ring) in sssr)))
    return out


def refs_text(name, smiles, charge, field, mol, obonds, reson, cycles):
    lines = [
        "# %s: %s, geometry RDKit %s (seed %d) / %s" % (name, smiles, Chem.rdBase.rdkitVersion, SEED, field),
        "# ob_bond i j order: Open Babel %s bond perception from %s.xyz" % (ob.OBReleaseVersion(), name),
        "# structure k, then bond i j order and atom a lone_pairs formal_charge: RDKit resonance structures",
        "# cycle size aromatic in_sssr atoms...: networkx %s simple cycles" % nx.__version__,
        "charge %d" % charge,
        "atoms %d" % mol.GetNumAtoms(),
    ]
    for i, j, o in obonds:
        lines.append("ob_bond %d %d %d" % (i, j, o))
    lines.append("structures %d" % len(reson))
    for k, (bonds, atoms) in enumerate(reson, 1):
        lines.append("structure %d" % k)
        for i, j, o in bonds:
            lines.append("bond %d %d %d" % (i, j, o))
        for a, lp, q in atoms:
            lines.append("atom %d %d %d" % (a, lp, q))
    lines.append("cycles %d" % len(cycles))
    for ring, arom, insssr in cycles:
        lines.append("cycle %d %d %d %s" % (len(ring), arom, insssr, " ".join(str(a) for a in ring)))
    return "\n".join(lines) + "\n"


def main():
    RDLogger.DisableLog("rdApp.*")
    ob.obErrorLog.SetOutputLevel(0)
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "fixtures", "lewis")
    os.makedirs(out_dir, exist_ok=True)
    for name, smiles, charge in MOLECULES:
        mol, field = build(name, smiles)
        if Chem.GetFormalCharge(mol) != charge:
            raise SystemExit("charge of %s is not %d" % (name, charge))
        xyz = os.path.join(out_dir, name + ".xyz")
        with open(xyz, "w") as f:
            f.write(xyz_text(mol, name))
        obonds = openbabel_bonds(xyz)
        heavy = Chem.MolFromSmiles(smiles)
        withh = Chem.AddHs(heavy)
        text = refs_text(name, smiles, charge, field, mol, obonds, resonance_structures(withh),
                         simple_cycles(withh))
        with open(os.path.join(out_dir, name + ".refs"), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
