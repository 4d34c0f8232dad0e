#pragma once
// The key codes the program's steps compare with: ordinary keys are their
// byte; an extended key is 0 and then its PC second code (runtime/terminal/keys.h).
// After the function-key handler took one, p.frame.last_key holds minus that
// second code.

#include "runtime/terminal/keys.h"

namespace kx::key {

inline constexpr int kBackspace = 8;
inline constexpr int kCtrlL = 12;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kDoubleQuote = 34;

// The second code of function key Fn, n from 1 to 10.
// n outside 1 to 10 gives no function key's code; not checked.
constexpr int f(int n) { return kF1 + n - 1; }

// p.frame.last_key after the function-key handler took the extended key with
// this second code.
constexpr int handled(int second) { return -second; }

}  // namespace kx::key
