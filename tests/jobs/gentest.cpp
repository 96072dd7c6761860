// Test program of the job harness for the keyword defaults and the &gen
// section: sets the defaults, scans the input file (unit 12) as the input
// driver does, reads &gen and writes every setting to the file "settings".
// With the stem word "atoms" it first gives the job three labelled atoms, so
// that atom references can be resolved without a geometry reader.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_reader.hpp"
#include "main/input/input_scan.hpp"
#include "main/input/keyreg.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"
#include "tests/jobs/jobstart.hpp"

namespace {

// Pads to 16 columns so that the values line up; a longer name is kept whole, never cut.
std::string label(std::string_view name) {
  std::string s(name);
  s.resize(std::max<std::size_t>(s.size(), 16), ' ');
  return s;
}

void put_int(std::string_view name, long long v) { fio::fwrite(kDump, "(a,i12)", label(name), v); }
// One digit before the point and 16 after it make 17 significant digits, enough to tell any two
// different doubles apart.
void put_real(std::string_view name, double v) { fio::fwrite(kDump, "(a,1pe25.16)", label(name), v); }

// Runs of equal values as name(i:j).
template <class T>
void put_array(std::string_view name, std::span<const T> a) {
  // i and j are the zero-based first and last index of a run, and the key shows them counted from
  // one: 0, 0, 0, 5 gives name(1:3) with 0 and name(4:4) with 5. An empty array writes nothing. A
  // NaN equals nothing, itself included, so each one forms its own run.
  std::size_t i = 0;
  while (i < a.size()) {
    std::size_t j = i;
    while (j + 1 < a.size() && a[j + 1] == a[i]) ++j;
    const std::string key = std::string(name) + "(" + std::to_string(i + 1) + ":" + std::to_string(j + 1) + ")";
    // The choice is made at compile time: double elements go out as reals, every other element
    // type as an integer.
    if constexpr (std::is_same_v<T, double>)
      put_real(key, a[i]);
    else
      put_int(key, a[i]);
    i = j + 1;
  }
}
// For block arrays that offer span(); a part of an array, or a bare pointer with a count, goes to
// put_array with an explicit span, from which the element type is deduced.
template <class A>
void put_arr(std::string_view name, const A& a) {
  put_array(name, a.span());
}

// The quotes make trailing blanks and empty texts visible.
void put_text(std::string_view name, std::string_view v) { fio::fwrite(kDump, "(4a)", label(name), "'", v, "'"); }

// Writes the settings in a fixed order, so that two runs can be compared line by line. It only
// reads the blocks, and must therefore run after the defaults and &gen have been handled.
void dump() {
  open_dump("settings");

  // ival and rval are followed only for a key of the matching kind; a key of another kind gets no
  // line from this loop.
  for (const genkw::Key& k : genkw::keys()) {
    if (k.kind == genkw::Kind::Int) put_int(k.name, *k.ival);
    if (k.kind == genkw::Kind::Real) put_real(k.name, *k.rval);
  }
  put_int("iout", iout.iout);
  put_text("basis", atbasnm.basis.view());
  put_arr("ip", kwopts.ip);
  put_arr("iopt", kwopts.iopt);
  put_arr("opt", kwopts.opt);
  put_arr("cut", cuts.cut);
  put_arr("xexl", kw29.xexl);
  put_arr("xexnl", kw29.xexnl);
  put_arr("xcorl", kw29.xcorl);
  put_arr("xcornl", kw29.xcornl);
  put_arr("yexl", kw27.yexl);
  put_arr("yexnl", kw27.yexnl);
  put_arr("ycorl", kw27.ycorl);
  put_arr("ycornl", kw27.ycornl);
  put_arr("rndsym", kw171.rndsym);
  put_arr("dgrid", kw106.dgrid);
  put_arr("lgrid", kw106.lgrid);
  put_arr("ggrid", kw118.ggrid);
  put_arr("iqdisk", kw118.iqdisk);
  put_arr("kgrid3", kw106.kgrid3);
  put_arr("kgrid4", kw118.kgrid4);
  put_arr("ndfgrdf", kw30.ndfgrdf);
  put_arr("ndfgrdm", kw30.ndfgrdm);
  put_arr("ndfgrdg", kw30.ndfgrdg);
  put_arr("ndfgrdu", kw30.ndfgrdu);
  put_arr("naydaf", dafcon.naydaf);
  // Only the first 7 elements are written.
  put_array("gconv", std::span<const double>(optset.gconv.data(), 7));
  put_int("nbabel", babelset.nbabel);
  // Entries count from 1 to nbabel, and the two parts of each are joined into one text; with a
  // count of zero only the count line appears.
  for (int i = 1; i <= babelset.nbabel; ++i) put_text("babel", babelset.babel1(i).str() + babelset.babel2(i).str());
  put_int("nbabelg", babelset.nbabelg);
  for (int i = 1; i <= babelset.nbabelg; ++i)
    put_text("babelg", babelset.babelg1(i).str() + babelset.babelg2(i).str());
  put_int("locpostc", kw26.locpostc);
  put_int("noauto2", kw95.noauto2);
  put_int("ipkat", pkaflg.ipkat);
  put_arr("uset", uset.uset);

  // Settings that no keyword changes.
  put_arr("pcxyz", pchg.pcxyz);
  put_arr("pcq", pchg.pcq);
  put_int("npch", pchg.npch);
  put_array("cipr1", std::span<const double>(gvbci.cipr.at(1, 1), 500));
  put_array("cipr2", std::span<const double>(gvbci.cipr.at(1, 2), 500));
  put_arr("nelpr", gvbci.nelpr);
  put_arr("iorbpr", gvbci.iorbpr);
  put_arr("igvb1", gvbpair.igvb1);
  put_arr("igvb2", gvbpair.igvb2);
  put_arr("igvb3", gvbpair.igvb3);
  put_arr("iwox", gvbpair.iwox);
  put_int("npair", paircnt.npair);
  put_int("ngvbpr", paircnt.ngvbpr);
  put_arr("atinr1", atinfo.atinr1);
  put_arr("atinr2", atinfo.atinr2);
  put_arr("iformal", atinfo.iformal);
  put_arr("atini2", atinfo.atini2);
  put_arr("vdw", atprop.vdw);
  put_arr("vdw2", atprop.vdw2);
  put_arr("atmass", atprop.atmass);
  put_arr("cov", atprop.cov);
  put_arr("atesp", atsetr.atesp);
  // Writes only how many labels are not blank, not the labels themselves.
  put_int("atnam set", std::count_if(atlabel.atnam.begin(), atlabel.atnam.end(), [](const FixedStr<3>& s) {
            return !s.blank();
          }));
  put_int("natom", molsize.natom);
  put_int("nat3", optcnt.nat3);
  put_int("nlmpair", lmppair.nlmpair);
  put_int("lmpd1", lmpdel.lmpd1);
  put_int("nfield", efldtab.nfield);
  put_arr("runsw", runsw.runsw);

  // The registry: its names in alphabetical order.
  put_int("nkywd", keyreg.nkywd);
  std::vector<std::string> names;
  for (const auto& n : keyreg.kywd)
    if (!n.blank()) names.push_back(n.str());
  // Sorting keeps the file independent of the order in which the registry stores its names.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) put_text("user set", n);
  fio::close(kDump);
}

}  // namespace

// The order matters: defaults first, then the optional atoms, the scan, &gen, and the dump last.
// read_sections likewise sets its atoms between INPDEF and VERIFY.
void FORTMAIN(std::string_view stem, int len) {
  stem = start_job(stem, len);
  INPDEF();
  if (stem.starts_with("atoms")) {
    // Sets just the atom count and the labels; no coordinates or atomic numbers are given here.
    molsize.natom = 3;
    atlabel.atlab(1) = "O1";
    atlabel.atlab(2) = "H2";
    atlabel.atlab(3) = "H3";
  }
  VERIFY();
  // Without a &gen section KEYGEN is skipped, and the dump shows the settings as the earlier steps
  // left them. The count is read after VERIFY, which scans the input.
  if (sectcnt.isect(sect::gen) > 0) KEYGEN();
  dump();
  fio::lwrite(iout.iout, "gentest done");
  plain_stop();
}

int main(int argc, char** argv) { return program_start(argc, argv); }
