// The job file of woxjob.hpp.
#include "tools/woxfix/woxjob.hpp"

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "main/blocks/limits.hpp"
#include "main/win32/fio.hpp"

namespace woxfix {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for a negative char, which
// a non-ASCII byte can be.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool to_int64(const std::string& w, std::int64_t& v) { return !w.empty() && fio::read_int_field(w, v); }

// Reads through 64 bits so that a value too large for int is refused instead of wrapped. The lower
// bound is one above the smallest int, so -2147483648 is refused too. On failure v keeps its old
// value.
bool to_int(const std::string& w, int& v) {
  std::int64_t x = 0;
  if (!to_int64(w, x) || x < -2147483647 || x > 2147483647) return false;
  v = static_cast<int>(x);
  return true;
}

// Infinities and NaN are refused even if the field reader accepts them; v may already have been
// overwritten by then.
bool to_real(const std::string& w, double& v) {
  return !w.empty() && fio::read_real_field(w, 0, v) && std::isfinite(v);
}

// The form of each keyword's line, for the messages.
const char* usage(const std::string& key) {
  // This chain is also the list of known keywords: parse_job refuses any word that gets a null
  // pointer here. A new keyword needs its own branch there as well, or it falls into the last one
  // and is handled as strip.
  if (key == "core") return "core i j ...";
  if (key == "open") return "open i j ...";
  if (key == "pair") return "pair g u c1 c2 [ci]";
  if (key == "multip") return "multip n";
  if (key == "enuc") return "enuc x";
  if (key == "ip") return "ip k v";
  if (key == "iopt") return "iopt k v";
  if (key == "strip") return "strip w";
  if (key == "rotate") return "rotate seed";
  return nullptr;
}

}  // namespace

// Stops at the first bad line, leaving job partly filled, so a caller must not use it after false.
// Only what a line shows by itself is tested here; whatever depends on NORB or NELEC waits for
// check_job.
bool parse_job(std::istream& in, const std::string& name, Job& job, std::string& error) {
  job = Job{};
  int lineno = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineno;
    // The comment is cut before the split into words, so "core 1 2#3" names orbitals 1 and 2.
    // Blank and comment lines still count in lineno.
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    std::vector<std::string> w;
    for (std::string x; ls >> x;) w.push_back(x);
    if (w.empty()) continue;

    const std::string where = name + " line " + std::to_string(lineno) + ": ";
    const std::string key = lower(w[0]);
    const char* form = usage(key);
    if (!form) {
      error = where + "unknown keyword '" + w[0] + "'";
      return false;
    }
    const std::size_t nargs = w.size() - 1;
    auto expected = [&] { error = where + "expected '" + form + "'"; };
    auto bad = [&](const std::string& item) { error = where + "bad item '" + item + "', expected '" + form + "'"; };
    // Each orbital goes into job.named with its line, whatever its role, so that check_job can
    // find one used twice across core, open and pair and report where.
    auto orbital = [&](const std::string& item, int& v) {
      if (!to_int(item, v)) {
        bad(item);
        return false;
      }
      job.named.push_back({v, lineno});
      return true;
    };

    if (key == "core" || key == "open") {
      if (nargs == 0) {
        expected();
        return false;
      }
      for (std::size_t k = 1; k < w.size(); ++k) {
        int v = 0;
        if (!orbital(w[k], v)) return false;
        (key == "core" ? job.core : job.open).push_back(v);
      }
    } else if (key == "pair") {
      if (nargs != 4 && nargs != 5) {
        expected();
        return false;
      }
      PairEntry p;
      if (!orbital(w[1], p.g) || !orbital(w[2], p.u)) return false;
      if (!to_real(w[3], p.c1)) return bad(w[3]), false;
      if (!to_real(w[4], p.c2)) return bad(w[4]), false;
      if (nargs == 5) {
        // "ci" in any case is shorthand for 1; any other integer is stored unchanged.
        if (lower(w[5]) == "ci")
          p.flag = 1;
        else if (!to_int(w[5], p.flag))
          return bad(w[5]), false;
      }
      // One zero coefficient is accepted; only a pair with both zero is refused.
      if (p.c1 == 0.0 && p.c2 == 0.0) {
        error = where + "pair " + w[1] + " " + w[2] + " has both coefficients 0";
        return false;
      }
      job.pairs.push_back(p);
    } else if (key == "enuc") {
      double x = 0.0;
      if (nargs != 1) return expected(), false;
      if (!to_real(w[1], x)) return bad(w[1]), false;
      job.enuc = x;
    } else if (key == "rotate") {
      std::int64_t s = 0;
      if (nargs != 1) return expected(), false;
      // The sign is tested before the cast, which would turn -1 into a huge unsigned seed.
      if (!to_int64(w[1], s) || s < 0) return bad(w[1]), false;
      job.rotate = static_cast<std::uint64_t>(s);
    } else if (key == "ip" || key == "iopt") {
      int k = 0, v = 0;
      if (nargs != 2) return expected(), false;
      if (!to_int(w[1], k)) return bad(w[1]), false;
      if (!to_int(w[2], v)) return bad(w[2]), false;
      if (k < 1 || k > 500) {
        error = where + key + " " + w[1] + ": k must be 1 to 500";
        return false;
      }
      (key == "ip" ? job.ip : job.iopt).push_back({k, v});
    } else {  // multip, strip
      int v = 0;
      if (nargs != 1) return expected(), false;
      if (!to_int(w[1], v)) return bad(w[1]), false;
      if (key == "multip") {
        if (v < 1) {
          error = where + "multip " + w[1] + ", at least 1";
          return false;
        }
        job.multip = v;
      } else {
        if (v < 1 || v > kMaxAtomFunctions) {
          error = where + "strip " + w[1] + ": w must be 1 to " + std::to_string(kMaxAtomFunctions);
          return false;
        }
        job.strip = v;
      }
    }
  }
  return true;
}

bool read_job(const std::string& path, Job& job, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be opened";
    return false;
  }
  return parse_job(in, path, job, error);
}

bool check_job(const Job& job, const fcidump::Integrals& ints, const std::string& name, std::string& error) {
  const int n = ints.norb;
  // first[o] is the line that first named orbital o, with 0 for not yet named; this works because
  // lines count from 1. Slot 0 is unused.
  std::vector<int> first(std::size_t(n) + 1, 0);
  for (const Named& o : job.named) {
    const std::string where = name + " line " + std::to_string(o.line) + ": ";
    if (o.orbital < 1 || o.orbital > n) {
      error = where + "orbital " + std::to_string(o.orbital) + " outside 1..NORB = " + std::to_string(n);
      return false;
    }
    if (int& f = first[std::size_t(o.orbital)]; f != 0) {
      error = where + "orbital " + std::to_string(o.orbital) + " named twice (first in line " + std::to_string(f) + ")";
      return false;
    } else {
      f = o.line;
    }
  }
  // For example, two core orbitals, one open and one pair give 4 + 1 + 2 = 7 electrons.
  const long long nel = 2LL * long(job.core.size()) + long(job.open.size()) + 2LL * long(job.pairs.size());
  if (nel != ints.nelec) {
    error = name + ": " + std::to_string(nel) + " electrons (2 core + open + 2 per pair), NELEC is " +
            std::to_string(ints.nelec);
    return false;
  }
  if (job.pairs.size() > std::size_t(kMaxPairs)) {
    error = name + ": " + std::to_string(job.pairs.size()) + " pairs, at most " + std::to_string(kMaxPairs);
    return false;
  }
  if (n > plimit::nfmx) {
    error = name + ": NORB = " + std::to_string(n) + ", at most " + std::to_string(plimit::nfmx) + " functions";
    return false;
  }
  if (job.strip > 0) {
    // Division rounded up: 10 functions with strip 4 give (10 + 3) / 4 = 3 strips, of 4, 4 and 2.
    // fill_state counts its pseudo-atoms the same way.
    const int nstrip = (n + job.strip - 1) / job.strip;
    if (nstrip > kMaxStrips) {
      error = name + ": strip " + std::to_string(job.strip) + " makes " + std::to_string(nstrip) + " strips of " +
              std::to_string(n) + " functions, at most " + std::to_string(kMaxStrips);
      return false;
    }
  }
  return true;
}

// Needs a job that passed check_job: an orbital outside 1..norb would index past taken, and a
// repeated one would make the result longer than norb. With norb 7, core 3, open 5 and pairs (1,4)
// and (2,6), the order is 3, 5, 1, 2, 4, 6, 7. fill_state's counts and store_matrices' MO columns
// rely on this layout.
std::vector<int> wox_order(const Job& job, int norb) {
  std::vector<int> order;
  order.insert(order.end(), job.core.begin(), job.core.end());
  order.insert(order.end(), job.open.begin(), job.open.end());
  for (const PairEntry& p : job.pairs) order.push_back(p.g);
  for (const PairEntry& p : job.pairs) order.push_back(p.u);
  std::vector<bool> taken(std::size_t(norb) + 1, false);
  for (int o : order) taken[std::size_t(o)] = true;
  for (int o = 1; o <= norb; ++o)
    if (!taken[std::size_t(o)]) order.push_back(o);
  return order;
}

}  // namespace woxfix
