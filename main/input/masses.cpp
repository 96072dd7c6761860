// The isotope-mass file and the per-atom masses.
#include "main/input/masses.hpp"

#include <cstdlib>
#include <string>

#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

// Isotope records are loaded into masstab and then used to fill in atom masses. READMASS skips the
// file's heading, stores the records in file order and builds the index ifirst; SETMASS searches
// only the index range of an atom's element, so it has to run after READMASS. Bad records and
// isotopes that cannot be found end the run.
masstab_blk masstab;

namespace {

constexpr int kUnit = punit::iomass;
constexpr int kZmax = 103;

// A record the table cannot take: the reader's error line, then why.
[[noreturn]] void bad_record(int nrec, std::string_view why, int value) {
  GIVEUP();
  RDFAIL2(kUnit, "readmass", fio::kErrFormat);
  fio::fwrite(iout.iout, "(1x,a,i5,2a,i6)", "record", nrec, " of the isotope-mass file: ", why, value);
  SPLAT();
}

}  // namespace

void READMASS() {
  masstab.nmass = 0;
  for (auto& f : masstab.ifirst) f = 0;

  // The driver may bind the file through FORT23; otherwise it lies in the
  // working directory. Only read: it must exist.
  const char* bound = std::getenv("FORT23");
  fio::OpenSpec conn;
  conn.file = bound && *bound ? std::string(bound) : std::string("default.mass");
  conn.status = fio::Status::Old;
  int ios = 0;
  fio::open(kUnit, conn, &ios);
  if (ios != 0) OPERROR2(conn.file, "readmass", ios);

  // Free text up to the "****" line.
  std::string rec;
  bool body = false;
  while (true) {
    fio::read_record(kUnit, rec, &ios);
    if (ios == fio::kEnd) break;
    if (ios != 0) RDERROR2(kUnit, "readmass", ios);
    if (rec.compare(0, 4, "****") == 0) {
      body = true;
      break;
    }
  }

  int n = 0, zlast = 0;
  // Without a "****" line no record is read, and the table stays empty.
  while (body) {
    std::int32_t z = 0, iso = 0, flag = 0;
    double mass = 0.0;
    // Fixed columns: atomic number in 1-3, isotope number in 8-10, mass in 13-25, flag in 26-27.
    fio::read(kUnit, "(i3,4x,i3,2x,f13.9,i2)", fio::Targets(z, iso, mass, flag), &ios);
    if (ios == fio::kEnd) break;
    if (ios != 0) RDERROR2(kUnit, "readmass", ios);
    if (n == mxmass) bad_record(n + 1, "more records than the table holds:", mxmass);
    if (z < 1 || z > kZmax) bad_record(n + 1, "atomic number outside 1..103:", z);
    // Equal numbers pass; a falling one would split an element's records, which ifirst cannot
    // describe.
    if (z < zlast) bad_record(n + 1, "elements out of order at atomic number", z);
    ++n;
    if (z != zlast) masstab.ifirst(z) = n;
    zlast = z;
    masstab.mzat(n) = z;
    masstab.miso(n) = iso;
    masstab.amass(n) = mass;
    masstab.mdef(n) = flag;
  }
  fio::close(kUnit, false, &ios);
  if (ios != 0) CLERROR2(kUnit, "readmass", ios);

  masstab.nmass = n;
  masstab.ifirst(kZmax + 1) = n + 1;
  // Going downwards, an element without records takes the start of the next one, giving it an
  // empty range. With records for Z = 1, 1, 3, ifirst(2) becomes 3, equal to ifirst(3).
  for (int z = kZmax; z >= 1; --z)
    if (masstab.ifirst(z) == 0) masstab.ifirst(z) = masstab.ifirst(z + 1);
}

void SETMASS() {
  for (int i = 1; i <= molsize.natom; ++i) {
    const int z = atomtab.iatno(i);
    // A nonzero mass is kept, so a mass set earlier takes precedence over the file.
    if (z < 1 || atomtab.iatnuc(i) < 1 || atprop.atmass(i) != 0.0) continue;
    const int iso = atomtab.iatfl6(i);
    int found = 0;
    // Keeps z + 1 within the 104 entries of ifirst; a larger z ends in the error below.
    if (z <= kZmax) {
      for (int k = masstab.ifirst(z); k < masstab.ifirst(z + 1); ++k) {
        // The first match in file order wins; isotope number 0 matches the average-mass record.
        if (iso < 0 ? masstab.mdef(k) == 1 : masstab.miso(k) == iso) {
          found = k;
          break;
        }
      }
    }
    if (found == 0) {
      GIVEUP();
      fio::fwrite(iout.iout, "(a)", " requested isotope mass not found in ");
      fio::fwrite(iout.iout, "(a)", " mass file (default.mass)");
      fio::fwrite(iout.iout, "(a,3i5)", " atom, Z, isotope ", i, z, iso);
      SPLAT();
    }
    atprop.atmass(i) = masstab.amass(found);
  }
}
