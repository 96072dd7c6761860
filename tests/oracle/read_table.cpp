// Reads the cases of read_cases.txt through the file layer and prints what
// it got, in the layout of read_oracle.f90; the two outputs must be
// identical byte for byte.
// Usage: read_table <output file> <case file>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "main/win32/fio.hpp"

namespace {

// Opened by main and written through say(), which adds no line end. The line for one case is put
// together from several calls, and the last of them brings the line end.
std::FILE* out = nullptr;

void say(const std::string& s) { std::fwrite(s.data(), 1, s.size(), out); }

// Turns backslash-t into a tab and leaves other backslashes as they are, including one at the very
// end.
std::string unescape(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') {
      r.push_back('\t');
      ++i;
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

// Cuts at the two characters backslash and n, not at real line ends. There is always at least one
// record: an empty text gives one empty record, and a mark at the end adds another.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> r;
  std::size_t b = 0;
  while (true) {
    std::size_t k = s.find("\\n", b);
    if (k == std::string::npos) {
      r.push_back(unescape(s.substr(b)));
      return r;
    }
    r.push_back(unescape(s.substr(b, k - b)));
    b = k + 2;
  }
}

std::string status(int ios) { return ios == 0 ? "ok" : (ios < 0 ? "end" : "error"); }

// Prints the bits, so that a difference in the last place or in the sign of zero is seen. The
// leading blank is part of the result; -7.25 gives " C01D000000000000".
std::string hex(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, 8);
  char buf[32];
  std::snprintf(buf, sizeof buf, " %016llX", static_cast<unsigned long long>(b));
  return buf;
}

void one_field(const std::string& w, const std::string& d) {
  std::size_t n = w.size();
  std::string f;
  std::size_t l = d.size();
  bool i8 = d.back() == '8';
  for (std::size_t k = 0; k < l; ++k) {
    // Fills in the width: with the field "12.5", "(f#.2)" becomes "(f4.2)" and "(f+.1)" becomes
    // "(f8.1)", wider than the text. An 8 at the very end is dropped and selects the 64-bit
    // reader.
    if (d[k] == '#') f += std::to_string(n);
    else if (d[k] == '+') f += std::to_string(n + 4);
    else if (d[k] == '8' && k == l - 1) break;
    else f += d[k];
  }
  say(f + " [" + w + "] ");
  if (i8) {
    std::int64_t v = -7;
    bool ok = fio::read_int_field(w, v);
    say(ok ? "ok " + std::to_string(v) + "\n" : "error\n");
  } else if (f.find('i') != std::string::npos) {
    std::int32_t v = -7;
    int ios = fio::read_text(w, f, fio::Targets(v));
    say(ios > 0 ? "error\n" : status(ios) + " " + std::to_string(v) + "\n");
  } else if (f.find('l') != std::string::npos) {
    bool v = true;
    int ios = fio::read_text(w, f, fio::Targets(v));
    say(ios > 0 ? "error\n" : status(ios) + (v ? " T\n" : " F\n"));
  } else {
    // A start value that is easy to recognise, so a read that reports success but leaves its
    // target alone can be seen in the output.
    double x = -7.25;
    int ios;
    // These two layouts call the field reader directly, which answers yes or no, so "end" cannot
    // come from this branch. The others go through the whole format machinery.
    if (d == "(f#.0)" || d == "(f#.2)") {
      ios = fio::read_real_field(w, d == "(f#.0)" ? 0 : 2, x) ? 0 : 1;
    } else {
      ios = fio::read_text(w, f, fio::Targets(x));
    }
    say(ios > 0 ? "error\n" : status(ios) + hex(x) + "\n");
  }
}

// A cursor over records that it does not own; the vector has to outlive the read.
struct Recs {
  const std::vector<std::string>* v;
  std::size_t i = 0;
};

// Hands out one record for each call. False means there are no more, which is how the reader
// learns of the end of the input.
bool next_rec(void* ctx, std::string& rec) {
  auto* r = static_cast<Recs*>(ctx);
  if (r->i >= r->v->size()) return false;
  rec = (*r->v)[r->i++];
  return true;
}

void doread(const std::vector<std::string>& recs, const std::string& fmt, bool list, const std::string& kinds) {
  double r[8];
  std::int32_t i4[8];
  std::int64_t i8[8];
  char c[8][6];
  char s[8][2];
  bool lg[8];
  // The targets are filled beforehand, so that those a short input never reaches show up as -7.25,
  // -7, z or T.
  for (int k = 0; k < 8; ++k) {
    r[k] = -7.25;
    i4[k] = -7;
    i8[k] = -7;
    std::memset(c[k], 'z', 6);
    std::memset(s[k], 'z', 2);
    lg[k] = true;
  }
  // Each array has eight slots, so with at most eight letters no single kind can run past its own
  // array.
  if (kinds.size() > 8) {
    std::fprintf(stderr, "too many targets\n");
    std::exit(2);
  }
  fio::Targets t;
  int ir = 0, ii = 0, ij = 0, ic = 0, is = 0, il = 0;
  // Each letter takes the next free slot of its kind: "rir" uses r[0], i4[0] and r[1]. The order
  // of the letters is the order of the input list.
  for (char k : kinds) {
    switch (k) {
      case 'r': t.add(r[ir++]); break;
      case 'i': t.add(i4[ii++]); break;
      case 'j': t.add(i8[ij++]); break;
      case 'c': t.add(TextRef(c[ic++], 6)); break;
      case 's': t.add(TextRef(s[is++], 2)); break;
      case 'l': t.add(lg[il++]); break;
    }
  }
  Recs src{&recs};
  int ios = list ? fio::list_read(next_rec, &src, t) : fio::format_read(fmt, next_rec, &src, t);
  std::string o = status(ios);
  if (ios > 0) {
    say(o + "\n");  // targets are undefined after an error
    return;
  }
  // Back to the first slots, so that the second pass visits the same variables in the same order.
  // An end of input also comes here and prints what was set before it.
  ir = ii = ij = ic = is = il = 0;
  for (char k : kinds) {
    switch (k) {
      case 'r': o += hex(r[ir++]); break;
      case 'i': o += " " + std::to_string(i4[ii++]); break;
      case 'j': o += " " + std::to_string(i8[ij++]); break;
      case 'c': o += " [" + std::string(c[ic++], 6) + "]"; break;
      case 's': o += " [" + std::string(s[is++], 2) + "]"; break;
      case 'l': o += lg[il++] ? " T" : " F"; break;
    }
  }
  say(o + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  out = std::fopen(argv[1], "wb");
  std::ifstream cases(argv[2]);
  if (!out || !cases) return 2;
  const char* wd[] = {"(f#.0)", "(f#.2)", "(e#.3)",    "(d#.0)",    "(g#.1)",  "(es#.2)", "(bz,f#.2)",
                      "(2p,f#.1)", "(f+.1)", "(i#)", "(bz,i#)", "(l#)", "(i#)8"};
  std::string line;
  while (std::getline(cases, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t p1 = line.find('|');
    if (line[0] == 'w') {
      std::size_t p2 = line.rfind('|');
      // The text runs from the first bar to the last, so it may contain bars and end in blanks:
      // "w|1|2|" gives "1|2".
      std::string w = unescape(line.substr(p1 + 1, p2 - p1 - 1));
      // Otherwise the width filled in by one_field would be 0.
      if (w.empty()) w = " ";
      for (const char* d : wd) one_field(w, d);
    } else if (line[0] == 'n') {
      int cnt = std::stoi(line.substr(p1 + 1));
      const double sc[25] = {1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                             1e1,   1e2,   1e3,   1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12};
      const char* wf[] = {"(es25.17)", "(f20.6)", "(es12.4)", "(g0)", "(1pd24.15)"};
      // The same kind of generator as in format_table, with its own start value; each number takes
      // two draws, and every third is made negative.
      std::int64_t st = 777;
      for (int i = 1; i <= cnt; ++i) {
        st = st * 48271 % 2147483647;
        double x = static_cast<double>(st) / 2147483647.0;
        st = st * 48271 % 2147483647;
        x = x * sc[st % 25];
        if (i % 3 == 0) x = -x;
        for (const char* f : wf) {
          std::string w = fio::format(f, fio::Items(x))[0];
          // The blanks around the number go, so that the width in one_field is the length of the
          // number itself.
          w.erase(0, w.find_first_not_of(' '));
          w.erase(w.find_last_not_of(' ') + 1);
          one_field(w, "(f#.0)");
          one_field(w, "(e#.3)");
        }
      }
    } else if (line[0] == 'l') {
      std::size_t p2 = line.find('|', p1 + 1);
      std::size_t p3 = line.rfind('|');
      std::string kinds = line.substr(p1 + 1, p2 - p1 - 1);
      std::string raw = line.substr(p2 + 1, p3 - p2 - 1);
      say("l " + kinds + " [" + raw + "] ");
      doread(split(raw), "", true, kinds);
    } else if (line[0] == 'f') {
      std::size_t p2 = line.find('|', p1 + 1);
      std::size_t p3 = line.find('|', p2 + 1);
      // The last bar closes the data, which may therefore contain bars; the format and the kinds
      // end at the next bar and may not.
      std::size_t p4 = line.rfind('|');
      std::string fmt = line.substr(p1 + 1, p2 - p1 - 1);
      std::string kinds = line.substr(p2 + 1, p3 - p2 - 1);
      std::string raw = line.substr(p3 + 1, p4 - p3 - 1);
      say("f " + fmt + " " + kinds + " [" + raw + "] ");
      doread(split(raw), fmt, false, kinds);
    }
  }
  return std::fclose(out) == 0 ? 0 : 2;
}
