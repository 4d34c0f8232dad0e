/*
 * Feeds typed answers to ask_date_selections and ask_doctor_selection, then checks the fields left
 * in p.sel and what the console shows. Each answer ends with \r and must be queued before the
 * call. The doctor questions run the date questions first, so key strings for ask_doctor_selection
 * begin with the date answers.
 */
#include "screens/selections.h"

#include <gtest/gtest.h>

#include "tests/screens/print_fixture.h"

namespace kx::test {
namespace {

// Counts in the raw console output, so a prompt drawn again at the same place counts each time,
// which a look at the final screen could not show.
size_t count_of(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class SelectionsTest : public PrintTest {
 protected:
  SelectionsTest() { write_practice({}); }
};

// Both fields start at 1, so the zeros expected below can only come from the call resetting them.
TEST_F(SelectionsTest, NoAnswerMeansNoRangeAndPaymentsListed) {
  p.sel.range = 1;
  p.sel.payments_excluded = 1;
  rt.type("\r");
  ask_date_selections(p);
  EXPECT_EQ(p.sel.range, 0);
  EXPECT_EQ(p.sel.payments_excluded, 0);
  EXPECT_TRUE(screen_of(rt).has(11, 4, "Do you wish to print charges by date? "));
}

// Dates are typed month first but kept as year-first numbers: 010192 becomes 920101.
TEST_F(SelectionsTest, ConfirmedRangeWithPaymentsExcluded) {
  rt.type("Y\r010192\r013192\rY\rN\r");
  ask_date_selections(p);
  EXPECT_EQ(p.sel.range, 1);
  EXPECT_EQ(p.sel.first, 920101);
  EXPECT_EQ(p.sel.last, 920131);
  EXPECT_EQ(p.sel.period, "01/01/92 - 01/31/92");
  EXPECT_EQ(p.sel.payments_excluded, 1);
  Screen s(rt.console);
  EXPECT_TRUE(s.has(11, 4, "  01/01/92 - 01/31/92")) << s.dump();
  EXPECT_TRUE(s.has(14, 4, "Do you wish to include payments? N")) << s.dump();
}

// The period is shown through the display form and a confirmed range is kept
// as date keys: the questions end on the number of the step taken last.
TEST_F(SelectionsTest, DateQuestionsEndOnTheNumberOfTheirLastDateStep) {
  struct Case {
    const char* typed;
    int statement;
  } cases[] = {{"Y\r010192\r013192\rY\r\r", 190}, {"Y\r010192\r013192\rN\r\r", 192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    rt.type(c.typed);
    // Cleared so that the number left by the previous case cannot satisfy this one.
    p.frame.statement = 0;
    ask_date_selections(p);
    EXPECT_EQ(p.frame.statement, c.statement);
  }
}

TEST_F(SelectionsTest, PaymentsPromptIsWrittenOverTheDefaultY) {
  rt.type("Y\r010192\r013192\rY\r");
  EXPECT_THROW(ask_date_selections(p), KeysExhausted);  // waiting at "payments? "
  Screen s(rt.console);
  EXPECT_TRUE(s.has(14, 4, "Do you wish to include payments? Y")) << s.dump();
  EXPECT_EQ(s.cursor_row(), 14);
  // The prompt starts at column 4 and takes 33 characters with its trailing blank: 4 + 33 = 37.
  EXPECT_EQ(s.cursor_col(), 37);  // on the "Y"
}

TEST_F(SelectionsTest, EnterAtPaymentsKeepsThem) {
  rt.type("Y\r010192\r013192\rY\r\r");
  ask_date_selections(p);
  EXPECT_EQ(p.sel.range, 1);
  EXPECT_EQ(p.sel.payments_excluded, 0);
}

// After the N the first question returns, and the last \r declines it, so the dates already typed
// leave no range.
TEST_F(SelectionsTest, UnconfirmedRangeStartsTheQuestionsAgain) {
  rt.type("Y\r010192\r013192\rN\r\r");
  ask_date_selections(p);
  EXPECT_EQ(p.sel.range, 0);
  EXPECT_EQ(count_of(rt.console, "Do you wish to print charges by date? "), 2u);
}

TEST_F(SelectionsTest, OneDoctorIsNeverAskedAbout) {
  p.sel.doctors = 1;
  // This one Enter answers the date question; a doctor question would run out of keys and fail the
  // test.
  rt.type("\r");
  ask_doctor_selection(p);
  EXPECT_EQ(p.sel.doctor_filter, 0);
  EXPECT_EQ(rt.console.find("Do you wish to print by Doctor? "), std::string::npos);
}

TEST_F(SelectionsTest, DoctorNumbersOutsideTheRangeAreAskedAgainAndEmptyEnds) {
  // 0, 4 and abc are each refused and the empty answer ends the asking, hence four prompts. The
  // next test accepts 3, so 4 is just past the upper limit.
  rt.type("\rY\r0\r4\rabc\r\r");
  ask_doctor_selection(p);
  EXPECT_EQ(p.sel.doctor_filter, 0);
  EXPECT_EQ(count_of(rt.console, "Enter Doctor Number: "), 4u);
  EXPECT_EQ(rt.console.find("Is this the correct doctor?"), std::string::npos);
}

TEST_F(SelectionsTest, NToTheConfirmationAsksTheNumberAgainAndEnterAccepts) {
  rt.type("\rY\r2\rN\r3\r\r");
  ask_doctor_selection(p);
  EXPECT_EQ(p.sel.doctor_filter, 3);
  Screen s(rt.console);
  EXPECT_TRUE(s.has(11, 4, "DR. NUMBER 3")) << s.dump();
  EXPECT_TRUE(s.has(13, 0, "    Is this the correct doctor? ")) << s.dump();
  EXPECT_EQ(count_of(rt.console, "Enter Doctor Number: "), 2u);
}

TEST_F(SelectionsTest, DoctorQuestionsFollowTheDateQuestions) {
  // The sixth answer, an empty one, keeps the payments; the N then declines the doctor question.
  rt.type("Y\r120192\r123192\rY\r\rN\r");
  ask_doctor_selection(p);
  EXPECT_EQ(p.sel.range, 1);
  EXPECT_EQ(p.sel.doctor_filter, 0);
  EXPECT_TRUE(screen_of(rt).has(11, 4, "Do you wish to print by Doctor? "));
}

}  // namespace
}  // namespace kx::test
