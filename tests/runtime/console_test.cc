/*
 * Tests how Console keeps track of the print position while it writes to the screen or the
 * printer, and how Console::Line gathers pieces and gives them out in one go. A FakeRuntime
 * records the bytes, so a case can compare the output with the position that Console reports.
 * Screen and printer each have their own position, and printer_on and printer_off switch between
 * them, also when the runtime throws.
 */
#include "runtime/terminal/console.h"

#include <gtest/gtest.h>

#include "runtime/values/error.h"
#include "tests/support/fake_runtime.h"

namespace kx {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : rt("/tmp"), con(rt) {}
  test::FakeRuntime rt;
  Console con;
};

// The position counts the columns already used, starting at 0. A backspace takes one off but stops
// at 0, control text leaves it alone, and a carriage return sets it to 0, so "xyz\rA" ends at 1.
TEST_F(ConsoleTest, PrintMovesThePosition) {
  con.print("ABC");
  EXPECT_EQ(con.position(), 3);
  con.print("\b");
  EXPECT_EQ(con.position(), 2);
  con.control("\x1b[7m");
  EXPECT_EQ(con.position(), 2);
  con.end_line();
  EXPECT_EQ(con.position(), 0);
  con.print("\b\b");
  EXPECT_EQ(con.position(), 0);
  con.print("xyz\rA");
  EXPECT_EQ(con.position(), 1);
  EXPECT_EQ(rt.console, "ABC\b\x1b[7m\r\n\b\bxyz\rA");
}

// Tab columns start at 1, so tab(5) writes four blanks. After X the position is 5 and tab(6)
// writes nothing; after Y it is 6, so tab(3) ends the line and writes two blanks. tab(0) after Z
// ends the line and adds none.
TEST_F(ConsoleTest, TabPadsOrEndsTheLine) {
  con.tab(5);
  con.print("X");
  con.tab(6);  // already there
  con.print("Y");
  con.tab(3);  // past it: next line first
  con.print("Z");
  con.tab(0);
  EXPECT_EQ(rt.console, "    XY\r\n  Z\r\n");
}

TEST_F(ConsoleTest, NumbersAndMasks) {
  con.print(" Page");
  con.print_number(2);
  con.print_number(-1.5);
  // A number takes a sign place in front and a blank behind: " 2 " and "-1.5 " bring the position
  // from 5 to 13. The masked value fills the mask's 12 places, five blanks and "-$20.00", which
  // makes 25.
  con.print_masked("$$###,###.##", {-20.0});
  EXPECT_EQ(rt.console, " Page 2 -1.5      -$20.00");
  EXPECT_EQ(con.position(), 25);
}

// Backspaces and carriage returns move the position wherever they stand in a
// longer text; other control bytes count as columns.
TEST_F(ConsoleTest, LongTextsMoveThePositionByTheirBytes) {
  struct Case {
    std::string text;
    int position;
  } cases[] = {
      {"ABCDEFG\b", 6},
      {"ABCDEFGHIJKLMNOP\bQ", 16},
      {"ABCDEFGH\rXY", 2},
      {"0123456789ABCDEF\r", 0},
      {"\x0c" "0123456789ABCDE", 16},
      {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 36},
  };
  for (const Case& c : cases) {
    // Brings the position back to 0, so that each expected value depends on its own text alone.
    con.end_line();
    con.print(c.text);
    EXPECT_EQ(con.position(), c.position) << c.text;
  }
}

// A printer line longer than any buffer reaches the printer whole and in order.
TEST_F(ConsoleTest, LongPrinterLineArrivesWhole) {
  con.printer_on();
  con.print("A");
  // The position is 1 after A, so the tab needs 8999 blanks to reach 9000; the 5000 characters of
  // the tail then make 14000.
  con.tab(9001);
  const std::string tail(5000, 'z');
  con.print(tail);
  EXPECT_EQ(con.position(), 14000);
  con.end_line();
  con.printer_off();
  EXPECT_EQ(rt.printed, "A" + std::string(8999, ' ') + tail + "\r\n");
}

TEST_F(ConsoleTest, PrinterKeepsItsOwnPosition) {
  con.print("ab");
  con.printer_on();
  EXPECT_TRUE(con.printer_mode());
  EXPECT_EQ(con.position(), 0);
  con.tab(4);
  con.print("P");
  con.end_line();
  con.print("Q");
  con.printer_off();
  EXPECT_FALSE(con.printer_mode());
  // The screen is still at 2, where "ab" left it, whatever was printed on paper in between.
  EXPECT_EQ(con.position(), 2);
  con.print("c");
  EXPECT_EQ(rt.printed, "   P\r\nQ");
  EXPECT_EQ(rt.console, "abc");
  ASSERT_EQ(rt.print_jobs.size(), 1u);
}

TEST_F(ConsoleTest, SetScreenColumnMovesThePosition) {
  // Sets the position to 10 without writing anything, so tab(13) needs only two blanks.
  con.set_screen_column(10);
  con.tab(13);
  con.print("X");
  EXPECT_EQ(rt.console, "  X");
}

TEST_F(ConsoleTest, PrinterThatFailsToOpenLeavesScreenMode) {
  rt.printer_fails_to_open = true;
  EXPECT_THROW(con.printer_on(), RuntimeError);
  EXPECT_FALSE(con.printer_mode());
  con.print("x");
  EXPECT_EQ(rt.console, "x");
}

// A composed line prints the same bytes, with the same positions on the way,
// as the console printing each piece, on the screen and on the printer: a tab
// already passed ends the line first, backspaces and carriage returns move the
// position (in masked text too), and texts, masked texts and blanks beyond the
// line's room still arrive whole.
TEST(ConsoleLine, PrintsAsThePiecesWould) {
  struct Op {
    enum Kind { kText, kTab, kMasked, kEnd } kind;
    std::string text;
    int column = 0;
  };
  // The start of the list, traced from position 3 after "pre": "AB" gives 5, which is past column
  // 5, so that tab ends the line and leaves 4. "C\bD" gives 5, the tab to 3 ends the line again
  // and leaves 2, and "xyz\rQ" gives 1.
  const std::vector<Op> ops = {
      {Op::kText, "AB"},          {Op::kTab, "", 5},           {Op::kText, "C\bD"},
      {Op::kTab, "", 3},          {Op::kText, "xyz\rQ"},      {Op::kTab, "", 12},
      {Op::kMasked, "###.## &"},  {Op::kEnd},                  {Op::kEnd},
      {Op::kText, "\b\b"},      {Op::kTab, "", 0},           {Op::kText, std::string(5000, 'z')},
      {Op::kTab, "", 9001},       {Op::kText, "long\b"},      {Op::kEnd},
      {Op::kText, std::string(4088, 'y')}, {Op::kMasked, "###.##\b &"}, {Op::kMasked, "\r## &"},
      {Op::kText, "tail"},
  };
  for (const bool printer : {false, true}) {
    SCOPED_TRACE(printer ? "printer" : "screen");
    test::FakeRuntime direct_rt("/tmp"), line_rt("/tmp");
    Console direct(direct_rt), composed(line_rt);
    direct.print("pre");
    composed.print("pre");
    if (printer) {
      direct.printer_on();
      composed.printer_on();
      direct.print("pre");
      composed.print("pre");
    }
    // The line is made after "pre" is printed, so it must take over the console's position of 3
    // and not begin at 0.
    Console::Line line(composed);
    for (size_t k = 0; k < ops.size(); ++k) {
      const Op& op = ops[k];
      switch (op.kind) {
        case Op::kText:
          direct.print(op.text);
          line.print(op.text);
          break;
        case Op::kTab:
          direct.tab(op.column);
          line.tab(op.column);
          break;
        case Op::kMasked:
          direct.print_masked(op.text, {-1.5, "o"});
          line.print_masked(op.text, {-1.5, "o"});
          break;
        case Op::kEnd:
          direct.end_line();
          line.end_line();
          break;
      }
      EXPECT_EQ(line.position(), direct.position()) << "after step " << k;
    }
    // What the line still holds must reach the console before composed can be compared; until here
    // only line.position() is checked.
    line.flush();
    EXPECT_EQ(composed.position(), direct.position());
    if (printer) {
      direct.printer_off();
      composed.printer_off();
    }
    EXPECT_EQ(line_rt.printed, direct_rt.printed);
    EXPECT_EQ(line_rt.console, direct_rt.console);
    for (int r = 0; r < ScreenShadow::kRows; ++r) {
      for (int c = 0; c < ScreenShadow::kCols; ++c) {
        // ASSERT_EQ stops at the first differing cell, where EXPECT_EQ would report every cell
        // after a shift.
        ASSERT_EQ(composed.shadow().at(r, c), direct.shadow().at(r, c)) << "row " << r << " column " << c;
      }
    }
    EXPECT_EQ(composed.shadow().row(), direct.shadow().row());
    EXPECT_EQ(composed.shadow().col(), direct.shadow().col());
  }
}

// A runtime whose spooler fails at the end of the job.
class FailingSpooler : public test::FakeRuntime {
 public:
  FailingSpooler() : FakeRuntime("/tmp") {}
  void printer_off() override {
    // The base class ends the job first, so the page is recorded before the error is thrown.
    FakeRuntime::printer_off();
    throw RuntimeError("Printer |lp failed: exit status 1");
  }
};

TEST(ConsolePrinter, FailingPrinterOffStillReturnsToTheScreen) {
  FailingSpooler rt;
  Console con(rt);
  con.printer_on();
  con.print("page");
  try {
    con.printer_off();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "Printer |lp failed: exit status 1");
  }
  // The error reaches the caller, yet the console has already left printer mode; otherwise
  // "screen" would go to the printer.
  EXPECT_FALSE(con.printer_mode());
  con.print("screen");
  EXPECT_EQ(rt.console, "screen");
  EXPECT_EQ(rt.printed, "page");
}

}  // namespace
}  // namespace kx
