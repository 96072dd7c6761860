// DFT functional codes: the digits of a code and the mixing coefficients
// they select.
#include "main/blocks/runtime.hpp"
#include "main/input/input_checks.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// Turns a DFT functional code into mixing coefficients. For a positive code DFTCASES has DECODEDFT
// split it into five decimal digits, which are checked one by one with one_of and then in
// combination, and stores a weight at the member that each nonzero digit names. Negative codes
// pick fixed mixtures without any decoding. Entries that a code does not select keep their old
// values, so xhf and the four arrays must hold zeros beforehand.
bool one_of(int v, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (v == a) return true;
  return false;
}

}  // namespace

void DECODEDFT(int code, int& i1, int& i2, int& i3, int& i4, int& ihyb) {
  // Digits are taken from the right: 22111 gives i1 = i2 = i3 = 1, i4 = 2 and ihyb = 2.
  i1 = code % 10;
  i2 = (code / 10) % 10;
  i3 = (code / 100) % 10;
  i4 = (code / 1000) % 10;
  ihyb = (code / 10000) % 10;

  bool ok = one_of(i1, {0, 1, 9}) && one_of(i2, {0, 1, 4}) && one_of(i3, {0, 1, 2, 3, 4}) &&
            one_of(i4, {0, 1, 2, 4}) && one_of(ihyb, {0, 1, 2});
  // Local correlation cannot be combined with nonlocal correlation 2 outside
  // the three-parameter hybrid, which needs every part.
  const bool corl_with_nl2 = i3 != 0 && i4 == 2;
  if (ok && ihyb == 0) ok = !corl_with_nl2;
  if (ok && ihyb == 1) ok = i1 != 0 && !corl_with_nl2;
  if (ok && ihyb == 2) ok = i1 != 0 && i2 != 0 && i3 != 0 && i4 != 0;
  if (!ok) {
    GIVEUP();
    fio::lwrite(iout.iout, " Invalid DFT setting ", code);
    SPLAT();
  }
}

void DFTCASES(int code, double& xhf, FArray<double, 9>& xexl, FArray<double, 9>& xexnl, FArray<double, 9>& xcorl,
              FArray<double, 9>& xcornl) {
  if (code > 0) {
    int i1 = 0, i2 = 0, i3 = 0, i4 = 0, ihyb = 0;
    DECODEDFT(code, i1, i2, i3, i4, ihyb);
    // A digit 0 selects no member of its part.
    auto set = [](FArray<double, 9>& part, int member, double v) {
      if (member > 0) part(member) = v;
    };
    switch (ihyb) {
      case 0:
        // Without a local exchange digit exact exchange gets full weight: code 100 sets xhf and
        // xcorl(1) to 1. Otherwise xhf is not touched here.
        if (i1 == 0) xhf = 1.0;
        set(xexl, i1, 1.0);
        set(xexnl, i2, 1.0);
        set(xcorl, i3, 1.0);
        set(xcornl, i4, 1.0);
        break;
      case 1:
        xhf = 0.5;
        set(xexl, i1, 0.5);
        set(xexnl, i2, 0.5);
        set(xcorl, i3, 0.5);
        set(xcornl, i4, 0.5);
        break;
      default:  // 2: three-parameter hybrid
        // Code 22111 ends with the same coefficients as -5, and 21111 with those of -4. Only i4 =
        // 2 lowers local correlation to 0.19, which is what 0.81 leaves of 1.
        xhf = sp(0.2);
        set(xexl, i1, sp(0.8));
        set(xexnl, i2, sp(0.72));
        set(xcornl, i4, sp(0.81));
        set(xcorl, i3, i4 == 2 ? sp(0.19) : 1.0);
        break;
    }
    return;
  }
  switch (code) {
    case -2:
      xhf = 0.5;
      xexl(1) = 0.5;
      break;
    case -3:
      xhf = 0.5;
      xexl(1) = 0.5;
      xcornl(1) = 1.0;
      break;
    case -4:
      xhf = sp(0.2);
      xexl(1) = sp(0.8);
      xexnl(1) = sp(0.72);
      xcorl(1) = 1.0;
      xcornl(1) = sp(0.81);
      break;
    case -5:
      xhf = sp(0.2);
      xexl(1) = sp(0.8);
      xexnl(1) = sp(0.72);
      xcorl(1) = sp(0.19);
      xcornl(2) = sp(0.81);
      break;
    default:
      break;
  }
}
