#pragma once
// Function keys: child programs of the suite started from any prompt.

#include <string_view>

#include "frame/session.h"

namespace kx {

// Called by line input when a key's first code is 1 or less. Reads the second
// code, acts on it, leaves p.frame.last_key at minus that code (0 when ignored).
// Reads p.frame.standalone and current_record and context fields 15 and 16;
// sets p.frame.last_key and, after a child run, p.frame.run_result (its exit
// status). Ctrl+2 ends the program at once; at a standalone start nothing runs.
// F1, F6 and F7 first write the context file TMPV + field 15 (fields 1 to 50,
// the record in work, the prompt). Throws RuntimeError when that file cannot be
// written (statement 61, 68 or 69), EndRequested from the key wait.
void function_key_handler(Session& p, std::string_view prompt);

}  // namespace kx
