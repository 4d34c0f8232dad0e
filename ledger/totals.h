#pragma once
// Balances, family totals and aging.

#include "frame/program.h"

namespace kx {

void reset_ledger_totals(Program& p);
void start_member_ledger(Program& p);
void settle_member(Program& p);
void apply_credit_cascade(Program& p, double credit);
void move_to_next_member(Program& p);
void gather_family(Program& p);
void print_aging_block(Program& p, int margin);
void show_family_totals(Program& p);

}  // namespace kx
