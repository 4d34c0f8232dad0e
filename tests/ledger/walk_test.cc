#include "ledger/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/file_set.h"
#include "records/layouts.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"

namespace kx::test {
namespace {

// The note every member has, one line of it private to the screen.
void private_note(Program& p) {
  p.note.line1 = "-PRIVATE";
  p.note.line2 = "CALL FIRST";
}

// ANN (patient 1) heads BOB (patient 2). ANN: an old credit priced from the
// fee schedule (-30, nothing paid: aged over 120), then a settled charge of
// 100. BOB: a PAYMENTS record stored negative (a line of +5), then a payment
// of 200.
class WalkTest : public ProgramTest {
 protected:
  WalkTest() {
    kxdata::Practice pr = practice_of({patient("HEAD, ANN", 1), patient("KID, BOB", 1)});
    pr.procedures = {{"CR", "OLD CREDIT", -30}};
    pr.patients[0].transactions = {rvs_charge("060192"),
                                   own_charge("120192", "CHG", "VISIT", 100, -1)};
    pr.patients[1].transactions = {payment("120592", -5), payment("121092", 200)};
    pr.patients[1].head = 1;
    test::write_practice(dir.path(), pr);
    open_patient_file_set(p);
  }

  // The head as the patient information retrieval loads him, totals cleared.
  void load_head() {
    p.totals = LedgerTotals{};
    p.frame.current_record = 2;
    p.patient.display_name = "ANN HEAD";
    p.patient.doctor = 1;
    p.patient.first_link = "0000001";
    p.patient.family_link = 3;
    p.patient.head_link = 0;
  }
};

TEST_F(WalkTest, TheMediumDecidesTheSettleRuleTheCarriedOpenAmountTheNoteAndTheEnd) {
  struct Case {
    LedgerMedium medium;
    AgingBuckets ann;            // after his settle rule
    double bob_first_open;       // the PAYMENTS line keeps the open amount before it
    bool bob_first_open_charge;
    std::string note1, note2;
    bool credit_shown;
  } cases[] = {
      // The whole credit of -100 through the cascade: the -30 over 120 moves to current.
      {LedgerMedium::kScreen, {70, 0, 0, 0, 0}, 0, true, "-PRIVATE", "CALL FIRST", true},
      // A negative credit only onto current; ANN's last open amount carries on.
      {LedgerMedium::kPaper, {100, 0, 0, 0, -30}, -1, false, "CALL FIRST", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium == LedgerMedium::kPaper ? "paper" : "screen");
    load_head();
    LedgerWalk walk(p, {.medium = c.medium, .load_note = [&] { private_note(p); }});
    walk.start_member();
    EXPECT_EQ(walk.member().patient, 1);
    int lines = 0;
    while (walk.next() != nullptr) ++lines;
    EXPECT_EQ(lines, 2);
    const MemberEnd& ann = walk.end_member();
    EXPECT_EQ(ann.balance, 70);
    EXPECT_EQ(ann.unapplied_credit, -100);
    EXPECT_EQ(ann.aging.current, c.ann.current);
    EXPECT_EQ(ann.aging.d31_60 + ann.aging.d61_90 + ann.aging.d91_120, 0);
    EXPECT_EQ(ann.aging.over120, c.ann.over120);
    const std::array<std::string_view, 2> note = walk.note_lines();
    EXPECT_EQ(note[0], c.note1);
    EXPECT_EQ(note[1], c.note2);

    ASSERT_TRUE(walk.more_members());
    walk.next_member();
    EXPECT_EQ(walk.member().patient, 2);
    EXPECT_EQ(walk.member().name, "BOB KID");
    EXPECT_EQ(walk.account_number(), "1-1-2");
    walk.start_member();
    const LedgerLine* first = walk.next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->amount, 5);
    EXPECT_EQ(first->running_balance, 75);  // on from the family's 70
    EXPECT_EQ(first->open_mark, ' ');
    EXPECT_EQ(first->open_amount, c.bob_first_open);
    EXPECT_EQ(first->open_charge, c.bob_first_open_charge);
    ASSERT_NE(walk.next(), nullptr);
    EXPECT_EQ(walk.next(), nullptr);
    EXPECT_EQ(walk.end_member().balance, -195);
    EXPECT_FALSE(walk.more_members());

    const AccountEnd& account = walk.end_account();
    EXPECT_TRUE(account.family);
    EXPECT_EQ(account.total, -125);
    EXPECT_TRUE(account.aging_shown);
    EXPECT_EQ(account.credit_shown, c.credit_shown);
    EXPECT_EQ(account.unapplied_credit, 95);  // -100 of ANN's, 195 of BOB's
  }
}

// Under a date range paper ends without the aging block; the screen's totals
// screen always has it.
TEST_F(WalkTest, PaperEndsWithoutItsAgingUnderADateRange) {
  for (LedgerMedium medium : {LedgerMedium::kScreen, LedgerMedium::kPaper}) {
    load_head();
    const LedgerSelection december{.range = true, .first = 921201, .last = 921231};
    LedgerWalk walk(p, {.medium = medium, .selection = december});
    walk.start_member();
    while (walk.next() != nullptr) {
    }
    walk.end_member();
    EXPECT_EQ(walk.end_account().aging_shown, medium == LedgerMedium::kScreen);
  }
}

// A page's saved point takes the walk back: the same lines, the same balances,
// and nothing counted twice while the walk does not count.
TEST_F(WalkTest, APointSavedBeforeALineResumesThere) {
  load_head();
  LedgerWalk walk(p, {});
  walk.start_member();
  ASSERT_NE(walk.next(), nullptr);
  const LedgerPoint second = walk.point();
  EXPECT_EQ(second.link, "1000001");
  EXPECT_EQ(second.running_balance, -30);
  ASSERT_NE(walk.next(), nullptr);
  EXPECT_EQ(walk.next(), nullptr);
  EXPECT_TRUE(walk.at_end());
  walk.set_counting(false);
  walk.resume(second);
  const LedgerLine* again = walk.next();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->running_balance, 70);
  EXPECT_EQ(walk.member_balance(), 70);  // counted once
  EXPECT_EQ(walk.next(), nullptr);
}

}  // namespace
}  // namespace kx::test
