// Conjugacy classes of the operation list, their alignment with the columns
// of the character table, the table of one-dimensional components (each
// degenerate representation split over a fixed abelian subgroup) and the
// orthogonality checks run under SALC_DEBUG.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "pointgroup/pg.hpp"

namespace pg {

namespace {

// Fifth roots of unity of the C5 subgroup: w = exp(2 pi i / 5).
constexpr double kCos72 = 0.30901699437494745;
constexpr double kSin72 = 0.9510565162951535;
constexpr double kCos144 = -0.8090169943749473;
constexpr double kSin144 = 0.5877852522924732;

char upper_kind(char kind) {
  if (kind == 'c') return 'C';
  if (kind == 's') return 'S';
  return kind;
}

const char* cname(const Name32& n) { return n.data(); }

bool nonzero(const cplx& z) { return z.real() != 0.0 || z.imag() != 0.0; }

// Cosine of the angle between two axes given by their polar angles.
double axis_cos(const symop& a, const symop& b) {
  return std::cos(a.phi - b.phi) * std::sin(a.theta) * std::sin(b.theta) +
         std::cos(a.theta) * std::cos(b.theta);
}

// The inversion: the first operation of kind S and order 2, or -1.
int find_inversion() {
  for (int g = 0; g < nops; ++g)
    if (upper_kind(oplist[g].kind) == 'S' && oplist[g].order == 2) return g;
  return -1;
}

// First member of class c.
int first_member(int c) { return classmember[c][0]; }

bool is_member(int op, int c) {
  for (int m = 0; m < classsize[c]; ++m)
    if (classmember[c][m] == op) return true;
  return false;
}

// The subgroup of one-dimensional representations used to split the
// degenerate rows: nsub functions over the operations (zero off the
// subgroup), their names, and the rows of the character table to split.
struct Subgroup {
  int nsub = 0;
  pvec<cplx> rep;  // nsub x nops, row-major
  const char* name[5] = {};
  pvec<std::uint8_t> split;  // nirrep marks
  cplx* row(int s) { return rep.data() + std::size_t(s) * nops; }
};

// The two message texts of a failed split: the heading, then the reason
// (with the group's name where the reason names it).
void jt_fail(const char* reason, const char* group) {
  out("Fatal error in JahnTeller:");
  out("  %s%s\n", reason, group);
}

// The four representations of a D2 or C2v subgroup {E, e, f, g}.
void klein_four(Subgroup& sub, int e, int f, int g, const char* const names[4]) {
  static const int sign[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  for (int s = 0; s < 4; ++s) {
    cplx* r = sub.row(s);
    r[0] = 1.0;
    r[e] = sign[s][0];
    r[f] = sign[s][1];
    r[g] = sign[s][2];
    sub.name[s] = names[s];
  }
}

// The first two members of class c whose axes are perpendicular to that of
// operation e; false when there are fewer than two.
bool perpendicular_pair(int c, int e, int& f, int& g) {
  int found[2];
  int n = 0;
  for (int m = 0; m < classsize[c] && n < 2; ++m) {
    int op = classmember[c][m];
    if (std::fabs(axis_cos(oplist[e], oplist[op])) < tol_r2) found[n++] = op;
  }
  if (n < 2) return false;
  f = found[0];
  g = found[1];
  return true;
}

// Fills the subgroup for the named group; 1, or -1 after its message.
int make_subgroup(const Name16& pgname, Subgroup& sub) {
  static const char* const kD2[4] = {"A", "B1", "B2", "B3"};
  static const char* const kC2v[4] = {"A1", "A2", "B1", "B2"};
  const std::string_view name = name_of(pgname);
  const char* gname = pgname.data();

  auto mark = [&](std::initializer_list<int> rows) {
    for (int r : rows)
      if (r < nirrep) sub.split[r] = 1;
  };
  auto alloc = [&](int nsub) {
    sub.nsub = nsub;
    if (newvector(sub.rep, std::size_t(nsub) * nops) != 1) {
      out("Fatal error in JahnTeller:  allocation\n");
      return false;
    }
    return true;
  };

  if (name == "T" || name == "Th") {
    if (!alloc(4)) return -1;
    if (nclass <= 3 || classsize[3] < 3) {
      jt_fail("can't make D2 subgroup for ", gname);
      return -1;
    }
    klein_four(sub, classmember[3][0], classmember[3][1], classmember[3][2], kD2);
    if (name == "T")
      mark({3});
    else
      mark({6, 7});
    return 1;
  }
  if (name == "Td" || name == "O" || name == "Oh") {
    if (!alloc(4)) return -1;
    const bool td = name == "Td";
    const int ce = name == "Oh" ? 4 : 2;   // class of e
    const int cfg = name == "Oh" ? 2 : 4;  // class of f and g
    int f = 0, g = 0;
    if (nclass <= 4 || !perpendicular_pair(cfg, first_member(ce), f, g)) {
      if (td)
        jt_fail("can't make C2v subgroup for Td", "");
      else
        jt_fail("can't make D2 subgroup for ", gname);
      return -1;
    }
    klein_four(sub, first_member(ce), f, g, td ? kC2v : kD2);
    if (name == "Oh")
      mark({2, 3, 4, 7, 8, 9});
    else
      mark({2, 3, 4});
    return 1;
  }
  if (name == "I" || name == "Ih") {
    if (!alloc(5)) return -1;
    // A rotation of power 1 in class 1; the search ends with the class.
    int c = -1;
    if (nclass > 1)
      for (int m = 0; m < classsize[1] && c < 0; ++m)
        if (oplist[classmember[1][m]].power == 1) c = classmember[1][m];
    if (c < 0) {
      jt_fail("can't make C5 subgroup for ", gname);
      return -1;
    }
    int p[5];
    p[0] = 0;
    p[1] = c;
    for (int m = 2; m < 5; ++m) p[m] = mlttbl[c][p[m - 1]];
    const cplx w[5] = {cplx(1.0, 0.0), cplx(kCos72, kSin72), cplx(kCos144, kSin144),
                       cplx(kCos144, -kSin144), cplx(kCos72, -kSin72)};
    static const char* const kC5[5] = {"A", "E1a", "E1b", "E2a", "E2b"};
    static const int step[5] = {0, 1, -1, 2, -2};  // exponent of w per power of c
    for (int s = 0; s < 5; ++s) {
      cplx* r = sub.row(s);
      for (int m = 0; m < 5; ++m) r[p[m]] = w[((step[s] * m) % 5 + 5) % 5];
      sub.name[s] = kC5[s];
    }
    if (name == "I")
      mark({1, 2, 3, 4});
    else
      mark({1, 2, 3, 4, 6, 7, 8, 9});
    return 1;
  }
  // Axial groups: the two-element subgroup of the first member of the last
  // class, splitting every two-dimensional row.
  if (!alloc(2)) return -1;
  const int s = first_member(nclass - 1);
  const bool dn = !name.empty() && name.front() == 'D' && name.back() != 'd' && name.back() != 'h';
  sub.row(0)[0] = 1.0;
  sub.row(0)[s] = 1.0;
  sub.row(1)[0] = 1.0;
  sub.row(1)[s] = -1.0;
  sub.name[0] = dn ? "A" : "Ap";
  sub.name[1] = dn ? "B" : "App";
  for (int r = 0; r < nirrep; ++r)
    if (chartab[r][0].real() == 2.0) sub.split[r] = 1;
  return 1;
}

// Orthogonality of the rows of a table: sum over columns of
// weight[c] * row_b[c] * conj(row_a[c]) for every b after a.
int check_rows(const char* routine, const ptable<cplx>& t, int nrow, int ncol,
               const std::uint8_t* weight) {
  for (int a = 0; a < nrow; ++a)
    for (int b = a + 1; b < nrow; ++b) {
      cplx sum = 0.0;
      for (int c = 0; c < ncol; ++c) {
        cplx term = t[b][c] * std::conj(t[a][c]);
        if (weight) term *= double(weight[c]);
        sum += term;
      }
      const double mod = std::abs(sum);
      if (mod > tol_small) {
        out("Fatal error in %s:", routine);
        out("  reps %d,%d not orthogonal %g\n", b + 1, a + 1, mod);
        return -1;
      }
    }
  return 1;
}

}  // namespace

void opname(Name32& text, char kind, int n, int k) {
  const char letter = upper_kind(kind);
  char buf[32];
  if (letter == 'C' && n == 1)
    std::snprintf(buf, sizeof buf, "E");
  else if (letter == 'S' && n == 2)
    std::snprintf(buf, sizeof buf, "i");
  else if (letter == 'S' && n == 1)
    std::snprintf(buf, sizeof buf, "sigma");
  else if (k == 1)
    std::snprintf(buf, sizeof buf, "%c%d", letter, n);
  else
    std::snprintf(buf, sizeof buf, "%c%d^%d", letter, n, k);
  set_name(text, buf);
}

void fprintopname(std::FILE* stream, char kind, int n, int k) {
  Name32 text;
  opname(text, kind, n, k);
  std::fputs(text.data(), stream);
}

int classes(const std::uint8_t* mask) {
  auto fail = [] {
    out("Fatal error in classes:  allocation.\n");
    return -1;
  };
  auto takes_part = [mask](int g) { return mask == nullptr || mask[g] != 0; };

  nclass = 0;
  if (newvector(classof, nops) != 1) return fail();
  for (int i = 0; i < nops; ++i) {
    classof[i] = kUnknown;
    if (!takes_part(i)) continue;
    int joined = -1;
    for (int j = 0; j < nops && joined < 0; ++j) {
      if (!takes_part(j)) continue;
      for (int k = 0; k < i; ++k) {
        if (!takes_part(k)) continue;
        if (mlttbl[i][j] == mlttbl[j][k]) {  // i = j k j^-1
          joined = k;
          break;
        }
      }
    }
    classof[i] = std::uint8_t(joined >= 0 ? classof[joined] : nclass++);
  }

  if (newvector(classsize, nclass) != 1) return fail();
  int largest = 0;
  for (int g = 0; g < nops; ++g)
    if (classof[g] != kUnknown) ++classsize[classof[g]];
  for (int c = 0; c < nclass; ++c) largest = std::max(largest, int(classsize[c]));

  if (newtable(classmember, nops, largest) != 1) return fail();
  {
    pvec<int> fill;
    if (newvector(fill, nclass) != 1) return fail();
    for (int g = 0; g < nops; ++g)
      if (classof[g] != kUnknown) classmember[classof[g]][fill[classof[g]]++] = std::uint8_t(g);
  }

  if (newvector(classname, nclass) != 1) return fail();
  for (int c = 0; c < nclass; ++c) {
    int nmax = 0;
    double rmin = 100000.0;
    char kind = 'C';
    for (int m = 0; m < classsize[c]; ++m) {
      const symop& op = oplist[classmember[c][m]];
      nmax = std::max(nmax, op.order);
      rmin = std::min(rmin, double(op.power) / double(op.order));
      kind = op.kind;
    }
    const int p = int(nmax * rmin + 0.5);
    Name32 op;
    opname(op, kind, nmax, p);
    if (classsize[c] > 1) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%d%s", int(classsize[c]), op.data());
      set_name(classname[c], buf);
    } else {
      classname[c] = op;
    }
  }
  return 1;
}

void swapclass(int i, int j) {
  if (i == j) return;
  std::swap(classname[i], classname[j]);
  std::swap(classsize[i], classsize[j]);
  std::swap_ranges(classmember[i], classmember[i] + classmember.ncol, classmember[j]);
  for (int g = 0; g < nops; ++g) {
    if (classof[g] == i)
      classof[g] = std::uint8_t(j);
    else if (classof[g] == j)
      classof[g] = std::uint8_t(i);
  }
}

int sort(const Name16& pgname) {
  for (int i = 0; i < nirrep; ++i) {
    const char* want = cname(tclassname[i]);
    int hit = -1;
    for (int j = i; j < nclass && hit < 0; ++j)
      if (std::strcmp(cname(classname[j]), want) == 0) hit = j;
    if (hit >= 0) {
      swapclass(i, hit);
      continue;
    }
    // A power in the table's name may differ from the one found: compare the
    // part before '^' only.
    const char* caret = std::strchr(want, '^');
    const std::size_t m = caret ? std::size_t(caret - want) : std::strlen(want);
    for (int k = i; k < nclass && hit < 0; ++k)
      if (std::strncmp(cname(classname[k]), want, m) == 0) hit = k;
    if (hit < 0) {
      out("Fatal error in sort:");
      out("  can't allign class names:\n");
      for (int c = 0; c < nclass; ++c)
        out("%s vs %s\n", cname(classname[c]), c < nirrep ? cname(tclassname[c]) : "");
      return -1;
    }
    if (hit != i) {
      classname[hit] = tclassname[i];
      swapclass(i, hit);
    }
  }

  // Classes of equal names (mirror planes, S6 and S10 powers) are told apart
  // by their products with the inversion.
  const std::string_view name = name_of(pgname);
  const int inv = find_inversion();
  if (inv < 0) return 1;
  auto times_inv = [inv](int c) { return int(mlttbl[inv][first_member(c)]); };

  if (name == "Th" && nclass > 6) {
    const int x = times_inv(1);
    bool in5 = false;
    for (int m = 0; m < std::min(4, int(classsize[5])); ++m)
      if (classmember[5][m] == x) in5 = true;
    if (!in5) swapclass(5, 6);
  }
  if (name == "Ih" && nclass > 7) {
    if (classof[times_inv(1)] != 7) swapclass(6, 7);
  }
  if (name == "D2h") {
    if (nclass > 7) {
      const int x = times_inv(1);
      if (x == first_member(6))
        swapclass(5, 6);
      else if (x == first_member(7))
        swapclass(5, 7);
      if (first_member(7) == times_inv(2)) swapclass(6, 7);
    }
  } else if (name.size() >= 3 && name.front() == 'D' && name.back() == 'h') {
    const int n = std::atoi(pgname.data() + 1);
    if (n % 2 == 0 && n + 5 < nclass && n / 2 + 1 < nclass) {
      if (!is_member(times_inv(n / 2 + 1), n + 4)) swapclass(n + 4, n + 5);
    }
  }
  return 1;
}

double projectrep(int row, const cplx* sub, cplx* outv, int nsub) {
  for (int g = 0; g < nops; ++g) outv[g] = 0.0;
  // The operations where the subgroup representation is nonzero, in order.
  int where[kMaxOps];
  int nwhere = 0;
  for (int l = 0; l < nops && l < kMaxOps; ++l)
    if (nonzero(sub[l])) where[nwhere++] = l;
  const int nc = std::min(nclass, nirrep);
  for (int c = 0; c < nc; ++c) {
    const cplx chi = chartab[row][c];
    if (!nonzero(chi)) continue;
    for (int m = 0; m < classsize[c]; ++m) {
      const int h = classmember[c][m];
      for (int w = 0; w < nwhere; ++w) {
        const int l = where[w];
        outv[mlttbl[l][h]] += sub[l] * chi;
      }
    }
  }
  double sum = 0.0;
  for (int g = 0; g < nops; ++g) sum += std::norm(outv[g]);
  for (int g = 0; g < nops; ++g) outv[g] /= double(nsub);
  return outv[0].real() != 0.0 ? std::sqrt(sum) : 0.0;
}

int JahnTeller(const Name16& pgname) {
  auto alloc_fail = [] {
    out("Fatal error in JahnTeller:  allocation\n");
    return -1;
  };
  if (newvector(ndctname, ncomp) != 1 || newtable(ndct, ncomp, nops) != 1) return alloc_fail();

  auto copy_row = [](int r, int t) {
    for (int g = 0; g < nops; ++g)
      ndct[t][g] = classof[g] < nirrep ? chartab[r][classof[g]] : cplx(0.0);
    set_name(ndctname[t], name_of(irrepname[r]));
  };

  if (ncomp == nclass) {
    if (salc_verbose) {
      con("\n SymOp/Class_of_member \n");
      for (int g = 0; g < nops; ++g) con("   %d        %d \n", g + 1, int(classof[g]) + 1);
    }
    for (int r = 0; r < ncomp; ++r) copy_row(r, r);
    return 1;
  }

  Subgroup sub;
  if (newvector(sub.split, nirrep) != 1) return alloc_fail();
  if (make_subgroup(pgname, sub) != 1) return -1;
  pvec<cplx> comp;
  if (newvector(comp, nops) != 1) return alloc_fail();

  auto overflow = [&] {
    jt_fail("too many components for ", pgname.data());
    return -1;
  };
  int t = 0;
  for (int r = 0; r < nirrep; ++r) {
    if (!sub.split[r]) {
      if (t >= ncomp) return overflow();
      copy_row(r, t++);
      continue;
    }
    for (int s = 0; s < sub.nsub; ++s) {
      if (projectrep(r, sub.row(s), comp.data(), sub.nsub) < tol_r2) continue;
      if (t >= ncomp) return overflow();
      std::copy(comp.begin(), comp.end(), ndct[t]);
      char buf[80];
      std::snprintf(buf, sizeof buf, "%s/%s", cname(irrepname[r]), sub.name[s]);
      set_name(ndctname[t], buf);
      ++t;
    }
  }
  return 1;
}

int checkcharactertable(int ncol, int nrow) {
  return check_rows("checkcharactertable", chartab, nrow, ncol, classsize.data());
}

int checkndct() { return check_rows("checkndct", ndct, ncomp, nops, nullptr); }

int checkclassvectors() {
  // The table's columns are the classes (the driver has checked the counts).
  const std::size_t nc = std::size_t(std::min(nclass, nirrep));
  pvec<int> count;  // N[j][l][c], the products of classes j and l in class c
  pvec<cplx> w;
  if (newvector(count, nc * nc * nc) != 1 || newvector(w, nc) != 1) {
    out("Fatal error in checkclassvectors:  allocation.\n ");
    return -1;
  }
  auto N = [&](std::size_t j, std::size_t l, std::size_t c) -> int& {
    return count[(j * nc + l) * nc + c];
  };
  for (std::size_t c = 0; c < nc; ++c) {
    const int target = first_member(int(c));
    for (int a = 0; a < nops; ++a)
      for (int b = 0; b < nops; ++b)
        if (mlttbl[a][b] == target && classof[a] < nc && classof[b] < nc)
          ++N(classof[a], classof[b], c);
  }
  for (int y = 0; y < int(nc); ++y)
    for (int x = y + 1; x < int(nc); ++x) {
      double sum = 0.0;
      for (std::size_t c = 0; c < nc; ++c) {
        w[c] = 0.0;
        for (std::size_t j = 0; j < nc; ++j)
          for (std::size_t l = 0; l < nc; ++l)
            if (N(j, l, c) != 0) w[c] += double(N(j, l, c)) * chartab[x][j] * chartab[y][l];
        sum += std::norm(w[c]);
      }
      if (std::sqrt(sum) > tol_small) {
        out("Fatal error in checkclassvectors:");
        out(" rep %d vs %d\n", x + 1, y + 1);
        return -1;
      }
    }
  return 1;
}

void printndct(const Name16& pgname) {
  for (int start = 0; start < nops; start += 8) {
    const int end = std::min(nops, start + 8);
    if (start == 0)
      con("\n\t%s (non-degenerate)\n\t    ", pgname.data());
    else
      con("\n\t%s (non-degenerate) continued\n\t    ", pgname.data());
    for (int g = start; g < end; ++g) con("(%3d)   ", g);
    con("\n\t    ");
    for (int g = start; g < end; ++g) {
      Name32 text;
      opname(text, oplist[g].kind, oplist[g].order, oplist[g].power);
      con("%-8s", text.data());
    }
    for (int t = 0; t < ncomp; ++t) {
      con("\n%s\n\t    ", ndctname[t].data());
      bool complex_part = false;
      for (int g = start; g < end; ++g) {
        con("%-8.4f", ndct[t][g].real());
        if (ndct[t][g].imag() != 0.0) complex_part = true;
      }
      if (complex_part) {
        con("\nIm          ");
        for (int g = start; g < end; ++g) con("%-8.4f", ndct[t][g].imag());
      }
    }
    con("\n");
  }
  con("\n");
}

}  // namespace pg
