// Test program of the job harness for the input sections besides &gen: sets
// the defaults, scans the input file (unit 12), reads the header lines and
// &gen, then runs the section parsers in the input driver's order and writes
// what they set to the file "settings".
//
// The atoms come from the file "atoms" of the job directory, when there is
// one, in place of a geometry reader: one atom a line, "label Z x y z"
// (bohr). An atom with Z = 0 is a dummy: no basis, grid, dealiasing
// functions or charge.
#include <string>

#include "main/blocks/all.hpp"
#include "main/input/input_sections.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"
#include "tests/jobs/jobsections.hpp"
#include "tests/jobs/jobstart.hpp"

namespace {

void put(std::string_view fmt, std::string_view name, const fio::Items& items) {
  fio::Items all;
  all.add(name);
  for (const fio::Item& it : items.items()) {
    if (it.kind == fio::Item::Kind::Real) all.add(it.r);
    else if (it.kind == fio::Item::Kind::Text) all.add(it.s);
    else all.add(static_cast<long long>(it.i));
  }
  fio::write(kDump, fmt, all);
}
template <class... A>
void ints(std::string_view name, const A&... a) { put("(a12,20i8)", name, fio::Items(a...)); }
template <class... A>
void reals(std::string_view name, const A&... a) { put("(a12,4(1x,1pe23.15))", name, fio::Items(a...)); }

void dump() {
  open_dump("settings");
  const int natom = molsize.natom;

  ints("npair", paircnt.npair);
  for (int p = 1; p <= paircnt.npair; ++p) {
    ints("gvb", p, gvbpair.igvb3(p), gvbpair.igvb1(p), gvbpair.igvb2(p), gvbpair.iwox(p));
    reals("gvbci", gvbci.cipr(p, 1), gvbci.cipr(p, 2));
  }
  ints("nlmpair", lmppair.nlmpair, lmpdel.ndeloc, lmpdel.lmpd1);
  for (int p = 1; p <= lmppair.nlmpair; ++p) ints("lmp2", p, lmppair.lmpai(p), lmppair.lmpaj(p));
  for (int d = 1; d <= lmpdel.ndeloc; ++d) {
    fio::Items row("deloc", lmpdel.ndelat(d));
    for (int k = 1; k <= lmpdel.ndelat(d) + 2; ++k) row.add(lmpdel.ideloc(k, d));
    fio::write(kDump, "(a12,i8,40i4)", row);
  }
  ints("npch", pchg.npch);
  for (int n = 1; n <= pchg.npch; ++n) reals("pch", pchg.pcq(n), pchg.pcxyz(n, 1), pchg.pcxyz(n, 2), pchg.pcxyz(n, 3));
  ints("nfield", efldtab.nfield);
  for (int n = 1; n <= efldtab.nfield; ++n) reals("field", efldtab.efld(1, n), efldtab.efld(2, n), efldtab.efld(3, n));
  if (dafcon.idafcon == 2)
    for (int i = 1; i <= natom; ++i) {
      fio::Items row("connd");
      for (int j = 1; j <= natom; ++j) row.add(dafcon.connd(i, j));
      fio::write(kDump, "(a12,20i4)", row);
    }

  fio::fwrite(kDump, "(a12,2x,a)", "basis", atbasnm.basis.view());
  for (int i = 1; i <= natom; ++i) {
    const std::string l = atlabel.atlab(i).str();
    fio::fwrite(kDump, "(a12,2x,a4,1x,a3,1x,a16,4i2,f6.1,i4,i5,i5,i4,i5)", "atom", l, atlabel.atnam(i).view(),
                atbasnm.bname(i).view(), atomtab.iatbas(i), atomtab.iatgrd(i), atomtab.iatdaf(i), atomtab.iatnuc(i),
                atomtab.charge(i), atomtab.ichg(i), atomtab.iatfl5(i), atinfo.iformal(i), atinfo.atini2(i),
                atomtab.iatfl6(i));
    reals("radii", atprop.vdw(i), atprop.vdw2(i), atprop.cov(i));
    reals("mass", atprop.atmass(i), atinfo.atinr1(i), atsetr.atesp(i));
  }

  ints("plot", plotset.iplot, plotset.iorbs, plotset.iplotx(1), plotset.iplotx(2), plotset.iplotx(3),
       plotset.npts(1), plotset.npts(2), plotset.npts(3));
  reals("origin", plotset.origin(1), plotset.origin(2), plotset.origin(3));
  reals("extent1", plotset.extent1(1), plotset.extent1(2), plotset.extent1(3));
  reals("extent2", plotset.extent2(1), plotset.extent2(2), plotset.extent2(3));
  reals("extent3", plotset.extent3(1), plotset.extent3(2), plotset.extent3(3));
  ints("npath", pathlst.npath);
  for (int k = 1; k <= pathlst.npath; ++k) fio::fwrite(kDump, "(a12,2x,3a)", "path", "[", pathlst.pathln(k).view(), "]");
  ints("iguess", gsssrc.iguess);
  ints("inhess", optset.inhess, hessopt.nhess);
  fio::close(kDump);
}

}  // namespace

void FORTMAIN(std::string_view stem, int len) {
  start_job(stem, len);
  read_sections(true);
  KEYINSIGHT();
  dump();
  fio::lwrite(iout.iout, "secttest done");
  plain_stop();
}

int main(int argc, char** argv) { return program_start(argc, argv); }
