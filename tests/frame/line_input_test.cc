/*
 * Runs line_input on scripted keys and compares the answer, p.frame.last_key and the screen
 * rebuilt from the console output. A script that ends in Enter or Esc lets the call return; one
 * that stops earlier raises KeysExhausted, which freezes the screen as it stands while the prompt
 * waits. Tests that prompt more than once clear the console in between where the next screen must
 * show only the new output.
 */
#include "frame/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/terminal.h"
#include "tests/support/fixture.h"

namespace kx::test {
namespace {

class LineInputTest : public ProgramTest {
 protected:
  // The prompt at row 5, column 0; returns the answer.
  std::string ask(std::string_view prompt, int16_t length) {
    move_to(p, 5, 0);
    return line_input(p, prompt, length);
  }
  // Like ask, for a script that stops mid-line: the screen is then as the
  // operator sees it while the prompt still waits.
  void ask_until_keys_run_out(std::string_view prompt, int16_t length) {
    move_to(p, 5, 0);
    EXPECT_THROW(line_input(p, prompt, length), KeysExhausted);
  }
};

TEST_F(LineInputTest, KeyScripts) {
  struct Case {
    int16_t length;
    std::string keys;
    std::string answer;
    int16_t last_key;
    std::string row5;  // the prompt line afterwards
  };
  // A positive length draws fill characters, a negative one only limits the answer, and 0 does
  // neither. LIST is accepted past the limit: with -2 the answer is "LIST" while the screen shows
  // "LI". In "LISXT" with -3 the X is dropped and the T no longer counts. In "LISX\b\bT" the
  // backspaces therefore remove S and I, leaving "LT".
  const Case cases[] = {
      {6, "1231\r", "1231", 13, "Date: 1231__"},
      {-2, "VUX\r", "VU", 13, "Date: VU"},
      {-2, "LIST\r", "LIST", 13, "Date: LI"},
      {-20, "123\x1b", "", 27, "Date: 123"},
      {-20, "\r", "", 13, "Date:"},
      {-20, "A\"B\r", "AB", 13, "Date: AB"},
      {-20, "\b\bA\r", "A", 13, "Date: A"},
      {-20, "AB\bC\r", "AC", 13, "Date: AC"},
      {6, "AB\b\r", "A", 13, "Date: A_____"},
      {-5, "1234567\r", "12345", 13, "Date: 12345"},
      {0, "SMITH, JOHN Q\r", "SMITH, JOHN Q", 13, "Date: SMITH, JOHN Q"},
      {-20, "LISTX\r", "LISTX", 13, "Date: LISTX"},
      {-3, "LISXT\r", "LIS", 13, "Date: LIS"},
      {-3, "LISX\b\bT\r", "LT", 13, "Date: LT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + " / " + std::to_string(c.length));
    rt.console.clear();
    rt.type(c.keys);
    EXPECT_EQ(ask("Date: ", c.length), c.answer);
    EXPECT_EQ(p.frame.last_key, c.last_key);
    Screen s = screen();
    EXPECT_EQ(s.row(5), c.row5) << s.dump();
    EXPECT_EQ(rt.keys_left(), 0u);
  }
}

TEST_F(LineInputTest, OtherControlCodesAreIgnored) {
  // The literal is split because "\x1fB" would be read as one longer hex escape, taking in the B.
  rt.type("A\t\x02\x1f" "B\r");
  EXPECT_EQ(ask("Name: ", -20), "AB");
  EXPECT_EQ(screen().row(5), "Name: AB");
}

TEST_F(LineInputTest, CodesAbove126ArePrintable) {
  rt.type("M");
  rt.press(0x81);
  rt.press(0xE9);
  rt.type("\r");
  EXPECT_EQ(ask("Name: ", -20), std::string("M\x81\xE9"));
}

TEST_F(LineInputTest, EnterEndsTheLineEscDoesNot) {
  rt.type("12\r");
  ask("Date: ", 6);
  EXPECT_EQ(screen().cursor_row(), 6);
  EXPECT_EQ(screen().cursor_col(), 0);

  rt.console.clear();
  rt.type("123\x1b");
  ask("Date: ", 6);
  EXPECT_TRUE(rt.console.ends_with("123")) << rt.console;
  EXPECT_EQ(screen().cursor_row(), 5);
  // Six columns of prompt plus three typed characters.
  EXPECT_EQ(screen().cursor_col(), 9);
}

TEST_F(LineInputTest, PositiveLengthDrawsTheFieldAtOnce) {
  ask_until_keys_run_out("Enter FIRST date: ", 6);
  Screen s = screen();
  EXPECT_EQ(s.row(5), "Enter FIRST date: ______");
  EXPECT_EQ(s.cursor_col(), 18);
}

TEST_F(LineInputTest, DefaultStaysVisibleUntilTheFirstPrintableKey) {
  const char* prompt = "Enter Patient Name or Number: ";
  // The default is put where the answer will start: column 4 plus the 30 characters of the prompt.
  move_to(p, 11, 34);
  p.con.print("57V");
  p.con.end_line();
  move_to(p, 11, 4);
  rt.type("\r");
  EXPECT_EQ(line_input(p, prompt, -20), "");
  EXPECT_TRUE(screen().has(11, 34, "57V")) << screen().dump();

  move_to(p, 11, 4);
  rt.type("S");
  EXPECT_THROW(line_input(p, prompt, -20), KeysExhausted);
  Screen s = screen();
  // The first printable key clears the whole default: "S" replaces "57V" instead of leaving "S7V".
  EXPECT_EQ(s.row(11), "    Enter Patient Name or Number: S") << s.dump();
  EXPECT_EQ(s.cursor_col(), 35);
}

TEST_F(LineInputTest, BackspaceRedrawsTheFillCharacterUnderTheCursor) {
  rt.type("AB\b");
  ask_until_keys_run_out("Date: ", 6);
  {
    Screen s = screen();
    EXPECT_EQ(s.row(5), "Date: A_____");
    // Column 7 is just after "Date: A", on the fill character that replaced the B.
    EXPECT_EQ(s.cursor_col(), 7);
    EXPECT_EQ(p.frame.statement, 108);
  }
  rt.console.clear();
  rt.type("AB\b");
  ask_until_keys_run_out("Name: ", -20);
  Screen s = screen();
  EXPECT_EQ(s.row(5), "Name: A");
  EXPECT_EQ(s.cursor_col(), 7);
}

TEST_F(LineInputTest, TutorRunsBeforeTheFirstKeyWithItsArgument) {
  p.ctx[ctx::kTutor] = 2;
  p.ctx[ctx::kProgramsDir] = "/p/dir/";
  p.ctx[ctx::kProgramCode] = "PL";
  ask_until_keys_run_out("choice: ", -2);
  ASSERT_EQ(rt.runs.size(), 1u);
  EXPECT_EQ(rt.runs[0].program, "/p/dir/KXTUTOR.EXE");
  // The parts are joined without separators: after "07" come the programs directory, the program
  // code and the prompt text.
  EXPECT_EQ(rt.runs[0].argument, "07/p/dir/PLchoice: ");

  rt.runs.clear();
  p.ctx[ctx::kTutor] = 1;
  rt.type("\r");
  ask("choice: ", -2);
  EXPECT_TRUE(rt.runs.empty());
}

TEST_F(LineInputTest, FailedRunIsReportedAfterTheLineAndAKey) {
  p.ctx[ctx::kTutor] = 2;
  // The run fails before the first key is read, yet "VU\r" still goes to the answer; the report
  // comes on the row below, once the line is ended.
  rt.on_run = [](const FakeRuntime::Run&) { return 127; };
  rt.type("VU\r");
  rt.press_extended(59);  // the key that acknowledges, taken whole
  rt.type("\r");
  EXPECT_EQ(ask("choice: ", -2), "VU");
  EXPECT_EQ(p.frame.run_result, 0);
  EXPECT_EQ(screen().row(6), "EXEC ERROR 127");
  // Only the Enter is left, so both codes of the F1 key were taken. A leftover 59 would show up as
  // ';' in the next answer.
  EXPECT_EQ(rt.keys_left(), 1u);

  // The next prompt reads the Enter, not the rest of the acknowledging key.
  p.ctx[ctx::kTutor] = 0;
  EXPECT_EQ(ask("choice: ", -2), "");
  EXPECT_EQ(p.frame.last_key, 13);
}

TEST_F(LineInputTest, F2ShowsTheStatusAndReturnsToTheAnswerField) {
  move_to(p, 11, 4);
  rt.type("AB");
  rt.press_extended(60);
  rt.type("C\r");
  EXPECT_EQ(line_input(p, "Name: ", -20), "ABC");
  EXPECT_EQ(p.cur.row, 11);
  EXPECT_EQ(p.cur.col, 4);
  // Row 0, column 79 with the empty status text, then the start of the field.
  EXPECT_NE(rt.console.find("\x1b[1;80f\r\n\x1b[12;11f"), std::string::npos) << rt.console;
}

TEST_F(LineInputTest, F5AndUnknownExtendedKeysAreIgnored) {
  rt.type("A");
  rt.press_extended(63);
  rt.press_extended(61);  // F3
  rt.press_extended(72);  // Up
  rt.type("B\r");
  EXPECT_EQ(ask("Name: ", -20), "AB");
  EXPECT_TRUE(rt.runs.empty());
  EXPECT_FALSE(rt.file_exists("TMPV1"));
}

TEST_F(LineInputTest, CtrlAIsTheFirstCodeOfAnExtendedKey) {
  rt.type("A");
  rt.press(1);
  // 68 is also the letter D; if Ctrl-A were ignored like other control codes, the answer would be
  // "ADB" and nothing would run.
  rt.press(68);  // taken as F10's second code
  rt.type("B\r");
  EXPECT_EQ(ask("Name: ", -20), "AB");
  ASSERT_EQ(rt.runs.size(), 1u);
  EXPECT_EQ(rt.runs[0].program, file("KXSC.EXE"));
}

TEST_F(LineInputTest, ContinueAndPagePromptsAtRow22) {
  rt.type("X\r");
  continue_prompt(p);
  EXPECT_EQ(p.frame.answer, "X");
  EXPECT_EQ(screen().row(22), "Press RETURN to continue: X");

  rt.console.clear();
  // Six digits are typed but the page prompt keeps five, so the 6 is dropped.
  rt.type("123456\r");
  page_prompt(p);
  EXPECT_EQ(p.frame.answer, "12345");
  EXPECT_EQ(screen().row(22), "Enter page number, or Press RETURN to continue (X to Exit): 12345");
}

}  // namespace
}  // namespace kx::test
