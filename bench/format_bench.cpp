// The formatter and the numeric reader of the file layer on the hot paths:
// matrix-printing and listing lines, the reading of many real fields, one
// formatted READ of a record, the free-form reads of the point-group result
// file, and the isotope-mass file read by READMASS on every fresh road.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_scratch.hpp"
#include "main/input/masses.hpp"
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

// 10**5 real fields with 17 significant digits, as the point-group result
// file writes its coordinates: too many digits for the exact fast path.
void BM_ReadLongRealFields(benchmark::State& st) {
  std::vector<std::string> fields;
  fields.reserve(100000);
  char buf[40];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(buf, sizeof buf, "%25.16f", (i - 50000) * 1.37e-4 + 1.0 / 3.0);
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
BENCHMARK(BM_ReadLongRealFields)->Unit(benchmark::kMillisecond);

// One formatted READ of an isotope-mass record from a text.
void BM_ReadMassRecordText(benchmark::State& st) {
  const std::string rec = " 26     56   55.934936326 1";
  for (auto _ : st) {
    std::int32_t z = 0, iso = 0, flag = 0;
    double mass = 0.0;
    int ios = fio::read_text(rec, "(i3,4x,i3,2x,f13.9,i2)", fio::Targets(z, iso, mass, flag));
    benchmark::DoNotOptimize(ios);
    benchmark::DoNotOptimize(mass);
  }
}
BENCHMARK(BM_ReadMassRecordText);

// A file of n lines, written once in the scratch folder; returns its name.
std::string scratch_file(const char* name, const std::vector<std::string>& lines) {
  enter_scratch_dir("format_bench");
  if (FILE* f = std::fopen(name, "w")) {
    for (const auto& l : lines) std::fprintf(f, "%s\n", l.c_str());
    std::fclose(f);
  }
  return name;
}

// 3000 formatted READs of isotope-mass records from a unit, the file rewound
// between passes.
void BM_ReadMassRecordsUnit(benchmark::State& st) {
  std::vector<std::string> lines;
  char buf[64];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(buf, sizeof buf, "%3d    %3d  %13.9f%2d", 1 + i / 30, i % 300, 1.0 + i * 0.0371, i % 30 == 0);
    lines.emplace_back(buf);
  }
  fio::OpenSpec conn;
  conn.file = scratch_file("mass_records.txt", lines);
  conn.status = fio::Status::Old;
  fio::open(31, conn);
  for (auto _ : st) {
    fio::rewind(31);
    double sum = 0;
    for (int i = 0; i < 3000; ++i) {
      std::int32_t z = 0, iso = 0, flag = 0;
      double mass = 0.0;
      fio::read(31, "(i3,4x,i3,2x,f13.9,i2)", fio::Targets(z, iso, mass, flag));
      sum += mass + z;
    }
    benchmark::DoNotOptimize(sum);
  }
  fio::close(31);
  st.SetItemsProcessed(st.iterations() * 3000);
}
BENCHMARK(BM_ReadMassRecordsUnit)->Unit(benchmark::kMicrosecond);

// 3000 list-directed reads of centre lines (a number and three coordinates
// with 17 digits) from a unit, as RDSYM reads symtry.lis.
void BM_ReadCentreLinesUnit(benchmark::State& st) {
  std::vector<std::string> lines;
  char buf[128];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(buf, sizeof buf, "%5d%25.16f%25.16f%25.16f", i + 1, -6.5127745370286911 + i * 1e-3,
                  2.1709248456762271 - i * 7e-4, (i % 7) * 0.37);
    lines.emplace_back(buf);
  }
  fio::OpenSpec conn;
  conn.file = scratch_file("centre_lines.txt", lines);
  conn.status = fio::Status::Old;
  fio::open(32, conn);
  for (auto _ : st) {
    fio::rewind(32);
    double sum = 0;
    for (int i = 0; i < 3000; ++i) {
      std::int32_t m = 0;
      double x = 0, y = 0, z = 0;
      fio::read_list(32, fio::Targets(m, x, y, z));
      sum += x + y + z + m;
    }
    benchmark::DoNotOptimize(sum);
  }
  fio::close(32);
  st.SetItemsProcessed(st.iterations() * 3000);
}
BENCHMARK(BM_ReadCentreLinesUnit)->Unit(benchmark::kMicrosecond);

// READMASS on the shipped data/default.mass (about 3000 records).
void BM_ReadMass(benchmark::State& st) {
  setenv("FORT23", VYR_SOURCE_DIR "/data/default.mass", 1);
  for (auto _ : st) {
    READMASS();
    benchmark::DoNotOptimize(masstab.nmass);
  }
}
BENCHMARK(BM_ReadMass)->Unit(benchmark::kMicrosecond);

// Typical listing lines written to a unit file: a centre line, a labelled
// integer, a text line and a free-form line; the file is rewound every
// 4096 lines so that it stays small.
void BM_WriteListingLines(benchmark::State& st) {
  enter_scratch_dir("format_bench");
  fio::OpenSpec conn;
  conn.file = "listing.txt";
  fio::open(33, conn);
  int n = 0;
  for (auto _ : st) {
    if (++n % 1024 == 0) fio::rewind(33);
    fio::fwrite(33, "(i5,3f20.10)", n, -6.5127745370286911, 0.0, 1.3417053416495341);
    fio::fwrite(33, "(1x,a,i5,2a,i6)", "record", n, " of the file: ", "atomic number", 104);
    fio::fwrite(33, "(a)", " Symmetry Information for Point Group Ih");
    fio::lwrite(33, " Number of symmetry operations ", n);
  }
  fio::close(33);
  st.SetItemsProcessed(st.iterations() * 4);
}
BENCHMARK(BM_WriteListingLines);

}  // namespace
