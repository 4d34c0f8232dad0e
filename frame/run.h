#pragma once
// The run's own wait and its ways out: the pause, the hand-off to another
// program of the suite and the end of the process. Used by every layer above
// the frame.

#include <string>

#include "frame/session.h"

namespace kx {

// Exit statuses of the process.
inline constexpr int kEndedNormally = 0;
inline constexpr int kEndedAfterError = 1;
inline constexpr int kRefusedWorkstation = 2;

// Waits k units: k times field 50 counting steps of 1 ms, capped at 32767.
// Reads p.ctx field 50; no wait when the product is below 1 or not a number.
// Throws EndRequested while ending is deferred and an end is recorded.
void pause(Session& p, int units);

// Hands fields 1 to 50 to the programs directory (field 16) + name. Returns
// only when the hand-off did not take place. Throws RuntimeError when the
// hand-off file cannot be written.
// Reads context fields 1 to 50; changes nothing. Also throws RuntimeError
// when a text field holds a double quote, which the file cannot carry.
void hand_off(Session& p, const std::string& name);

// Shows the return message and hands off to KXMSLT; ends the program when that fails.
// Clears the screen and empties context field 13 first; records statement
// 1243. Throws RuntimeError when the hand-off file cannot be written (which
// reaches the trap); never returns otherwise.
[[noreturn]] void return_to_selection_list(Session& p);

// Ends an open print job (the console back in screen mode); a failure of the
// job is dropped: what ends it matters more.
void end_print_job(Session& p);

// The one way the run ends, whatever ends it: the end of the menus, an error
// after its report, the key that ends at once, an end the runtime asked for
// (run_to_the_end, app/lifecycle.h). In this order: the patient-file lock
// is given back when this workstation's id may stand in it (a failure joins
// the reports at end), an end recorded meanwhile is let through (the runtime
// then ends as that end asks), an open print job is ended, and the runtime
// ends the process: the console's last bytes, the terminal restored, the
// reports at end on stderr. The fake runtime throws ProgramEnded
// there. Never returns (a non-virtual [[noreturn]]
// wrapper: the compiler cannot see that a virtual call never returns).
[[noreturn]] void end_program(Session& p, int status);

}  // namespace kx
