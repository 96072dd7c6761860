// Dense square matrices of the SCF tests, column-major, by plain loops.
#pragma once

#include <cstddef>
#include <vector>

namespace scftest {

using Mat = std::vector<double>;

// The transpose of the n x n matrix a.
inline Mat transpose(const Mat& a, int n) {
  Mat t(a.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) t[std::size_t(j + i * n)] = a[std::size_t(i + j * n)];
  return t;
}

}  // namespace scftest
