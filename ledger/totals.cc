// Balances, the credit cascade and the family totals: arithmetic on p.totals
// only. screens/ledger/totals_display.cc draws them.
#include "ledger/totals.h"

namespace kx {

void reset_ledger_totals(const LedgerAccess& p) { p.totals = LedgerTotals{}; }

// Both start from the same figure, so settle_member's difference covers this member alone. From
// 100, an aged charge of 50 and a payment of 30 give 150 - 120 = 30 credit.
void start_member_ledger(const LedgerAccess& p) {
  p.totals.aged_total = p.totals.family_running;
  p.totals.running_balance = p.totals.family_running;
}

void settle_member(const LedgerAccess& p) {
  LedgerTotals& t = p.totals;
  t.unapplied_credit = t.aged_total - t.family_running;
  if (t.unapplied_credit != 0) apply_credit_cascade(p, t.unapplied_credit);
}

void settle_member_on_paper(const LedgerAccess& p) {
  LedgerTotals& t = p.totals;
  t.unapplied_credit = t.aged_total - t.family_running;
  if (t.unapplied_credit > 0) {
    apply_credit_cascade(p, t.unapplied_credit);
  } else if (t.unapplied_credit < 0) {
    // The older buckets are left as they are; nothing cascades here.
    t.current += -t.unapplied_credit;
  }
  // With the two equal again, settling a second time would find a credit of 0 and leave the
  // buckets alone.
  t.aged_total = t.family_running;
}

void apply_credit_cascade(const LedgerAccess& p, double credit) {
  LedgerTotals& t = p.totals;
  // A negative credit (unaged balance) raises current; a positive one pays
  // down the oldest bucket first, overflowing toward current.
  if (credit < 0) t.current -= credit;
  else t.over120 -= credit;
  // The order matters, as each step passes on what the one before left over. A credit of 100
  // against 30, 50 and 40 in the three oldest buckets leaves 0, 0 and 20.
  if (t.over120 < 0) { t.d91_120 += t.over120; t.over120 = 0; }
  if (t.d91_120 < 0) { t.d61_90 += t.d91_120; t.d91_120 = 0; }
  if (t.d61_90 < 0) { t.d31_60 += t.d61_90; t.d61_90 = 0; }
  if (t.d31_60 < 0) { t.current += t.d31_60; t.d31_60 = 0; }
}

// Runs after the member is settled, so the family receives buckets already reduced by his credit.
void move_to_next_member(const LedgerAccess& p) {
  LedgerTotals& t = p.totals;
  t.fam_current += t.current;
  t.fam_31_60 += t.d31_60;
  t.fam_61_90 += t.d61_90;
  t.fam_91_120 += t.d91_120;
  t.fam_over120 += t.over120;
  t.fam_credit += t.unapplied_credit;
  t.current = t.d31_60 = t.d61_90 = t.d91_120 = t.over120 = 0;
  t.unapplied_credit = 0;
}

// Adds without clearing the family fields, so a second call would count them twice.
void gather_family(const LedgerAccess& p) {
  LedgerTotals& t = p.totals;
  t.current += t.fam_current;
  t.d31_60 += t.fam_31_60;
  t.d61_90 += t.fam_61_90;
  t.d91_120 += t.fam_91_120;
  t.over120 += t.fam_over120;
  t.unapplied_credit += t.fam_credit;
}

}  // namespace kx
