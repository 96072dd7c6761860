// The Lewis structure search.
#include "main/wavefn/lewis.hpp"

LewisJob lewjob;
lewsrch_blk lewsrch;

void LEWIS() {}
