#pragma once
// The run's own wait and its end, used by every layer above the frame.

#include "frame/program.h"

namespace kx {

// Waits k units: k times field 50 counting steps of 1 ms, capped at 32767.
// Reads p.ctx field 50; no wait when the product is below 1 or not a number.
void pause(Program& p, int units);

// Ends the run through the runtime (terminal restored, process exits). A
// non-virtual [[noreturn]] wrapper: the compiler cannot see that a virtual
// call never returns.
[[noreturn]] void end_program(Program& p, int status);

}  // namespace kx
