// Atom labels in the messages of the coordinate choice and the generator.
#pragma once

#include <initializer_list>
#include <string>

#include "main/blocks/all.hpp"

namespace coordtext {

// The 4-character label of atom a.
inline std::string label(int a) { return atlabel.atlab(a).str(); }

// The labels of the atoms joined by " - ".
inline std::string joined(std::initializer_list<int> atoms) {
  std::string s;
  for (int a : atoms) {
    if (!s.empty()) s += " - ";
    s += label(a);
  }
  return s;
}

}  // namespace coordtext
