#!/usr/bin/env python3
"""Writes molecules.txt: the titrated molecules of the pKa-group tests.

Each molecule comes from its SMILES through RDKit (explicit hydrogens,
ETKDG embedding with a fixed seed, MMFF relaxation). Per molecule the file
holds the atoms (atomic number, x, y, z in angstrom; heavy atoms in SMILES
order, then the hydrogens), the bonds with their Kekule orders, and every
ring of RDKit's smallest set with its aromatic flag. The tests take the bonds
and rings as the Lewis tables of the molecule and the coordinates for the
bond matrix by covalent radii.

Run from the source tree:
    /usr/bin/python3 tests/oracle/lewis_pka/make_molecules.py > tests/fixtures/lewis_pka/molecules.txt
"""
import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem

MOLECULES = [
    ("acetic_acid", "CC(=O)O"),
    ("methanol", "CO"),
    ("phenol", "Oc1ccccc1"),
    ("methanethiol", "CS"),
    ("thiophenol", "Sc1ccccc1"),
    ("thioacetic_acid", "CC(=O)S"),
    ("acetohydroxamic_acid", "CC(=O)NO"),
    ("methanesulfonic_acid", "CS(=O)(=O)O"),
    ("methanesulfinic_acid", "CS(=O)O"),
    ("ammonium", "[NH4+]"),
    ("methylammonium", "C[NH3+]"),
    ("ethylammonium", "CC[NH3+]"),
    ("isopropylammonium", "CC(C)[NH3+]"),
    ("dimethylammonium", "C[NH2+]C"),
    ("trimethylammonium", "C[NH+](C)C"),
    ("anilinium", "[NH3+]c1ccccc1"),
    ("piperidinium", "[NH2+]1CCCCC1"),
    ("pyridin4ylammonium", "[NH3+]c1ccncc1"),
    ("pyridinium", "[nH+]1ccccc1"),
    ("methaniminium", "C=[NH2+]"),
    ("hydronium", "[OH3+]"),
    ("fluoroform", "C(F)(F)F"),
]


def main():
    print("# made by make_molecules.py with RDKit", rdkit.__version__)
    for name, smiles in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        params = AllChem.ETKDGv3()
        params.randomSeed = 20240527
        if AllChem.EmbedMolecule(mol, params) != 0:
            raise SystemExit("embedding failed for " + name)
        AllChem.MMFFOptimizeMolecule(mol, maxIters=2000)
        conf = mol.GetConformer()
        kek = Chem.Mol(mol)
        Chem.Kekulize(kek, clearAromaticFlags=True)
        print("molecule", name, smiles, mol.GetNumAtoms())
        for a in mol.GetAtoms():
            p = conf.GetAtomPosition(a.GetIdx())
            print("atom %d %.6f %.6f %.6f" % (a.GetAtomicNum(), p.x, p.y, p.z))
        for b in kek.GetBonds():
            print("bond %d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1,
                                     int(round(b.GetBondTypeAsDouble()))))
        ri = mol.GetRingInfo()
        for ring in ri.AtomRings():
            arom = all(mol.GetAtomWithIdx(i).GetIsAromatic() for i in ring)
            print("ring %d %s" % (1 if arom else 0, " ".join(str(i + 1) for i in ring)))
        print("end")


if __name__ == "__main__":
    main()
