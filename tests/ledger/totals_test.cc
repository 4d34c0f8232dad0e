#include "ledger/totals.h"
#include "screens/ledger/totals_display.h"

#include <gtest/gtest.h>

#include <string>

#include "ledger/walk.h"
#include "records/file_set.h"
#include "runtime/values/text.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"

namespace kx::test {
namespace {

// One aging block line 2 or 4 as it must read, from the five amounts as masked.
std::string aging_line2(const std::string& cur, const std::string& d31, const std::string& d61) {
  // The amounts must come in already masked to 12 characters. With them this line and the one
  // built by aging_line4 are both 77 wide, the same as kRule.
  return "|  CURRENT: " + cur + "   |   31-60:" + d31 + "   |   61-90: " + d61 + " |";
}
std::string aging_line4(const std::string& d91, const std::string& over) {
  return "|        91-120:   " + d91 + "       |       OVER 120:" + over + "         |";
}
const std::string kZero = "       $0.00";
const std::string kRule = repeat('-', 77);

class TotalsTest : public ProgramTest {
 protected:
  // One member's ledger as the screen walks it: start, lines, settle; the
  // running balance his lines start from goes to start_balance.
  void member(const std::string& first_link) {
    p.patient.first_link = first_link;
    LedgerWalk w(p, {});
    w.start_member();
    start_balance = w.running_balance();
    while (w.next() != nullptr) {
    }
    w.end_member();
  }
  // The family totals screen of the account's end, as the screen's walk gives it.
  void show_totals(bool range = false) {
    LedgerWalk w(p, {.selection = {.range = range}});
    show_family_totals(p, w.end_account(), range);
  }
  double bucket_sum() const {
    const LedgerTotals& b = p.totals;
    return b.current + b.d31_60 + b.d61_90 + b.d91_120 + b.over120;
  }
  // Writes the transactions, one chain that no patient names, and opens the
  // file set.
  void open(std::vector<kxdata::Transaction> transactions) {
    write_practice(dir.path(), loose_practice(std::move(transactions)));
    open_patient_file_set(p);
  }
  double start_balance = -1;
};

// Today is 123192: 080392 is 150 days old, 122192 10 days.
TEST_F(TotalsTest, UnappliedCreditWorkedExamples) {
  struct Case {
    const char* name;
    double open1, open2;
    bool payment;
    double running, aged, credit, current;
  } cases[] = {
      {"payment applied to neither", 0, 0, true, 20, 140, 120, 20},
      {"payment applied by the posting program", -1, 20, true, 20, 20, 0, 20},
      {"first charge settled, payment not on the ledger", -1, 0, false, 140, 40, -100, 140},
  };
  std::vector<kxdata::Transaction> txs;
  for (const Case& c : cases) {
    txs.push_back(own_charge("080392", "99213", "VISIT", 100, c.open1));
    txs.push_back(with_next(own_charge("122192", "99214", "VISIT", 40, c.open2),
                            c.payment ? "2000001" : "END"));
  }
  txs.push_back(payment("122292", 120));
  open(txs);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    reset_ledger_totals(p);
    member("1" + zero_padded(static_cast<double>(2 * k + 1), 6));
    EXPECT_EQ(p.totals.family_running, c.running);
    EXPECT_EQ(p.totals.member_balance, c.running);
    EXPECT_EQ(p.totals.aged_total, c.aged);
    EXPECT_EQ(p.totals.unapplied_credit, c.credit);
    EXPECT_EQ(p.totals.current, c.current);
    EXPECT_EQ(p.totals.d31_60 + p.totals.d61_90 + p.totals.d91_120 + p.totals.over120, 0);
  }
}

// Each bucket gives up what it holds before the next younger one is touched. A credit of 95 takes
// 50 from over 120, 40 from 91-120 and the last 5 from 61-90, leaving 25 there. What exceeds the
// whole 150 ends up in current, which may go below zero.
TEST_F(TotalsTest, CreditCascadePaysTheOldestBucketsFirst) {
  struct Case {
    double credit;
    double cur, d31, d61, d91, over;  // after
  } cases[] = {
      {0, 10, 20, 30, 40, 50},    // nothing changes
      {30, 10, 20, 30, 40, 20},   // within over 120
      {90, 10, 20, 30, 0, 0},     // over 120 and 91-120 both emptied exactly
      {95, 10, 20, 25, 0, 0},     // and on into 61-90
      {145, 5, 0, 0, 0, 0},       // down into current
      {200, -50, 0, 0, 0, 0},     // a credit balance in current
      {-25, 35, 20, 30, 40, 50},  // a negative credit raises current only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credit);
    p.totals = LedgerTotals{};
    p.totals.current = 10, p.totals.d31_60 = 20, p.totals.d61_90 = 30;
    p.totals.d91_120 = 40, p.totals.over120 = 50;
    apply_credit_cascade(p, c.credit);
    EXPECT_EQ(p.totals.current, c.cur);
    EXPECT_EQ(p.totals.d31_60, c.d31);
    EXPECT_EQ(p.totals.d61_90, c.d61);
    EXPECT_EQ(p.totals.d91_120, c.d91);
    EXPECT_EQ(p.totals.over120, c.over);
    EXPECT_EQ(p.totals.unapplied_credit, 0);  // the cascade leaves the credit alone
  }
}

TEST_F(TotalsTest, TinyCreditIsAppliedButNotShown) {
  p.totals.family_running = 10;
  p.totals.aged_total = 10.0005;
  p.totals.d31_60 = 10.0005;
  settle_member(p);
  EXPECT_NEAR(p.totals.unapplied_credit, 0.0005, 1e-12);
  EXPECT_NEAR(p.totals.d31_60, 10, 1e-12);
  rt.type("\r");
  show_totals();
  Screen s = screen();
  EXPECT_EQ(s.row(20), "") << s.dump();
  EXPECT_EQ(s.row(15), aging_line2(kZero, "      $10.00", kZero)) << s.dump();
}

TEST_F(TotalsTest, SecondMemberContinuesTheFamilyRunningTotal) {
  open({with_next(own_charge("080392", "99213", "VISIT", 100), "END"),  // head, over 120
        with_doctor(own_charge("122192", "99214", "VISIT", 30), 2),      // member, current
        with_doctor(payment("122292", 50), 2)});
  reset_ledger_totals(p);
  member("1000001");
  EXPECT_EQ(start_balance, 0);
  move_to_next_member(p);
  EXPECT_EQ(bucket_sum(), 0);
  EXPECT_EQ(p.totals.fam_over120, 100);
  // Loading the family member clears his balance and raises the family flag.
  p.totals.member_balance = 0;
  p.totals.family_flag = 1;
  member("1000002");
  EXPECT_EQ(start_balance, 100);  // where his lines start
  EXPECT_EQ(p.totals.running_balance, 80);
  EXPECT_EQ(p.totals.member_balance, -20);   // his footer
  EXPECT_EQ(p.totals.family_running, 80);
  EXPECT_EQ(p.totals.unapplied_credit, 50);
  EXPECT_EQ(p.totals.current, -20);          // 30 less his 50 of credit

  // The closing screen gathers the family: the head's 100 over 120 days joins.
  rt.type("\r");
  show_totals();
  EXPECT_EQ(p.totals.current, -20);
  EXPECT_EQ(p.totals.over120, 100);
  EXPECT_EQ(p.totals.unapplied_credit, 50);
  Screen s = screen();
  EXPECT_TRUE(s.has(10, 0, repeat('=', 77))) << s.dump();
  EXPECT_EQ(s.row(11), "");
  EXPECT_EQ(s.at(12, 0, 13), std::string(13, ' '));
  EXPECT_TRUE(s.has(12, 13, "Total Family Account Balance:       $80.00")) << s.dump();
  EXPECT_EQ(s.row(14), kRule);
  EXPECT_EQ(s.row(15), aging_line2("     -$20.00", kZero, kZero));
  EXPECT_EQ(s.row(16), kRule);
  EXPECT_EQ(s.row(17), aging_line4(kZero, "     $100.00"));
  EXPECT_EQ(s.row(18), kRule);
  EXPECT_EQ(s.row(19), "");
  EXPECT_EQ(s.row(20), "UNAPPLIED CREDIT:         $50.00");
  EXPECT_TRUE(s.has(22, 0, "Press RETURN to continue: ")) << s.dump();

  // The next patient starts from zero everywhere, the family credit included.
  reset_ledger_totals(p);
  EXPECT_EQ(p.totals.fam_credit, 0);
  EXPECT_EQ(p.totals.fam_over120, 0);
  EXPECT_EQ(p.totals.family_flag, 0);
  EXPECT_EQ(p.totals.family_running, 0);
}

TEST_F(TotalsTest, SinglePatientScreenHasNoFamilyLineAndLabelsTheRange) {
  p.totals.family_running = 20;
  p.totals.current = 20;
  p.totals.unapplied_credit = 120;
  rt.type("\r");
  show_totals();
  Screen s = screen();
  EXPECT_EQ(s.row(12), "") << s.dump();
  EXPECT_EQ(s.row(15), aging_line2("      $20.00", kZero, kZero)) << s.dump();
  EXPECT_EQ(s.row(20), "UNAPPLIED CREDIT:        $120.00");

  // With a date range in force the family line carries the range label.
  rt.console.clear();
  p.totals.family_flag = 1;
  rt.type("\r");
  show_totals(true);
  Screen r = screen();
  EXPECT_TRUE(r.has(12, 13, "        Family Account Total:       $20.00")) << r.dump();
}

TEST_F(TotalsTest, AgingBlockOnPaperIsOneColumnRight) {
  const AgingBuckets aging{1234.5, 0.5, 61, 91, 999999.99};
  p.con.printer_on();
  print_aging_block(p, aging, 1);
  p.con.printer_off();
  const std::string expected = " " + kRule + "\r\n" +
                               " " + aging_line2("   $1,234.50", "       $0.50", "      $61.00") +
                               "\r\n" + " " + kRule + "\r\n" + " " +
                               aging_line4("      $91.00", " $999,999.99") + "\r\n" + " " + kRule +
                               "\r\n";
  EXPECT_EQ(rt.printed, expected);
  EXPECT_EQ(rt.console, "");
}

// The old values 3 and 7 must be overwritten, not added to. Starting the aged total level with the
// family total keeps the credit found at settling to this member's own transactions.
TEST_F(TotalsTest, StartMemberLedgerAgesFromTheFamilyRunningTotal) {
  p.totals.family_running = 55;
  p.totals.aged_total = 3;
  p.totals.running_balance = 7;
  start_member_ledger(p);
  EXPECT_EQ(p.totals.aged_total, 55);
  EXPECT_EQ(p.totals.running_balance, 55);
}

}  // namespace
}  // namespace kx::test
