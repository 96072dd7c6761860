// The reference molecules of the point-group tests
// (tests/fixtures/pointgroup/molecules.txt, made by
// tools/make_pointgroup_molecules.py), read once, in file order.
#pragma once

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/support.hpp"

// Parses a text table of molecules into memory and finds entries by name. A line whose first word
// is "molecule" starts an entry, and the centre lines after it go to the latest entry. The list is
// built on the first call, and both functions return references into it, so callers need no copy.
struct RefCentre {
  std::string element;
  int type = 0;               // equivalence type
  std::array<double, 3> x{};  // bohr
};

struct RefMolecule {
  std::string name, group;  // the group as the library names it
  int nops = 0;
  std::vector<RefCentre> centres;
};

inline const std::vector<RefMolecule>& reference_molecules() {
  static const std::vector<RefMolecule> list = [] {
    std::vector<RefMolecule> v;
    std::ifstream in(source_dir() / "tests/fixtures/pointgroup/molecules.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream s(line);
      std::string word;
      s >> word;
      if (word == "molecule") {
        RefMolecule m;
        int n = 0;
        s >> m.name >> m.group >> m.nops >> n;
        v.push_back(m);
        continue;
      }
      RefCentre c;
      c.element = word;
      s >> c.type >> c.x[0] >> c.x[1] >> c.x[2];
      // A centre is kept only if its type and three coordinates were all read and a molecule line
      // came before it.
      if (!v.empty() && s) v.back().centres.push_back(c);
    }
    return v;
  }();
  return list;
}

// Scans in file order, so the first of two equal names wins; an unknown name throws.
inline const RefMolecule& reference_molecule(const std::string& name) {
  for (const RefMolecule& m : reference_molecules())
    if (m.name == name) return m;
  throw std::out_of_range("no reference molecule " + name);
}
