// LMP2 delocalization entries of a path search.
#include "main/geometry/tsdeloc.hpp"

void ZTSDELOC() {}
