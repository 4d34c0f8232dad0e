// The built KXPL on the demonstration practice in a pseudo-terminal: an entry
// selects the patient it names or none, codes and names typed in lower case,
// and the action menu naming its patient.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_test.h"

namespace kx {
namespace {

using test::Pty;

const std::string kPatientPrompt = "Enter Patient Name or Number: ";

// The demonstration practice: patient 2 is ANDERSON, MARY; 6 to 9 are the
// CARTERs, 6 CARTER, JAMES of doctor 2 (account 2-1-6).
class PatientEntryEndToEnd : public test::EndToEndTest {
 protected:
  // Waits for the screen to show text at row r, column c after the last answer.
  void expect_screen(Pty& tty, int r, int c, const std::string& text) {
    EXPECT_TRUE(tty.wait_for_screen(r, c, text)) << tty.screen().dump();
  }
};

TEST_F(PatientEntryEndToEnd, EntriesSelectThatPatientOrNone) {
  Pty tty(test::kxpl_in(dir.path()));
  answer(tty, "Please enter your choice: ", "si\r");  // lower case: SI
  // The account form as the choice list shows it: patient 6, named on the action menu.
  answer(tty, kPatientPrompt, "2-1-6\r");
  expect_screen(tty, 15, 4, "Please enter your choice: ");
  expect_screen(tty, 1, 0, "Patient #  2-1-6 ");
  expect_screen(tty, 4, 0, "CARTER, JAMES");
  expect_screen(tty, 9, 0, "      What do you wish to do:");
  answer(tty, "Please enter your choice: ", "ZZ\r");

  for (const char* entry : {"2-9-6", "6ZZ", "5E1", "3-1-6"}) {
    SCOPED_TRACE(entry);
    answer(tty, kPatientPrompt, std::string(entry) + "\r");
    expect_screen(tty, 10, 21, std::string("Sorry, Patient  #") + entry + "  does not exist");
    if (HasFailure()) return;
  }
  // 0 first: still the beginning of a name (no patient's name begins with 0).
  answer(tty, kPatientPrompt, "0M\r");
  expect_screen(tty, 10, 21, "Sorry, Patient  0M  does not exist");

  // 6v: patient 6's ledger at once, without the action menu.
  answer(tty, kPatientPrompt, "6v\r");
  expect_screen(tty, 1, 0, "Patient #  2-1-6 ");
  expect_screen(tty, 4, 0, "CARTER, JAMES");
  EXPECT_EQ(tty.output().find("What do you wish to do:", seen_), std::string::npos);
  for (int k = 0; k < 20; ++k) {
    const int latest = tty.wait_for_latest(
        {kPatientPrompt, "Press RETURN to continue: ", "Enter page number, or Press RETURN"}, seen_);
    ASSERT_GE(latest, 0) << tty.screen().dump();
    if (latest == 0) break;
    tty.send(latest == 1 ? "\r" : "x\r");
  }

  // car: the CARTERs of the index; x leaves the list.
  seen_ = tty.output().size();
  tty.send("car\r");
  ASSERT_TRUE(tty.wait_for("Enter the Number of the correct patient: ", seen_)) << tty.screen().dump();
  {
    const test::Screen s = tty.screen();
    EXPECT_TRUE(s.has(5, 18, " 2-1-6")) << s.dump();
    EXPECT_TRUE(s.has(5, 30, "CARTER, JAMES"));
    EXPECT_TRUE(s.has(8, 30, "CARTER, NORA"));
  }
  seen_ = tty.output().size();
  tty.send("2-1-6v\r");  // the list's own answer follows the same rules
  expect_screen(tty, 4, 0, "CARTER, JAMES");
  tty.hang_up();
}

}  // namespace
}  // namespace kx
