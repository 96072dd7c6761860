// The formatter and the numeric reader of the file layer on the hot paths:
// one matrix-printing line and the reading of many real fields.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "main/win32/fio.hpp"

namespace {

// One line of a matrix listing: a row number and five values, the format
// cached after the first call.
void BM_FormatMatrixLine(benchmark::State& st) {
  const double v[5] = {0.123456789, -12.5, 3.0e-4, 99.999999, -0.5};
  int row = 0;
  for (auto _ : st) {
    auto r = fio::format("(1x,i5,5f12.6)", fio::Items(++row % 5000, v[0], v[1], v[2], v[3], v[4]));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FormatMatrixLine);

void BM_FormatScientificLine(benchmark::State& st) {
  const double v[4] = {6.02214076e23, -1.0e-30, 5.0e-7, 1.25e-300};
  for (auto _ : st) {
    auto r = fio::format("(1pe15.6,1pe14.3,1pe10.2,d20.10)", fio::Items(v[0], v[1], v[2], v[3]));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FormatScientificLine);

void BM_ListDirectedLine(benchmark::State& st) {
  for (auto _ : st) {
    auto r = fio::list_directed(fio::Items(" energy =", -76.0107465155, " iterations", 12));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ListDirectedLine);

// 10**5 real fields of 12 characters.
void BM_ReadRealFields(benchmark::State& st) {
  std::vector<std::string> fields;
  fields.reserve(100000);
  char buf[32];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(buf, sizeof buf, "%12.6f", (i - 50000) * 0.0137);
    fields.emplace_back(buf);
  }
  for (auto _ : st) {
    double sum = 0;
    for (const auto& f : fields) {
      double x;
      if (fio::read_real_field(f, 0, x)) sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * 100000);
}
BENCHMARK(BM_ReadRealFields)->Unit(benchmark::kMillisecond);

}  // namespace
