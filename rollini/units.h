// Sizes on the machine: millimetres per carriage step and per roller step,
// kept to the picometre (10^-9 mm), as --mm gives them.
#ifndef ROLLINI_UNITS_H_
#define ROLLINI_UNITS_H_

#include <cstdint>
#include <string>

const uint64_t picometres = 1000000000;  // in a millimetre
const uint64_t planmaxmm = 1000;         // the largest step

struct planscale {
  bool given = false;
  uint64_t carriage = 0;  // picometres per carriage step
  uint64_t roller = 0;    // picometres per roller step
};

// Reads "C,R", two decimal numbers of millimetres above 0 and at most 1000
// with at most nine decimals, into mm.
bool planparsemm(const char *text, planscale *mm);

// picometres as millimetres in decimals, no trailing zeros: "0.05".
std::string planmm(uint64_t picometres);

#endif  // ROLLINI_UNITS_H_
