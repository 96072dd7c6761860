// The program constants and element radii as a fresh run sets them, once
// per test process (RADII converts the covalent radii in place).
#pragma once

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"

inline void set_up_constants() {
  static const bool once = [] {
    PREPL();
    convfac.newcon = 1;
    FACTORS();
    RADII();
    return true;
  }();
  (void)once;
}
