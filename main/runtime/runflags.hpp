// The run-flags file for the driver (unit 22, "runflags") and the path list
// of an &path section (unit 70).
#pragma once

#include "main/runtime/units.hpp"

// Writes the six records of the run-flags file: units, CPU totals, the
// next-step code iflag, the job's switches and the indexed settings; the
// path list goes to unit 70 between records 5 and 6.
void NEXTUP(int& iflag);

namespace runflags {
inline constexpr int kUnit = punit::iorunf;
inline constexpr int kPathUnit = punit::iotmp;
// GVB pairs flagged for the restricted CI (item 7 of record 5).
int restricted_ci_pairs();
}  // namespace runflags
