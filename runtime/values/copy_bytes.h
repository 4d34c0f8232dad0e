#pragma once
// A copy for the short texts of a printed line (a few to a few dozen bytes).

#include <cstddef>
#include <cstring>

namespace kx {

// memcpy of n bytes as fixed-size moves (two that overlap) the compiler
// writes out, instead of a call.
inline void copy_bytes(char* to, const char* from, size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t k = 0; k < n; ++k) to[k] = from[k];
  }
}

}  // namespace kx
