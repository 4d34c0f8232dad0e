#pragma once
// Drawing the totals: the aging block and the family totals screen.

#include "screens/program.h"
#include "ledger/walk.h"

namespace kx {

// Prints the three-row aging block of the five buckets at print columns
// shifted by margin (0 on screen, 1 on paper). Moves the print position of
// the active output (screen or printer) and throws only what a write to it
// throws.
void print_aging_block(Program& p, const AgingBuckets& aging, int margin);

// At row 10: the family total (when the account is a family), the aging block
// and the unapplied credit when the account's end shows it, then the continue
// prompt (answer in p.frame.answer). The label follows the walk's selection:
// range is whether a date range is in force. Draws only; sets p.cur. Throws
// what continue_prompt throws.
void show_family_totals(Program& p, const AccountEnd& account, bool range);

}  // namespace kx
