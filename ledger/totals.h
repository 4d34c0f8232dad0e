#pragma once
// Balances, family totals and aging: arithmetic on p.totals, no drawing
// (screens/ledger/totals_display.h draws them).

#include "ledger/ledger_access.h"

namespace kx {

// Each of these changes p.totals only and throws nothing.
// reset_ledger_totals: every total back to 0.
// start_member_ledger: a member's ledger starts at the family running total
// (aged_total and running_balance).
// settle_member: after a member's transactions on screen, unapplied_credit
// becomes aged_total - family_running and goes through the credit cascade
// when not 0.
// settle_member_on_paper: the same credit on paper: a positive one goes
// through the cascade, a negative one only raises current by its size; then
// aged_total becomes family_running.
// apply_credit_cascade: a negative credit raises current by its size; a
// positive one comes off over 120 first, each bucket driven below 0 passing
// the rest to the next younger one, down to current (which may go negative).
// move_to_next_member: the member's buckets and unapplied credit are added to
// the family's and set to 0.
// gather_family: the family's buckets and credit are added onto the member's,
// for the family totals; the family's stay.
void reset_ledger_totals(const LedgerAccess& p);
void start_member_ledger(const LedgerAccess& p);
void settle_member(const LedgerAccess& p);
void settle_member_on_paper(const LedgerAccess& p);
void apply_credit_cascade(const LedgerAccess& p, double credit);
void move_to_next_member(const LedgerAccess& p);
void gather_family(const LedgerAccess& p);

}  // namespace kx
