// The file transfers of the file layer: many formatted lines, direct-access
// records of the largest basis (nfmx functions), one large unformatted record.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "main/blocks/limits.hpp"
#include "main/win32/fio.hpp"

namespace {

std::string scratch_path(const char* what) {
  return (std::filesystem::temp_directory_path() / (std::string("fio_bench_") + what + "_" +
                                                    std::to_string(::getpid())))
      .string();
}

fio::OpenSpec open_spec(const std::string& file, fio::Form form, fio::Access access = fio::Access::Sequential,
                   std::int64_t recl = 0) {
  fio::OpenSpec s;
  s.file = file;
  s.form = form;
  s.access = access;
  s.status = fio::Status::Replace;
  s.recl = recl;
  return s;
}

// 10^5 records of 80 characters written to a file, closed (flushed) each time.
void BM_FormattedLines(benchmark::State& st) {
  const std::string path = scratch_path("lines");
  const std::string line(80, 'x');
  for (auto _ : st) {
    fio::open(60, open_spec(path, fio::Form::Formatted));
    for (int i = 0; i < 100000; ++i) fio::write_record(60, line);
    fio::close(60);
  }
  st.SetBytesProcessed(std::int64_t(st.iterations()) * 100000 * 81);
  std::filesystem::remove(path);
}
BENCHMARK(BM_FormattedLines)->Unit(benchmark::kMillisecond);

// The same count of lines through the formatter: a matrix-listing line each.
void BM_FormattedMatrixLines(benchmark::State& st) {
  const std::string path = scratch_path("matrix");
  const double v[5] = {0.123456789, -12.5, 3.0e-4, 99.999999, -0.5};
  for (auto _ : st) {
    fio::open(61, open_spec(path, fio::Form::Formatted));
    for (int i = 0; i < 100000; ++i) fio::fwrite(61, "(1x,i5,5f12.6)", i % 5000, v[0], v[1], v[2], v[3], v[4]);
    fio::close(61);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_FormattedMatrixLines)->Unit(benchmark::kMillisecond);

// Reading 10^5 lines back.
void BM_ReadLines(benchmark::State& st) {
  const std::string path = scratch_path("read");
  fio::open(62, open_spec(path, fio::Form::Formatted));
  const std::string line(80, 'y');
  for (int i = 0; i < 100000; ++i) fio::write_record(62, line);
  std::string rec;
  for (auto _ : st) {
    fio::rewind(62);
    for (int i = 0; i < 100000; ++i) fio::read_record(62, rec);
    benchmark::DoNotOptimize(rec);
  }
  fio::close(62, true);
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

// Direct-access records of nfmx reals (one matrix column of the largest
// basis): 1000 written, then read back in reverse order.
void BM_DirectColumns(benchmark::State& st) {
  const std::string path = scratch_path("direct");
  constexpr int kReals = plimit::nfmx, kRecords = 1000;
  fio::open(63, open_spec(path, fio::Form::Unformatted, fio::Access::Direct, 2 * kReals));
  std::vector<double> col(kReals, 1.25);
  for (auto _ : st) {
    for (int r = 1; r <= kRecords; ++r) fio::dwrite(63, r, col.data(), col.size() * 8);
    for (int r = kRecords; r >= 1; --r) fio::dread(63, r, col.data(), col.size() * 8);
    benchmark::DoNotOptimize(col.data());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations()) * 2 * kRecords * kReals * 8);
  fio::close(63, true);
}
BENCHMARK(BM_DirectColumns)->Unit(benchmark::kMillisecond);

// One unformatted record of 200 MB written and read back.
void BM_LargeRecord(benchmark::State& st) {
  const std::string path = scratch_path("large");
  std::vector<double> v(25000000, 0.5);
  fio::RecordIn in;
  fio::open(64, open_spec(path, fio::Form::Unformatted));
  for (auto _ : st) {
    fio::rewind(64);
    fio::uwrite(64, v.data(), v.size() * 8);
    fio::rewind(64);
    fio::uread(64, in);
    benchmark::DoNotOptimize(in.buffer().data());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations()) * 2 * std::int64_t(v.size()) * 8);
  fio::close(64, true);
}
BENCHMARK(BM_LargeRecord)->Unit(benchmark::kMillisecond);

}  // namespace
