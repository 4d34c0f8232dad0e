// The built KXPL in a pseudo-terminal: a standalone start that finds a patient
// by the beginning of a name through the choice list, and a chained start that
// hands the patient over to an option program of the suite.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "frame/context.h"
#include "runtime/seq_codec.h"
#include "tests/support/fixture.h"
#include "tests/support/pty.h"
#include "tests/support/small_practice.h"

namespace kx {
namespace {

using test::Pty;
using test::PtyCommand;

const std::string kProgram = std::string(KX_BINARY_DIR) + "/KXPL";

class MenuEndToEnd : public ::testing::Test {
 protected:
  MenuEndToEnd() {
    test::set_test_context(ctx, dir.path());
    test::write_practice(d(), {test::master_text("DOE, JANE", 1, "030392", "MR1"),
                               test::master_text("SMITH, ANN", 2, "040492", "MR2"),
                               test::master_text("SMITH, JOHN", 3, "050592", "MR3")});
    test::write_control(d(), 1);
    test::write_index_group(d(), "D", {test::index_line("DOE, JANE", 1, 1)});
  }
  std::string d() const { return dir.path() + "/"; }

  // Fields first..last, one value per line, as the context and hand-off files hold them.
  std::string context_lines(int last) const {
    std::string text;
    for (int f = 1; f <= last; ++f) {
      text += encode_items(kContextFields.substr(f - 1, 1), {ctx.field[f]}) + "\r\n";
    }
    return text;
  }

  PtyCommand command() const {
    PtyCommand c;
    c.program = kProgram;
    c.args = {"1"};
    c.dir = dir.path();
    c.env = {{"KX_PRINTER", dir.file("printed")}};
    c.unset = {"KX_HANDOFF"};
    return c;
  }

  // Leaves a ledger view, when one is shown, and waits for the patient prompt.
  static bool back_at_patient_prompt(Pty& tty) {
    for (int round = 0; round < 20; ++round) {
      bool page = false;
      const bool prompt = tty.read_until([&](const std::string&) {
        test::Screen s = tty.screen();
        page = s.row(22).rfind("Enter page number", 0) == 0;
        return page || s.has(11, 4, "Enter Patient Name or Number: ");
      });
      if (!prompt) return false;
      if (!page) return true;
      tty.send("X\r");
    }
    return false;
  }

  test::TempDir dir;
  ContextRecord ctx;
};

TEST_F(MenuEndToEnd, StandaloneStartFindsAPatientByTheBeginningOfAName) {
  test::write_text_file(dir.file("TMPV1"), context_lines(51));
  Pty tty(command());
  ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
  tty.send("SI\r");
  ASSERT_TRUE(tty.wait_for_screen(11, 4, "Enter Patient Name or Number: ")) << tty.screen().dump();
  tty.send("SMI\r");
  ASSERT_TRUE(tty.wait_for_screen(8, 0, "    Enter the Number of the correct patient: "))
      << tty.screen().dump();
  {
    test::Screen s = tty.screen();
    EXPECT_TRUE(s.has(5, 18, " 2-1-2")) << s.dump();
    EXPECT_TRUE(s.has(5, 30, "SMITH, ANN            04/04/92"));
    EXPECT_TRUE(s.has(6, 18, " 3-1-3"));
    EXPECT_TRUE(s.has(6, 30, "SMITH, JOHN           05/05/92"));
  }
  // Patient 3, printed at once: the ready prompt, then the ledger on paper.
  tty.send("3P\r");
  ASSERT_TRUE(tty.wait_for("P r e s s   E N T E R")) << tty.screen().dump();
  tty.send("\r");
  ASSERT_TRUE(back_at_patient_prompt(tty)) << tty.screen().dump();
  tty.send("\r");
  ASSERT_TRUE(tty.wait_for_screen(9, 30, "SI) SINGLE ledger.")) << tty.screen().dump();
  tty.send("\r");
  EXPECT_EQ(tty.wait_exit(), 0);
  const std::string printed = test::read_text_file(dir.file("printed"));
  EXPECT_NE(printed.find("PATIENT LEDGER"), std::string::npos);
  EXPECT_NE(printed.find("SMITH, JOHN"), std::string::npos);
  EXPECT_NE(printed.find("M.R.#     MR3"), std::string::npos);
}

TEST_F(MenuEndToEnd, ChainedStartHandsThePatientToAnOptionProgram) {
  // The option program records fields 13 and 24 of the hand-off file it is given.
  test::write_text_file(dir.file("KXPP"),
                        "#!/bin/sh\n"
                        "sed -n '13p;24p' \"$KX_HANDOFF\" | tr -d '\\r\"' > \"" +
                            dir.file("received") + "\"\n");
  ASSERT_EQ(chmod(dir.file("KXPP").c_str(), 0755), 0);
  ctx.s(13) = "3";
  test::write_text_file(dir.file("handed-in"), context_lines(50));

  PtyCommand c = command();
  c.unset.clear();
  c.env.push_back({"KX_HANDOFF", dir.file("handed-in")});
  Pty tty(c);
  // Patient 3's ledger at once, then the patient prompt; two empty answers lead
  // to the exit path and the option menu.
  ASSERT_TRUE(back_at_patient_prompt(tty)) << tty.screen().dump();
  tty.send("\r");
  ASSERT_TRUE(tty.wait_for_screen(9, 30, "SI) SINGLE ledger.")) << tty.screen().dump();
  tty.send("\r");
  ASSERT_TRUE(tty.wait_for_screen(7, 30, "PP)  Post Payments")) << tty.screen().dump();
  {
    test::Screen s = tty.screen();
    EXPECT_EQ(s.row(1), "Patient #  3-1-3") << s.dump();
    EXPECT_TRUE(s.has(14, 4, "Please enter your choice: "));
    EXPECT_TRUE(s.has(9, 30, "AC)  Add Charges"));
    EXPECT_TRUE(s.has(11, 30, "NP)  New Patients"));
  }
  tty.send("PP\r");
  EXPECT_EQ(tty.wait_exit(), 0);
  EXPECT_EQ(test::read_text_file(dir.file("received")), "3\nPP\n");
}

}  // namespace
}  // namespace kx
