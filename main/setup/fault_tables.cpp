// The closing tables of the job settings listing: the indexed settings that
// differ from their defaults, the cutoff table, GVB and LMP2 pairs, per-atom
// settings, fixed point charges, the DAF connectivity, the grid and daf copy
// requests and the babel command files.
//
// Everything goes to the listing's unit except the cutoff table and the
// per-element copy tables, whose printers write on the output unit; when the
// listing runs twice (log, then output) those appear twice on the output.
#include <cstdint>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/input/input_listing.hpp"
#include "main/input/input_scan.hpp"
#include "main/runtime/geoprint.hpp"
#include "main/runtime/matprint.hpp"
#include "main/setup/fault.hpp"
#include "main/setup/fault_internal.hpp"
#include "main/setup/methnames.hpp"
#include "main/win32/fio.hpp"

namespace {

using fault::kHead;
using fault::kNote;
using fault::kNoteI4;

constexpr int kNumOpt = 500;

void blank(int u) { fio::lwrite(u, " "); }

// The print levels, integer and real options that differ from their
// defaults. ip(2) = 0 asks for the job summary and ip(165) = 2 is the usual
// choice; neither counts as a change.
void option_lists(int u) {
  fio::Items ips, iopts, opts;
  for (int k = 1; k <= kNumOpt; ++k) {
    const int v = kwopts.ip(k);
    if (v == 1 || (k == 2 && v == 0) || (k == 165 && v == 2)) continue;
    ips.add(k);
    ips.add(v);
  }
  for (int k = 1; k <= kNumOpt; ++k) {
    if (kwopts.iopt(k) == 0) continue;
    iopts.add(k);
    iopts.add(kwopts.iopt(k));
  }
  for (int k = 1; k <= kNumOpt; ++k) {
    if (kwopts.opt(k) == 0.0) continue;
    opts.add(k);
    opts.add(kwopts.opt(k));
  }

  blank(u);
  // The leading three blanks belong to the first line only: the layout
  // reverts to its repeated group.
  if (ips.size() > 0) {
    fio::fwrite(u, kHead, "Non-default print settings:");
    fio::write(u, "(3x,11(1x,i3,'=',i2))", ips);
    blank(u);
  }
  if (iopts.size() > 0) {
    fio::fwrite(u, kHead, "Temporary integer options set:");
    fio::write(u, "(3x,11(1x,i3,'=',i2))", iopts);
    blank(u);
  }
  if (opts.size() > 0) {
    fio::fwrite(u, kHead, "Temporary real options set:");
    fio::write(u, "(3x,4(1x,i3,'=',1pe14.4))", opts);
    blank(u);
  }
}

void gvb_pairs(int u) {
  const int npair = paircnt.npair;
  if (npair <= 0) return;
  fio::fwrite(u, kHead, "GVB pair information:");
  blank(u);
  fio::fwrite(u, kHead, "pair    type    atom1 atom2 wox", "        ci coefficients");
  fio::fwrite(u, kHead, "---- ---------- ----- ----- ---", "   -------------------------");
  for (int i = 1; i <= npair; ++i) {
    std::string_view type = "lone pair ";
    switch (gvbpair.igvb3(i)) {
      case 1: type = "sigma bond"; break;
      case 2: type = " pi bond  "; break;
      case 3: type = "  2nd pi  "; break;
      default: break;
    }
    const std::string_view flag = gvbpair.iwox(i) == 1 ? "Y" : "N";
    fio::fwrite(u, "(1x,i3,2x,a,2x,a,2x,a,2x,a,1x,2f14.9)", i, type, atlabel.atlab(gvbpair.igvb1(i)).view(),
                atlabel.atlab(gvbpair.igvb2(i)).view(), flag, gvbci.cipr(i, 1), gvbci.cipr(i, 2));
  }
  blank(u);
}

// Atom labels in 6-character fields, two blanks after the second, twelve to a
// line; longer lists continue in the same layout.
constexpr std::string_view kLabels = "(2a6,2x,10a6)";

void lmp2_pairs(int u) {
  const int nlmpair = lmppair.nlmpair;
  const int ndeloc = lmpdel.ndeloc;
  if (!(nlmpair > 0 || (ndeloc > 0 && lmpdel.idelocv > 0))) return;
  fio::fwrite(u, kHead, "User-specified LMP2 pairs:");
  blank(u);
  fio::fwrite(u, kHead, " atom1 atom2  delocalization atoms");
  fio::fwrite(u, kHead, "----- -----  -----------------------------------");

  for (int e = 1; e <= ndeloc; ++e) {
    fio::Items labels;
    const int n = lmpdel.ndelat(e) + 2;
    for (int k = 1; k <= n; ++k) labels.add(atlabel.atlab(lmpdel.ideloc(k, e)).view());
    fio::write(u, kLabels, labels);
  }
  // A pair that opens a delocalization entry was listed with it.
  for (int p = 1; p <= nlmpair; ++p) {
    const int a = lmppair.lmpai(p);
    const int b = lmppair.lmpaj(p);
    bool listed = false;
    for (int e = 1; e <= ndeloc && !listed; ++e) {
      const int d1 = lmpdel.ideloc(1, e);
      const int d2 = lmpdel.ideloc(2, e);
      listed = (a == d1 && b == d2) || (a == d2 && b == d1);
    }
    if (!listed) fio::fwrite(u, kLabels, atlabel.atlab(a).view(), atlabel.atlab(b).view());
  }
  blank(u);
}

void point_charges(int u) {
  const int n = pchg.npch;
  if (n <= 0) return;
  const double bohr = convfac.bohr;
  fio::fwrite(u, kHead, "Fixed charge information (angstroms):");
  fio::lwrite(u, "  ");
  fio::write_record(u, "        charge                x                  y                  z");
  for (int i = 1; i <= n; ++i)
    fio::fwrite(u, "(4(2x,f16.10))", pchg.pcq(i), pchg.pcxyz(i, 1) * bohr, pchg.pcxyz(i, 2) * bohr,
                pchg.pcxyz(i, 3) * bohr);
  fio::lwrite(u, "  ");
}

void daf_connectivity(int u) {
  if (dafcon.idafcon == 1) {
    fio::fwrite(u, kNote, "Modified DAF connectivity according to: ");
    fio::Items items("naydaf");
    const int n = conpar.naynum;
    for (int k = 1; k <= n; ++k) items.add(dafcon.naydaf(k));
    fio::write(u, "(2x,a,10i5)", items);
    fio::fwrite(u, "(4x,a,'...',f15.7)", "rdaferr", dafcon.rdaferr);
  } else if (dafcon.idafcon == 2) {
    fio::fwrite(u, kNote, "Read DAF connectivity from input file");
    PRTMATA(&dafcon.connd(1, 1), u, "       ", "       ");
  }
}

// A copy request r names its source in the units digit and its destination
// in the tens digit.
void copy_request(int u, int r, std::string_view what, std::string_view into, const std::int32_t* table) {
  if (r == 0 || kwopts.ip(24) <= 1) return;
  fio::write_record(u, "");
  fio::fwrite(u, kNoteI4, what, r % 10, into, (r / 10) % 10);
  WRTELMI(table);
}

}  // namespace

void fault_tables(int iunit) {
  const int u = iunit;
  option_lists(u);
  if (uset.uset(3) == 1) CUTOUT();
  gvb_pairs(u);
  lmp2_pairs(u);
  if (taskflg.isolv > 0 || sectcnt.isect(sect::atomic) > 0 || kwopts.ip(29) >= 2) {
    PALLAT(u);
    blank(u);
  }
  point_charges(u);
  daf_connectivity(u);
  copy_request(u, daftab.grdcopy(1), "Copy grid ", " into grid ", &daftab.grdelem(1, 1));
  copy_request(u, daftab.dafcopy(1), "Copy daf ", " into daf ", &daftab.dafelem(1, 1));
  PRTBABEL(u);
}
