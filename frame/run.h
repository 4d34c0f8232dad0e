#pragma once
// The run's own wait and its ways out: the pause, the hand-off to another
// program of the suite and the end of the process. Used by every layer above
// the frame.

#include <string>

#include "frame/program.h"

namespace kx {

// Exit statuses of the process.
inline constexpr int kEndedNormally = 0;
inline constexpr int kEndedAfterError = 1;
inline constexpr int kRefusedWorkstation = 2;

// Waits k units: k times field 50 counting steps of 1 ms, capped at 32767.
// Reads p.ctx field 50; no wait when the product is below 1 or not a number.
// Throws EndRequested while ending is deferred and an end is recorded.
void pause(Program& p, int units);

// Hands fields 1 to 50 to the programs directory (field 16) + name. Returns
// only when the hand-off did not take place. Throws RuntimeError when the
// hand-off file cannot be written.
// Reads context fields 1 to 50; changes nothing. Also throws RuntimeError
// when a text field holds a double quote, which the file cannot carry.
void hand_off(Program& p, const std::string& name);

// Shows the return message and hands off to KXMSLT; ends the program when that fails.
// Clears the screen and empties context field 13 first; records statement
// 1243. Throws RuntimeError when the hand-off file cannot be written (which
// reaches the trap); never returns otherwise.
[[noreturn]] void return_to_selection_list(Program& p);

// Ends the run through the runtime (terminal restored, process exits). A
// non-virtual [[noreturn]] wrapper: the compiler cannot see that a virtual
// call never returns.
// Gives the patient-file lock back first when this workstation's id may
// stand in it (p.lock); no RuntimeError leaves. The fake runtime throws
// ProgramEnded here.
[[noreturn]] void end_program(Program& p, int status);

}  // namespace kx
