// The first pass over the &zmat atoms and the label routines.
#include "main/input/nogeo.hpp"

#include <cctype>
#include <initializer_list>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/elements.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kMaxAtoms = plimit::npa;

[[noreturn]] void fatal_lines(std::initializer_list<std::string_view> lines) {
  GIVEUP();
  for (std::string_view l : lines) fio::fwrite(iout.iout, "(a)", l);
  SPLAT();
}

}  // namespace

void GETFREZ(TextRef word, int& ifrz, int& icp, int& istar) {
  ifrz = 0;
  icp = 0;
  istar = 0;
  long long l = static_cast<long long>(trimmed_length(view_of(word)));
  // Tests the character at l for the marker; a hit blanks it and moves l back.
  auto take = [&](char marker, int& flag) {
    if (l < 1 || word[std::size_t(l - 1)] != marker) return false;
    flag = 1;
    word[std::size_t(l - 1)] = ' ';
    --l;
    return true;
  };
  take('#', ifrz);
  take('@', icp);
  // A '#' is taken again only in front of a '*' (R1#*), so C1#@ keeps its '#'.
  if (take('*', istar)) take('#', ifrz);
}

void GETATOM(int i) {
  const FixedStr<4>& lab = atlabel.atlab(i);
  char two[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(lab(1)))),
                 static_cast<char>(std::tolower(static_cast<unsigned char>(lab(2))))};
  const std::string_view key(two, 2);
  if (key == "du") {
    atomtab.iatno(i) = 0;
    return;
  }
  for (int z = 0; z <= kLastElement; ++z)
    if (element_low[z] == key) {
      atomtab.iatno(i) = z;
      return;
    }
  for (int z = 0; z <= kLastElement; ++z)
    if (element_low[z][1] == ' ' && element_low[z][0] == two[0]) {
      atomtab.iatno(i) = z;
      return;
    }
  GIVEUP();
  fio::fwrite(iout.iout, "(a,i3,a)", " Couldn't decipher the atom label for atom", i, " :");
  fio::fwrite(iout.iout, "(5a)", " atomic symbol ", "\"", lab.view(), "\"", " not recognized ");
  SPLAT();
}

void GETCHG(int i, int icp) {
  const int z = icp == 0 ? atomtab.iatno(i) : 0;
  atomtab.ichg(i) = z;
  atomtab.charge(i) = double(z);
}

void NOGEO(int ipass) {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "zmat", ipos, nw, 0);
  if (ipos == 0) fatal_lines({" There's no &zmat section in input file!"});

  optset.nzmat = 0;
  molsize.natom = 0;
  bool ended = false;
  for (int nread = 1; nread <= kMaxAtoms + 1 && !ended; ++nread) {
    RDLINE(punit::iogeo, words, nw, 1);
    // The end of the file counts as a read but holds no atom.
    if (nw == 0) continue;
    const char c = words(1)(1);
    if (is_section_delimiter(c)) {
      ended = true;
      break;
    }
    if (nread > kMaxAtoms) break;  // an atom line past the limit is not stored
    const int i = ++molsize.natom;
    int ifrz = 0, icp = 0, istar = 0;
    GETFREZ(words(1), ifrz, icp, istar);
    atlabel.atlab(i) = words(1).sub(1, 4);
    GETATOM(i);
    GETCHG(i, icp);
  }
  if (!ended) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", " There are too many atoms in your input geometry, or else");
    fio::fwrite(iout.iout, "(a)", " we just couldn't find the end of the &zmat section.");
    fio::fwrite(iout.iout, "(a,i4,a)", " (This version of Torvex was compiled to handle at most ", kMaxAtoms,
                " atoms.)");
    SPLAT();
  }

  int nreal = molsize.natom;
  if (ipass > 0) {
    GETPKAT(0);
    nreal = 0;
    for (int i = 1; i <= molsize.natom; ++i) {
      int flag = 1, nuc = 1;
      double esp = sp(-1.23456789e8);
      if (atomtab.iatno(i) == 0) {
        flag = 0;  // dummy atom: nothing
        nuc = 0;
        esp = 0.0;
      } else if (atomtab.ichg(i) == 0) {
        nuc = 0;  // counterpoise atom: functions and grid, no nucleus
        esp = 0.0;
      } else {
        ++nreal;
      }
      atomtab.iatbas(i) = flag;
      atomtab.iatgrd(i) = flag;
      atomtab.iatdaf(i) = flag;
      atomtab.iatnuc(i) = nuc;
      atsetr.atesp(i) = esp;
    }
  }

  molsize.molsz7 = 0;
  optcnt.nopt = 0;
  lagrtab.nlagr = 0;
  // nat3 and the largest Hessian order, both 3 natom with no coordinates yet.
  optcnt.nat3 = 3 * molsize.natom;
  optcnt.nhmax = 3 * molsize.natom;

  if (molsize.natom == 0)
    fatal_lines({" No atoms were found in the &zmat section of", " the input file!  You need to have at one atom",
                 " that's not a dummy or counterpoise atom."});
  if (nreal == 0)
    fatal_lines({" No non-dummy atoms were found in the &zmat section",
                 " of the input file!  You need to have at least one atom",
                 " that's not a dummy or counterpoise atom."});
}
