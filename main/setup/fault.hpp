// The job settings listing: what the job does differently from a default job.
#pragma once

// The whole listing on unit iunit; sets scftyp. Runs on log and output units
// alike with the same side effects.
void FAULT(int iunit);

// The closing tables of the listing: non-default ip/iopt/opt numbers, the
// cutoff table, GVB and LMP2 pairs, per-atom settings, point charges, DAF
// connectivity, grid and daf copies, and the babel command files.
void fault_tables(int iunit);
