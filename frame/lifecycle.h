#pragma once
// Start-up, the pause, the error trap, the exit path and the ways out.

#include <string>

#include "frame/program.h"

namespace kx {

// The program's entry: runs start-up and the main menu until the run ends
// (through Runtime::end_program or a hand-off).
void start_up(Program& p);

// Waits k units: k times field 50 counting steps of 1 ms, capped at 32767.
void pause(Program& p, int units);

// Hands fields 1 to 50 to the programs directory + name. Returns only when the
// hand-off did not take place.
void hand_off(Program& p, const std::string& name);

// Shows the return message and hands off to KXMSLT; ends the program when that fails.
[[noreturn]] void return_to_selection_list(Program& p);

// Values set up at start (start-up steps 10 to 12), shared by tests.
void set_up_program_values(Program& p);

// Ends the run through the runtime (terminal restored, process exits). A
// non-virtual [[noreturn]] wrapper: the compiler cannot see that a virtual
// call never returns.
[[noreturn]] void end_program(Program& p, int status);

// Page-table capacity from the free-memory figure, in 16-bit arithmetic.
int page_table_capacity(int free_memory);

}  // namespace kx
