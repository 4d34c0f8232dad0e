#pragma once
// The screen ledger view and the ledger line shared with the printed ledger.

#include "frame/program.h"

namespace kx {

void view_ledger(Program& p);
void ledger_line(Program& p);
// Loads the next family member (master record at the current family link) into
// p.patient's member fields; shared with the printed ledger.
void load_family_member(Program& p);

}  // namespace kx
