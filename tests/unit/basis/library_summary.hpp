// The summary of the committed basis-set library that
// tools/make_basis_library.py writes (tests/fixtures/basis/library_summary.txt):
// one row per set and element with what the reader must return.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.hpp"

namespace library_summary {

struct Row {
  std::string request, symbol, bname;
  int z = 0, nd = 0, ncon = 0, nash = 0, nfun = 0, lpmax = 0, lpcor = 0, nterm = 0, psum = 0;
  double zsum = 0, csum = 0, esum = 0;
};

inline std::vector<Row> rows() {
  std::ifstream in(source_dir() / "tests/fixtures/basis/library_summary.txt");
  std::vector<Row> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Row r;
    s >> r.request >> r.z >> r.symbol >> r.bname >> r.nd >> r.ncon >> r.nash >> r.nfun >> r.lpmax >> r.lpcor >>
        r.nterm >> r.psum >> r.zsum >> r.csum >> r.esum;
    if (!s) ADD_FAILURE() << "bad summary line: " << line;
    out.push_back(r);
  }
  return out;
}

}  // namespace library_summary
