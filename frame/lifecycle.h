#pragma once
// Start-up, the error trap, the exit paths and the ways out to other programs.

#include "frame/program.h"
#include "frame/run.h"  // pause, the hand-offs and end_program

namespace kx {

// The program's entry: runs start-up and the main menu until the run ends
// (through Runtime::end_program or a hand-off).
void start_up(Program& p);

// The whole run: step (start_up in the program) and then end_program
// (frame/run.h), which every way the run ends goes through. An end the
// runtime asked for while ending was deferred (EndRequested: a signal, the
// end of the keyboard input) that no step caught ends with status 1, or as the
// recorded signal does; so does a RuntimeError of the exit path's own
// terminal writes.
[[noreturn]] void run_to_the_end(Program& p, void (*step)(Program&) = start_up);

// Values set up at start, once the context record is known: the page tables
// (sized from the free memory), the search tables, the page length, which of
// UPS, PTNOTES and PMAS2 exist, the doctor count and the payer suffix.
// Shared by tests.
void set_up_program_values(Program& p);

// Page-table capacity from the free-memory figure, in 16-bit arithmetic.
int page_table_capacity(int free_memory);

}  // namespace kx
