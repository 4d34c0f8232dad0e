#pragma once
// Drawing the totals: the aging block and the family totals screen.

#include "frame/program.h"

namespace kx {

// Prints the three-row aging block from p.totals at print columns shifted by
// margin (0 on screen, 1 on paper). Changes nothing in Program.
// Reads p.totals only; moves the print position of the active output (screen
// or printer) and throws only what a write to it throws.
void print_aging_block(Program& p, int margin);

// At row 10: the family total (when p.totals.family_flag is 1, which also
// gathers the family's aging into p.totals), the aging block and any unapplied
// credit, then the continue prompt (answer in p.frame.answer).
// Reads p.sel.range and p.totals; sets p.cur. Throws what continue_prompt
// throws.
void show_family_totals(Program& p);

}  // namespace kx
