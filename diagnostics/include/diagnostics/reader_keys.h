#pragma once

#include <array>

namespace diagnostics {

// A key the reader presses as a US keyboard: the character it means, the key's code (Linux
// input code, which is also the PC scan code for these keys) and whether Shift is held.
struct ReaderKey {
  char meant;
  int code;
  bool shift;
};

inline constexpr std::array<ReaderKey, 25> kReaderKeys{{
    {'1', 2, false},  {'2', 3, false},  {'3', 4, false},   {'4', 5, false},   {'5', 6, false},
    {'6', 7, false},  {'7', 8, false},  {'8', 9, false},   {'9', 10, false},  {'0', 11, false},
    {'A', 30, true},  {'B', 48, true},  {'C', 46, true},   {'D', 32, true},   {'E', 18, true},
    {'F', 33, true},  {'a', 30, false}, {'b', 48, false},  {'c', 46, false},  {'d', 32, false},
    {'e', 18, false}, {'f', 33, false}, {'\r', 28, false}, {'\t', 15, false}, {' ', 57, false},
}};

}  // namespace diagnostics
