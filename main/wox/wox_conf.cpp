// The configuration space of the CI and its interaction lists.
//
// A configuration of level m (0..3) has m excited CI pairs i_1 < ... < i_m,
// each open (code 1) or doubly excited (code 2) as its pattern says; every
// other CI pair is in its GVB pair function (code 0). Configurations are
// numbered by level, then by the lexicographic rank of their pairs, then by
// pattern, so a number follows from the pairs and the pattern alone.
//
// Unit 93 holds one entry of maxexc+3 integers per configuration: level,
// pairs, (unused words), pattern, CSF offset. Units 90-92 list every couple
// of configurations that a matrix-element family must visit, each once.
// The lists are made from the pattern relation tables and the pair indices
// only: configurations are never compared, so the work is proportional to
// the entries written.
#include "main/wox/wox_conf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_state.hpp"

namespace {

// Entries of a full list record.
constexpr int kPerRecord = 5000;

// The excitation-type table: the state of each excited pair, by level and
// pattern, and the number of open pairs of every pattern.
constexpr int kPatterns[4] = {1, 2, 4, 8};
constexpr int kType1[2][1] = {{1}, {2}};
constexpr int kType2[4][2] = {{2, 2}, {2, 1}, {1, 2}, {1, 1}};
constexpr int kType3[8][3] = {{2, 2, 2}, {2, 2, 1}, {2, 1, 2}, {1, 2, 2}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}, {1, 1, 1}};

void fill_type_table() {
  ciconf.type = {};
  for (int p = 1; p <= 2; ++p) ciconf.type(1, p, 1) = kType1[p - 1][0];
  for (int p = 1; p <= 4; ++p)
    for (int e = 1; e <= 2; ++e) ciconf.type(2, p, e) = kType2[p - 1][e - 1];
  for (int p = 1; p <= 8; ++p)
    for (int e = 1; e <= 3; ++e) ciconf.type(3, p, e) = kType3[p - 1][e - 1];
}

// How two code vectors over the same pairs (positions 1..len) interact:
// kind 0 not at all, 1 one position differs by 1, 2 one by 2, 3 two
// positions e1 < e2 differ (by 1 or 2 each). Codes that differ in three or
// more positions have no element: a two-electron operator changes at most
// two pairs, as the electron count of every pair is fixed.
struct Relation {
  int kind = 0, e1 = 0, e2 = 0;
};

Relation classify(const int* a, const int* b, int len) {
  int nd = 0, sum = 0, pos[2] = {0, 0};
  for (int v = 1; v <= len; ++v) {
    const int d = std::abs(a[v] - b[v]);
    if (d == 0) continue;
    sum += d;
    if (nd < 2) pos[nd] = v;
    ++nd;
  }
  if (sum == 0 || nd > 2) return {};
  if (nd == 1) return {sum, pos[0], 0};
  return {3, pos[0], pos[1]};
}

// The codes of pattern p of level m at positions 1..m of c (c[0] unused).
void codes(int m, int p, int* c) {
  for (int e = 1; e <= m; ++e) c[e] = ciconf.type(m, p, e);
}

void put_relation(std::int32_t* row, int p, int q, const Relation& r) {
  row[0] = p;
  row[1] = q;
  row[2] = r.kind;
  row[3] = r.e1;
  row[4] = r.e2;
}

// The pattern relation tables: every couple of patterns whose code vectors,
// laid over the excited pairs of both configurations (a pair missing from
// one counting as code 0), interact.
void build_relations(int maxexc) {
  ciconf.nrsame = {};
  ciconf.rsame = {};
  ciconf.nrup1 = {};
  ciconf.rup1 = {};
  ciconf.nrup2 = {};
  ciconf.rup2 = {};
  ciconf.nrswap = {};
  ciconf.rswap = {};
  int a[5], b[5];
  for (int m = 1; m <= std::min(maxexc, 3); ++m) {
    const int np = kPatterns[m], nlow = kPatterns[m - 1];
    // The same pairs.
    for (int p = 1; p <= np; ++p) {
      for (int q = p + 1; q <= np; ++q) {
        codes(m, p, a);
        codes(m, q, b);
        const Relation r = classify(a, b, m);
        if (r.kind == 0) continue;
        put_relation(ciconf.rsame.at(1, ++ciconf.nrsame(m), m), p, q, r);
      }
    }
    // One pair more: the lower pattern p lacks position t of q.
    for (int t = 1; t <= m; ++t) {
      for (int p = 1; p <= nlow; ++p) {
        for (int q = 1; q <= np; ++q) {
          int low[4];
          codes(m - 1, p, low);
          for (int v = 1; v <= m; ++v) a[v] = v == t ? 0 : low[v < t ? v : v - 1];
          codes(m, q, b);
          const Relation r = classify(a, b, m);
          if (r.kind == 0) continue;
          put_relation(ciconf.rup1.at(1, ++ciconf.nrup1(t, m), t, m), p, q, r);
        }
      }
    }
    // Two pairs more: p of level m-2 lacks positions t1 < t2 of q.
    if (m >= 2) {
      for (int t1 = 1; t1 <= m; ++t1) {
        for (int t2 = t1 + 1; t2 <= m; ++t2) {
          for (int p = 1; p <= kPatterns[m - 2]; ++p) {
            for (int q = 1; q <= np; ++q) {
              int low[4];
              codes(m - 2, p, low);
              for (int v = 1, w = 1; v <= m; ++v) a[v] = v == t1 || v == t2 ? 0 : low[w++];
              codes(m, q, b);
              const Relation r = classify(a, b, m);
              if (r.kind == 0) continue;
              put_relation(ciconf.rup2.at(1, ++ciconf.nrup2(m), m), p, q, r);
            }
          }
        }
      }
    }
    // One pair exchanged. Over the m + 1 pairs of both, the first
    // configuration lacks the new pair (at u + 1, as it is above the pair
    // given up) and the second the pair given up (at t).
    for (int t = 1; t <= m; ++t) {
      for (int u = t; u <= m; ++u) {
        const int tu = t + 3 * (u - 1);
        for (int p = 1; p <= np; ++p) {
          for (int q = 1; q <= np; ++q) {
            int cp[4], cq[4];
            codes(m, p, cp);
            codes(m, q, cq);
            for (int v = 1; v <= m + 1; ++v) {
              a[v] = v == u + 1 ? 0 : cp[v <= u ? v : v - 1];
              b[v] = v == t ? 0 : cq[v < t ? v : v - 1];
            }
            const Relation r = classify(a, b, m + 1);
            if (r.kind == 0) continue;
            put_relation(ciconf.rswap.at(1, ++ciconf.nrswap(tu, m), tu, m), p, q, r);
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Configuration numbers.

struct Numbering {
  int n;
  int base2, base3;  // configurations before levels 2 and 3
  explicit Numbering(int nwox) : n(nwox), base2(1 + 2 * nwox), base3(1 + 2 * nwox + 2 * nwox * (nwox - 1)) {}
  int one(int i, int p) const { return 2 * i - 1 + p; }
  // Zero-based lexicographic rank of the couple i < j.
  int rank2(int i, int j) const { return (i - 1) * n - i * (i - 1) / 2 + (j - i - 1); }
  int two(int i, int j, int p) const { return base2 + 4 * rank2(i, j) + p; }
  int three(int rank, int p) const { return base3 + 8 * rank + p; }
};

// ---------------------------------------------------------------------------
// The list writer.

struct ListState {
  int unit, width;
  std::int32_t* total;
  std::int32_t* reclen;
};

ListState list_of(ListKind kind, int unit) {
  switch (kind) {
    case ListKind::singles: return {unit, 3, &ciconf.nints, &ciconf.lenints};
    case ListKind::doubles: return {unit, 3, &ciconf.nintd, &ciconf.lenintd};
    case ListKind::inter: break;
  }
  return {unit, 4, &ciconf.nintm, &ciconf.lenintm};
}

// Appends one entry; a full buffer is written as the next record first.
void append(const ListState& s, const std::int32_t* entry, std::int32_t* buffer) {
  const int held = *s.total % kPerRecord;
  if (*s.total > 0 && held == 0) IWRITE(s.unit, buffer, s.width * kPerRecord);
  std::copy(entry, entry + s.width, buffer + std::size_t(s.width) * std::size_t(held));
  ++*s.total;
}

// The buffers of the three lists during INTERACT.
struct Lists {
  std::vector<std::int32_t> s, d, m;
  Lists() : s(3 * kPerRecord), d(3 * kPerRecord), m(4 * kPerRecord) {}

  void emit(int kind, int k, int l, int a, int b) {
    switch (kind) {
      case 1: IDUMPINS(punit::ioints, k, a, b, s.data()); break;
      case 2: IDUMPIND(punit::iointd, k, a, b, d.data()); break;
      default: IDUMPINM(punit::iointm, k, l, a, b, m.data()); break;
    }
  }
  // An entry of a relation table between configurations a (pattern row[0])
  // and b (row[1]); pairs(1..) are the excited pairs of both.
  void emit(const std::int32_t* row, const int* pairs, int a, int b) {
    emit(row[2], pairs[row[3]], row[4] > 0 ? pairs[row[4]] : 0, a, b);
  }
};

}  // namespace

void IEXINIT() { fill_type_table(); }

void CONGEN(int nwox, int maxexc, int nopp) {
  // Step 1: the pattern tables.
  ciconf.npat = {};
  for (int m = 1; m <= 3; ++m) ciconf.npat(m) = kPatterns[m];
  fill_type_table();
  ciconf.nopat = {};
  for (int m = 1; m <= 3; ++m)
    for (int p = 1; p <= kPatterns[m]; ++p)
      for (int e = 1; e <= m; ++e) ciconf.nopat(m, p) += ciconf.type(m, p, e) == 1 ? 1 : 0;
  // Step 2.
  build_relations(maxexc);
  // Step 3.
  const int n = nwox;
  ciconf.nconf = 1 + 2 * n + 4 * (n * (n - 1) / 2) + 8 * (IJKCON(n - 2, n - 1, n, n) + 1);
  const std::int64_t words = std::int64_t(maxexc + 3) * ciconf.nconf;
  ciconf.lenconf = std::int32_t(std::min<std::int64_t>(words, conf_word_cap));
  // Step 4.
  IOWOX2(ciconf.lenconf);
  int ioff = 0;
  FMALLOC("iocc", 1, ciconf.lenconf, ioff);
  ICONWRT(nwox, maxexc, nopp, wkarr.ints(ioff));
  FFREE(ioff);
  INTERACT(nwox);
}

void ICONWRT(int nwox, int maxexc, int nopp, std::int32_t* iocc) {
  const int width = maxexc + 3;
  const int cpr = ciconf.lenconf / width;
  // Words the entries do not set (the unused pair places, the reference's
  // pattern) keep what the buffer held; it starts as zeros so that nothing
  // undefined reaches the file.
  std::fill_n(iocc, ciconf.lenconf, 0);
  int held = 0, rec = 0;
  std::int32_t offset = 0;
  ciconf.ncsf = spintab.ntotsef(nopp + 1);
  auto entry = [&](int m, const int* pairs, int p) {
    std::int32_t* e = iocc + std::size_t(held) * std::size_t(width);
    e[0] = m;
    for (int k = 1; k <= m; ++k) e[k] = pairs[k];
    if (m > 0) e[maxexc + 1] = p;
    e[maxexc + 2] = offset;
    const int count = spintab.ntotsef(nopp + (m > 0 ? ciconf.nopat(m, p) : 0) + 1);
    offset += count;
    if (m > 0) ciconf.ncsf += count;
    if (++held == cpr) {
      IWRITED(punit::ioconf, iocc, cpr * width, ++rec);
      held = 0;
    }
  };
  const int n = nwox;
  int s[4] = {0, 0, 0, 0};
  entry(0, s, 0);
  if (maxexc >= 1) {
    for (s[1] = 1; s[1] <= n; ++s[1])
      for (int p = 1; p <= kPatterns[1]; ++p) entry(1, s, p);
  }
  if (maxexc >= 2) {
    for (s[1] = 1; s[1] < n; ++s[1])
      for (s[2] = s[1] + 1; s[2] <= n; ++s[2])
        for (int p = 1; p <= kPatterns[2]; ++p) entry(2, s, p);
  }
  if (maxexc >= 3) {
    for (s[1] = 1; s[1] <= n; ++s[1])
      for (s[2] = s[1] + 1; s[2] <= n; ++s[2])
        for (s[3] = s[2] + 1; s[3] <= n; ++s[3])
          for (int p = 1; p <= kPatterns[3]; ++p) entry(3, s, p);
  }
  if (held > 0) IWRITED(punit::ioconf, iocc, held * width, ++rec);
}

void INTERACT(int nwox) {
  const int n = nwox;
  const int maxexc = std::min(nwox, 3);
  for (int unit : {punit::iointm, punit::ioints, punit::iointd})
    if (fio::is_open(unit)) fio::rewind(unit);
  ciconf.nints = ciconf.nintd = ciconf.nintm = 0;
  Lists lists;
  const Numbering num(n);
  int u1[3];  // the pairs of a level-1 couple (1-based)

  // Step 1: the reference with each pair open and doubly excited.
  for (int i = 1; i <= n && maxexc >= 1; ++i) {
    u1[1] = i;
    for (int k = 1; k <= ciconf.nrup1(1, 1); ++k) {
      const std::int32_t* r = ciconf.rup1.at(1, k, 1, 1);
      lists.emit(r, u1, 1, num.one(i, r[1]));
    }
  }
  // Step 2: open against doubly excited pair i.
  for (int i = 1; i <= n && maxexc >= 1; ++i) {
    u1[1] = i;
    for (int k = 1; k <= ciconf.nrsame(1); ++k) {
      const std::int32_t* r = ciconf.rsame.at(1, k, 1);
      lists.emit(r, u1, num.one(i, r[0]), num.one(i, r[1]));
    }
  }
  // Step 3: pair i open against pair j open.
  for (int i = 1; i <= n && maxexc >= 1; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      u1[1] = i;
      u1[2] = j;
      for (int k = 1; k <= ciconf.nrswap(1, 1); ++k) {
        const std::int32_t* r = ciconf.rswap.at(1, k, 1, 1);
        lists.emit(r, u1, num.one(i, r[0]), num.one(j, r[1]));
      }
    }
  }
  // Step 4: the couples i < j.
  if (maxexc >= 2) {
    for (int i = 1; i < n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        const int s[3] = {0, i, j};
        // The reference.
        for (int k = 1; k <= ciconf.nrup2(2); ++k) {
          const std::int32_t* r = ciconf.rup2.at(1, k, 2);
          lists.emit(r, s, 1, num.two(i, j, r[1]));
        }
        // Among the patterns of (i, j).
        for (int k = 1; k <= ciconf.nrsame(2); ++k) {
          const std::int32_t* r = ciconf.rsame.at(1, k, 2);
          lists.emit(r, s, num.two(i, j, r[0]), num.two(i, j, r[1]));
        }
        // Couples that give up pair s[t] for a higher x.
        for (int t = 1; t <= 2; ++t) {
          const int keep = s[3 - t];
          for (int x = s[t] + 1; x <= n; ++x) {
            if (x == keep) continue;
            const int lo = std::min(keep, x), hi = std::max(keep, x);
            const int u = x > keep ? 2 : 1;
            int all[4] = {0, i, j, x};
            std::sort(all + 1, all + 4);
            const int tu = t + 3 * (u - 1);
            for (int k = 1; k <= ciconf.nrswap(tu, 2); ++k) {
              const std::int32_t* r = ciconf.rswap.at(1, k, tu, 2);
              lists.emit(r, all, num.two(i, j, r[0]), num.two(lo, hi, r[1]));
            }
          }
        }
        // Level 1: the pair at position t is the one the lower lacks.
        for (int t = 1; t <= 2; ++t) {
          const int keep = s[3 - t];
          for (int k = 1; k <= ciconf.nrup1(t, 2); ++k) {
            const std::int32_t* r = ciconf.rup1.at(1, k, t, 2);
            lists.emit(r, s, num.one(keep, r[0]), num.two(i, j, r[1]));
          }
        }
      }
    }
  }
  // Step 5: the triples i < j < l.
  if (maxexc >= 3) {
    int rank = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        for (int l = j + 1; l <= n; ++l, ++rank) {
          const int s[4] = {0, i, j, l};
          for (int k = 1; k <= ciconf.nrsame(3); ++k) {
            const std::int32_t* r = ciconf.rsame.at(1, k, 3);
            lists.emit(r, s, num.three(rank, r[0]), num.three(rank, r[1]));
          }
          // Triples sharing two pairs: pair s[t] given up for a higher x.
          for (int t = 1; t <= 3; ++t) {
            for (int x = s[t] + 1; x <= n; ++x) {
              if (x == i || x == j || x == l) continue;
              std::int32_t part[3];
              for (int e = 1, w = 0; e <= 3; ++e)
                if (e != t) part[w++] = s[e];
              part[2] = x;
              PIKSRT(3, part);
              const int u = x == part[0] ? 1 : x == part[1] ? 2 : 3;
              const int prank = IJKCON(part[0], part[1], part[2], n);
              int all[5] = {0, i, j, l, x};
              std::sort(all + 1, all + 5);
              const int tu = t + 3 * (u - 1);
              for (int k = 1; k <= ciconf.nrswap(tu, 3); ++k) {
                const std::int32_t* r = ciconf.rswap.at(1, k, tu, 3);
                lists.emit(r, all, num.three(rank, r[0]), num.three(prank, r[1]));
              }
            }
          }
          // Level 2: the couple without the pair at position t.
          for (int t = 1; t <= 3; ++t) {
            const int a = t == 1 ? j : i, b = t == 3 ? j : l;
            for (int k = 1; k <= ciconf.nrup1(t, 3); ++k) {
              const std::int32_t* r = ciconf.rup1.at(1, k, t, 3);
              lists.emit(r, s, num.two(a, b, r[0]), num.three(rank, r[1]));
            }
          }
          // Level 1: the pair left when positions e1, e2 are taken away.
          for (int k = 1; k <= ciconf.nrup2(3); ++k) {
            const std::int32_t* r = ciconf.rup2.at(1, k, 3);
            lists.emit(r, s, num.one(s[6 - r[3] - r[4]], r[0]), num.three(rank, r[1]));
          }
        }
      }
    }
  }
  // Step 6.
  flush_list(ListKind::singles, punit::ioints, lists.s.data());
  flush_list(ListKind::doubles, punit::iointd, lists.d.data());
  flush_list(ListKind::inter, punit::iointm, lists.m.data());
}

void IDUMPINS(int unit, int k, int a, int b, std::int32_t* buffer) {
  const std::int32_t e[3] = {k, std::min(a, b), std::max(a, b)};
  append(list_of(ListKind::singles, unit), e, buffer);
}

void IDUMPIND(int unit, int k, int a, int b, std::int32_t* buffer) {
  const std::int32_t e[3] = {k, std::min(a, b), std::max(a, b)};
  append(list_of(ListKind::doubles, unit), e, buffer);
}

void IDUMPINM(int unit, int k, int l, int a, int b, std::int32_t* buffer) {
  const std::int32_t e[4] = {std::max(k, l), std::min(k, l), std::min(a, b), std::max(a, b)};
  append(list_of(ListKind::inter, unit), e, buffer);
}

void flush_list(ListKind kind, int unit, std::int32_t* buffer) {
  const ListState s = list_of(kind, unit);
  const int total = *s.total;
  const int held = total == 0 ? 0 : (total - 1) % kPerRecord + 1;
  IWRITE(unit, buffer, s.width * held);
  *s.reclen = s.width * std::min(total, kPerRecord);
}

int IJKCON(int i, int j, int l, int n) {
  // Triples before i, then those of i before j, then those of (i, j)
  // before l: C(n,3) - C(n-i+1,3) + C(n-i,2) - C(n-j+1,2) + l - j - 1,
  // with C(x, k) as the polynomial x(x-1)...(x-k+1)/k!.
  auto c2 = [](double x) { return x * (x - 1.0) / 2.0; };
  auto c3 = [](double x) { return x * (x - 1.0) * (x - 2.0) / 6.0; };
  const double r = c3(n) - c3(n - i + 1.0) + c2(double(n) - i) - c2(n - j + 1.0) + double(l - j - 1);
  return int(std::lround(r));
}

void PIKSRT(int n, std::int32_t* list) {
  for (int j = 1; j < n; ++j) {
    const std::int32_t a = list[j];
    int i = j - 1;
    for (; i >= 0 && list[i] > a; --i) list[i + 1] = list[i];
    list[i + 1] = a;
  }
}
