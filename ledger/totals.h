#pragma once
// Balances, family totals and aging: arithmetic on p.totals, no drawing
// (ledger/totals_display.h draws them).

#include "frame/program.h"

namespace kx {

void reset_ledger_totals(Program& p);
void start_member_ledger(Program& p);
void settle_member(Program& p);
void apply_credit_cascade(Program& p, double credit);
void move_to_next_member(Program& p);
void gather_family(Program& p);

}  // namespace kx
