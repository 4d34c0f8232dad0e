#pragma once
// Function keys: child programs of the suite started from any prompt.

#include <string_view>

#include "frame/program.h"

namespace kx {

// Called by line input when a key's first code is 1 or less. Reads the second
// code, acts on it, leaves p.frame.last_key at minus that code (0 when ignored).
void function_key_handler(Program& p, std::string_view prompt);

}  // namespace kx
