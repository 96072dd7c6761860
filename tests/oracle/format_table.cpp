// Writes the table of format_oracle.f90 through fio::format and
// fio::list_directed; the two outputs must be identical byte for byte.
// Usage: format_table <output file>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "main/win32/fio.hpp"

namespace {

// Shared by the helpers below and opened by main before the first of them runs. The calls in main
// go through put(), directly or by way of w, wi, l, li or line, so the order of calls is the order
// of lines in the table and must match the Fortran program.
std::FILE* out = nullptr;

// Writes one line for each record, so a format that yields three records gives three lines. An
// empty record still gives its line end.
void put(const std::vector<std::string>& recs) {
  for (const auto& r : recs) {
    std::fwrite(r.data(), 1, r.size(), out);
    std::fputc('\n', out);
  }
}

template <class... A>
void w(const std::string& layout, const A&... a) {
  put(fio::format(layout, fio::Items(a...)));
}
void wi(const std::string& layout, const fio::Items& items) { put(fio::format(layout, items)); }

template <class... A>
void l(const A&... a) {
  put(fio::list_directed(fio::Items(a...)));
}
void li(const fio::Items& items) { put(fio::list_directed(items)); }

void line(const char* s) { put({s}); }

// Leaves out combinations of scale factor k and digits d that Fortran does not allow. The last
// letter of the prefix decides, so "1PE" is checked as E, while "ES" ends in S and passes. With k
// = 2, d = 0 fails since 2 < 2 is false; with k = -1, d has to be at least 2.
bool valid(const std::string& p, int k, int d) {
  char c = p.back();
  if (c == 'G') return d > 0;
  if (c == 'E' || c == 'D') return -d < k && k < d + 2;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // Binary mode keeps the line ends as single line feeds on Windows too, which a comparison byte
  // for byte needs.
  out = std::fopen(argv[1], "wb");
  if (!out) return 2;
  const double inf = std::numeric_limits<double>::infinity();
  // Holds signed zeros, values that carry into a new digit when rounded (9.9996 with three
  // decimals becomes 10.000), exponents of two and three digits, the limits of the type,
  // infinities and a NaN. The order matters as well: a list-directed test below takes the first
  // 20.
  const std::vector<double> v = {
      0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 0.125, 0.375, 2.5, 3.5, -2.5, 0.05,
      0.95, 9.5, 9.95, 99.95, 0.099995, 0.1, 0.33333333333333331,
      0.66666666666666663, 3.141592653589793, -3.141592653589793, 123.456, 1e5,
      12345.678, 1e10, 1.5e15, 1e16, 1e17, 1e22, 1e-3, -1e-3, 1e-5, 1e-10, 9.9996,
      999.9996, 9.9999e-4, 1e99, 9.995e99, 1e100, 1e-99, 1e-100, 1.5e-101, 1e300,
      1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324, 99999.5,
      0.9999996, 8.5, -7.25, 6.02214076e23, -1.5e-7, inf, -inf,
      std::numeric_limits<double>::quiet_NaN(), 0.0999999999999999917};

  const char* pre[] = {"F", "E", "ES", "D", "G", "1PE", "1PD", "1PG", "2PE", "-1PE",
                       "2PF", "-2PF", "SP,F", "SP,E", "E", "G", "ES", "1PE"};
  const char* suf[] = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "E3", "E3", "E1", "E4"};
  // Runs in parallel with pre and suf, 18 entries each. It repeats the number before P in the
  // prefix, because valid() does not parse it; a new prefix needs an entry in all three arrays and
  // a new loop bound.
  const int kscale[] = {0, 0, 0, 0, 0, 1, 1, 1, 2, -1, 2, -2, 0, 0, 0, 0, 0, 1};
  const int dl[] = {0, 1, 2, 3, 5, 8, 12, 17};
  const int ml[] = {-1, 0, 1, 3, 5, 8};
  char buf[64];

  for (int ip = 0; ip < 18; ++ip) {
    for (int wd = 1; wd <= 25; ++wd) {
      for (int d : dl) {
        if (d > wd) continue;
        if (!valid(pre[ip], kscale[ip], d)) continue;
        // For example, entry 16 with width 12 and 3 decimals gives "ES12.3E1".
        std::snprintf(buf, sizeof buf, "%s%d.%d%s", pre[ip], wd, d, suf[ip]);
        std::string desc = buf;
        // The descriptor is printed in front as a label, and the bars make blanks visible: 0.5
        // under F10.3 gives "F10.3|     0.500|".
        std::string fmt = "(a,\"|\"," + desc + ",\"|\")";
        for (double x : v) w(fmt, desc, x);
      }
    }
  }

  // Width 0 asks for the shortest field that fits, so these have no place in the loop over widths
  // 1 to 25.
  const char* fz[] = {"F0.0", "F0.1", "F0.3", "F0.8", "SP,F0.2", "G0", "G0.3", "G0.8",
                      "G0.17", "SP,G0.5", "1PG0.4"};
  for (const char* z : fz) {
    std::string desc = z;
    std::string fmt = "(a,\"|\"," + desc + ",\"|\")";
    for (double x : v) w(fmt, desc, x);
  }

  // Pseudo-random values (the same sequence as format_oracle.f90) and
  // dyadic values on rounding ties.
  {
    const double sc[25] = {1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                           1e1,   1e2,   1e3,   1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12};
    const char* rd[] = {"F10.3", "F15.8",   "F25.17", "E14.6",   "1PE14.6",  "ES14.6", "D14.6",
                        "G14.6", "G12.3",   "G25.17", "1PG12.3", "E25.17E3", "G10.1",  "ES9.1",
                        "F30.22", "ES30.22", "F22.19", "3PE14.5"};
    std::int64_t st = 12345;
    for (int i = 1; i <= 2500; ++i) {
      // The state stays below 2147483647, so the product fits easily in 64 bits. Each value takes
      // two draws, first the fraction and then the scale; their order must stay, or the values
      // part from the Fortran ones.
      st = st * 48271 % 2147483647;
      double x = static_cast<double>(st) / 2147483647.0;
      st = st * 48271 % 2147483647;
      x = x * sc[st % 25];
      if (i % 2 == 0) x = -x;
      for (const char* d : rd) w(std::string("(a,\"|\",") + d + ",\"|\")", d, x);
      l(x);
    }
    const char* td[] = {"F7.3", "F7.2", "F7.1", "F7.0", "E10.1", "1PE10.1", "G9.1", "G9.2"};
    for (int i = 1; i <= 160; ++i) {
      // Sixteenths are exact in binary, so ties are real ones: i = 1 gives 0.0625, halfway between
      // 0.062 and 0.063 under F7.3.
      double x = i / 16.0;
      for (const char* d : td) w(std::string("(a,\"|\",") + d + ",\"|\")", d, x);
    }
  }

  const std::int32_t i4[] = {0, 1, -1, 7, -7, 42, -42, 999, -999, 99999, 123456,
                             std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  const std::int64_t i8[] = {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                             1000000000000LL, -1000000000000LL};
  for (int ip = 0; ip < 2; ++ip) {
    for (int wd = 0; wd <= 12; ++wd) {
      // -1 stands for no minimum digit count, giving "I5" instead of "I5.3".
      for (int m : ml) {
        // A minimum above the width is skipped, except for width 0, where the field grows as
        // needed.
        if (wd > 0 && m > wd) continue;
        const char* p = ip == 0 ? "I" : "SP,I";
        if (m < 0) std::snprintf(buf, sizeof buf, "%s%d", p, wd);
        else std::snprintf(buf, sizeof buf, "%s%d.%d", p, wd, m);
        std::string desc = buf;
        std::string fmt = "(a,\"|\"," + desc + ",\"|\")";
        for (auto x : i4) w(fmt, desc, x);
        for (auto x : i8) w(fmt, desc, x);
      }
    }
  }

  const char* txt[] = {"abc", "", "abcdefghijkl", "x", " y"};  // Fortran writes trim() of each
  for (int wd = 1; wd <= 14; ++wd) {
    std::snprintf(buf, sizeof buf, "A%d", wd);
    std::string desc = buf;
    std::string fmt = "(a,\"|\"," + desc + ",\"|\")";
    // Widths fall on both sides of the text lengths: A3 cuts "abcdefghijkl" to "abc", and A5 puts
    // two blanks before "abc".
    for (const char* t : txt) w(fmt, desc, t);
    std::snprintf(buf, sizeof buf, "L%d", wd);
    desc = buf;
    fmt = "(a,\"|\"," + desc + ",\"|\")";
    w(fmt, desc, true);
    w(fmt, desc, false);
  }

  auto seq = [](int n, int mul = 1) {
    std::vector<int> r;
    for (int i = 1; i <= n; ++i) r.push_back(i * mul);
    return r;
  };

  line("-- groups");
  w("(3i3)", seq(7));
  // When values are left over, the format starts again at its last group, with the repeat count.
  // Here the first record takes 1 + 4 values and the second the other 4.
  w("(i3,2(i3,i2))", seq(9));
  // The colon ends the output once the values run out: 4 goes into the second round's i3, and
  // neither i2 nor "x" follows.
  w("(i3,2(i3,:,i2),\"x\")", 1, 2, 3, 4);
  w("(i3,\"lit\",i3,\"after\")", 1);
  w("(i3,\"lit\",i3,\"after\")", 1, 2);
  w("(i3,/,i3)", 1, 2);
  w("(i3,/)", 1);
  w("(i2,3/,i2)", 1, 2);
  w("(i3)");
  w("(\"x\",i3)");
  w("(2(\"ab\",i2))");
  w("(i2,2(1x,2(i2,\"-\")),i1)", seq(9), 1, 2, 3);
  w("(2(i2),i3)", seq(7));
  w("((i2,i3))", seq(5));
  // Starts again at the outer group (i2,(i3)), not the innermost one, so the six values fall into
  // records of 3, 2 and 1.
  w("(i1,(i2,(i3)))", seq(6));
  w("(1x,2(i2,3(i1)))", seq(9));
  w("(2(i2,\"a\"),\"b\")", 1);
  w("(2(i2,\"a\"),\"b\")", 1, 2);
  w("(3(i2,:,\",\"))", 1, 2, 3);
  w("(i2,:,\"x\")", 1);
  w("(\"a\",:,\"b\")");
  {
    fio::Items it;
    for (int i = 1; i <= 12; ++i) it.add(1.0 / i);
    wi("(1x,5f12.6)", it);
  }
  {
    fio::Items it;
    it.add(7);
    for (int i = 1; i <= 5; ++i) it.add(1.5 * i);
    wi("(1x,i5,5f12.6)", it);
  }
  {
    fio::Items it;
    for (int i = 1; i <= 7; ++i) it.add(-2.25 * i);
    wi("(5(1x,f10.4))", it);
  }
  w("(2x,a,14i5)", "lab", seq(14, 11));
  {
    std::vector<int> ia;
    for (int i = 1; i <= 40; ++i) ia.push_back(i * i - 100);
    w("(16i5)", ia);
  }
  {
    fio::Items it;
    for (int i = 1; i <= 6; ++i) it.add(1.0 / (i + 2));
    wi("(4f19.16)", it);
  }
  w("(1x,a4,i5,1x,a4,i5,4f15.6)", "C1", 1, "s", 2, 0.5, -1.25, 3.0, 1e7);
  w("(2x,\"eigenvalues-\",7x,5f10.5)", -11.5, -1.25, 0.5, 2.75, 1000.0);
  // The next three values are too wide for their fields, which must then be filled with asterisks.
  w("(i3)", 1000);
  w("(f5.1)", 1e6);
  w("(e8.3)", -1.0);
  line("-- positioning");
  // Tabs may go back: 1 ends in column 6, 2 in column 11, and 3 is then put into column 1.
  w("(t5,i2,tr3,i2,t1,i1)", 1, 2, 3);
  w("(t5,i2,tl10,i1)", 1, 2);
  w("(1x,t3,\"ab\")");
  w("(a,tr3)", "x");
  // The move alone at the end of a format, and then the same move followed by an empty text, to
  // see whether the record is lengthened.
  w("(a,t20)", "x");
  w("(a,t20,a)", "x", "");
  w("(a,5x,a)", "ab", "cd");
  // Going back overwrites without cutting off the rest, giving "aXcdef".
  w("(a,t2,a)", "abcdef", "X");
  w("(a,5x,/,a)", "ab", "cd");
  w("(a,t10,a,tl5,a)", "ab", "cd", "ef");
  w("(x,a,2x,a)", "p", "q");
  line("-- texts");
  w("(l3,l1,l0)", true, false, true);
  w("(a3,a8,a,a1)", "abcdef", "abc", "xyz  ", "q");
  w("(a)", "");
  w("(\"it's\",' \"q\"')");
  w("('a''b',\"c\"\"d\")");
  w("(g8.3,g8.3,g8.3)", 42, "abc", true);
  line("-- sign and scale");
  w("(sp,i5,ss,i5,s,i5)", 1, 2, 3);
  w("(sp,f8.2,e12.3,es12.3,g12.3)", 1.5, 1.5, 1.5, 1.5);
  w("(sp,i0,1x,f0.2)", 5, 2.5);
  // Under F the scale factor changes the printed number: 1.5 becomes 150.000 and 2.5 becomes
  // 0.250. Under E, in the next lines, it moves digits between the mantissa and the exponent.
  w("(2p,f8.3,-1p,f8.3)", 1.5, 2.5);
  w("(2p,e12.3,-1p,e12.3)", 1.5, 2.5);
  w("(0p,e12.3,3p,e12.3)", 1.5, 2.5);
  w("(2p,g12.3,2p,g12.3)", 1.5, 2.5e7);
  // The scale factor stays in force for later descriptors and when the group starts again, so 2.5
  // and 3.5 print as 25.000 and 35.000.
  w("(1pe12.4,(f8.3))", 1.5, 2.5, 3.5);
  w("(1p,2e12.4)", 1.5, 2.5, 3.5);
  w("(sp,2i3)", 1, 2, 3);
  w("(bn,i5,bz,i5)", 1, 2);
  w("(1pe15.6,1pe14.3,1pe10.2,d20.10)", 6.02214076e23, -1e-30, 5e-7, 1.25e-300);

  line("-- list-directed");
  for (double x : v) l(x);
  li(fio::Items(std::vector<double>(v.begin(), v.begin() + 20)));
  l(1, -1, 2147483647, std::numeric_limits<std::int32_t>::min());
  // A 64-bit variable, so that the same small numbers are also printed as the wider integer kind,
  // alone here and beside a 32-bit 1 further down.
  std::int64_t k8 = 1;
  l(k8, -k8, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min());
  l("abc", "def", 1, "x", 2.5, "y", true, false, "z");
  l(true, false, true);
  l("a", true, "b");
  l(1, true, 2);
  l(1.5, true, 2.5);
  l(1.5, 2.5, "q");
  l("q", 1.5, 2.5);
  l("txt");
  l();
  l("");
  l("", 1);
  l(1, "");
  l("ends with blanks  ", 3);
  // This list and the longer ones below are there to show where a line is broken for each kind of
  // value; the 100 character texts do the same for a single item.
  l(seq(30));
  {
    fio::Items it;
    for (int i = 1; i <= 12; ++i) it.add(1.5 * i);
    li(it);
  }
  {
    fio::Items it;
    for (int i = 1; i <= 12; ++i) it.add("abcdefghij");
    li(it);
  }
  {
    fio::Items it;
    for (int i = 1; i <= 50; ++i) it.add(true);
    li(it);
  }
  {
    fio::Items it;
    for (int i = 1; i <= 3; ++i) it.add(1.0 * i);
    for (int i = 1; i <= 5; ++i) it.add(i);
    li(it);
  }
  l(std::string(100, 'x'));
  l(1, std::string(100, 'x'), 2);
  l(k8, 1, "a", k8);
  l(" Expected the following to be an integer:");
  l(" Error in addstrg ", 12);
  // Closing writes out what is still buffered, so a failure here means an incomplete table and
  // must not end with 0.
  return std::fclose(out) == 0 ? 0 : 2;
}
