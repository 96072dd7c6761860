// Opening an exchange file of the point-group library (units 18 and 19):
// the shared loop of OPSYMXYZ and OPSYMLIS.
#pragma once

#include <string_view>

// Leaves the unit at the start of the file: rewound when it is connected,
// else connected to the file (formatted, an existing file reused, a missing
// one created). A failed open writes the free-format line message and is
// tried again after the wait of set_open_retry_wait; the twelfth failure
// ends the run through OPERROR2 with the file, the routine and the status.
void open_exchange_file(int unit, std::string_view file, std::string_view message, std::string_view routine);
