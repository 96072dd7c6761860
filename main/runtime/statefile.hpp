// The state file (unit 50): the job state as a fixed sequence of unformatted
// records that SAVEIT writes and READIT restores.
//
// The record list is one declarative table, walked by both routines (and by
// the tests): each entry names the fields it copies, their type and count,
// and how often its record is repeated (once, once per atom, once per column
// of an atom-pair table). Counts follow natom, nfb and isymm as just written
// or restored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "main/runtime/units.hpp"

// Writes the main sequence to unit 50, then the symmetry records when
// isymm > 0. The file ends after the last record written.
void SAVEIT();
// Restores the main sequence from unit 50, then the symmetry records when the
// restored isymm > 0. Every record's length and the counts that govern the
// layout are checked before they are used.
void READIT();
// The symmetry records on unit iunit.
void SYMSAVE(int iunit);
void SYMREAD(int iunit);

namespace statefile {

inline constexpr int kUnit = punit::iosave;

enum class Ty : std::uint8_t { Int, Real, Text };
// How many elements an item holds in one record.
enum class Cnt : std::uint8_t {
  Fixed,  // n
  Nfb,    // nfb (n is the capacity, plimit::nfmx)
  Natom,  // natom (n is the capacity, plimit::npa)
};

struct Item {
  void* p;               // first element (of the first column)
  std::uint32_t elsize;  // bytes per element
  std::uint32_t n;       // count (Fixed) or capacity (Nfb, Natom)
  Cnt cnt;
  Ty ty;
  std::size_t count(int natom, int nfb) const;
};

struct Entry {
  const char* id;  // entry number as listed: "3", "66a", "S7b"
  // Records: ncols < 0 gives one record per atom (natom records), ncols > 0
  // that many records, ncols == 0 one record. Record c (from 1) takes each
  // item at p + (c - 1) * stride.
  int ncols = 0;
  std::size_t stride = 0;  // bytes between the columns of a repeated record
  int maxcols = 1;         // capacity in columns (for the test walk)
  bool checked = false;    // written and read with the vector-record check
  void (*after_read)() = nullptr;  // consistency check of what was restored
  std::vector<Item> items;

  int records(int natom) const { return ncols < 0 ? natom : (ncols == 0 ? 1 : ncols); }
  // Bytes of one record; 0 means the record is not written.
  std::size_t record_bytes(int natom, int nfb) const;
};

// The main sequence, entries 1 to 208, and the symmetry records S1 to S14.
const std::vector<Entry>& main_entries();
const std::vector<Entry>& sym_entries();

// Bytes of the state file for the given counts, record framing included.
std::int64_t predicted_size(int natom, int nfb, int isymm);

}  // namespace statefile
