#pragma once
// The screen ledger view and the ledger line shared with the printed ledger.

#include "frame/program.h"

namespace kx {

// Shown in place of the ledger lines of a patient without transactions, on
// the screen and on paper.
inline constexpr const char* kNoTransactions = "N O   T R A N S A C T I O N S   O N   F I L E";

void view_ledger(Program& p);
void ledger_line(Program& p);
// Loads the next family member (master record at the current family link) into
// p.patient's member fields; shared with the printed ledger.
void load_family_member(Program& p);

}  // namespace kx
