// The built KXPL in a pseudo-terminal: a standalone start that finds a patient
// by the beginning of a name through the choice list, and a chained start that
// hands the patient over to an option program of the suite.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <sstream>

#include "tests/support/demo_test.h"
#include "tests/support/fixture.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;
using test::PtyCommand;


class MenuEndToEnd : public test::EndToEndTest {
 protected:
  std::string d() const { return dir.path() + "/"; }

  PtyCommand command() const { return test::kxpl_in(dir.path()); }

  // Answers the prompts of a ledger view (Enter to continue, X at the page
  // prompt), each prompt once, until the patient prompt is the latest shown.
  // Only output from the byte `from` on counts.
  static bool back_at_patient_prompt(Pty& tty, size_t from = 0) {
    const std::vector<std::string> prompts = {"Enter Patient Name or Number: ",
                                              "Press RETURN to continue: ",
                                              "Enter page number, or Press RETURN"};
    const std::string answers[] = {"", "\r", "X\r"};
    for (int round = 0; round < 50; ++round) {
      const int latest = tty.wait_for_latest(prompts, from);
      if (latest < 0) return false;
      if (latest == 0) return true;
      tty.send(answers[latest]);
    }
    return false;
  }

};

// The demo practice has four CARTERs, patients 6 to 9, in the index group C.
TEST_F(MenuEndToEnd, StandaloneStartFindsAPatientByTheBeginningOfAName) {
  Pty tty(command());
  ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
  tty.send("SI\r");
  ASSERT_TRUE(tty.wait_for_screen(11, 4, "Enter Patient Name or Number: ")) << tty.screen().dump();
  tty.send("CAR\r");
  ASSERT_TRUE(tty.wait_for_screen(10, 0, "    Enter the Number of the correct patient: "))
      << tty.screen().dump();
  {
    test::Screen s = tty.screen();
    EXPECT_TRUE(s.has(5, 18, " 2-1-6")) << s.dump();
    EXPECT_TRUE(s.has(5, 30, "CARTER, JAMES         09/09/23"));
    EXPECT_TRUE(s.has(7, 18, " 3-1-8"));
    EXPECT_TRUE(s.has(7, 30, "CARTER, SAM"));
    EXPECT_TRUE(s.has(8, 30, "CARTER, NORA"));
    EXPECT_EQ(s.row(9), "");
  }
  // Patient 8 with P: printed at once, after the printer's ready prompt.
  tty.send("8P\r");
  ASSERT_TRUE(tty.wait_for("P r e s s   E N T E R")) << tty.screen().dump();
  const size_t ready = tty.output().size();
  tty.send("\r");
  ASSERT_TRUE(back_at_patient_prompt(tty, ready)) << tty.screen().dump();
  tty.send("\r");
  ASSERT_TRUE(tty.wait_for_screen(9, 30, "SI) SINGLE ledger.")) << tty.screen().dump();
  tty.send("\r");
  EXPECT_EQ(tty.wait_exit(), 0);
  const std::string printed = test::read_text_file(dir.file("printed"));
  EXPECT_NE(printed.find("PATIENT LEDGER"), std::string::npos);
  EXPECT_NE(printed.find("CARTER, SAM"), std::string::npos);
  EXPECT_NE(printed.find("M.R.#     MR10259"), std::string::npos);
}

TEST_F(MenuEndToEnd, ChainedStartHandsThePatientToAnOptionProgram) {
  // The option program records fields 13 and 24 of the hand-off file it is given.
  test::write_text_file(dir.file("KXPP"),
                        "#!/bin/sh\n"
                        "sed -n '13p;24p' \"$KX_HANDOFF\" | tr -d '\\r\"' > \"" +
                            dir.file("received") + "\"\n");
  ASSERT_EQ(chmod(dir.file("KXPP").c_str(), 0755), 0);
  // Fields 1 to 50 of the demo's context file, with patient 8 handed over.
  std::istringstream context(test::read_text_file(dir.file("TMPV1")));
  std::string line, handed;
  for (int field = 1; field <= 50 && std::getline(context, line); ++field) {
    handed += (field == 13 ? std::string("\"8\"\r") : line) + "\n";
  }
  test::write_text_file(dir.file("handed-in"), handed);

  PtyCommand c = command();
  c.unset.clear();
  c.env.push_back({"KX_HANDOFF", dir.file("handed-in")});
  Pty tty(c);
  // Patient 8's ledger at once, then the patient prompt; two empty answers lead
  // to the exit path and the option menu.
  ASSERT_TRUE(back_at_patient_prompt(tty)) << tty.screen().dump();
  EXPECT_NE(tty.output().find("CARTER, SAM"), std::string::npos);
  tty.send("\r");
  ASSERT_TRUE(tty.wait_for_screen(9, 30, "SI) SINGLE ledger.")) << tty.screen().dump();
  tty.send("\r");
  ASSERT_TRUE(tty.wait_for_screen(7, 30, "PP)  Post Payments")) << tty.screen().dump();
  {
    test::Screen s = tty.screen();
    EXPECT_EQ(s.row(1), "Patient #  3-1-8") << s.dump();
    EXPECT_EQ(s.row(2), "M.R. #    MR10259");
    EXPECT_TRUE(s.has(9, 30, "AC)  Add Charges"));
    EXPECT_TRUE(s.has(11, 30, "NP)  New Patients"));
    EXPECT_TRUE(s.has(14, 4, "Please enter your choice: "));
  }
  tty.send("PP\r");
  EXPECT_EQ(tty.wait_exit(), 0);
  EXPECT_EQ(test::read_text_file(dir.file("received")), "8\nPP\n");
}

}  // namespace
}  // namespace kx
