#pragma once
// The terminal's terminfo entry ($TERM), loaded once per process.

#include <string>

namespace kx {

// The string capability `name` (e.g. "kf1", "smcup") of the entry for $TERM;
// empty when there is no entry or the entry lacks the capability.
std::string terminfo_string(const char* name);

}  // namespace kx
