// The state file: one table of records, walked by SAVEIT and READIT.
#include "main/runtime/statefile.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"
#include "start/allocfail.hpp"

namespace statefile {
namespace {

using namespace plimit;

// The general template has no body, so it() compiles only for members whose element type has a
// specialization below: 32-bit integers, doubles and FixedStr. A member of another type stops the
// build instead of going to the file under a wrong type tag.
template <class T>
struct TypeOf;
template <>
struct TypeOf<std::int32_t> { static constexpr Ty ty = Ty::Int; };
template <>
struct TypeOf<double> { static constexpr Ty ty = Ty::Real; };
template <std::size_t N>
struct TypeOf<FixedStr<N>> {
  static constexpr Ty ty = Ty::Text;
  // Text goes to and from the file as raw memory, with sizeof as the element size. If FixedStr
  // held a length field or padding, those bytes would enter the record and change its length, so
  // the build stops unless N characters take exactly N bytes.
  static_assert(sizeof(FixedStr<N>) == N);
};

// One scalar.
template <class T>
Item it(T& x) {
  // The item keeps the address of x, not its value. A table built once therefore serves every
  // later save and read with whatever the block holds at that moment, and x must live as long as
  // the table.
  return Item{&x, static_cast<std::uint32_t>(sizeof(T)), 1, Cnt::Fixed, TypeOf<T>::ty};
}
// A whole fixed array.
template <class T, long long... D>
Item it(FArray<T, D...>& a) {
  return Item{a.data(), static_cast<std::uint32_t>(sizeof(T)), static_cast<std::uint32_t>(a.size()),
              Cnt::Fixed, TypeOf<T>::ty};
}
// Each array class needs its own overload. Without it the scalar it() would match the array object
// as a whole, and TypeOf would have no specialization for that type.
template <class T, class... D>
Item it(FArrayB<T, D...>& a) {
  return Item{a.data(), static_cast<std::uint32_t>(sizeof(T)), static_cast<std::uint32_t>(a.size()),
              Cnt::Fixed, TypeOf<T>::ty};
}
template <class T, long long Lo, long long Hi>
Item it(FArrayLB<T, Lo, Hi>& a) {
  return Item{a.data(), static_cast<std::uint32_t>(sizeof(T)), static_cast<std::uint32_t>(a.size()),
              Cnt::Fixed, TypeOf<T>::ty};
}

Entry once(const char* id, std::vector<Item> items) {
  // The column fields, the checked flag and the hook keep the defaults of Entry; only the name and
  // the items are set here.
  Entry e;
  e.id = id;
  e.items = std::move(items);
  return e;
}
Entry once(const char* id, std::vector<Item> items, void (*after)()) {
  Entry e = once(id, std::move(items));
  // The hook is called by read_entries once the entry's records are in memory, before the next
  // entry is looked at. Writing does not call it.
  e.after_read = after;
  return e;
}
// The first nfb elements of a table of one entry per basis function.
template <class T>
Entry per_nfb(const char* id, FArray<T, nfmx>& a, bool checked = false) {
  Entry e;
  e.id = id;
  e.checked = checked;
  // nfmx is only the capacity of the table. Because the kind is Cnt::Nfb, Item::count returns nfb
  // instead, so with nfb = 50 a table of doubles gives one record of 400 bytes, and with nfb = 0
  // it gives no record.
  e.items = {Item{a.data(), static_cast<std::uint32_t>(sizeof(T)), nfmx, Cnt::Nfb, TypeOf<T>::ty}};
  return e;
}
// One record per atom: the atom's column of nsh values.
template <class T>
Entry per_atom(const char* id, FArray<T, nsh, npa>& a, bool checked = false) {
  Entry e;
  e.id = id;
  // A negative column count marks an entry whose number of records follows natom.
  // Entry::record_bytes tests for it, so that a job without atoms has no such records.
  e.ncols = -1;
  // The stride is the distance in bytes from one atom's column to the next. The transfer loops add
  // c * stride to the item's address, so for a table of doubles the third atom (c = 2) starts 16 *
  // nsh bytes in.
  e.stride = nsh * sizeof(T);
  e.maxcols = npa;
  e.checked = checked;
  e.items = {Item{a.data(), static_cast<std::uint32_t>(sizeof(T)), nsh, Cnt::Fixed, TypeOf<T>::ty}};
  return e;
}
// An atom-pair table: record j holds rows 1..natom of column j, j = 1..natom.
template <class T>
Entry pair_table(const char* id, FArray<T, npa, npa>& a, bool checked = false) {
  Entry e;
  e.id = id;
  e.ncols = -1;
  // Columns lie npa elements apart in memory although a record carries only natom of them. With
  // natom = 3 a table of doubles gives three records of 24 bytes, the second one starting npa * 8
  // bytes into the table. A stride built from natom would take its data from the wrong columns.
  e.stride = npa * sizeof(T);
  e.maxcols = npa;
  e.checked = checked;
  e.items = {Item{a.data(), static_cast<std::uint32_t>(sizeof(T)), npa, Cnt::Natom, TypeOf<T>::ty}};
  return e;
}

// ---------------------------------------------------------------------------
// Consistency checks of what READIT restored.

[[noreturn]] void inconsistent(const std::string& what) {
  // The message names the file the unit is connected to, and falls back on the default name when
  // the unit has none. The checks below rely on this function not returning: they go on to use a
  // value as an index or a size right after testing it.
  std::string name = fio::inquire_name(kUnit);
  if (name.empty()) name = fio::default_name(kUnit);
  DIE("state file " + name + " inconsistent: " + what);
}

void check_range(const char* entry, const char* field, long long v, long long lo, long long hi) {
  // Both bounds are inclusive. The value is taken as long long, so 32-bit counts and wider results
  // pass through the same test without being narrowed.
  if (v < lo || v > hi)
    inconsistent(std::string(field) + " = " + std::to_string(v) + " in entry " + entry + ", allowed " +
                 std::to_string(lo) + " to " + std::to_string(hi));
}

// The units in force when READIT began: a damaged unit entry is reported on
// them, not on the unit it names.
struct Units {
  int ioerr, iout, iout2;
};
// READIT overwrites these starting values with the units in force before it reads the first entry.
Units units_before_read{0, 6, 6};

// A restored log or output unit must be one the programs write their lines
// to: not negative, and not a unit of their own files (punit::reserved, the
// list that iout1 may not name), except the log unit's own number 0.
void check_unit(const char* entry, const char* field, int unit, bool log_unit) {
  // With log_unit set, 0 passes even though it is in the reserved list. Every other reserved
  // number is refused for either kind of unit.
  const bool own_file =
      std::find(punit::reserved.begin(), punit::reserved.end(), unit) != punit::reserved.end() &&
      !(log_unit && unit == 0);
  if (unit >= 0 && !own_file) return;
  // The read went straight into the blocks, so the bad number is already in force here. All three
  // units are put back before inconsistent() is called; otherwise the message could go to the very
  // unit being refused.
  ioerr.ioerr = units_before_read.ioerr;
  iout.iout = units_before_read.iout;
  iout.iout2 = units_before_read.iout2;
  if (unit < 0)
    inconsistent(std::string(field) + " = " + std::to_string(unit) + " in entry " + entry + ", allowed 0 or more");
  inconsistent(std::string(field) + " = " + std::to_string(unit) + " in entry " + entry +
               ", a unit the programs use for their own files");
}

void after_ioerr() { check_unit("1", "ioerr", ioerr.ioerr, true); }
void after_iout() {
  // Both values of entry 2 are in memory by now. If iout passes and iout2 does not, check_unit
  // puts back iout as well, so the two do not end up from different sources.
  check_unit("2", "iout", iout.iout, false);
  check_unit("2", "iout2", iout.iout2, false);
}
// This has to run before any later entry is read: natom sets the number of records and their
// lengths in the per-atom tables, and a value above npa would make the reads run past the arrays.
// Zero is allowed, and those entries then have no records.
void after_molsize() { check_range("3", "natom", molsize.natom, 0, npa); }
// As with natom, nfb sets the length of later records, those of the per_nfb tables. A value above
// nfmx would scatter data beyond the end of them.
void after_basdim() { check_range("4", "nfb", basdim.nfb, 0, nfmx); }
void after_ncomln() { check_range("5", "comment lines", inphdr.ncomln, 0, 20); }
void after_babel() {
  check_range("9", "babel requests", babelset.nbabel, 0, 100);
  check_range("9", "babelg requests", babelset.nbabelg, 0, 100);
}
void after_geo23() {
  check_range("62", "natom2", geo23.natom2, 0, npa);
  check_range("62", "natom3", geo23.natom3, 0, npa);
}
// Only the count is checked. Entry 158, which holds the lines themselves, is a whole fixed array
// and has the same length whatever npath is.
void after_npath() { check_range("157", "path lines", pathlst.npath, 0, 100); }
void after_symflag() {
  check_range("164", "ngrdop", symflag.ngrdop, 0, nopmx);
  check_range("164", "nfoldop", symflag.nfoldop, 0, nopmx);
}
void after_symcnt() { check_range("166", "nsymop", symcnt.nsymop, 0, nopmx); }
void after_reptab() { check_range("170", "nsytyp", reptab.nsytyp, 0, nopmx); }
// Matrix numbers of the store run 1..nfmx.
void after_jkrec() {
  // The lower bound is 0, not 1, so an element that names no matrix passes as well.
  for (int k = 1; k <= 4; ++k) check_range("186", "jkrec", jkrec.jkrec(k), 0, nfmx);
}

// Per-atom basis counts (entries 52 to 54, 96, 97): the per-atom tables
// are indexed by them.
void after_naf() {
  // The loop bound was itself checked when entry 3 was read, so the index stays within the npa
  // atoms of the table. The other per-atom hooks depend on that in the same way.
  for (int ia = 1; ia <= molsize.natom; ++ia) check_range("52", "naf", atshell.naf(ia), 0, nafmx);
}
void after_nash() {
  for (int ia = 1; ia <= molsize.natom; ++ia) check_range("53", "nash", atbas.nash(ia), 0, nsh);
}
void after_nast() {
  // The value at the last atom must equal nfb, which ties this per-atom table to the basis size
  // restored with entry 4.
  if (atfunc.nast(molsize.natom) != basdim.nfb)
    inconsistent("nast(natom) = " + std::to_string(atfunc.nast(molsize.natom)) + ", nfb is " +
                 std::to_string(basdim.nfb));
}
void after_ncblk() {
  for (int ia = 1; ia <= molsize.natom; ++ia) check_range("96", "ncblk", blkrot.ncblk(ia), 0, npcb);
}
void after_nsbl() {
  for (int ia = 1; ia <= molsize.natom; ++ia) check_range("97", "nsbl", bfblk.nsbl(ia), 0, npcb);
}

// Strip layout (entries 101 to 103): the widths add up to nfb, mtrip is the
// widest strip, every atom lies in a strip. The store sizes its records and
// scratch blocks from these.
void after_stripsz() {
  // This hook hangs on entry 103 because it compares values from three entries, and mtrip is the
  // last of them to arrive. Each message still names the entry its value came from.
  const int nfb = basdim.nfb, nstrip = striplay.nstrip;
  check_range("101", "nstrip", nstrip, 0, 20);
  // With no basis functions entry 102 has no record, so nswid still holds what it held before the
  // read. The function returns before looking at the widths and accepts only nstrip 0 or 1 and
  // mtrip 0.
  if (nfb == 0) {
    check_range("101", "nstrip (no basis)", nstrip, 0, 1);
    check_range("103", "mtrip (no basis)", stripsz.mtrip, 0, 0);
    return;
  }
  // With a basis there must be at least one strip, since the widths could not add up to nfb
  // otherwise. The upper bound also keeps the loop below from running over a damaged count.
  check_range("101", "nstrip", nstrip, 1, 20);
  long long sum = 0;
  int widest = 0;
  for (int k = 1; k <= nstrip; ++k) {
    check_range("102", "strip width", striplay.nswid(k), 1, nfb);
    sum += striplay.nswid(k);
    widest = std::max(widest, striplay.nswid(k));
  }
  // For nfb = 100 and widths 40, 40 and 20 the sum is 100 and the widest strip is 40, so mtrip
  // must be 40. Widths of 40, 40 and 10 are refused here, as they leave ten functions in no strip.
  if (sum != nfb)
    inconsistent("strip widths add up to " + std::to_string(sum) + ", nfb is " + std::to_string(nfb));
  if (stripsz.mtrip != widest)
    inconsistent("mtrip = " + std::to_string(stripsz.mtrip) + ", widest strip " + std::to_string(widest));
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    // The strip number has to be checked first, because the next check uses it as an index into
    // nswid to find its upper bound. An offset equal to the width still passes.
    check_range("101", "strip of an atom", striplay.atstrip(ia), 1, nstrip);
    check_range("101", "offset of an atom in its strip", striplay.atoff(ia), 0,
                striplay.nswid(striplay.atstrip(ia)));
  }
}

// Store directories (entries 104, 105): reserved slot ranges lie inside the
// reserved slots and do not overlap; file slots name distinct records given
// out so far; slots outside every range hold nothing; the triangle
// directory matches nfb.
void after_nxndir() {
  constexpr int nslot = 2 * nfmx;  // the slot table inxn
  const int nstrip = striplay.nstrip;
  // These two limits come first because what follows depends on them: nxnlook bounds the slot
  // numbers used as indexes into owner, and numnxn gives the size of used.
  check_range("104", "nxnlook", nxndir.nxnlook, 0, nslot);
  check_range("104", "numnxn", nxndir.numnxn, 0, nslot);
  // The tables here have one element more than there are slots or records, so that the numbers,
  // which start at 1, can be used directly as indexes. Element 0 is not used.
  std::vector<unsigned char> owner(nslot + 1, 0);  // 0 free, 1 file slot, 2 memory slot
  for (int k = 1; k <= nfmx; ++k) {
    // In 64 bits: a base near the top of the integer range must not wrap
    // before it is refused.
    const long long base = nxndir.indnxn(k);
    // A negative base means the matrix has no slots reserved. Otherwise it owns one slot for each
    // strip, starting just after the base: with base 6 and 3 strips it owns slots 7, 8 and 9.
    if (base < 0) continue;
    const long long last = base + nstrip;
    // Past this test every slot number lies within 1 to nxnlook, and so within owner, because
    // nxnlook was held to nslot above. A reserved base without any strip is refused too.
    if (nstrip < 1 || last > nxndir.nxnlook)
      inconsistent("slots " + std::to_string(base + 1) + " to " + std::to_string(last) + " of matrix " +
                   std::to_string(k) + " lie beyond the " + std::to_string(nxndir.nxnlook) + " reserved");
    for (long long s = base + 1; s <= last; ++s) {
      // A slot already marked belongs to a matrix handled earlier in the loop, so the two ranges
      // overlap. Let through, both matrices would work with the same directory element.
      if (owner[s]) inconsistent("slot " + std::to_string(s) + " belongs to two matrices");
      owner[s] = matrix_kept_in_memory(k) ? 2 : 1;
    }
  }
  std::vector<unsigned char> used(std::size_t(nxndir.numnxn) + 1, 0);
  // This pass covers the whole slot table, not just the reserved part, so leftover values beyond
  // nxnlook are found as well.
  for (int s = 1; s <= nslot; ++s) {
    const int r = nxndir.inxn(s);
    if (owner[s] == 2) continue;  // a work-array offset of the program that wrote it
    if (owner[s] == 0) {
      if (r != 0) inconsistent("slot " + std::to_string(s) + " holds record " + std::to_string(r) +
                               " but belongs to no matrix");
      continue;
    }
    // A slot in a file range may hold 0, which names no record. Several slots can therefore hold
    // 0, and only numbers above 0 are tested for being used twice. The range check must come
    // before used[r] is touched.
    check_range("104", "record of a slot", r, 0, nxndir.numnxn);
    if (r > 0) {
      if (used[r]) inconsistent("record " + std::to_string(r) + " of unit 81 is given to two slots");
      used[r] = 1;
    }
  }
  const long long nfb = basdim.nfb;
  // A triangle with its diagonal has nfb(nfb+1)/2 elements: for nfb = 4 that is 4 * 5 / 2 = 10.
  // nfb is held in 64 bits so that the product cannot overflow before it is halved.
  if (nxndir.lnxnl != nfb * (nfb + 1) / 2)
    inconsistent("lnxnl = " + std::to_string(nxndir.lnxnl) + ", nfb(nfb+1)/2 is " + std::to_string(nfb * (nfb + 1) / 2));
  check_range("105", "numnxnl", nxndir.numnxnl, 0, nfmx);
  std::vector<unsigned char> tused(std::size_t(nxndir.numnxnl) + 1, 0);
  for (int k = 1; k <= nfmx; ++k) {
    const int r = nxndir.indnxnl(k);
    // Values below 1 stand for a matrix without a triangle record and are passed over, so the
    // range check that follows can fail only at its upper end.
    if (r < 1) continue;
    check_range("105", "record of a triangle", r, 1, nxndir.numnxnl);
    if (tused[r]) inconsistent("record " + std::to_string(r) + " of unit 82 is given to two triangles");
    tused[r] = 1;
  }
}

// The order of these entries is the file format. Only the items' bytes are written; the id appears
// in messages and does not reach the file. Moving, adding or removing an entry, or changing its
// items, makes existing files unreadable. It may even go unnoticed when two records happen to have
// the same length, since the length is all that read_entries can compare.
std::vector<Entry> build_main() {
  std::vector<Entry> v;
  v.reserve(240);
  v.push_back(once("1", {it(ioerr.ioerr)}, after_ioerr));
  v.push_back(once("2", {it(iout.iout), it(iout.iout2)}, after_iout));
  // Entries 3 and 4 have to stay ahead of every entry whose size depends on natom or nfb, because
  // the reader works out each length from the values restored so far.
  v.push_back(once("3", {it(molsize.natom), it(molsize.natcom), it(molsize.nham), it(molsize.molsz4),
                         it(molsize.icfit), it(molsize.molsz6), it(molsize.molsz7)},
                   after_molsize));
  v.push_back(once("4", {it(basdim.nfb), it(basdim.nbasx)}, after_basdim));
  v.push_back(once("5", {it(inphdr.ncomln)}, after_ncomln));
  v.push_back(once("6", {it(inphdr.jobnam), it(inphdr.hdrval), it(inphdr.comlin)}));
  v.push_back(once("7", {it(sectcnt.nsect), it(sectcnt.isect)}));
  v.push_back(once("8", {it(keyreg.ikyset), it(keyreg.nkywd), it(keyreg.nkylook), it(keyreg.nkyprobe),
                         it(keyreg.kywd)}));
  v.push_back(once("9", {it(babelset.nbabel), it(babelset.nbabelg)}, after_babel));
  v.push_back(once("10", {it(babelset.babel1), it(babelset.babel2), it(babelset.babelg1), it(babelset.babelg2)}));
  // The last argument sets the checked flag. If a record of such an entry fails, the message is
  // the one for vector records, with the routine name wrvec or rdvec, instead of the general one.
  v.push_back(per_atom("11", atprim.zash, true));
  v.push_back(per_atom("12", atprim.coef, true));
  v.push_back(per_atom("13", atprim.lash));
  v.push_back(per_nfb("14", basfix.fmgvb, true));
  v.push_back(once("15", {it(basfix.imgvb)}));
  v.push_back(per_atom("16", atprim.ishl));
  v.push_back(per_atom("17", atprim.jcont));
  v.push_back(per_atom("18", atprim.nfsh));
  v.push_back(once("19", {it(atbasnm.basis), it(atbasnm.bname)}));
  v.push_back(per_atom("20", basfix.rcoef, true));
  v.push_back(once("21", {it(atgroup.nattype), it(atgroup.iattypst), it(atgroup.iat2ty), it(atgroup.iatlst),
                          it(atgroup.irepat), it(atgroup.nattyt)}));
  v.push_back(once("22", {it(gridset.ngrid), it(gridset.gridclr), it(gridset.gridx1), it(gridset.gridx2)}));
  v.push_back(once("23", {it(taskflg.igonly), it(taskflg.ihfgvb), it(taskflg.igeopt), it(taskflg.isolv),
                          it(taskflg.mp2), it(taskflg.lmp2), it(taskflg.idft)}));
  v.push_back(once("24", {it(linflag.ilinear), it(linflag.ilinz), it(linflag.nogas)}));
  v.push_back(once("25", {it(runsw.runsw)}));
  v.push_back(once("26", {it(kw26.locpostc), it(kw26.locpostv), it(kw26.loclmp2c), it(kw26.loclmp2v)}));
  v.push_back(once("27", {it(kw27.yhf), it(kw27.yexl), it(kw27.yexnl), it(kw27.ycorl), it(kw27.ycornl)}));
  v.push_back(once("28", {it(kw28.jdft)}));
  v.push_back(once("29", {it(kw29.xhf), it(kw29.xexl), it(kw29.xexnl), it(kw29.xcorl), it(kw29.xcornl)}));
  v.push_back(once("30", {it(kw30.ndfgrdf), it(kw30.ndfgrdm), it(kw30.ndfgrdg), it(kw30.ndfgrdu),
                          it(kw30.idfgrdf), it(kw30.idfgrdm), it(kw30.idfgrdg), it(kw30.idfgrdu)}));
  v.push_back(once("31", {it(car31.r)}));
  v.push_back(once("32", {it(car32.i), it(car32.r)}));
  v.push_back(once("33", {it(kw33.denspc), it(kw33.ldens)}));
  v.push_back(once("34", {it(car34.i)}));
  v.push_back(once("35", {it(kw35.icomp)}));
  v.push_back(once("36", {it(methflg.lewdot), it(methflg.igvball), it(methflg.igvbsel), it(methflg.nlewis),
                          it(methflg.lewstr), it(methflg.ivanset)}));
  v.push_back(once("37", {it(orbcnt.ncore), it(orbcnt.nopen), it(orbcnt.ngvb), it(orbcnt.nocc),
                          it(orbcnt.nvirt), it(orbcnt.norb), it(orbcnt.nosav)}));
  v.push_back(once("38", {it(elecnt.nelec), it(elecnt.nalpha), it(elecnt.nbeta), it(elecnt.navg)}));
  v.push_back(once("39", {it(hamopt.ihamtyp), it(hamopt.ihamo2), it(hamopt.irohfu)}));
  v.push_back(once("40", {it(paircnt.molchg), it(paircnt.multip), it(paircnt.npair), it(paircnt.ngvbpr)}));
  v.push_back(once("41", {it(enrgs.energy)}));
  v.push_back(once("42", {it(car42.r)}));
  v.push_back(once("43", {it(car43.r1), it(car43.r2), it(car43.r3), it(car43.r4)}));
  v.push_back(once("44", {it(car44.r)}));
  v.push_back(per_nfb("45", enrgs.eorb, true));
  v.push_back(per_nfb("46", car46.r, true));
  {
    // npcb records, column k of the npa x npcb table, rows 1..natom.
    Entry e;
    e.id = "47";
    // Here the number of records is fixed at npcb, where pair_table would take it from natom. Only
    // the length of each record follows natom, so with natom = 5 every record holds five integers,
    // 20 bytes, and with natom = 0 there are none.
    e.ncols = npcb;
    e.maxcols = npcb;
    e.stride = npa * sizeof(std::int32_t);
    e.items = {Item{atblk.ksbl.data(), 4, npa, Cnt::Natom, Ty::Int}};
    v.push_back(std::move(e));
  }
  v.push_back(per_nfb("48", atblk.ksclass));
  v.push_back(once("49", {it(shtab.rmfac), it(shtab.lx), it(shtab.ly), it(shtab.lz), it(shtab.ncart),
                          it(shtab.ncum)}));
  v.push_back(once("50", {it(shconst.lofn)}));
  v.push_back(once("51", {it(shconst.lpos), it(shconst.kpos), it(shconst.kmpos)}));
  v.push_back(once("52", {it(atshell.naf), it(atshell.naf1), it(atshell.naf2)}, after_naf));
  v.push_back(once("53", {it(atbas.nash), it(atbas.nash1), it(atbas.nash2)}, after_nash));
  v.push_back(once("54", {it(atfunc.nast), it(atfunc.nast1), it(atfunc.nast2)}, after_nast));
  v.push_back(once("55", {it(shcnt.mxnaf), it(shcnt.nshc2)}));
  v.push_back(once("56", {it(car56.i)}));
  v.push_back(once("57", {it(mathcon.dfac), it(mathcon.sqrt3), it(mathcon.sqpi2), it(mathcon.sqpi),
                          it(mathcon.pi), it(mathcon.pi32), it(mathcon.twopi)}));
  v.push_back(once("58", {it(mathtab.binom)}));
  v.push_back(once("59", {it(mathtab.fsmall)}));
  v.push_back(once("60", {it(atomtab.xyz), it(atomtab.charge), it(atomtab.ichg), it(atomtab.iatno)}));
  v.push_back(once("61", {it(molsave.xyzsav), it(molsave.rotsav), it(molsave.iorsav)}));
  v.push_back(once("62", {it(geo23.xyz2), it(geo23.xyz3), it(geo23.natom2), it(geo23.natom3)}, after_geo23));
  v.push_back(once("63", {it(atomtab.iatbas), it(atomtab.iatgrd), it(atomtab.iatdaf), it(atomtab.iatnuc),
                          it(atomtab.iatfl5), it(atomtab.iatfl6)}));
  v.push_back(once("64", {it(kw64.ang1), it(kw64.ang2), it(kw64.ang3), it(kw64.iunit)}));
  v.push_back(once("65", {it(kwopts.opt), it(kwopts.iopt), it(kwopts.ip)}));
  v.push_back(once("66", {it(gsssrc.iguess), it(gsssrc.idecon), it(gsssrc.nosuper), it(gsssrc.numd)}));
  // The pair tables are entries of their own, apart from the other items of the same subject,
  // because each is split into one record per atom and so cannot share a record with whole arrays.
  v.push_back(pair_table("66a", distmat.dist, true));
  v.push_back(pair_table("66b", distmat.dist2, true));
  v.push_back(pair_table("66c", distmat.unitx, true));
  v.push_back(pair_table("66d", distmat.unity, true));
  v.push_back(pair_table("66e", distmat.unitz, true));
  v.push_back(once("67", {it(cputot.cputot)}));
  v.push_back(once("68", {it(cuts.cut)}));
  v.push_back(once("69", {it(convfac.bohr), it(convfac.hkcal), it(convfac.debye), it(convfac.hkelv),
                          it(convfac.newcon)}));
  v.push_back(once("70", {it(unitfac.amukg), it(unitfac.avogad), it(unitfac.clight), it(unitfac.finest),
                          it(unitfac.hjoule), it(unitfac.planck)}));
  v.push_back(once("71", {it(dafcon.connd), it(dafcon.idafcon), it(dafcon.idafsav)}));
  v.push_back(once("72", {it(dafcon.rdaferr), it(dafcon.naydaf)}));
  v.push_back(once("73", {it(dafset.dafexp), it(dafset.dnay)}));
  v.push_back(once("74", {it(attype.natmtyp), it(attype.iatmtyp), it(attype.latmtyp)}));
  v.push_back(once("75", {it(attype.ielmtyp)}));
  v.push_back(once("76", {it(dafset.dafn1), it(dafset.dafn2)}));
  v.push_back(once("77", {it(bondtab.covfac)}));
  v.push_back(pair_table("77a", bondtab.iconn));
  v.push_back(once("78", {it(hesinp.gdipx), it(hesinp.gdipy)}));
  v.push_back(once("79", {it(car79.r1), it(car79.r2)}));
  v.push_back(once("80", {it(car80.i1), it(car80.i2)}));
  v.push_back(once("81", {it(hamcoef.eff), it(hamcoef.aj), it(hamcoef.bk)}));
  v.push_back(once("82", {it(orbeng.occ)}));
  v.push_back(once("83", {it(gvbci.cipr), it(gvbci.nelpr), it(gvbci.iorbpr)}));
  v.push_back(once("84", {it(hamshell.nshl), it(hamshell.ihamshl), it(hamshell.norbshl), it(hamshell.norbham),
                          it(hamshell.ncrshlst), it(hamshell.nopshlst), it(hamshell.nprshlst),
                          it(hamshell.ncrhamst), it(hamshell.nophamst), it(hamshell.nprhamst)}));
  v.push_back(per_nfb("85", hamshell.iorbshl));
  v.push_back(per_nfb("86", hamshell.iorbham));
  v.push_back(once("87", {it(shaux.iexpc), it(shaux.ipos3)}));
  v.push_back(once("88", {it(atprop.vdw), it(atprop.vdw2), it(atprop.atmass), it(atprop.cov)}));
  v.push_back(once("89", {it(kw89.econv), it(kw89.dconv), it(kw89.iconv), it(kw89.maxit), it(kw89.lastwv),
                          it(kw89.irohf)}));
  v.push_back(once("90", {it(kw90.vshift), it(kw90.idenavg)}));
  v.push_back(once("91", {it(scfaux.scfflg), it(scfaux.scfx)}));
  v.push_back(once("92", {it(car92.i)}));
  v.push_back(once("93", {it(kw93.stdiis), it(kw93.maxdiis), it(kw93.iteravg), it(kw93.istavg), it(kw93.iavgoff)}));
  v.push_back(once("94", {it(kw94.noauto), it(kw94.noatcor), it(kw94.noupdat), it(kw94.nops)}));
  v.push_back(once("95", {it(kw95.noauto2)}));
  v.push_back(once("96", {it(blkrot.ncblk), it(blkrot.ibkst), it(blkrot.ibken), it(blkrot.ibkl)}, after_ncblk));
  v.push_back(once("97", {it(bfblk.nsbl), it(bfblk.nsbl1), it(bfblk.nsbl2)}, after_nsbl));
  v.push_back(once("98", {it(bfblk.nblkf), it(bfblk.ifstrt), it(bfblk.mama), it(bfblk.icstrt2), it(bfblk.icend2),
                          it(bfblk.iskip2)}));
  v.push_back(once("99", {it(pairscr.expmin)}));
  v.push_back(pair_table("99a", pairscr.ipairx));
  v.push_back(once("100", {it(kw100.ipvirt)}));
  // Entries 101 and 102 carry no hook. What they bring in is checked after entry 103, when the
  // widths and mtrip can be compared with each other.
  v.push_back(once("101", {it(striplay.nstrip), it(striplay.atstrip), it(striplay.atoff)}));
  v.push_back(per_nfb("102", striplay.nswid));
  v.push_back(once("103", {it(stripsz.mxstrip), it(stripsz.mtrip)}, after_stripsz));
  // The slot directory is left unchecked until entry 105, whose hook covers both directories. That
  // hook also needs nstrip, so the strip layout has to come before these two entries.
  v.push_back(once("104", {it(nxndir.numnxn), it(nxndir.nxnlook), it(nxndir.indnxn), it(nxndir.inxn)}));
  v.push_back(once("105", {it(nxndir.lnxnl), it(nxndir.numnxnl), it(nxndir.indnxnl)}, after_nxndir));
  v.push_back(once("106", {it(kw106.lgrid), it(kw106.dgrid), it(kw106.kgrid3)}));
  v.push_back(once("107", {it(kw107.jksep), it(kw107.idiag), it(kw107.itwice), it(kw107.iacc), it(kw107.ipopsym)}));
  v.push_back(once("108", {it(kw108.efield), it(kw108.efld9), it(kw108.efld27), it(kw108.efld81),
                           it(kw108.efld303), it(kw108.efld6), it(kw108.iefld), it(kw108.ipolar)}));
  v.push_back(once("109", {it(car109.r)}));
  v.push_back(once("110", {it(efldtab.efld), it(efldtab.nfield)}));
  v.push_back(once("111", {it(kw111.cavr1), it(kw111.cavr2), it(kw111.icavity), it(kw111.isurf)}));
  v.push_back(once("112", {it(solvset.sconv), it(solvset.dlphsc), it(solvset.esolv0), it(solvset.epsout),
                           it(solvset.rionst), it(solvset.exrad), it(solvset.radprb), it(solvset.solvpref),
                           it(solvset.epsin)}));
  v.push_back(once("113", {it(kw113.idelx1), it(kw113.kesep), it(kw113.idelx2), it(kw113.idelver)}));
  v.push_back(once("114", {it(pkaflg.itypk), it(pkaflg.ipkat), it(pkaflg.ipkanohp)}));
  v.push_back(once("115", {it(kw115.wispc), it(kw115.iwispc)}));
  v.push_back(once("116", {it(gridset.gridrad), it(gridset.gridlrad)}));
  v.push_back(once("117", {it(gridset.nradsh), it(gridset.nhygrd)}));
  v.push_back(once("118", {it(kw118.ggrid), it(kw118.iqdisk), it(kw118.kgrid4)}));
  v.push_back(once("119", {it(conpar.conpar), it(conpar.naynum)}));
  v.push_back(once("120", {it(pchg.pcxyz), it(pchg.pcq), it(pchg.npch)}));
  v.push_back(once("121", {it(cutset.cutvec), it(cutset.cutlev), it(cutset.cutkey), it(cutset.cutver)}));
  v.push_back(once("122", {it(shaux.cocb), it(shaux.iocb), it(shaux.nocb)}));
  v.push_back(once("123", {it(shlett.shlet)}));
  v.push_back(once("124", {it(shaux.cartlab), it(shaux.sphlab)}));
  v.push_back(once("125", {it(shaux.xrsh), it(shaux.ioffrsh)}));
  v.push_back(once("126", {it(shaux.xaosh), it(shaux.xshao), it(shaux.ioffaosh)}));
  v.push_back(once("127", {it(shaux.iperm), it(shaux.nperm), it(shaux.ipath)}));
  v.push_back(per_nfb("128", bfatom.ibftyp));
  v.push_back(once("129", {it(bfatom.lmaxat), it(bfatom.lmaxmol), it(bfatom.lmaxadd)}));
  v.push_back(once("130", {it(blkrot.ibkf)}));
  v.push_back(per_nfb("131", smalltab.smallv, true));
  v.push_back(once("132", {it(gvbpair.igvb1), it(gvbpair.igvb2), it(gvbpair.igvb3), it(gvbpair.iwox)}));
  v.push_back(once("133", {it(kw133.prop75), it(kw133.ldips), it(kw133.mulken), it(kw133.incdip)}));
  v.push_back(once("134", {it(kw134.iordboy), it(kw134.ixtrboy)}));
  v.push_back(once("135", {it(optset.gconv), it(optset.maxitg), it(optset.nogdiis), it(optset.inhess),
                           it(optset.ihuptyp), it(optset.iqst), it(optset.intopt), it(optset.iaccg),
                           it(optset.ifollow), it(optset.itrvec), it(optset.ilagr), it(optset.nhesref),
                           it(optset.irefhup), it(optset.nzmat), it(optset.igrado), it(optset.igeodone)}));
  v.push_back(once("136", {it(zmatgen.izmgen)}));
  v.push_back(once("137", {it(zvarval.scanv), it(zvarval.scanx), it(zvarval.iscan1), it(zvarval.iscan2),
                           it(zvarval.iscan3), it(zvarval.iscan4), it(zvarval.iscan5), it(zvarval.nscan),
                           it(zvarval.izvx)}));
  v.push_back(once("138", {it(kw138.trust), it(kw138.tradmn), it(kw138.tradmx), it(kw138.tremx), it(kw138.trgmx),
                           it(kw138.treok), it(kw138.trescal), it(kw138.irfo), it(kw138.itrcut), it(kw138.itradj),
                           it(kw138.nooptr), it(kw138.noopta), it(kw138.nooptt)}));
  v.push_back(once("139", {it(optcnt.nopt), it(optcnt.nat3), it(optcnt.nhmax), it(optcnt.nindy), it(optcnt.nfree),
                           it(optcnt.nonred), it(optcnt.nhess)}));
  v.push_back(once("140", {it(optcoord.iz), it(optcoord.izty), it(optcoord.izf), it(optcoord.izv),
                           it(optcoord.izr), it(optcoord.iord), it(optcoord.iordx)}));
  v.push_back(once("141", {it(lagrtab.lagat), it(lagrtab.lagty), it(lagrtab.lagval), it(lagrtab.xlagr),
                           it(lagrtab.izcl), it(lagrtab.nlagr)}));
  v.push_back(once("142", {it(zmatdef.izf), it(zmatdef.iz), it(zmatdef.izv), it(zmatdef.izr), it(zmatdef.iztyp),
                           it(zmatdef.izopt), it(zmatdef.izaux), it(zmatdef.nzvar), it(zmatdef.iorient)}));
  v.push_back(once("143", {it(zvarnam.zvnam), it(zvarnam.zvuse)}));
  v.push_back(once("144", {it(atinfo.atinr1), it(atinfo.atinr2), it(atinfo.iformal), it(atinfo.atini2)}));
  v.push_back(once("145", {it(kw145.cfitsvd), it(kw145.cfitrhs), it(kw145.cfiterr)}));
  v.push_back(once("146", {it(atsetr.atesp)}));
  v.push_back(once("147", {it(kw147.mtest)}));
  v.push_back(once("148", {it(kw148.mxpage), it(kw148.mxpr), it(kw148.mxrwr), it(kw148.nbuck), it(kw148.nbcmax)}));
  v.push_back(once("149", {it(kw149.idisk1), it(kw149.ndisk)}));
  v.push_back(once("150", {it(kw150.idoabe)}));
  v.push_back(once("151", {it(symib.isymib), it(symib.isosy), it(symib.imosy), it(symib.isyirr)}));
  v.push_back(once("152", {it(car152.i)}));
  v.push_back(once("153", {it(hessopt.pertnd), it(hessopt.nmder), it(hessopt.nhess), it(hessopt.ihesx1),
                           it(hessopt.ihesx2), it(hessopt.irder), it(hessopt.ifreq), it(hessopt.freqfrag)}));
  v.push_back(once("154", {it(kw154.press), it(kw154.tmpini), it(kw154.tmpstp), it(kw154.ntemp), it(kw154.itemp5)}));
  v.push_back(once("155", {it(kw155.scalfr), it(kw155.isqm)}));
  v.push_back(once("156", {it(hesinp.gdipz), it(hesinp.ghes4), it(hesinp.gener)}));
  v.push_back(once("157", {it(pathlst.npath)}, after_npath));
  v.push_back(once("158", {it(pathlst.pathln)}));
  v.push_back(once("159", {it(elemtab.elsymc), it(elemtab.elsym)}));
  v.push_back(once("160", {it(elemtab.icolumn), it(elemtab.ielem2)}));
  v.push_back(once("161", {it(digits.digit)}));
  v.push_back(once("162", {it(atlabel.atlab), it(atlabel.atnam), it(atlabel.atlab0)}));
  v.push_back(once("163", {it(scftyp.scftyp)}));
  // isymm travels in this entry. READIT looks at the restored value to decide whether the symmetry
  // entries follow the main ones, so it has to be part of the main table.
  v.push_back(once("164", {it(symflag.isymm), it(symflag.igrdsym), it(symflag.ngrdop), it(symflag.nfoldop)},
                   after_symflag));
  v.push_back(once("165", {it(symnam.grpnam), it(symnam.opnam), it(symnam.typnam)}));
  v.push_back(once("166", {it(symcnt.nsymop), it(symcnt.iopord), it(symcnt.ioppow), it(symcnt.iopsgn)},
                   after_symcnt));
  v.push_back(once("167", {it(orbsym.nsosym)}));
  v.push_back(per_nfb("168", orbsym.isosym));
  v.push_back(per_nfb("169", orbsym.imosym));
  v.push_back(once("170", {it(reptab.nsytyp), it(reptab.nsyimg), it(reptab.isyirr)}, after_reptab));
  v.push_back(once("171", {it(kw171.rndsym)}));
  v.push_back(once("172", {it(symaux.isymx)}));
  v.push_back(once("173", {it(dcntab.ntrue), it(dcntab.n6d)}));
  v.push_back(per_nfb("174", dcntab.dcn, true));
  v.push_back(per_nfb("175", dcntab.ndc));
  v.push_back(once("176", {it(guesstab.naspat)}));
  v.push_back(per_nfb("177", guesstab.iguessf));
  v.push_back(once("178", {it(ecptab.iecp)}));
  v.push_back(once("179", {it(ecptab.lpmax), it(ecptab.lpcor), it(ecptab.nlp)}));
  v.push_back(per_atom("180", ecpterm.ecpexp, true));
  v.push_back(per_atom("181", ecpterm.ecpcof, true));
  v.push_back(per_atom("182", ecpterm.ecppow));
  v.push_back(once("183", {it(kw183.srlrc), it(kw183.srlru), it(kw183.isrlr)}));
  v.push_back(once("184", {it(plotset.iplot), it(plotset.iorbs), it(plotset.iplotx), it(plotset.npts)}));
  v.push_back(once("185", {it(plotset.origin), it(plotset.extent1), it(plotset.extent2), it(plotset.extent3)}));
  v.push_back(once("186", {it(jkrec.jkrec)}, after_jkrec));
  v.push_back(once("187", {it(striplay.jkbase)}));
  v.push_back(once("188", {it(car188.r1), it(car188.r2)}));
  v.push_back(once("189", {it(car189.i)}));
  v.push_back(once("190", {it(kw190.ikw190), it(kw190.igcphf), it(kw190.igmp2)}));
  v.push_back(once("191", {it(car191.i1), it(car191.i2), it(car191.i3), it(car191.i4), it(car191.i5)}));
  v.push_back(once("192", {it(car192.i)}));
  v.push_back(once("193", {it(lmpdel.lmpd1), it(lmpdel.iheter), it(lmpdel.lmpd3), it(lmpdel.idelocv)}));
  v.push_back(once("194", {it(car194.i1), it(car194.i2), it(car194.i3)}));
  v.push_back(once("195", {it(lmppair.nlmpair), it(lmppair.lmpai), it(lmppair.lmpaj), it(lmppair.lmpx)}));
  v.push_back(once("196", {it(car196.i)}));
  v.push_back(once("197", {it(car197.i1), it(car197.i2), it(car197.i3), it(car197.i4), it(car197.i5),
                           it(car197.i6), it(car197.i7)}));
  v.push_back(once("198", {it(car198.i)}));
  v.push_back(once("199", {it(kw199.zmpmem)}));
  v.push_back(once("200", {it(car200.i1), it(car200.i2)}));
  v.push_back(once("201", {it(car201.i)}));
  v.push_back(once("202", {it(car202.i1), it(car202.i2)}));
  v.push_back(once("203", {it(daftab.dafelem), it(daftab.dafcopy), it(daftab.grdelem), it(daftab.grdcopy)}));
  v.push_back(once("204", {it(car204.i1), it(car204.i2), it(car204.i3), it(car204.i4), it(car204.i5),
                           it(car204.i6), it(car204.i7)}));
  v.push_back(once("205", {it(kw205.nboden)}));
  v.push_back(once("206", {it(kw206.ifastdft)}));
  v.push_back(once("207", {it(lmpdel.ndeloc), it(lmpdel.ideloc), it(lmpdel.ndelat)}));
  v.push_back(once("208", {it(ringtab.ringat), it(ringtab.ringsz), it(ringtab.nring), it(ringtab.ireson)}));
  return v;
}

// These entries follow the main table on the same unit when isymm is above 0. None has a hook or
// the checked flag, so a record that cannot be read is reported through inconsistent(), and
// writing leaves failures to the file layer. As in the main table, the order is the format.
std::vector<Entry> build_sym() {
  std::vector<Entry> v;
  v.push_back(once("S1", {it(symrot.opthet), it(symrot.opphi), it(symrot.opaxis)}));
  v.push_back(once("S2", {it(symrot.rotgsh), it(symrot.rotgao)}));
  v.push_back(once("S3", {it(symrot.rotfsh), it(symrot.rotfao)}));
  v.push_back(once("S4", {it(symrot.rotdsh)}));
  v.push_back(once("S5", {it(symmap.rotop), it(symmap.iopmap)}));
  v.push_back(once("S6", {it(symatm.rotdao), it(symatm.iopinv)}));
  v.push_back(once("S7", {it(symatm.iatsym)}));
  v.push_back(pair_table("S7a", symatm.isympr));
  v.push_back(pair_table("S7b", symatm.iopspr));
  v.push_back(once("S8", {it(symgrp.iordsym), it(symgrp.kopsym)}));
  v.push_back(once("S9", {it(symgrp.nirr), it(symgrp.irrdim), it(symgrp.idegen)}));
  v.push_back(once("S10", {it(symgrp.cubax), it(symgrp.icubic)}));
  v.push_back(once("S11", {it(symgrp.isubgr), it(symgrp.icomsu)}));
  v.push_back(once("S12", {it(symgrp.nsu), it(symgrp.nop), it(symgrp.ncomsu)}));
  v.push_back(once("S13", {it(symgrp.isgat)}));
  v.push_back(pair_table("S13a", symgrp.isgpr));
  v.push_back(once("S14", {it(symgrp.chitab)}));
  return v;
}

// ---------------------------------------------------------------------------
// Transfers

// Each record goes to the file layer as the list of its items' memory: a
// gather write, with no copy of the record assembled first. The blocks stay
// as they are until the pass ends, when the pieces still waiting in the
// unit's buffer are copied there.
void write_entries(int unit, const std::vector<Entry>& table, bool first_checked) {
  const int natom = molsize.natom, nfb = basdim.nfb;
  std::vector<fio::Piece> pieces;
  {
    // first_checked is true only for the main table, so it also serves here to choose the routine
    // name for the scope.
    AllocScope in(first_checked ? "SAVEIT" : "SYMSAVE");
    std::size_t most = 0;
    // Room is made once for the entry with the most items. clear() keeps that room, so the loop
    // over the records does not allocate again.
    for (const Entry& e : table) most = std::max(most, e.items.size());
    pieces.reserve(most);
  }
  bool first = first_checked;
  for (const Entry& e : table) {
    const std::size_t bytes = e.record_bytes(natom, nfb);
    const int nrec = e.records(natom);
    // An entry of zero length writes nothing at all, not even an empty record. read_entries skips
    // it by the same test, which keeps the two in step.
    if (bytes == 0) continue;
    for (int c = 0; c < nrec; ++c) {
      const std::size_t off = std::size_t(c) * e.stride;
      pieces.clear();
      for (const Item& item : e.items)
        pieces.push_back({static_cast<const unsigned char*>(item.p) + off, item.count(natom, nfb) * item.elsize});
      // A status is asked for only where this function has its own message to give: for the first
      // entry, and for entries with the checked flag. For the others the file layer is called
      // without one and deals with a failure itself.
      if (first || e.checked) {
        int ios = 0;
        fio::uwrite_gather(unit, pieces.data(), pieces.size(), &ios);
        if (ios != 0) {
          if (first) DIE("Error writing to unit iosave in subr saveit");
          DIE(vector_record_message("Error writing to unit", unit, " in subr wrvec"));
        }
      } else {
        fio::uwrite_gather(unit, pieces.data(), pieces.size());
      }
    }
    first = false;
  }
  // The waiting pieces are addresses into the blocks, not copies. This call has to come before the
  // program changes any block again, or the end of the file would receive the later values.
  fio::uwrite_gather_end(unit);
}

// Each record is read straight into its items' memory (a scatter read) when
// it has the expected length; one of another length is only measured.
void read_entries(int unit, const std::vector<Entry>& table, bool first_is_probe) {
  std::vector<fio::PieceIn> pieces;
  bool first = first_is_probe;
  for (const Entry& e : table) {
    // natom and nfb as restored so far: entries 3 and 4 come first.
    const int natom = molsize.natom, nfb = basdim.nfb;
    // The lengths are worked out again for each entry, where the writer does it with one pair of
    // values. Up to entry 4 the sizes are fixed, so it does no harm that natom and nfb still hold
    // the values from before the read.
    const std::size_t bytes = e.record_bytes(natom, nfb);
    const int nrec = e.records(natom);
    if (bytes != 0) {
      for (int c = 0; c < nrec; ++c) {
        const std::size_t off = std::size_t(c) * e.stride;
        pieces.clear();
        for (const Item& item : e.items)
          pieces.push_back({static_cast<unsigned char*>(item.p) + off, item.count(natom, nfb) * item.elsize});
        int ios = 0;
        std::uint64_t got = 0;
        fio::uread_scatter(unit, pieces.data(), pieces.size(), got, &ios);
        if (ios != 0) {
          // A failure in the first entry of the main table is taken to mean that nothing has been
          // saved on the unit. The user is told so, and the file is not called inconsistent.
          if (first) {
            GIVEUP();
            fio::lwrite(iout.iout, " unit ", unit, " is empty; no data restored");
            SPLAT();
          }
          // The order of these tests decides the message: a checked entry gives the vector message
          // even at the end of the file. Only the others tell a file that stops too early from a
          // record that cannot be read.
          if (e.checked) DIE(vector_record_message("Error reading from unit ", unit, " in subr rdvec"));
          if (ios == fio::kEnd) inconsistent(std::string("the file ends before entry ") + e.id);
          inconsistent(std::string("record of entry ") + e.id + " cannot be read");
        }
        // A different length means the file was written with other sizes or another table, or is
        // damaged. Since such a record is only measured, its items have not been overwritten when
        // this is reported. Records are counted from 1 in the message.
        if (got != bytes)
          inconsistent(std::string("record ") + std::to_string(c + 1) + " of entry " + e.id + " has " +
                       std::to_string(got) + " bytes, " + std::to_string(bytes) + " expected");
      }
    }
    first = false;
    // The hook runs after the last record of the entry and before the next entry's length is
    // computed, so a bad natom or nfb is stopped before it sizes a read. It also runs for an entry
    // that had no bytes to read.
    if (e.after_read) e.after_read();
  }
}

}  // namespace

std::size_t Item::count(int natom, int nfb) const {
  switch (cnt) {
    case Cnt::Fixed: return n;
    // A negative count gives 0. Converted straight to std::size_t it would turn into a huge
    // length.
    case Cnt::Nfb: return nfb > 0 ? std::size_t(nfb) : 0;
    case Cnt::Natom: return natom > 0 ? std::size_t(natom) : 0;
  }
  // Reached only for a value of cnt that no case above names; such an item adds nothing to the
  // record.
  return 0;
}

std::size_t Entry::record_bytes(int natom, int nfb) const {
  // This is the length of one record, not of the whole entry. The test is needed for the per-atom
  // tables, whose items have the fixed count nsh: without it they would report a length even when
  // there are no atoms to write.
  if (ncols < 0 && natom <= 0) return 0;
  std::size_t b = 0;
  for (const Item& item : items) b += item.count(natom, nfb) * item.elsize;
  return b;
}

const std::vector<Entry>& main_entries() {
  // The table is built on the first call and shared from then on. It holds only addresses and
  // sizes, so it does not have to be rebuilt when natom, nfb or the contents of the blocks change.
  static const std::vector<Entry> table = build_main();
  return table;
}
const std::vector<Entry>& sym_entries() {
  static const std::vector<Entry> table = build_sym();
  return table;
}

// The sizes are arguments and are not taken from the blocks, so a caller can ask about a job other
// than the one now in memory.
std::int64_t predicted_size(int natom, int nfb, int isymm) {
  std::int64_t total = 0;
  auto add = [&](const std::vector<Entry>& table) {
    for (const Entry& e : table) {
      const std::size_t b = e.record_bytes(natom, nfb);
      // Each record counts its data plus 8 bytes. With natom = 3, entry 66a has three records of
      // 24 bytes and adds 3 * (24 + 8) = 96. Entries of zero length add nothing, as they write no
      // record.
      if (b) total += std::int64_t(e.records(natom)) * std::int64_t(b + 8);
    }
  };
  add(main_entries());
  if (isymm > 0) add(sym_entries());
  return total;
}

}  // namespace statefile

void SAVEIT() {
  using namespace statefile;
  AllocScope in("SAVEIT");
  // The new state goes to a file beside the old one, which it replaces only
  // once every record is written: a run that fails on the way (a full
  // disk, a size limit) leaves the old state as it was. The unit keeps its
  // name, so a later READIT of the run and the next program find the file.
  // A new file that cannot be made fails as the first record would.
  int ios = 0;
  fio::open_replacement(kUnit, fio::Form::Unformatted, {}, &ios);
  if (ios != 0) DIE("Error writing to unit iosave in subr saveit");
  // The main table goes first because it carries natom, nfb and isymm, which a reader needs before
  // it can size the symmetry entries or know that they are there.
  write_entries(kUnit, main_entries(), true);
  if (symflag.isymm > 0) SYMSAVE(kUnit);
  // This comes after both tables. Placed ahead of SYMSAVE, it would replace the old state with a
  // file that still lacks its symmetry entries.
  fio::commit_replacement(kUnit);
}

void READIT() {
  using namespace statefile;
  AllocScope in("READIT");
  // Must come before read_entries: entries 1 and 2 overwrite these very fields, and check_unit
  // needs the earlier values to report a bad one.
  units_before_read = {ioerr.ioerr, iout.iout, iout.iout2};
  // If the run has already used the unit, its position may be anywhere in the file, and the first
  // record has to be entry 1.
  if (fio::is_open(kUnit)) fio::rewind(kUnit);
  read_entries(kUnit, main_entries(), true);
  // isymm here is the value just restored with entry 164, not the one the program had before, so
  // the choice matches the one SAVEIT made when it wrote the file.
  if (symflag.isymm > 0) SYMREAD(kUnit);
  // Strips kept in work-array blocks live only for the program that wrote
  // them: they read as never stored and get a new block when written again.
  clear_restored_memory_slots();
}

// Writes from the current position of the unit, so the main table must already be there. Passing
// false leaves out the special treatment of the first record, which belongs to the main table.
void SYMSAVE(int iunit) { statefile::write_entries(iunit, statefile::sym_entries(), false); }

// The unit must stand just after the last main entry, and natom must already be restored, because
// the pair tables among these entries take their record count and length from it. With false, a
// failure in the first record is reported as a damaged file and not as an empty unit.
void SYMREAD(int iunit) { statefile::read_entries(iunit, statefile::sym_entries(), false); }
