// The aging block (screen and paper) and the family totals screen, drawn from
// the account's values.
#include "screens/ledger/totals_display.h"

#include <string>

#include "frame/frame_state.h"
#include "frame/line_input.h"
#include "frame/terminal.h"
#include "runtime/values/text.h"

namespace kx {

void print_aging_block(Program& p, const AgingBuckets& t, int margin) {
  Console::Line con(p.con);
  static const std::string rule = repeat('-', kRuleWidth);
  // Every tab goes through here, so margin shifts the whole block evenly.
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
  // Only the first item of this row is tabbed; the rest keep their place by the literal blanks and
  // the width of kMoneyMask, so changing either moves the bars.
  at(1); con.print("|        91-120:   ");
  money(t.d91_120);
  con.print("       |       OVER 120:");
  money(t.over120);
  con.print("         |"); con.end_line();
  at(1); con.print(rule); con.end_line();
}

void show_family_totals(Program& p, const AccountEnd& account, bool range) {
  // Both labels are 29 characters long, so the total falls in the same column either way.
  const char* label = range ? "        Family Account Total:" : "Total Family Account Balance:";
  clear_from_and_return(p, 10, 0);
  p.con.print(repeat('=', kRuleWidth));
  p.con.end_line();
  if (account.family) {
    move_to(p, 12, 13);
    p.con.print_masked(std::string("& ") + kMoneyMask, {std::string(label), account.total});
    p.con.end_line();
  } else {
    // Two line ends stand in for the total: from row 11 both branches reach row 13, and the aging
    // block starts on row 14 with or without a family.
    p.con.end_line();
    p.con.end_line();
  }
  p.con.end_line();
  print_aging_block(p, account.aging, 0);
  if (account.credit_shown) {
    p.con.end_line();
    p.con.print_masked(std::string("UNAPPLIED CREDIT:   ") + kMoneyMask,
                       {account.unapplied_credit});
    p.con.end_line();
  }
  continue_prompt(p);
}

}  // namespace kx
