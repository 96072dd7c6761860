// Sorting, weeding and symmetry completion of the list; the path-search lists.
#include "main/coords/optcoords.hpp"

void SAVCOORDS() {}
