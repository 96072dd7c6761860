// Reader of FCIDUMP files: one- and two-electron integrals over orthonormal
// orbitals, as integral and SCF packages export them.
//
// The file is a namelist header
//   &FCI NORB=n, NELEC=m, MS2=s, ORBSYM=o1,o2,...,on, ISYM=k,
//   &END            (or "/")
// (names in any case, items separated by commas, blanks or line breaks,
// other names such as UHF ignored), then one integral per line,
// "value i j k l", orbitals numbered from 1:
//   i j k l > 0        the two-electron integral (ij|kl), given once for its
//                      eight equal orderings
//   i j > 0, k = l = 0 the one-electron integral h(i,j) = h(j,i)
//   i > 0, j = k = l = 0  an orbital energy (kept, not needed by the integrals)
//   all four 0         the core energy (nuclear repulsion and frozen core)
// Values are Fortran reals (D or E exponents). An integral given again
// replaces the earlier value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace fcidump {

class Integrals {
 public:
  int norb = 0;
  int nelec = 0;
  int ms2 = 0;
  int isym = 1;
  std::vector<int> orbsym;     // one entry per orbital (all 1 when not given)
  double ecore = 0.0;
  std::vector<double> eorb;    // orbital energies, 0 where not given

  // Empties every table and sizes them for n orbitals.
  void resize(int n);

  // Orbitals are numbered 1..norb.
  double h(int i, int j) const { return h_[tri(i, j)]; }
  double eri(int i, int j, int k, int l) const { return eri_[tri(tri(i, j) + 1, tri(k, l) + 1)]; }
  void set_h(int i, int j, double v) { h_[tri(i, j)] = v; }
  void set_eri(int i, int j, int k, int l, double v) { eri_[tri(tri(i, j) + 1, tri(k, l) + 1)] = v; }

 private:
  // Packed index of the unordered couple (a, b), both from 1, counted from 0.
  static std::size_t tri(int a, int b) {
    const std::size_t hi = std::size_t(a > b ? a : b), lo = std::size_t(a > b ? b : a);
    return hi * (hi - 1) / 2 + lo - 1;
  }
  std::vector<double> h_, eri_;
};

// Reads an FCIDUMP file. On refusal returns false with one line in error
// naming the file (as given in name) and, for an integral, its line:
// "NAME line 12: index 5 above NORB = 4".
bool parse(std::istream& in, const std::string& name, Integrals& out, std::string& error);
bool read(const std::string& path, Integrals& out, std::string& error);

}  // namespace fcidump
