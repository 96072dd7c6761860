// The basis in which the orbitals of a &guess section are written. KEYGSS0
// reads its name from the section line and compares it with the job's
// basis; GSSBAS reads it for one atom from the basis-set library into the
// guess tables, so that the caller can compare the core electrons that its
// effective core potential replaces with those of the job's basis.
#include "main/basis/basis_guess.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "main/basis/basis_read.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/runtime.hpp"
#include "main/input/input_reader.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kNameLen = 16;
constexpr int kMaxWords = 40;  // words the line reader keeps
constexpr int kNsh = plimit::nsh;

// A basis name as the two are compared: 16 characters, lower case, every
// '#' (the library's other polarization mark) written as '*'.
void mark_stars(FixedStr<kNameLen>& name) {
  for (std::size_t i = 1; i <= name.size(); ++i)
    if (name(i) == '#') name(i) = '*';
}

[[noreturn]] void invalid_line() {
  GIVEUP();
  fio::lwrite(iout.iout, " invalid &guess line ");
  SPLAT();
}

}  // namespace

void KEYGSS0(std::int32_t& iproj, FixedStr<16>& gname, int iunit) {
  const int io = iout.iout;
  iproj = 0;
  FixedStr<kNameLen> current = atbasnm.basis;
  LOWCASE(current, kNameLen);
  gname = current;

  Words80 words;
  int iw = 0, nw = 0;
  KEYFIND2(words, "guess  ", iw, nw, 0, iunit);
  if (iw == 0) {
    GIVEUP();
    fio::lwrite(io, iunit == punit::iogeo ? " error reading wavefunction from .in file"
                                          : " error reading wavefunction from .gss file");
    fio::lwrite(io, " start of $guess section not found");
    SPLAT();
  }

  // Words after the section word: basgss and the name. A line of more than
  // 40 words reports 41, of which only the first 40 are kept; a keyword or
  // name beyond them is as missing as one never written.
  if (nw > iw) {
    if (iw + 1 > kMaxWords || words(iw + 1).sub(1, 6) != "basgss") invalid_line();
    // "basgss" as the last word leaves no name to take.
    if (iw + 2 > std::min(nw, kMaxWords)) invalid_line();
    gname = words(iw + 2);
  }

  mark_stars(gname);
  mark_stars(current);
  if (gname.view() != current.view()) iproj = 1;

  if (kwopts.ip(10) >= 2) {
    fio::lwrite(io, " current basis ......... ", current);
    fio::lwrite(io, " initial guess basis ... ", gname);
  }
  if (iproj == 1) {
    fio::lwrite(io, " Project from guess basis.. ", gname);
    fio::lwrite(io, " to current basis set ..... ", current);
  }
}

void GSSBAS(int iat, FixedStr<16>& gname) {
  const int io = iout.iout;
  gsstab_blk& g = gsstab;
  g.nashg(iat) = 0;
  for (int k = 1; k <= kNsh; ++k) {
    g.lashg(k, iat) = 1;
    g.coefg(k, iat) = 1.0;
  }

  // The MGVB factors and the d count of the guess basis are not needed.
  FArray<double, kNsh> smgvb{};
  std::int32_t nd = 0;
  // Every shell line one contracted shell, whatever the job's idecon.
  READBS(iat, g.ncong, &g.nprshg(1), gname, &g.zashg(1, iat), &g.coefg(1, iat), &g.lashg(1, iat), smgvb.data(),
         g.nashg(iat), &g.iftrug(1, iat), &g.kssg(1, iat), nd, g.lpmaxg(iat), g.lpcorg(iat), &g.nlpg(1, iat),
         &g.ecppowg(1, iat), &g.ecpcofg(1, iat), &g.ecpexpg(1, iat), -1);

  if (kwopts.ip(10) >= 4) {
    fio::write_record(io, "");
    fio::lwrite(io, " ncong ", g.ncong);
    fio::lwrite(io, " nashg(ia) ", g.nashg(iat));
    fio::lwrite(io, "    zash      coef      lash iftru kss");
    for (int k = 1; k <= g.nashg(iat); ++k)
      fio::fwrite(io, "(f12.5,f12.7,3i5)", g.zashg(k, iat), g.coefg(k, iat), g.lashg(k, iat), g.iftrug(k, iat),
                  g.kssg(k, iat));
    fio::lwrite(io, " lpmaxg(ia) ", g.lpmaxg(iat));
    fio::lwrite(io, " lpcorg(ia) ", g.lpcorg(iat));
    fio::write_record(io, "");
  }

  SETJCONT(kNsh, g.ncong, &g.nprshg(1), &g.jcontg(1, iat));
}
