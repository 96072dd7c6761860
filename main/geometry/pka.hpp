// The pKa site of a pKa job: the acidic hydrogen and the heavy atom of the
// site, a proton added to the site or the acidic proton turned into a dummy
// atom, and the formal charges moved to match. GETPKAT itself is declared
// in main/input/nogeo.hpp (the first pass over &zmat calls it).
#pragma once

#include <cstdint>

// The acidic hydrogen of the site (pkaflg.ipkat), 0 when none.
void FINDHPK(int& ihpk);
// The heavy atom of the site; ibond natom x natom (1 = bonded).
void FINDBASIC(const std::int32_t* ibond, int& ibasic);
// Places a new hydrogen one angstrom from atom ipkat as atom natom + 1 (the
// caller raises natom); ibond natom x natom.
void HADDIT(const std::int32_t* ibond, int ipkat);
