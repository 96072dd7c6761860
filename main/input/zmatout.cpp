// Z-matrix and Z-variable writer, scan listing, Z-matrix-to-Cartesian
// builder.
#include "main/input/zmatout.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/craylib/craylib.hpp"
#include "main/input/zmatlook.hpp"
#include "main/numerics/geomval.hpp"
#include "main/numerics/vecutil.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

// Turns the current Cartesian geometry into Z-matrix, Z-variable and scan text, and builds
// Cartesians from Z-matrix values. OUTZMAT drives the main path: IZFUPDT refreshes the flags,
// ZVALUES measures the values, GETXYZ rebuilds the atoms in a standard frame, ZXSWAP turns them to
// the requested axes, and UNROTMOL finds the rotation to the real geometry, which is kept in
// zmatrot. OZMAT then runs twice, first to measure the columns and then to write them, with
// ZVALSTR making each value's text. OUTZVAR and OUTSCAN write the variables and scans that go with
// it. The geometry, flags and units come from shared blocks such as atomtab, zmatdef and kw64.
zmatrot_blk zmatrot;

namespace {

constexpr int kNumFields = 7;

// Length and angle factors of iunit: stored bohr and radians times these
// give the written units.
void unit_factors(double& flen, double& fang) {
  // Lengths and angles are chosen separately: iunit 2 leaves bohr alone (flen 1) but turns radians
  // into degrees (fang about 57.29578).
  const int iu = kw64.iunit;
  flen = (iu == 1 || iu == 3) ? convfac.bohr : 1.0;
  fang = (iu == 1 || iu == 2) ? 180.0 / mathcon.pi : 1.0;
}

// Header texts by iunit; any other value is bohr and radians.
std::string_view by_units(const std::string_view (&t)[4]) {
  const int iu = kw64.iunit;
  return (iu >= 0 && iu <= 3) ? t[iu] : t[0];
}

constexpr std::string_view kZmatHeads[4] = {" Z-matrix: (bohr and radians) ", " Z-matrix: (angstroms and degrees) ",
                                            " Z-matrix: (bohr and degrees) ", " Z-matrix: (angstroms and radians) "};
constexpr std::string_view kZvarHeads[4] = {" Z-variables:", " Z-variables: (angstroms and degrees) ",
                                            " Z-variables: (bohr and degrees) ",
                                            " Z-variables: (angstroms and radians) "};
constexpr std::string_view kScanHeads[4] = {" Geometry scan coordinates:",
                                            " Geometry scan coordinates: (angstroms and degrees) ",
                                            " Geometry scan coordinates: (bohr and degrees) ",
                                            " Geometry scan coordinates: (angstroms and radians) "};

void write_line(int unit, std::string_view layout, const fio::Items& items, std::string_view who) {
  int ios = 0;
  // The status comes back in ios, so a failed write is reported through WRERROR under the name of
  // the calling routine.
  fio::write(unit, layout, items, &ios);
  if (ios != 0) WRERROR(unit, who);
}
void write_free(int unit, std::string_view text, std::string_view who) {
  int ios = 0;
  fio::write_list(unit, fio::Items(text), &ios);
  if (ios != 0) WRERROR(unit, who);
}

// Number of Z-matrix values that atom i has (all three for a Cartesian atom).
int coord_count(int i, int type) {
  if (type == 2) return 3;
  // Atom 1 has no values, atom 2 a length, atom 3 a length and an angle, and later atoms all
  // three.
  return i - 1 < 3 ? i - 1 : 3;
}

// For these types the third value is a second bond angle instead of a torsion, and the sign of the
// type picks one of the two mirror positions that both angles allow.
bool second_angle(int type) { return type == 1 || type == -1; }

// Drops trailing zeros behind the decimal point, keeping one digit after it.
void trim_zeros(std::string& s) {
  // "1.5000" becomes "1.5" and "2.0000" becomes "2.0"; text without a point is left alone, so the
  // zeros of a whole number are not lost.
  const std::size_t dot = s.find('.');
  if (dot == std::string::npos) return;
  while (s.size() > dot + 2 && s.back() == '0') s.pop_back();
}

int abs_i(int v) { return v < 0 ? -v : v; }

// The last scan coordinate defined on variable k, 0 when none.
int scan_of(int k) {
  int m = 0;
  // At most five scan coordinates are looked at, whatever nscan says; OUTSCAN applies the same
  // limit.
  const int ns = zvarval.nscan < 5 ? zvarval.nscan : 5;
  for (int s = 1; s <= ns; ++s)
    if (zvarval.iscan3(s) == k) m = s;
  return m;
}

// Scan coordinate m: n values, the step, the point count, the start index,
// the variable, the style (1..4) and the kind (1 length, 2 angle).
double scan_value(int m, int n) { return zvarval.scanv(m, n); }

std::string r2s(double x) {
  FixedStr<40> t;
  int l = 0;
  R2STR(x, 1, t, l);
  return std::string(t.view().substr(0, std::size_t(l)));
}

std::string fmt1(std::string_view layout, const fio::Items& items) {
  const auto recs = fio::format(layout, items);
  return recs.empty() ? std::string() : recs.front();
}

// The scan definition of scan coordinate m, its values times factor.
std::string scan_line(int m, double factor) {
  const std::string_view name = zvarnam.zvnam(zvarval.iscan3(m)).trimmed();
  // The clamp keeps the reads below within the first 51 values of a scan. An n below 1 still reads
  // value 1 for the end.
  int n = zvarval.iscan1(m);
  if (n > 51) n = 51;
  const double start = scan_value(m, 1) * factor;
  const double end = scan_value(m, n >= 1 ? n : 1) * factor;
  const double step = zvarval.scanx(m) * factor;
  std::string line;
  // The style decides which two of end, step and count are written after the start. Five points
  // from 1.0 in steps of 0.1 on R1 read "R1 = 1.0 to 1.4 in   5" in style 1, "R1 = 1.0 to 1.4 by
  // 0.1" in style 2 and "R1 = 1.0 by 0.1 in   5" in style 3; style 4 lists every value.
  switch (zvarval.iscan4(m)) {
    case 1:
      line = fmt1("(2x,a,1x,'=',4(1x,a),1x,i3)", fio::Items(name, r2s(start), "to", r2s(end), "in", zvarval.iscan1(m)));
      break;
    case 2:
      line = fmt1("(2x,a,1x,'=',5(1x,a))", fio::Items(name, r2s(start), "to", r2s(end), "by", r2s(step)));
      break;
    case 3:
      line = fmt1("(2x,a,1x,'=',4(1x,a),1x,i3)", fio::Items(name, r2s(start), "by", r2s(step), "in", zvarval.iscan1(m)));
      break;
    case 4:
      line = fmt1("(2x,a,1x,'at')", fio::Items(name));
      for (int k = 1; k <= n; ++k) line += fmt1("(1x,a)", fio::Items(r2s(scan_value(m, k) * factor)));
      break;
    default:
      line = fmt1("(2x,a)", fio::Items(name));
      break;
  }
  // The start index is written only when the scan does not begin at its first point.
  if (zvarval.iscan2(m) > 1) line += fmt1("(1x,a,i3)", fio::Items("index", zvarval.iscan2(m)));
  return line;
}

void debug_table(std::string_view title, int natom, const XyzTable& xyz) {
  fio::lwrite(iout.iout, title);
  for (int i = 1; i <= natom; ++i) fio::fwrite(iout.iout, "(i4,3f12.7)", i, xyz(i, 1), xyz(i, 2), xyz(i, 3));
}

struct V3 {
  double v[3];
  double& operator[](int i) { return v[i]; }
  double operator[](int i) const { return v[i]; }
};
V3 row(const XyzTable& xyz, int i) { return {{xyz(i, 1), xyz(i, 2), xyz(i, 3)}}; }
V3 diff(const V3& a, const V3& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
V3 cross(const V3& a, const V3& b) {
  V3 c;
  VPROD(c.v, a.v, b.v);
  return c;
}
// The argument is a copy, so normalizing it in place leaves the caller's vector as it was.
V3 unit(V3 a) {
  NORMAL(3, a.v);
  return a;
}
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

[[noreturn]] void ill_defined(int i) {
  GIVEUP();
  fio::lwrite(iout.iout, "Z-matrix is ill-defined for atom ", i);
  SPLAT();
}

// Direction v from p1 with v.a = ct, v.b = cp, |v| = 1 for a second-angle
// atom; of the two solutions the one on the side that type names.
V3 second_angle_direction(int i, int type, const V3& p1, const V3& p2, const V3& p3, double ct, double cp) {
  // With a and b the unit vectors from p1 to p2 and p3, and c = a x b, the two angle conditions
  // combine to v x c = (v.b) a - (v.a) b = (R, Q, S). Two components of v then follow linearly
  // from the third, and |v| = 1 leaves a quadratic in that one.
  const V3 a = unit(diff(p2, p1));
  const V3 b = unit(diff(p3, p1));
  const V3 c = cross(a, b);
  const double R = cp * a[0] - ct * b[0];
  const double Q = cp * a[1] - ct * b[1];
  const double S = cp * a[2] - ct * b[2];
  const double cc = dot(c, c);
  const double tiny = sp(1.0e-12);
  double x1 = 0.0, x2 = 0.0;
  V3 v1, v2;
  // The solution divides by one component of c, so the first one that is not negligible picks the
  // branch. If all three are negligible, a and b are parallel and the two angles cannot fix a
  // direction.
  if (std::fabs(c[0]) > tiny) {
    // The last argument is the constant term with its parts added instead of subtracted. It tells
    // QUAD how large the numbers were before they cancelled, and so how much rounding to expect.
    if (QUAD(cc, 2.0 * (Q * c[2] - S * c[1]), Q * Q + S * S - c[0] * c[0], x1, x2, Q * Q + S * S + c[0] * c[0]) != 0)
      ill_defined(i);
    v1 = {{x1, (c[1] * x1 - S) / c[0], (c[2] * x1 + Q) / c[0]}};
    v2 = {{x2, (c[1] * x2 - S) / c[0], (c[2] * x2 + Q) / c[0]}};
  } else if (std::fabs(c[1]) > tiny) {
    if (QUAD(cc, 2.0 * (S * c[0] - R * c[2]), R * R + S * S - c[1] * c[1], x1, x2, R * R + S * S + c[1] * c[1]) != 0)
      ill_defined(i);
    v1 = {{(c[0] * x1 + S) / c[1], x1, (c[2] * x1 - R) / c[1]}};
    v2 = {{(c[0] * x2 + S) / c[1], x2, (c[2] * x2 - R) / c[1]}};
  } else if (std::fabs(c[2]) > tiny) {
    if (QUAD(cc, 2.0 * (R * c[1] - Q * c[0]), Q * Q + R * R - c[2] * c[2], x1, x2, Q * Q + R * R + c[2] * c[2]) != 0)
      ill_defined(i);
    v1 = {{(c[0] * x1 - Q) / c[2], (c[1] * x1 + R) / c[2], x1}};
    v2 = {{(c[0] * x2 - Q) / c[2], (c[1] * x2 + R) / c[2], x2}};
  } else {
    ill_defined(i);
  }
  const V3 ab = cross(a, b);
  // The two solutions mirror each other in the plane of a and b. With a along x, b along y and
  // both cosines 0.5, v1 is (0.5, 0.5, 0.707) and v2 is (0.5, 0.5, -0.707); type 1 takes v1, on
  // the side of a x b, and type -1 takes v2.
  return double(type) * dot(v2, ab) >= 0.0 ? v2 : v1;
}

}  // namespace

void OUTZMAT(int mode, int unit) {
  const int natom = molsize.natom;
  // Has to come before the OZMAT calls, because ZVALSTR takes its '#' and '*' marks from the flags
  // refreshed here.
  IZFUPDT();
  std::vector<double> r(plimit::npa), th(plimit::npa), ph(plimit::npa);
  auto xyzr = std::make_unique<XyzTable>();
  // Values measured on the real geometry are fed straight back into the builder, so xyzr holds the
  // same molecule in the frame that a reader of the Z-matrix would build.
  ZVALUES(natom, atomtab.xyz, zmatdef, r.data(), th.data(), ph.data());
  GETXYZ(natom, zmatdef, r.data(), th.data(), ph.data(), *xyzr);
  const bool debug = kwopts.ip(70) > 4;
  if (debug) {
    debug_table("...atcen:", natom, atomtab.xyz);
    debug_table("...xyz:", natom, *xyzr);
  }
  // GETXYZ lays the first bond along z and puts atom 3 off it along x, so the first, second and
  // third axes start out in columns 3, 1 and 2.
  std::int32_t iperm[3] = {3, 1, 2};
  ZXSWAP(natom, *xyzr, zmatdef.iorient.data(), iperm);
  if (debug) {
    fio::lwrite(iout.iout, "...after zxswap:");
    debug_table("...xyz:", natom, *xyzr);
  }
  int ident = 0;
  double rmsd = 0.0;
  UNROTMOL(atomtab.xyz, *xyzr, zmatrot.rot.data(), ident, rmsd);
  zmatrot.ident = ident;
  zmatrot.rmsd = rmsd;
  if (mode == 1) write_free(unit, by_units(kZmatHeads), "outzmat");
  int iend[kNumFields], istart[kNumFields];
  // The measuring pass fills iend and istart, which the writing pass needs; the order cannot be
  // changed.
  OZMAT(-1, iend, istart);
  OZMAT(unit, iend, istart);
  if (mode == 1) write_free(unit, " ", "outzmat");
}

void OUTZHDR(int unit) {
  char code[4];
  static constexpr char kAxis[3] = {'x', 'y', 'z'};
  for (int k = 0; k < 2; ++k) {
    // Only the first two axes are written. Codes 3 and 1 give "+z+x", and -3 and 1 give "-z+x".
    const int c = zmatdef.iorient(k + 1);
    const int a = abs_i(c);
    code[2 * k] = c > 0 ? '+' : '-';
    code[2 * k + 1] = (a >= 1 && a <= 3) ? kAxis[a - 1] : ' ';
  }
  write_line(unit, "(a,a)", fio::Items("&zmat orient ", std::string_view(code, 4)), "outzmat");
}

void OZMAT(int unit, int* iend, int* istart) {
  double flen = 1.0, fang = 1.0;
  unit_factors(flen, fang);
  const bool measure = unit < 0;
  if (measure)
    for (int k = 0; k < kNumFields; ++k) {
      // Extreme starting values, so that the first text found in a column replaces both. A column
      // with no text keeps iend at 0, which the writing pass takes as a sign to use the default
      // width.
      istart[k] = 80;
      iend[k] = 0;
    }
  int width[kNumFields] = {4, 4, 15, 4, 15, 4, 20};
  int from[kNumFields] = {1, 1, 1, 1, 1, 1, 1};
  std::string layout;
  if (!measure) {
    for (int k = 0; k < kNumFields; ++k)
      if (iend[k] != 0) {
        // Each column is cut to the span its texts cover over all atoms. If the values of a column
        // begin at character 5 or 3 and end at 16, the window is 3 to 16, so width is 14 and from
        // is 3. One window for all rows keeps the decimal points aligned.
        width[k] = iend[k] - istart[k] + 1;
        from[k] = istart[k];
      }
    static constexpr std::string_view kGap[kNumFields] = {"(2x,a", ",4x,a", ",2x,a", ",4x,a", ",2x,a", ",4x,a", ",2x,a"};
    for (int k = 0; k < kNumFields; ++k) layout += std::string(kGap[k]) + fmt1("(i2)", fio::Items(width[k]));
    layout += ")";
  }

  FixedStr<8> label;
  FixedStr<4> refs[3];
  FixedStr<40> vals[3];
  for (int i = 1; i <= molsize.natom; ++i) {
    const int type = zmatdef.iztyp(i);
    const bool cart = type == 2;
    // Field 1: the label, "@" behind it for a counterpoise atom.
    label = atlabel.atlab(i).view();
    // A dummy atom has no nucleus either, but NOGEO clears its other switches too, so all four are
    // needed to tell the two apart. The eight-character label leaves room for the mark behind a
    // four-character name.
    if (atomtab.iatnuc(i) == 0 && atomtab.iatbas(i) == 1 && atomtab.iatgrd(i) == 1 && atomtab.iatdaf(i) == 1)
      label(std::size_t(LNBLNK(label) + 1)) = '@';
    const int nc = coord_count(i, type);
    for (int j = 1; j <= 3; ++j) {
      // Cleared before the count test, so that texts of the previous atom cannot remain in fields
      // this atom does not have.
      refs[j - 1] = "";
      vals[j - 1] = "";
      if (j > nc) continue;
      if (!cart) refs[j - 1] = atlabel.atlab(zmatdef.iz(i, j)).view();
      int lt = 0;
      // Trimming is off because the measuring pass depends on every number having its decimal
      // point in the same place.
      ZVALSTR(i, j, flen, fang, 1, 1, 0, vals[j - 1], lt);
    }
    const Text text[kNumFields] = {label.view(), refs[0].view(), vals[0].view(), refs[1].view(),
                                   vals[1].view(), refs[2].view(), vals[2].view()};
    // The label plus a reference and a value per coordinate: one field for atom 1, five for atom
    // 3, seven from atom 4 on and for Cartesian atoms.
    const int nfields = 1 + 2 * nc;
    if (measure) {
      for (int k = 0; k < nfields; ++k) {
        if (cart && (k == 1 || k == 3 || k == 5)) continue;  // blank reference fields
        const int s = INBLNK(text[k]);
        if (s == 0) continue;
        const int e = LNBLNK(text[k]);
        if (s < istart[k]) istart[k] = s;
        if (e > iend[k]) iend[k] = e;
      }
      continue;
    }
    fio::Items items;
    // The blank reference fields of a Cartesian atom are written as well, which keeps its values
    // under those of the other atoms. from counts from one, substr from zero.
    for (int k = 0; k < nfields; ++k) items.add(text[k].substr(std::size_t(from[k] - 1), std::size_t(width[k])));
    write_line(unit, layout, items, "ozmat");
  }
}

// Measures one value from the current geometry in atomtab, scales it and formats it, or gives the
// variable's name instead when inames is set and the value is tied to a variable. The factors
// multiply the value directly, so a caller can also pass a sign through them.
void ZVALSTR(int iatom, int icoord, double flen, double fang, int inames, int imarks, int itrim, TextRef text,
             int& ltext) {
  const int type = zmatdef.iztyp(iatom);
  const bool cart = type == 2;
  std::string marks;
  if (imarks > 0) {
    // The '#' goes in front of the '*', the order in which GETFREZ can strip both.
    if (zmatdef.izf(iatom, icoord) == 1) marks += '#';
    if (zmatdef.izr(iatom, icoord) == 1) marks += '*';
  }
  const bool second = !cart && icoord == 3 && second_angle(type);
  int isgn = 1;
  double value = 0.0;
  // A Cartesian atom is not measured against other atoms, so its reference entries are not read.
  const int p1 = cart ? 0 : zmatdef.iz(iatom, 1);
  const int p2 = cart ? 0 : zmatdef.iz(iatom, 2);
  const int p3 = cart ? 0 : zmatdef.iz(iatom, 3);
  if (cart) {
    value = atomtab.xyz(iatom, icoord) * flen;
  } else if (icoord == 1) {
    BONDL(iatom, p1, value);
    value *= flen;
  } else if (icoord == 2) {
    THVAL(p1, iatom, p2, value);
    value *= fang;
  } else if (second) {
    TH2VAL(iatom, p1, p2, p3, value, isgn);
    value *= fang;
  } else {
    int iflag = 0;
    FINPHI(iatom, p1, p2, p3, value, iflag);
    value *= fang;
  }
  std::string s;
  const int v = zmatdef.izv(iatom, icoord);
  // A reference to a variable carries no marks; they appear with its number, which OUTZVAR
  // requests with inames 0. For izv = -2 the text is five blanks, a minus sign and the name of
  // variable 2.
  if (inames != 0 && v != 0) {
    s = "     ";
    s += v > 0 ? ' ' : '-';
    s += zvarnam.zvnam(abs_i(v)).trimmed();
  } else {
    s = fmt1("(f16.10)", fio::Items(value));
    // Zeros are trimmed before the marks are added, since a '#' at the end would stop the
    // trimming: 1.4 becomes "1.4" and then "1.4#", still with its leading blanks.
    if (itrim >= 1) trim_zeros(s);
    s += marks;
  }
  // On a Z-matrix line the side of a second angle is the line's eighth item,
  // whether the angle is a number or a variable; a variable's own value
  // carries none.
  if (second && inames != 0) s += fmt1("(i4)", fio::Items(isgn));
  assign_text(text, s);
  // Capped at the size of the buffer, so a caller can cut text to ltext characters without running
  // past its end.
  ltext = int(s.size() < text.size() ? s.size() : text.size());
}

// Eight decimals with the leading blanks removed, so 1.5 gives "1.5" when trimmed and "1.50000000"
// when not.
void R2STR(double x, int itrim, TextRef text, int& ltext) {
  std::string s = fmt1("(f14.8)", fio::Items(x));
  const std::size_t first = s.find_first_not_of(' ');
  s = first == std::string::npos ? std::string() : s.substr(first);
  if (itrim >= 1) trim_zeros(s);
  assign_text(text, s);
  ltext = int(s.size() < text.size() ? s.size() : text.size());
}

void OUTZVAR(int mode, int iscan, int unit) {
  if (zmatdef.nzvar <= 0) return;
  IZFUPDT();
  double flen = 1.0, fang = 1.0;
  unit_factors(flen, fang);
  if (mode == 1) write_free(unit, by_units(kZvarHeads), "outzvar");
  // Entry k marks variable k as written. A variable shared by several values is written once, with
  // the value of its first use in atom order.
  std::vector<char> done(std::size_t(zmatdef.nzvar) + 1, 0);
  FixedStr<40> text;
  for (int i = 1; i <= molsize.natom; ++i) {
    const int type = zmatdef.iztyp(i);
    const int nc = coord_count(i, type);
    for (int j = 1; j <= nc; ++j) {
      const int iv = zmatdef.izv(i, j);
      const int k = abs_i(iv);
      if (k == 0 || k > zmatdef.nzvar || done[std::size_t(k)]) continue;
      done[std::size_t(k)] = 1;
      const int m = scan_of(k);
      // With iscan 0 a scanned variable is written like any other, with 1 its scan definition
      // takes the place of the value, and with other settings it is left out.
      if (m > 0 && iscan != 0) {
        if (iscan != 1) continue;
        const double factor = (j == 1 || type == 2) ? flen : fang;
        int ios = 0;
        fio::write_record(unit, scan_line(m, factor), &ios);
        if (ios != 0) WRERROR(unit, "outzvar");
        continue;
      }
      // A negative izv means the coordinate is minus the variable, so the sign has to be undone: a
      // torsion of -120 degrees with izv = -2 writes variable 2 as 120.0.
      const double sgn = iv < 0 ? -1.0 : 1.0;
      int lt = 0;
      ZVALSTR(i, j, sgn * flen, sgn * fang, 0, 1, 1, text, lt);
      write_line(unit, "(2x,a,' =',a)",
                 fio::Items(zvarnam.zvnam(k).trimmed(), text.view().substr(0, std::size_t(lt))), "outzvar");
    }
  }
  if (mode == 1) write_free(unit, " ", "outzvar");
}

void OUTSCAN(int mode, int /*iscan*/, int unit) {
  double flen = 1.0, fang = 1.0;
  unit_factors(flen, fang);
  if (mode == 1) write_free(unit, by_units(kScanHeads), "outscan");
  const int ns = zvarval.nscan < 5 ? zvarval.nscan : 5;
  for (int m = 1; m <= ns; ++m) {
    const int kind = zvarval.iscan5(m);
    // Scan coordinates carry their own kind, so no atom has to be looked up to choose the factor;
    // a kind other than 1 or 2 is written unscaled.
    const double factor = kind == 1 ? flen : (kind == 2 ? fang : 1.0);
    int ios = 0;
    fio::write_record(unit, scan_line(m, factor), &ios);
    if (ios != 0) WRERROR(unit, "outscan");
  }
}

void ZVALUES(int natom, const XyzTable& xyz, const zmatdef_blk& zmat, double* r, double* theta, double* phi,
             std::int32_t* iside) {
  // The geometry-value routines read atomtab's table; another table is lent
  // to it for the duration of the call.
  std::unique_ptr<XyzTable> saved;
  // The address decides: when the caller passes atomtab's own table, nothing is copied or
  // restored.
  if (&xyz != &atomtab.xyz) {
    saved = std::make_unique<XyzTable>(atomtab.xyz);
    atomtab.xyz = xyz;
  }
  for (int i = 1; i <= natom; ++i) {
    double& ri = r[i - 1];
    double& ti = theta[i - 1];
    double& pi = phi[i - 1];
    ri = ti = pi = 0.0;
    if (iside) iside[i - 1] = 0;
    const int type = zmat.iztyp(i);
    if (type == 2) {
      // For a Cartesian atom the three arrays hold x, y and z, which GETXYZ reads back in the same
      // way.
      ri = atomtab.xyz(i, 1);
      ti = atomtab.xyz(i, 2);
      pi = atomtab.xyz(i, 3);
      continue;
    }
    // The first three atoms have fewer references than values to fill; what they lack stays at the
    // zero set above.
    if (i >= 2) BONDL(i, zmat.iz(i, 1), ri);
    if (i >= 3) THVAL(zmat.iz(i, 1), i, zmat.iz(i, 2), ti);
    if (i >= 4) {
      if (second_angle(type)) {
        int isgn = 0;
        TH2VAL(i, zmat.iz(i, 1), zmat.iz(i, 2), zmat.iz(i, 3), pi, isgn);
        if (iside) iside[i - 1] = isgn;
      } else {
        int iflag = 0;
        FINPHI(i, zmat.iz(i, 1), zmat.iz(i, 2), zmat.iz(i, 3), pi, iflag);
      }
    }
  }
  // The caller's geometry goes back before returning, because other routines work on atomtab.xyz
  // as the real one.
  if (saved) atomtab.xyz = *saved;
  if (kwopts.ip(70) >= 4) {
    fio::lwrite(iout.iout, "...zvalues:");
    for (int i = 1; i <= natom; ++i) fio::fwrite(iout.iout, "(i4,3f12.7)", i, r[i - 1], theta[i - 1], phi[i - 1]);
  }
}

// Copies the frozen and constrained flags from the optimization coordinates to the matching
// Z-matrix values. Without optimization coordinates the flags already in zmatdef stand.
void IZFUPDT() {
  const int nopt = optcnt.nopt;
  if (nopt <= 0) return;
  const std::int32_t* kind = optcoord.izty.data();
  const std::int32_t* atoms = optcoord.iz.data();
  constexpr int ld = 3 * 6 * plimit::npa;  // rows of the coordinate list
  constexpr int ncoord = 6 * plimit::npa;  // coordinates with flags
  for (int i = 2; i <= molsize.natom; ++i) {
    const int type = zmatdef.iztyp(i);
    const int nc = coord_count(i, type);
    for (int j = 1; j <= nc; ++j) {
      int k = 0;
      if (type == 2) {
        k = IDIDCART(kind, atoms, ld, nopt, i, j);
      } else if (j == 1) {
        k = IDIDBON(kind, atoms, ld, nopt, i, zmatdef.iz(i, 1));
      } else if (j == 2) {
        k = IDIDANG(kind, atoms, ld, nopt, i, zmatdef.iz(i, 1), zmatdef.iz(i, 2));
      } else if (type == 0) {
        k = IDIDTOR(kind, atoms, ld, nopt, i, zmatdef.iz(i, 1), zmatdef.iz(i, 2), zmatdef.iz(i, 3));
      } else if (second_angle(type)) {
        // Either side of a second angle is the bend atom - ref 1 - ref 3.
        k = IDIDANG(kind, atoms, ld, nopt, i, zmatdef.iz(i, 1), zmatdef.iz(i, 3));
      } else {
        DIE("Bad iztyp in izfupdt");
      }
      // A value that has no counterpart in the list keeps its present flags.
      if (k <= 0 || k > ncoord) continue;
      const int link = optcoord.izv(k);
      // A linked coordinate takes its flags from the one it is linked to, whatever the sign of the
      // link: if coordinate 7 has link -3, the flags of coordinate 3 are used.
      const int src = link != 0 ? abs_i(link) : k;
      if (src > ncoord) continue;
      zmatdef.izf(i, j) = optcoord.izf(src);
      zmatdef.izr(i, j) = optcoord.izr(src);
    }
  }
}

// Returns 0 when the roots are real and 1 when they are not; x1 and x2 are set in both cases. The
// leading coefficient a must not be zero, and for a positive a x1 is the larger root.
int QUAD(double a, double b, double c, double& x1, double& x2, double cscale) {
  double d = b * b - 4.0 * a * c;
  int bad = 0;
  if (d < 0.0) {
    // Rounding leaves a double root slightly negative; anything beyond that
    // has no real roots. The rounding of c is that of the terms it was
    // summed from.
    const double cmag = std::fabs(c) > cscale ? std::fabs(c) : cscale;
    // With a = 1, b = 2, c = 1 + 1e-13 and cscale 1, d is about -4e-13 and tol about 8e-12, so d
    // counts as zero and both roots become -1.
    const double tol = 1.0e-12 * (b * b + 4.0 * std::fabs(a) * cmag);
    if (!(d >= -tol)) bad = 1;
    d = 0.0;
  }
  const double s = std::sqrt(d);
  x1 = (-b + s) / (2.0 * a);
  x2 = (-b - s) / (2.0 * a);
  return bad;
}

void GETXYZ(int natom, const zmatdef_blk& zmat, const double* r, const double* theta, const double* phi,
            XyzTable& xyz) {
  // Atoms are placed in order and each one reads the finished rows of its references, so a
  // reference must point to an earlier atom.
  for (int i = 1; i <= natom; ++i) {
    const int type = zmat.iztyp(i);
    const double ri = r[i - 1], ti = theta[i - 1], pi = phi[i - 1];
    if (type == 2) {
      xyz(i, 1) = ri;
      xyz(i, 2) = ti;
      xyz(i, 3) = pi;
      continue;
    }
    if (i == 1) {
      xyz(1, 1) = xyz(1, 2) = xyz(1, 3) = 0.0;
      continue;
    }
    if (i == 2) {
      // Atom 2 sits straight above atom 1 along z, wherever atom 1 is.
      xyz(2, 1) = xyz(1, 1);
      xyz(2, 2) = xyz(1, 2);
      xyz(2, 3) = xyz(1, 3) + ri;
      continue;
    }
    if (i == 3) {
      // Atom 3 is placed by formulas that assume the first bond runs along z, which Cartesian
      // positions of atoms 1 and 2 need not satisfy.
      if (zmat.iztyp(1) == 2 || zmat.iztyp(2) == 2) {
        GIVEUP();
        fio::lwrite(iout.iout, " bad Z-matrix coordinates for atom 3");
        fio::lwrite(iout.iout, " if either of first two atoms is cartesian,");
        fio::lwrite(iout.iout, " then third atom must be cartesian as well.");
        SPLAT();
      }
      xyz(3, 2) = xyz(2, 2);
      xyz(3, 1) = ri * std::sin(ti);
      // The angle is measured from the bond towards the other atom, which is +z seen from atom 1
      // and -z seen from atom 2. With atom 2 at z = 1.5, a length of 1 and 120 degrees, a bond to
      // atom 2 gives z = 1.5 + 0.5 = 2.0.
      xyz(3, 3) = zmat.iz(3, 1) == 1 ? ri * std::cos(ti) : xyz(2, 3) - ri * std::cos(ti);
      continue;
    }
    const V3 p1 = row(xyz, zmat.iz(i, 1));
    const V3 p2 = row(xyz, zmat.iz(i, 2));
    const V3 p3 = row(xyz, zmat.iz(i, 3));
    const double ct = std::cos(ti), st = std::sin(ti);
    V3 p;
    // At 0 or 180 degrees, to within about 1.4e-6 radians, the third value has no influence, and
    // the atom goes on the line through p1 and p2. At 180 degrees ct is -1 and it lands beyond p1,
    // away from p2.
    if (std::fabs(ct) > 0.999999999999) {
      const V3 u = unit(diff(p1, p2));
      for (int c = 0; c < 3; ++c) p[c] = p1[c] - ri * ct * u[c];
    } else if (second_angle(type)) {
      const V3 v = second_angle_direction(i, type, p1, p2, p3, ct, std::cos(pi));
      for (int c = 0; c < 3; ++c) p[c] = p1[c] + ri * v[c];
    } else {
      // Local frame at p1: a points from p2 to p1, n is normal to the plane of the three
      // references, and w lies in that plane on the side of p3. A torsion of 0 therefore puts the
      // atom on the same side as p3, 180 degrees on the opposite side and 90 degrees along n.
      const V3 e = unit(diff(p2, p3));
      const V3 a = unit(diff(p1, p2));
      const V3 n = unit(cross(e, a));
      const V3 w = unit(cross(n, a));
      const double cp = std::cos(pi), sp_ = std::sin(pi);
      for (int c = 0; c < 3; ++c) p[c] = p1[c] + ri * (-ct * a[c] + st * cp * w[c] + st * sp_ * n[c]);
    }
    for (int c = 1; c <= 3; ++c) xyz(i, c) = p[c - 1];
  }
}

void ZXSWAP(int n, XyzTable& xyz, const std::int32_t* icode, std::int32_t* iperm) {
  // iperm[k] is the column that now holds axis k, and it stays a permutation because the axis
  // pushed out of column ak is recorded in column p. From {3,1,2} with codes 1 and 3, the first
  // step swaps columns 3 and 1 and gives {1,3,2}; the second then finds its axis in place. Two
  // axes settle the third.
  for (int k = 0; k < 2; ++k) {
    const int ak = abs_i(icode[k]);
    const int p = iperm[k];
    if (ak < 1 || ak > 3 || p == ak) continue;
    for (int i = 1; i <= n; ++i) std::swap(xyz(i, p), xyz(i, ak));
    for (int m = 0; m < 3; ++m)
      if (iperm[m] == ak) iperm[m] = p;
    iperm[k] = ak;
  }
  // Signs are applied after all swaps, since the codes name final columns. This loop reads a third
  // code, so icode needs three entries.
  for (int k = 0; k < 3; ++k) {
    const int ak = abs_i(icode[k]);
    if (icode[k] < 0 && ak >= 1 && ak <= 3)
      for (int i = 1; i <= n; ++i) xyz(i, ak) = -xyz(i, ak);
  }
}

// A simpler listing in one fixed layout, with numbers in place of variable names. It uses the
// flags as they stand in zmatdef and does not call IZFUPDT.
void OUTZMAT0(int mode, int unit) {
  double flen = 1.0, fang = 1.0;
  unit_factors(flen, fang);
  if (mode == 1) write_free(unit, by_units(kZmatHeads), "outzmat0");
  for (int i = 1; i <= molsize.natom; ++i) {
    const int type = zmatdef.iztyp(i);
    const bool cart = type == 2;
    fio::Items items(atlabel.atlab(i));
    const int nc = coord_count(i, type);
    for (int j = 1; j <= nc; ++j) {
      double value = 0.0;
      if (cart) {
        // Four blanks stand in for the reference label, so Cartesian values fall in the same
        // columns as the others.
        items.add(std::string_view("    "));
        value = atomtab.xyz(i, j) * flen;
      } else {
        const int p1 = zmatdef.iz(i, 1);
        items.add(atlabel.atlab(zmatdef.iz(i, j)));
        if (j == 1) {
          BONDL(i, p1, value);
          value *= flen;
        } else if (j == 2) {
          THVAL(p1, i, zmatdef.iz(i, 2), value);
          value *= fang;
        } else {
          int iflag = 0;
          FINPHI(i, p1, zmatdef.iz(i, 2), zmatdef.iz(i, 3), value, iflag);
          value *= fang;
        }
      }
      items.add(value);
      // There is one character for the mark, so '#' wins when both flags are set, whereas ZVALSTR
      // writes both.
      const char* mark = zmatdef.izf(i, j) == 1 ? "#" : (zmatdef.izr(i, j) == 1 ? "*" : " ");
      items.add(mark);
    }
    write_line(unit, "(2x,a4,3(4x,a4,f14.8,a1),1x,i3)", items, "outzmat0");
  }
  if (mode == 1) write_free(unit, " ", "outzmat0");
}

void UVEC(double* u, int i, int j, const XyzTable& xyz) {
  // The vector points from atom j to atom i.
  for (int c = 1; c <= 3; ++c) u[c - 1] = xyz(i, c) - xyz(j, c);
  NORMAL(3, u);
}

// The rotation between two orientations of one molecule from the principal
// axes of pseudo-moment matrices. The atom weights (sqrt(k) + 1) / 100 grow
// with the atom number, so that atoms of one element do not make the axes
// degenerate by symmetry alone.
void UNROTMOL(const XyzTable& xyz1, const XyzTable& xyz2, double* rot, int& ident, double& rmsd) {
  ident = 0;
  rmsd = 0.0;
  // The identity is set first so that the early return for a single atom leaves a valid rotation;
  // elements 0, 4 and 8 are the diagonal.
  for (int k = 0; k < 9; ++k) rot[k] = (k % 4 == 0) ? 1.0 : 0.0;
  const int natom = molsize.natom;
  if (natom <= 1) {
    ident = 1;
    return;
  }
  // Dummy atoms have all four switches off and count neither in the fit nor in the deviation.
  auto takes_part = [](int k) {
    return atomtab.iatbas(k) != 0 || atomtab.iatgrd(k) != 0 || atomtab.iatdaf(k) != 0 || atomtab.iatnuc(k) != 0;
  };
  double com1[3], com2[3];
  // Each set is moved to its own centre, so that only the rotation between the two remains.
  GETCOM(com1[0], com1[1], com1[2], xyz1.data());
  GETCOM(com2[0], com2[1], com2[2], xyz2.data());
  std::vector<double> d1(std::size_t(3 * natom)), d2(std::size_t(3 * natom));  // atom-major
  for (int k = 1; k <= natom; ++k)
    for (int c = 1; c <= 3; ++c) {
      d1[std::size_t(3 * (k - 1) + c - 1)] = xyz1(k, c) - com1[c - 1];
      d2[std::size_t(3 * (k - 1) + c - 1)] = xyz2(k, c) - com2[c - 1];
    }
  auto d = [](const std::vector<double>& t, int k, int c) { return t[std::size_t(3 * (k - 1) + c - 1)]; };

  // Pseudo-moment matrices, then their eigenvectors (columns of v1, v2).
  double v1[9] = {}, v2[9] = {};
  auto at = [](double* m, int i, int j) -> double& { return m[(i - 1) + 3 * (j - 1)]; };
  for (int k = 1; k <= natom; ++k) {
    if (!takes_part(k)) continue;
    // Atom 1 weighs 0.02 and atom 4 weighs 0.03.
    const double wk = (std::sqrt(double(k)) + 1.0) / 100.0;
    for (int uu = 1; uu <= 3; ++uu)
      for (int vv = 1; vv <= 3; ++vv) {
        at(v1, uu, vv) += wk * d(d1, k, uu) * d(d1, k, vv);
        at(v2, uu, vv) += wk * d(d2, k, uu) * d(d2, k, vv);
      }
  }
  for (double* m : {v1, v2}) {
    double e[3], work[64];
    int info = 0;
    // SSYEV overwrites the matrix with its eigenvectors, ordered by ascending eigenvalue. That
    // common order is what pairs axis j of one frame with axis j of the other.
    SSYEV("V", "U", 3, m, 3, e, work, 64, info);
    if (info != 0) {
      GIVEUP();
      fio::fwrite(iout.iout, "(a)", " error diagonalizing pseudo-moment matrix");
      fio::fwrite(iout.iout, "(a,i5)", " info = ", info);
      SPLAT();
    }
  }

  // Each axis of the second frame points the way that matches the first.
  // plus and minus are what the axis adds to the agreement sum when it is
  // reversed and when it stays.
  double plus[3] = {0, 0, 0}, minus[3] = {0, 0, 0};
  // An eigenvector is determined only up to its sign. If an atom projects to 2 in the first frame
  // and -2 in the second, plus gains 0 and minus 16, so the second axis is reversed.
  for (int j = 1; j <= 3; ++j) {
    for (int k = 1; k <= natom; ++k) {
      if (!takes_part(k)) continue;
      double p1 = 0.0, p2 = 0.0;
      for (int c = 1; c <= 3; ++c) {
        p1 += d(d1, k, c) * at(v1, c, j);
        p2 += d(d2, k, c) * at(v2, c, j);
      }
      plus[j - 1] += (p2 + p1) * (p2 + p1);
      minus[j - 1] += (p2 - p1) * (p2 - p1);
    }
    if (plus[j - 1] < minus[j - 1])
      for (int c = 1; c <= 3; ++c) at(v2, c, j) = -at(v2, c, j);
  }
  // An axis on which every projection vanishes (the normal of a planar
  // molecule, two axes of a linear one) matches either way, and its sign
  // may leave R a reflection. Such an axis is turned so that R is a
  // rotation; the agreement changes only by rounding.
  auto det3 = [&](double* m) {
    return at(m, 1, 1) * (at(m, 2, 2) * at(m, 3, 3) - at(m, 2, 3) * at(m, 3, 2)) -
           at(m, 1, 2) * (at(m, 2, 1) * at(m, 3, 3) - at(m, 2, 3) * at(m, 3, 1)) +
           at(m, 1, 3) * (at(m, 2, 1) * at(m, 3, 2) - at(m, 2, 2) * at(m, 3, 1));
  };
  if (det3(v1) * det3(v2) < 0.0) {
    constexpr double kRounding = 1e-20;  // of the summed squared projections
    const double size = plus[0] + minus[0] + plus[1] + minus[1] + plus[2] + minus[2];
    // Looks for the axis whose direction the atoms decide least.
    int jmin = 1;
    for (int j = 2; j <= 3; ++j)
      if (std::fabs(plus[j - 1] - minus[j - 1]) < std::fabs(plus[jmin - 1] - minus[jmin - 1])) jmin = j;
    // If even that axis has a real preference it is left alone, and rot keeps a determinant of -1,
    // as for two mirror images.
    if (std::fabs(plus[jmin - 1] - minus[jmin - 1]) <= kRounding * size)
      for (int c = 1; c <= 3; ++c) at(v2, c, jmin) = -at(v2, c, jmin);
  }

  // rot is stored by columns and is the sum over the paired axes of v2 times v1 transposed, so it
  // carries the first frame into the second.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double s = 0.0;
      for (int l = 1; l <= 3; ++l) s += at(v2, i, l) * at(v1, j, l);
      rot[(i - 1) + 3 * (j - 1)] = s;
    }

  double sum = 0.0;
  for (int k = 1; k <= natom; ++k) {
    if (!takes_part(k)) continue;
    for (int r = 1; r <= 3; ++r) {
      double q = 0.0;
      // The row index of rot is summed here, which applies the transpose and brings the second set
      // back onto the first.
      for (int c = 1; c <= 3; ++c) q += rot[(c - 1) + 3 * (r - 1)] * d(d2, k, c);
      sum += (q - d(d1, k, r)) * (q - d(d1, k, r));
    }
  }
  rmsd = std::sqrt(sum) / double(natom + 1);
  // For three atoms the divisor is 4, so ident is 1 while the root of the summed squares stays
  // below 0.004.
  ident = rmsd < sp(0.001) ? 1 : 0;

  if (kwopts.ip(70) >= 5) {
    fio::lwrite(iout.iout, "...unrotmol:");
    for (int i = 0; i < 3; ++i) fio::lwrite(iout.iout, rot[i], rot[i + 3], rot[i + 6]);
  }
}
