// The Lewis data file: radius types, bonding and hybridization groups.
#include "main/wavefn/lewis.hpp"

lewdata_blk lewdata;
