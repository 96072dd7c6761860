// The registry of user-set keywords.
#include "main/input/keyreg.hpp"

#include <algorithm>
#include <cmath>

#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {
// Keywords are entered into a fixed table in the shared block keyreg and looked up there by hashed
// name. SETUSRIN and ISUSRIN both go through IKEYSLOT, which starts at the slot given by IKEYHASH
// and probes until it meets the name or a blank slot. A blank slot ends the search, so names are
// not removed singly; CLEARKEYHASH empties the whole table.
constexpr int kNameLen = 10;

std::string_view first(Text name, int len) {
  return name.substr(0, len <= 0 ? 0 : std::min<std::size_t>(name.size(), std::size_t(len)));
}

double frac(double x) { return x - std::trunc(x); }
}  // namespace

void CLEARKEYHASH() {
  keyreg.nkywd = 0;
  keyreg.nkylook = 0;
  keyreg.nkyprobe = 0;
  for (auto& n : keyreg.kywd) n = "";
  for (auto& f : keyreg.ikyset) f = 0;
}

int IKEYHASH(Text name, int size, int len) {
  const std::string_view s = first(name, len);
  const int n = LNBLNK(s);
  int h = 0;
  // The remainder stays below 32767, so the next product fits an int.
  for (int i = 0; i < n; ++i) h = (127 * h + static_cast<unsigned char>(s[std::size_t(i)])) % 32767;
  // Multiplicative hashing with the golden ratio, in 64-bit reals.
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  // The outer fraction is below 1, which keeps the result in 0..size-1. For "a", h is 97 and the
  // fraction about 0.612, so a table of 128 starts at slot 78.
  return static_cast<int>(double(size) * frac(32767.0 * frac(double(h) * g)));
}

int IKEYSLOT(Text name, int iadd, int len) {
  const std::string_view s = first(name, len);
  const bool trace = kwopts.ip(70) >= 4;
  if (trace) fio::fwrite(iout.iout, "(2a)", "ikeyslot: ", trim_right(s));
  // A longer name would be cut to the key width, and two keywords could then share one slot.
  if (LNBLNK(s) > kNameLen) DIE("keyword too long in ikeyslot (max 10 char)");
  const FixedStr<kNameLen> key(s);

  int slot = IKEYHASH(s, mxkywd, len);
  ++keyreg.nkylook;
  const int probes0 = keyreg.nkyprobe;
  int i = 0;
  while (true) {
    FixedStr<kNameLen>& held = keyreg.kywd(slot);
    if (held.blank()) {
      if (iadd == 1) {
        ++keyreg.nkywd;
        held = key;
        break;
      }
      slot = -1;
      break;
    }
    if (held.view() == key.view()) break;
    if (keyreg.nkyprobe - probes0 >= mxkywd) {
      slot = -1;
      break;
    }
    ++keyreg.nkyprobe;
    ++i;
    // The step grows by one each time: from 78 the search goes to 79, 81, 84. With a power of two
    // as table size these steps reach every slot before the probe limit; another size could leave
    // free slots unvisited.
    slot = (slot + i) % mxkywd;
  }
  if (trace) {
    const int probes = keyreg.nkyprobe - probes0;
    if (slot >= 0)
      fio::fwrite(iout.iout, "(a,2i6,2a)", "ikeyslot: slot, probes:", slot, probes, "  name: ",
                  keyreg.kywd(slot).view());
    else
      fio::fwrite(iout.iout, "(a,2i6)", "ikeyslot: slot, probes:", slot, probes);
  }
  return slot;
}

void SETUSRIN(Text name, int len) {
  const int slot = IKEYSLOT(name, 1, len);
  if (slot < 0) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", " Keyword table is full");
    fio::fwrite(iout.iout, "(a,2i6)", " mxkywd, nkywd: ", mxkywd, keyreg.nkywd);
    fio::fwrite(iout.iout, "(a,i6)", " islot: ", slot);
    SPLAT();
  }
  keyreg.ikyset(slot) = 1;
}

int ISUSRIN(Text name, int len) {
  const int slot = IKEYSLOT(name, 0, len);
  return slot >= 0 && keyreg.ikyset(slot) == 1 ? 1 : 0;
}
