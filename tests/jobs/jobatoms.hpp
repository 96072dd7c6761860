// The molecule of a job-test program: one atom per line of the file "atoms"
// in the job directory (label, atomic number, x, y, z in bohr), standing in
// for the geometry reader.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "main/blocks/all.hpp"

inline void load_atoms() {
  std::ifstream in("atoms");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string label;
    int z = 0;
    double x = 0, y = 0, w = 0;
    if (!(s >> label >> z >> x >> y >> w)) continue;
    ++n;
    atlabel.atlab(n) = label;
    atlabel.atlab0(n) = label;
    atomtab.iatno(n) = z;
    atomtab.xyz(n, 1) = x;
    atomtab.xyz(n, 2) = y;
    atomtab.xyz(n, 3) = w;
    const int real = z > 0 ? 1 : 0;
    atomtab.iatbas(n) = real;
    atomtab.iatgrd(n) = real;
    atomtab.iatdaf(n) = real;
    atomtab.iatnuc(n) = real;
    atomtab.charge(n) = z;
    atomtab.ichg(n) = z;
  }
  molsize.natom = n;
}
