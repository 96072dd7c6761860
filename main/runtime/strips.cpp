// Column strips of the N x N matrices and the reset of the matrix store.
#include "main/runtime/strips.hpp"

#include <algorithm>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/store.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"

// Places atoms greedily in one pass: an atom joins the current strip if its columns still fit,
// else that strip is closed and the next begins. The atom sizes, mxstrip and nfb must be set
// beforehand, and INITIO must come later because it builds a record length from mtrip.
void STRIPS() {
  const int io = iout.iout;
  const int mxstrip = stripsz.mxstrip;

  // Runs of whole atoms in atom order; no atom is split.
  striplay.nstrip = 1;
  int s = 0;
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    const int naf = atshell.naf(ia);
    if (naf > mxstrip) {
      GIVEUP();
      fio::lwrite(io, " mxstrip < naf(ia): ", ia, mxstrip, naf);
      fio::lwrite(io, " rerun with larger mxstrip");
      SPLAT();
    }
    // With mxstrip 10 and atoms of 4, 5 and 3 columns, the first two get offsets 0 and 4 in strip
    // 1; the third would make 12, so strip 1 closes at width 9 and strip 2 starts.
    if (s + naf > mxstrip) {
      striplay.nswid(striplay.nstrip) = s;
      striplay.nstrip += 1;
      s = 0;
    }
    striplay.atoff(ia) = s;
    striplay.atstrip(ia) = striplay.nstrip;
    s += naf;
  }
  // The loop closes a strip only when a later atom overflows it, so the last width is stored here.
  striplay.nswid(striplay.nstrip) = s;
  const int nstrip = striplay.nstrip;

  if (kwopts.ip(99) >= 2 || (kwopts.ip(5) >= 2 && kwopts.ip(5) <= 10)) {
    fio::lwrite(io, " N by N matrices stored in ", nstrip, " strip(s)");
  }

  stripsz.mtrip = *std::max_element(striplay.nswid.begin(), striplay.nswid.begin() + nstrip);

  if (nstrip > 20) {
    GIVEUP();
    fio::lwrite(io, " too many strips: rerun w/ larger mxstrip");
    fio::lwrite(io, " mxstrip,nstrip ", mxstrip, nstrip);
    SPLAT();
  }

  nxndir.numnxn = 0;
  nxndir.nxnlook = 0;
  for (auto& v : nxndir.indnxn) v = -1000;
  for (auto& v : nxndir.inxn) v = 0;
  forget_memory_strips();

  if (kwopts.ip(99) >= 2) {
    fio::fwrite(io, "(a,3i7)", " mxstrip= ", mxstrip);
    fio::fwrite(io, "(a,3i7)", "   mtrip= ", stripsz.mtrip);
    int sum = 0;
    for (int k = 1; k <= nstrip; ++k) {
      sum += striplay.nswid(k);
      fio::fwrite(io, "(a,3i7)", " strips: ", k, striplay.nswid(k), sum);
    }
  }

  const int nfb = basdim.nfb;
  nxndir.numnxnl = 0;
  for (auto& v : nxndir.indnxnl) v = -1000;
  // The product needs 64 bits: nfb * (nfb + 1) passes the 32-bit limit from nfb = 46341 on, before
  // the halving.
  nxndir.lnxnl = static_cast<int>(static_cast<long long>(nfb) * (nfb + 1) / 2);

  jkrec.jkrec(1) = 1000;
  jkrec.jkrec(2) = 1005;
  jkrec.jkrec(3) = 2000;
  jkrec.jkrec(4) = 4000;
  striplay.jkbase = 1000;
}
