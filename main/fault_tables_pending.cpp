// Placeholder for the closing tables of the job settings listing until their own file lands (then delete this file).
#include "main/fault.hpp"

void fault_tables(int /*iunit*/) {}
