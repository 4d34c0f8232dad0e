#pragma once
// Start-up, the error trap, the exit paths and the ways out to other programs.

#include "screens/program.h"
#include "frame/run.h"  // pause, the hand-offs and end_program

namespace kx {

// The program's entry: runs start-up and the main menu until the run ends
// (through Runtime::end_program or a hand-off).
// Takes the hand-off (chained start) or reads the context file (standalone)
// and from then on owns the whole Program. Every RuntimeError of a step ends
// in an error trap here; only the exit path's own terminal writes can still
// throw one. EndRequested leaves it when nothing caught it. A workstation id
// that cannot name files ends the run with kRefusedWorkstation. Never
// returns: the run ends through the runtime (the fake throws ProgramEnded).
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
// Reads context fields 19 and 20 (the folders of UPS, PTNOTES and PMAS2), 27
// and 29; sets context field 24, p.frame (page_capacity, the three file
// flags, payer_suffix), p.paging's page tables, p.search's tables,
// p.print.page_length and p.sel.doctors. Records statement 161. Throws
// nothing: a file that cannot be looked at counts as absent.
void set_up_program_values(Program& p);

// Page-table capacity from the free-memory figure, in 16-bit arithmetic.
// 1000 when the figure is too small to leave room. Pure; throws nothing.
int page_table_capacity(int free_memory);

}  // namespace kx
