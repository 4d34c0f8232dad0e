// Balances, the credit cascade, family totals, the aging block and the family
// totals screen.
#include "ledger/totals.h"

#include <string>

#include "frame/frame_state.h"
#include "frame/line_input.h"
#include "frame/terminal.h"
#include "runtime/text.h"

namespace kx {

void reset_ledger_totals(Program& p) { p.totals = LedgerTotals{}; }

void start_member_ledger(Program& p) {
  p.totals.aged_total = p.totals.family_running;
  p.totals.running_balance = p.totals.family_running;
}

void settle_member(Program& p) {
  LedgerTotals& t = p.totals;
  t.unapplied_credit = t.aged_total - t.family_running;
  if (t.unapplied_credit != 0) apply_credit_cascade(p, t.unapplied_credit);
}

void apply_credit_cascade(Program& p, double credit) {
  LedgerTotals& t = p.totals;
  // A negative credit (unaged balance) raises current; a positive one pays
  // down the oldest bucket first, overflowing toward current.
  if (credit < 0) t.current -= credit;
  else t.over120 -= credit;
  if (t.over120 < 0) { t.d91_120 += t.over120; t.over120 = 0; }
  if (t.d91_120 < 0) { t.d61_90 += t.d91_120; t.d91_120 = 0; }
  if (t.d61_90 < 0) { t.d31_60 += t.d61_90; t.d61_90 = 0; }
  if (t.d31_60 < 0) { t.current += t.d31_60; t.d31_60 = 0; }
}

void move_to_next_member(Program& p) {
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

void gather_family(Program& p) {
  LedgerTotals& t = p.totals;
  t.current += t.fam_current;
  t.d31_60 += t.fam_31_60;
  t.d61_90 += t.fam_61_90;
  t.d91_120 += t.fam_91_120;
  t.over120 += t.fam_over120;
  t.unapplied_credit += t.fam_credit;
}

void print_aging_block(Program& p, int margin) {
  Console& con = p.con;
  const LedgerTotals& t = p.totals;
  const std::string rule = repeat('-', kRuleWidth);
  auto at = [&](int column) { con.tab(column + margin); };
  auto money = [&](double v) { con.print_masked(kMoneyMask, {v}); };

  at(1); con.print(rule); con.end_line();
  at(1); con.print("|  CURRENT:");
  at(13); money(t.current);
  at(28); con.print("|   31-60:");
  at(38); money(t.d31_60);
  at(53); con.print("|   61-90:");
  at(64); money(t.d61_90);
  at(77); con.print("|"); con.end_line();
  at(1); con.print(rule); con.end_line();
  at(1); con.print("|        91-120:   ");
  money(t.d91_120);
  con.print("       |       OVER 120:");
  money(t.over120);
  con.print("         |"); con.end_line();
  at(1); con.print(rule); con.end_line();
}

void show_family_totals(Program& p) {
  const char* label =
      p.sel.range ? "        Family Account Total:" : "Total Family Account Balance:";
  clear_from_and_return(p, 10, 0);
  p.con.print(repeat('=', kRuleWidth));
  p.con.end_line();
  if (p.totals.family_flag == 1) {
    move_to(p, 12, 13);
    p.con.print_masked(std::string("& ") + kMoneyMask,
                       {std::string(label), p.totals.family_running});
    p.con.end_line();
    gather_family(p);
  } else {
    p.con.end_line();
    p.con.end_line();
  }
  p.con.end_line();
  print_aging_block(p, 0);
  if (p.totals.unapplied_credit > 0.001) {
    p.con.end_line();
    p.con.print_masked(std::string("UNAPPLIED CREDIT:   ") + kMoneyMask,
                       {p.totals.unapplied_credit});
    p.con.end_line();
  }
  continue_prompt(p);
}

}  // namespace kx
