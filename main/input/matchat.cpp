// Atom references: numbers and labels.
#include "main/input/matchat.hpp"

#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

// Resolves an atom reference read from the input to an atom number, through GETINT when the first
// character is a digit and otherwise by a search of atlabel. A reference that matches nothing is
// reported and ends in SPLAT, and iat is set only on a match.
void MATCHAT(int nnext, Text label, int& iat) {
  FixedStr<4> ref(label);
  const int natoms = nnext - 1;
  if (ref(1) >= '0' && ref(1) <= '9') {
    int n = 0;
    GETINT(ref.view(), n, 1);
    if (n >= 1 && n < nnext) {
      iat = n;
      return;
    }
    GIVEUP();
    fio::fwrite(iout.iout, "(a,i4)", "Illegal atom number: ", n);
    fio::write_record(iout.iout, "");
    fio::fwrite(iout.iout, "(a,i4,a)", "There are only ", natoms, " atoms in the molecule.");
    SPLAT();
  }

  const std::size_t last = trimmed_length(ref.view());
  // GETFREZ blanks the '@' before NOGEO stores a label, so "C1@" has to be compared as "C1".
  if (last > 0 && ref.c[last - 1] == '@') ref.c[last - 1] = ' ';
  for (int k = 1; k <= natoms; ++k) {
    if (atlabel.atlab(k).view() == ref.view()) {
      iat = k;
      return;
    }
  }
  GIVEUP();
  fio::fwrite(iout.iout, "(3a)", "  Unrecognized atom label \"", ref.view(), "\"");
  fio::write_record(iout.iout, "");
  fio::fwrite(iout.iout, "(a)", "  Only these atom labels are defined so far:");
  fio::Items labels;
  for (int k = 1; k <= natoms; ++k) labels.add(atlabel.atlab(k).view());
  fio::write(iout.iout, "(1x,7(1x,a4))", labels);
  SPLAT();
}
