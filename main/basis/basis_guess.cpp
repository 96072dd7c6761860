#include "main/basis/basis_guess.hpp"

void KEYGSS0(std::int32_t& iproj, FixedStr<16>&, int) { iproj = 0; }
void GSSBAS(int, FixedStr<16>&) {}
