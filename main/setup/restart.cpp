// The restart input writer: the layout and order of the next job's input
// file. The section copiers are in restart_copy.cpp, the Z-matrix lines in
// zmatout, the Hessian file and the rotations in hessfile.
#include "main/setup/restart.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/input/input_scan.hpp"
#include "main/numerics/decon.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/coords/hessfile.hpp"
#include "main/input/zmatout.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kOut = kRestartUnit;
// Longest delocalization list that fits one line of the next job's input
// (A6, A6, 2X, then A6 per atom within 132 columns): 19 atoms beyond the pair.
constexpr int kMaxDelocLine = (132 - 14) / 6;

bool present(int k) { return sectcnt.isect(k) > 0; }

// Up to the last non-blank character, at least one character.
std::string_view shown(std::string_view s) {
  const std::size_t n = trimmed_length(s);
  return s.substr(0, std::max<std::size_t>(n, std::min<std::size_t>(1, s.size())));
}

std::string_view label(int i) {
  if (i < 1 || i > plimit::npa) return "";
  return atlabel.atlab(i).view();
}

// INOUT's own lines: a failed write is reported once and ends the call.
class Writer {
 public:
  bool ok() const { return ok_; }
  bool line(std::string_view rec) {
    if (!ok_) return false;
    int ios = 0;
    fio::write_record(kOut, rec, &ios);
    return check(ios);
  }
  bool fmt(std::string_view layout, const fio::Items& items) {
    if (!ok_) return false;
    int ios = 0;
    fio::write(kOut, layout, items, &ios);
    return check(ios);
  }
  bool blank() {
    if (!ok_) return false;
    int ios = 0;
    fio::write_list(kOut, fio::Items(" "), &ios);
    return check(ios);
  }

 private:
  bool check(int ios) {
    if (ios == 0) return true;
    WRFAIL2(kOut, "inout", ios);
    ok_ = false;
    return false;
  }
  bool ok_ = true;
};

// The &gen lines that carry values computed or resolved by this run.
bool gen_extras(Writer& w, int istage) {
  if (optset.iqst != 0 && !w.fmt("(a,i1)", fio::Items("iqst=", optset.iqst))) return false;
  if (optset.itrvec != 0 && !w.fmt("(a,i3)", fio::Items("itrvec=", optset.itrvec))) return false;
  if (pkaflg.ipkanohp != 0) {
    const int v = pkaflg.ipkat;
    const std::string_view layout = v < 10 ? "(a,i1)" : v < 100 ? "(a,i2)" : "(a,i3)";
    if (!w.fmt(layout, fio::Items("ipkat=", v))) return false;
  }
  if (solvset.esolv0(2) != 0.0 && taskflg.isolv > 0 && taskflg.igeopt > 0) {
    if (!w.fmt("(a,f18.11)", fio::Items("esolv0=", solvset.esolv0(1)))) return false;
    if (linflag.nogas == 0 && !w.fmt("(a,i1)", fio::Items("nogas=", 1))) return false;
  }
  if (kw150.idoabe > 0 && !w.fmt("(a,i1)", fio::Items("idoabe=", kw150.idoabe))) return false;
  if (istage > 0 && !w.fmt("(a,f18.11)", fio::Items("energy=", enrgs.energy(5)))) return false;
  return true;
}

// Geometries 2 and 3 of a path search; they move up by one when only the
// product geometry was given to a search that starts from geometry 1.
void path_geometries() {
  const bool shift = (optset.itrvec == -5 || optset.iqst > 0) && !present(sect::zmat3) &&
                     !present(sect::zvar3) && (present(sect::zmat2) || present(sect::zvar2));
  struct Copy {
    int sect;
    std::string_view from, to;
  };
  static constexpr Copy kShift[] = {
      {sect::zmat, "zmat", "zmat2"}, {sect::zvar, "zvar", "zvar2"},
      {sect::zmat2, "zmat2", "zmat3"}, {sect::zvar2, "zvar2", "zvar3"}};
  static constexpr Copy kPlain[] = {
      {sect::zmat2, "zmat2", "zmat2"}, {sect::zvar2, "zvar2", "zvar2"},
      {sect::zmat3, "zmat3", "zmat3"}, {sect::zvar3, "zvar3", "zvar3"}};
  for (const Copy& c : shift ? std::span<const Copy>(kShift) : std::span<const Copy>(kPlain))
    if (present(c.sect)) COPYSECTION(kOut, c.from, "&", c.to);
}

bool coordinates(Writer& w, std::string_view head, const FArray<double, plimit::npa, 3>& xyz) {
  if (!w.line(head)) return false;
  for (int i = 1; i <= molsize.natom; ++i)
    if (!w.fmt("(a,3(1x,e23.15,1x))", fio::Items(label(i), xyz(i, 1), xyz(i, 2), xyz(i, 3)))) return false;
  return w.line("&");
}

bool gvb_pairs(Writer& w) {
  if (paircnt.npair <= 0) return true;
  if (!w.line("&gvb")) return false;
  const int n = std::min(paircnt.npair, plimit::nomx / 2);
  for (int k = 1; k <= n; ++k) {
    if (!w.fmt("(i3,a6,a6,i3,2f16.12)",
               fio::Items(gvbpair.igvb3(k), label(gvbpair.igvb1(k)), label(gvbpair.igvb2(k)), gvbpair.iwox(k),
                          gvbci.cipr(k, 1), gvbci.cipr(k, 2))))
      return false;
  }
  return w.line("&");
}

// &lmp2: the delocalization lists, then the pairs that are not the pair of
// a written list. A list too long for one input line is left out with a
// warning: format reversion would cut it into lines that read as new pairs.
bool lmp2_pairs(Writer& w) {
  const int ngroup = std::min(lmpdel.ndeloc, 50);
  if (!(lmppair.nlmpair > 0 || (ngroup > 0 && lmpdel.idelocv > 0))) return true;
  if (!w.line("&lmp2")) return false;
  FArray<bool, 50> written{};
  for (int d = 1; d <= ngroup; ++d) {
    const int nat = std::clamp(lmpdel.ndelat(d), 0, plimit::npa - 2) + 2;
    if (nat - 2 > kMaxDelocLine) {
      fio::lwrite(iout.iout, " Warning: delocalization list of LMP2 pair ", trim_right(label(lmpdel.ideloc(1, d))),
                  trim_right(label(lmpdel.ideloc(2, d))), " has more than ", kMaxDelocLine,
                  " atoms; left out of the restart file");
      continue;
    }
    written(d) = true;
    fio::Items items;
    for (int k = 1; k <= nat; ++k) items.add(label(lmpdel.ideloc(k, d)));
    if (!w.fmt("(a6,a6,2x,50a6)", items)) return false;
  }
  const int npair = std::min(lmppair.nlmpair, kLmpPairTable);
  for (int p = 1; p <= npair; ++p) {
    const int a = lmppair.lmpai(p), b = lmppair.lmpaj(p);
    bool dup = false;
    for (int d = 1; d <= ngroup && !dup; ++d) {
      const int g1 = lmpdel.ideloc(1, d), g2 = lmpdel.ideloc(2, d);
      dup = written(d) && ((g1 == a && g2 == b) || (g1 == b && g2 == a));
    }
    if (!dup && !w.fmt("(a6,a6)", fio::Items(label(a), label(b)))) return false;
  }
  return w.line("&");
}

bool point_charges(Writer& w) {
  if (!present(sect::pointch)) return true;
  // Back into the input units by undoing the reader's factor 1 / bohr
  // exactly: multiplying by bohr instead moves a value by one unit in the
  // last place now and then, and the charges would drift from job to job.
  const int u = kw64.iunit;
  const double f = (u == 0 || u == 2) ? 1.0 : 1.0 / convfac.bohr;
  if (!w.line("&pointch")) return false;
  const int n = std::clamp(pchg.npch, 0, plimit::npchx);
  for (int i = 1; i <= n; ++i)
    if (!w.fmt("(4e24.16)", fio::Items(pchg.pcq(i), pchg.pcxyz(i, 1) / f, pchg.pcxyz(i, 2) / f,
                                       pchg.pcxyz(i, 3) / f)))
      return false;
  return w.line("&");
}

// The orbitals as &guess: the occupied ones and as many virtual ones as
// ipvirt asks for, in the input orientation and the true contracted basis.
bool orbitals(Writer& w, double* work) {
  const int m = std::min(orbcnt.nvirt, orbcnt.norb);
  const int nocc = orbcnt.nocc;
  const int ipvirt = kw100.ipvirt;
  int norb = nocc;
  if (ipvirt > 0) norb = std::min(nocc + ipvirt, m);
  else if (ipvirt == -1) norb = m;
  if (norb <= 0) return true;

  const int nfb = basdim.nfb;
  std::string head = "&guess  basgss=";
  head += atbasnm.basis.view();
  if (!w.line(head)) return false;
  RDSTRIP(nfb, norb, 6, 0, work);
  int iw = 0;
  FMALLOC("tempino2", 2, std::int64_t(nfb) * nfb, iw);
  ORBSROT(work, wkarr.real(iw), norb, zmatrot.rot.data());
  FFREE(iw);
  MATDCN(work, nfb, norb);
  const int ncoef = dcntab.ntrue;
  const int nrep = reptab.nsytyp;
  for (int i = 1; i <= norb; ++i) {
    const int isym = orbsym.imosym(i);
    fio::Items items(i, " Orbital Energy ", enrgs.eorb(i), " Occupation ", orbeng.occ(i));
    if (nrep > 1 && isym >= 1 && isym <= nrep) {
      items.add(" Symmetry ");
      items.add(symnam.typnam(isym));
    }
    if (!w.fmt("(i5,a,f12.6,a,f9.6,a,a)", items)) return false;
    PRTLNG(ncoef, work + std::size_t(i - 1) * std::size_t(nfb), 1, kOut);
  }
  return w.line("&");
}

// The Hessian of unit 89 as &hess: a partial one as it stands, a full one
// rotated back into the orientation of the written Z-matrix.
bool hessian(Writer& w) {
  const int natom = molsize.natom;
  const int ld = 3 * natom;
  int ih = 0;
  FMALLOC("outhess ", 2, std::int64_t(9) * natom * natom, ih);
  double* h = wkarr.real(ih);
  int n = 0;
  RDHESS(h, ld, n);
  bool ok = true;
  if (n > 0) {
    const int k = std::max(hessopt.nhess - 1, 0);
    if (k > 0) {
      ok = w.fmt("(a,i7)", fio::Items("&hess", k));
      if (ok) OUTHESC(kOut, h, ld, n, hessopt.nhess);
    } else {
      int it = 0;
      FMALLOC("temphess", 2, std::int64_t(9) * natom * natom, it);
      HESSROT(0, zmatrot.rot.data(), h, ld, wkarr.real(it));
      FFREE(it);
      ok = w.line("&hess");
      if (ok) OUTHESS(kOut, h, ld, n);
    }
    ok = ok && w.line("&");
  }
  FFREE(ih);
  return ok;
}

struct DataFile {
  int field;  // inphdr.hdrval entry
  int unit;
  std::string_view key;
};
constexpr DataFile kDataFiles[] = {
    {8, punit::iogrid, "GRIDFILE: "},    {9, punit::iodaf, "DAFFILE: "},   {10, punit::iocut, "CUTOFFFILE: "},
    {11, punit::iolewis, "LEWISFILE: "}, {12, punit::ioatmig, "ATOMIGFILE: "},         {13, punit::iobas, "BASISFILE: "},
    {14, punit::iogpts, "GPTSFILE: "}};

bool data_files(Writer& w) {
  for (const DataFile& f : kDataFiles) {
    const std::string_view v = inphdr.hdrval(f.field).view();
    if (v.substr(0, 4) == "none") continue;
    if (text_equal(v, "user input")) {
      if (!w.line(f.key)) return false;
      INSERTF(kOut, f.unit);
    } else {
      std::string rec(f.key);
      rec += shown(v);
      if (!w.line(rec)) return false;
    }
  }
  return true;
}

}  // namespace

std::string RESTART_NAME(int icode) {
  if (icode == 0) return "restart.in";
  if (icode > 0) return "step.in";
  const long long a = -static_cast<long long>(icode);
  std::string name = "iterxx.in";
  name[4] = char('0' + (a / 10) % 10);
  name[5] = char('0' + a % 10);
  return name;
}

void ZINOUT(int icode, int iorb, int iforce, int istage) {
  const std::int64_t nfb = basdim.nfb;
  int ioff = 0;
  FMALLOC("tempinou", 2, nfb * nfb, ioff);
  INOUT(wkarr.real(ioff), icode, iorb, iforce, istage);
  FFREE(ioff);
}

void INOUT(double* work, int icode, int iorb, int iforce, int istage) {
  if (hessopt.nhess > 0 && iforce == 0) return;

  // The file is written beside the one it replaces (the unit's file when it
  // is open, whatever its name) and takes its place only when complete: a
  // write that fails leaves the earlier file as it was, and the unfinished
  // one is removed. The input file may be that earlier file: the copiers
  // still read it whole.
  const std::string name = RESTART_NAME(icode);
  {
    int ios = 0;
    fio::open_replacement(kOut, fio::Form::Formatted, fio::is_open(kOut) ? std::string_view() : name, &ios);
    if (ios != 0) {
      OPFAIL2(name, "inout", ios);
      return;
    }
  }
  if (fio::is_open(punit::iogeo)) fio::rewind(punit::iogeo);

  Writer w;
  if (inphdr.hdrval(4).view().substr(0, 3) != "OFF") {
    std::string rec = "DELPHI: ";
    rec += shown(inphdr.hdrval(4).view());
    rec += ' ';
    rec += shown(inphdr.hdrval(5).view());
    rec += ' ';
    rec += shown(inphdr.hdrval(6).view());
    if (!w.line(rec)) return;
  }
  // Blank comments at the end of the list are left out: the blank line that
  // follows the comments is read back as one, and the file would grow by a
  // line with every restart.
  int ncom = std::clamp(inphdr.ncomln, 0, 20);
  while (ncom > 0 && inphdr.comlin(ncom).blank()) --ncom;
  for (int k = 1; k <= ncom; ++k)
    if (!w.line(shown(inphdr.comlin(k).view()))) return;
  if (!w.blank()) return;

  if (!w.line("&gen ")) return;
  KEYCOPY(kOut, "gen    ");
  if (!gen_extras(w, istage) || !w.line("&")) return;
  if (present(sect::echo) && !w.line("&echo &")) return;

  if (zmatdef.iorient(1) == 3 && zmatdef.iorient(2) == 1) {
    if (!w.line("&zmat")) return;
  } else {
    OUTZHDR(kOut);
  }
  OUTZMAT(0, kOut);
  if (!w.line("&")) return;
  if (zmatdef.nzvar > 0) {
    if (!w.line("&zvar")) return;
    OUTZVAR(0, icode > 0 ? 0 : 1, kOut);
    if (!w.line("&")) return;
  }

  path_geometries();

  if (istage > 0 && !coordinates(w, "&geo", atomtab.xyz)) return;
  if (istage > 1 && !coordinates(w, "&grad", hesinp.gener)) return;

  if (present(sect::coord)) COPYCOORD(kOut, "coord", "&");
  if (present(sect::connect)) COPYCOORD(kOut, "connect", "&");
  if (present(sect::tvec)) COPYSEC(kOut, "tvec", "&");

  if (!gvb_pairs(w) || !lmp2_pairs(w)) return;

  for (const auto& [k, nm] : {std::pair{sect::plot, "plot"}, std::pair{sect::insight, "insight"},
                              std::pair{sect::efields, "efields"}, std::pair{sect::path, "path"},
                              std::pair{sect::ham, "ham"}})
    if (present(k)) COPYSEC(kOut, nm, "&");

  if (!point_charges(w)) return;

  if (present(sect::atomic)) {
    COPYATOMIC(kOut, "atomic", "&");
  } else if (pkaflg.itypk == 1) {
    if (!w.line("&atomic")) return;
    PKATOMIC(kOut);
    if (!w.line("&")) return;
  }

  if (dafcon.idafsav != 0) PRTMATA(dafcon.connd.data(), kOut, "&dafcon", "&");

  for (const auto& [k, nm] : {std::pair{sect::nbo, "nbo"}, std::pair{sect::core, "core"},
                              std::pair{sect::choose, "choose"}, std::pair{sect::del, "del"},
                              std::pair{sect::delh, "delh"}, std::pair{sect::nrtstr, "nrtstr"}})
    if (present(k)) COPYSEC(kOut, nm, "&");

  if (iorb >= 0 && !orbitals(w, work)) return;
  if ((icode <= 0 || istage >= 4) && !hessian(w)) return;
  if (kw35.icomp == 1 && iorb == 1) INSAVOJK(kOut, work);

  if (!data_files(w)) return;
  if (icode > 0 && !w.line("END_OF_INPUT")) return;
  int ios = 0;
  fio::commit_replacement(kOut, &ios);
  if (ios != 0) WRFAIL2(kOut, "inout", ios);
}
