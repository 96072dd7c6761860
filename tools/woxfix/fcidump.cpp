// The FCIDUMP reader of fcidump.hpp.
#include "tools/woxfix/fcidump.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "main/win32/fio.hpp"

namespace fcidump {

namespace {

// The two-electron table is held whole in memory: at most 2**28 reals
// (2 GiB), which is NORB 214.
constexpr std::size_t kMaxEri = std::size_t(1) << 28;
// Finds the largest n whose table still fits by testing n + 1 each time. For 214 orbitals there
// are 23005 couples and 264626515 values, below 2**28 = 268435456; for 215 it would be 269595810.
constexpr int max_norb() {
  int n = 1;
  while (true) {
    const std::size_t p = std::size_t(n + 1) * std::size_t(n + 2) / 2;
    if (p * (p + 1) / 2 > kMaxEri) return n;
    ++n;
  }
}
constexpr int kMaxNorb = max_norb();

std::string upper(std::string s) {
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits at white space; a blank line gives an empty list, which the callers use to skip it.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

bool to_int(const std::string& w, int& v) {
  std::int64_t x = 0;
  // The whole 64-bit result is checked before it is narrowed, so a number too large for int is
  // refused and not wrapped. v is set only on success.
  if (w.empty() || !fio::read_int_field(w, x) || x < -2147483647 || x > 2147483647) return false;
  v = static_cast<int>(x);
  return true;
}

bool to_real(const std::string& w, double& v) {
  // isfinite turns down values such as nan that would otherwise enter the tables.
  return !w.empty() && fio::read_real_field(w, 0, v) && std::isfinite(v);
}

// The header text after "&FCI" up to its end mark; next is the index of the
// first line after the header.
bool header_text(const std::vector<std::string>& lines, const std::string& name, std::string& text,
                 std::size_t& next, std::string& error) {
  std::size_t i = 0;
  while (i < lines.size() && words(lines[i]).empty()) ++i;
  // If the input is empty or all blank, first is empty and the test below reports the missing
  // header.
  const std::string first = i < lines.size() ? lines[i] : std::string();
  const std::size_t at = first.find_first_not_of(" \t");
  if (at == std::string::npos || upper(first.substr(at, 4)) != "&FCI") {
    error = name + ": no &FCI header";
    return false;
  }
  for (std::size_t li = i; li < lines.size(); ++li) {
    // On the first line the text starts behind "&FCI"; later lines are taken whole.
    const std::string rest = li == i ? first.substr(at + 4) : lines[li];
    const std::string up = upper(rest);
    // npos is the largest size_t, so min gives the earlier mark, or the only one present. The
    // search runs on the upper-case copy, whose positions are the same as in rest.
    const std::size_t stop = std::min(up.find('/'), up.find("&END"));
    if (stop != std::string::npos) {
      text += ' ';
      text.append(rest, 0, stop);
      next = li + 1;
      return true;
    }
    // The blank keeps the last word of one line from joining the first of the next.
    text += ' ';
    text += rest;
  }
  error = name + ": the &FCI header has no end (&END or /)";
  return false;
}

// Commas become blanks and '=' a word of its own, so a word followed by '=' is a keyword and its
// values run up to the next one. "ORBSYM=5 6 IUHF=0" thus gives ORBSYM the values 5 and 6.
bool parse_header(const std::string& text, const std::string& name, Integrals& out, std::string& error) {
  std::string t;
  for (char c : text) {
    if (c == ',') t += ' ';
    else if (c == '=') t += " = ";
    else t += c;
  }
  const std::vector<std::string> w = words(t);
  auto is_key = [&w](std::size_t k) { return k + 1 < w.size() && w[k + 1] == "=" && w[k] != "="; };
  // -1 marks NORB and NELEC as not given; MS2 and ISYM may be left out and keep these defaults.
  int norb = -1, nelec = -1, ms2 = 0, isym = 1;
  std::vector<int> orbsym;
  bool have_orbsym = false;
  std::size_t k = 0;
  while (k < w.size()) {
    if (!is_key(k)) {
      error = name + ": header item '" + w[k] + "' has no name";
      return false;
    }
    const std::string key = upper(w[k]);
    std::vector<std::string> vals;
    for (k += 2; k < w.size() && !is_key(k); ++k) vals.push_back(w[k]);
    const bool known = key == "NORB" || key == "NELEC" || key == "MS2" || key == "ISYM" || key == "ORBSYM";
    // Unknown keywords are dropped with their values before any number check, so UHF=.FALSE. does
    // no harm.
    if (!known) continue;
    if (vals.empty()) {
      error = name + ": " + key + " has no value in the &FCI header";
      return false;
    }
    std::vector<int> iv;
    for (const std::string& v : vals) {
      int x = 0;
      if (!to_int(v, x)) {
        error = name + ": bad value '" + v + "' of " + key + " in the &FCI header";
        return false;
      }
      iv.push_back(x);
    }
    if (key == "ORBSYM") {
      orbsym = iv;
      have_orbsym = true;
      continue;
    }
    if (iv.size() != 1) {
      error = name + ": " + key + " takes one value in the &FCI header";
      return false;
    }
    (key == "NORB" ? norb : key == "NELEC" ? nelec : key == "MS2" ? ms2 : isym) = iv[0];
  }
  if (norb < 0) {
    error = name + ": NORB missing from the &FCI header";
    return false;
  }
  if (nelec < 0) {
    error = name + ": NELEC missing from the &FCI header";
    return false;
  }
  if (norb < 1) {
    error = name + ": NORB = " + std::to_string(norb) + " in the &FCI header, at least 1";
    return false;
  }
  // Checked before out.resize, so a NORB that is too large never leads to an allocation.
  if (norb > kMaxNorb) {
    error = name + ": NORB = " + std::to_string(norb) + " is above " + std::to_string(kMaxNorb) +
            ", the most orbitals this reader holds";
    return false;
  }
  if (have_orbsym && int(orbsym.size()) != norb) {
    error = name + ": ORBSYM has " + std::to_string(orbsym.size()) + " entries, NORB is " + std::to_string(norb);
    return false;
  }
  // resize must come first, because it resets the fields set after it. Without an ORBSYM list the
  // ones it fills in stay.
  out.resize(norb);
  out.nelec = nelec;
  out.ms2 = ms2;
  out.isym = isym;
  if (have_orbsym) out.orbsym = orbsym;
  return true;
}

}  // namespace

void Integrals::resize(int n) {
  norb = n;
  nelec = 0;
  ms2 = 0;
  isym = 1;
  ecore = 0.0;
  orbsym.assign(std::size_t(n), 1);
  eorb.assign(std::size_t(n), 0.0);
  // p is the number of couples i >= j. Three orbitals have 6 couples and 21 two-electron values.
  const std::size_t p = std::size_t(n) * std::size_t(n + 1) / 2;
  h_.assign(p, 0.0);
  eri_.assign(p * (p + 1) / 2, 0.0);
}

bool parse(std::istream& in, const std::string& name, Integrals& out, std::string& error) {
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    // Files with CR LF line ends leave a '\r' on each line.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  std::string text;
  std::size_t next = 0;
  // If the header is refused, out is left as it was. A refusal further down leaves it with the
  // header and the values read so far.
  if (!header_text(lines, name, text, next, error) || !parse_header(text, name, out, error)) return false;

  const int n = out.norb;
  for (std::size_t li = next; li < lines.size(); ++li) {
    // li counts from 0 over all lines of the input, header and blank ones included, so li + 1 is
    // the line number in the file.
    const std::string where = name + " line " + std::to_string(li + 1) + ": ";
    const std::vector<std::string> w = words(lines[li]);
    if (w.empty()) continue;
    if (w.size() != 5) {
      error = where + "expected 'value i j k l'";
      return false;
    }
    double v = 0.0;
    if (!to_real(w[0], v)) {
      error = where + "bad value '" + w[0] + "'";
      return false;
    }
    int x[4];
    for (int m = 0; m < 4; ++m) {
      if (!to_int(w[std::size_t(m + 1)], x[m]) || x[m] < 0) {
        error = where + "bad index '" + w[std::size_t(m + 1)] + "'";
        return false;
      }
      // Indices above n must be caught here, before they are used to address the tables.
      if (x[m] > n) {
        error = where + "index " + std::to_string(x[m]) + " above NORB = " + std::to_string(n);
        return false;
      }
    }
    const int i = x[0], j = x[1], k = x[2], l = x[3];
    // The zero indices tell the kind of value: none for a two-electron integral, the last two for
    // h, the last three for an orbital energy, all four for the core energy. Other patterns, such
    // as 1 0 1 0, are refused.
    if (i > 0 && j > 0 && k > 0 && l > 0) {
      out.set_eri(i, j, k, l, v);
    } else if (i > 0 && j > 0 && k == 0 && l == 0) {
      out.set_h(i, j, v);
    } else if (i > 0 && j == 0 && k == 0 && l == 0) {
      out.eorb[std::size_t(i - 1)] = v;
    } else if (i == 0 && j == 0 && k == 0 && l == 0) {
      out.ecore = v;
    } else {
      error = where + "indices " + w[1] + " " + w[2] + " " + w[3] + " " + w[4] + " name no integral";
      return false;
    }
  }
  // Integrals the file does not list stay at the zero set by resize.
  return true;
}

bool read(const std::string& path, Integrals& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be opened";
    return false;
  }
  return parse(in, path, out, error);
}

}  // namespace fcidump
