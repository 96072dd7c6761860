// The argument-error handler of BLAS and LAPACK. The libraries are linked
// dynamically and the executables export xerbla_, so the libraries' own calls
// bind to this one and an illegal argument ends the run like every other
// fatal error.
#include "main/craylib/craylib.hpp"

#include <string>
#include <string_view>

#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

void XERBLA(std::string_view srname, int info) {
  // The name is a 6-character text: shorter names are blank-padded on the
  // right, longer ones cut.
  const FixedStr<6> name(srname);
  GIVEUP();
  // The only line of the program written to the console besides the start's
  // open failures.
  for (const std::string& line :
       fio::format("( ' ** On entry to ', A6, ' parameter number ', I2, ' had ', "
                   "'an illegal value' )",
                   fio::Items(name, info))) {
    fio::console_line(line);
  }
  SPLAT();
}

extern "C" void xerbla_(const char* srname, const int* info, std::size_t srname_len) {
  XERBLA(std::string_view(srname, srname_len), *info);
}
