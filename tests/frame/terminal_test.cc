/*
 * Checks the bytes that cursor moves, clearing, highlighting and column tabs send to the terminal
 * or printer. A test changes the terminal fields in p.ctx where it needs to, makes the call, then
 * compares the raw output or a Screen rebuilt from it. p.cur counts rows and columns from 0 and
 * keeps the position last asked for, so it can differ from where the output left the terminal's
 * cursor.
 */
#include "frame/terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/statements.h"
#include "tests/support/fixture.h"

namespace kx::test {
namespace {

using TerminalTest = ProgramTest;

TEST_F(TerminalTest, AnsiAddressingSendsRowThenColumnWithOffsets) {
  move_to(p, 11, 4);
  EXPECT_EQ(rt.console, "\x1b[12;5f");
  EXPECT_EQ(p.cur.row, 11);
  EXPECT_EQ(p.cur.col, 4);
}

TEST_F(TerminalTest, LeadInAddressingKeepsOffsetsWithTheirPlaceInTheSequence) {
  struct Case {
    int16_t order, first_offset, second_offset;
    std::string expected;
  };
  const Case cases[] = {
      {0, 32, 32, "\x1b=$+"},                     // column 4+32, row 11+32
      {1, 32, 32, "\x1b=+$"},                     // row first
      {1, 31, 32, std::string("\x1b=") + char(42) + char(36)},  // 11+31, 4+32
      {0, 31, 32, std::string("\x1b=") + char(35) + char(43)},  // 4+31, 11+32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    rt.console.clear();
    p.ctx[ctx::kCursorLeadIn] = "\x1b=";
    p.ctx[ctx::kRowFirst] = c.order;
    // This offset goes with the coordinate sent first, whichever that is, and the next one with
    // the second. With the row first and offsets 31 and 32, row 11 is sent as 42 and column 4 as
    // 36.
    p.ctx[ctx::kColumnOffset] = c.first_offset;
    p.ctx[ctx::kRowOffset] = c.second_offset;
    move_to(p, 11, 4);
    EXPECT_EQ(rt.console, c.expected);
    EXPECT_EQ(p.cur.row, 11);
    EXPECT_EQ(p.cur.col, 4);
  }
}

TEST_F(TerminalTest, LeadInCoordinatesUpTo255ArriveAsSingleBytes) {
  p.ctx[ctx::kCursorLeadIn] = "\x1b=";
  p.ctx[ctx::kColumnOffset] = 176;
  p.ctx[ctx::kRowOffset] = 176;
  move_to(p, 23, 79);
  // The column goes first here: 79 + 176 = 255, the largest value one byte holds, then 23 + 176 =
  // 199.
  EXPECT_EQ(rt.console, std::string("\x1b=") + char(255) + char(199));
}

TEST_F(TerminalTest, ClearScreenWritesFieldThirtyAndEndsTheLine) {
  clear_screen(p);
  EXPECT_EQ(rt.console, "\x1b[2J\r\n");
}

// After the prefix NOCEOS the rest of the field is written once per row from p.cur.row to row 23,
// with line ends only between rows: row 20 gives four writes and three line ends. A row past 23
// still gets one write. Without the whole prefix the field is sent as it stands, plus a line end.
TEST_F(TerminalTest, ClearToEndOfScreenForms) {
  struct Case {
    std::string field34;
    int16_t row;
    std::string expected;
  };
  const Case cases[] = {
      {"NOCEOS\x1b[K", 20, "\x1b[K\r\n\x1b[K\r\n\x1b[K\r\n\x1b[K"},
      {"NOCEOS", 20, "\r\n\r\n\r\n"},
      {"NOCEOS\x1bK", 23, "\x1bK"},
      {"NOCEOS\x1bK", 30, "\x1bK"},
      {"NOCEOS\x1bK", 22, "\x1bK\r\n\x1bK"},
      // Characters after the 16th are ignored.
      {"NOCEOS0123456789XYZ", 22, "0123456789\r\n0123456789"},
      {"\x1b[J", 5, "\x1b[J\r\n"},
      {"NOCEO", 5, "NOCEO\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field34 + " row " + std::to_string(c.row));
    rt.console.clear();
    p.ctx[ctx::kClearToEnd] = c.field34;
    p.cur.row = c.row;
    p.cur.col = 0;
    clear_to_end_of_screen(p);
    EXPECT_EQ(rt.console, c.expected);
    // The line ends move the terminal's cursor down, but the recorded row stays.
    EXPECT_EQ(p.cur.row, c.row);
  }
}

TEST_F(TerminalTest, LineByLineClearingRecordsItsStatementNumbers) {
  p.ctx[ctx::kClearToEnd] = "NOCEOS\x1b[K";
  p.cur.row = 21;
  p.statement(stmt::kClearRow);
  clear_to_end_of_screen(p);
  EXPECT_EQ(p.frame.statement, 283);
}

TEST_F(TerminalTest, ClearFromAndReturnLeavesTheCursorWhereTheClearingBegan) {
  rt.console = "\x1b[1;1fline zero\r\n";
  for (int r = 1; r < 24; ++r) rt.console += "\x1b[" + std::to_string(r + 1) + ";1fxxxxxxxxxx";
  clear_from_and_return(p, 10, 0);
  // Printing shows where the terminal's cursor really is: the clearing ends with a line end, so
  // without a move back this text would land on row 11.
  p.con.print("here");
  Screen s = screen();
  EXPECT_EQ(s.row(9), "xxxxxxxxxx");
  EXPECT_EQ(s.row(10), "here");
  for (int r = 11; r < 24; ++r) EXPECT_EQ(s.row(r), "") << s.dump();
  EXPECT_EQ(p.cur.row, 10);
  // Still 0 after four characters, because printing does not advance p.cur.
  EXPECT_EQ(p.cur.col, 0);
}

TEST_F(TerminalTest, ClearFromLeavesTheCursorWhereTheClearingEnded) {
  clear_from(p, 10, 0);
  EXPECT_EQ(rt.console, "\x1b[11;1f\x1b[J\r\n");
  Screen s = screen();
  EXPECT_EQ(s.cursor_row(), 11);
  EXPECT_EQ(s.cursor_col(), 0);
}

TEST_F(TerminalTest, NoCeosClearingNeverScrollsTheScreen) {
  p.ctx[ctx::kClearToEnd] = "NOCEOS\x1b[K";
  rt.console = "\x1b[1;1ftop line";
  for (int r = 1; r < 24; ++r) rt.console += "\x1b[" + std::to_string(r + 1) + ";1fxxxx";
  // Only the first row is cleared from column 2, which leaves "xx"; the line ends put the later
  // rows at column 0. One more line end after row 23 would scroll the top line away.
  clear_from(p, 20, 2);
  Screen s = screen();
  EXPECT_EQ(s.row(0), "top line") << s.dump();
  EXPECT_EQ(s.row(19), "xxxx");
  EXPECT_EQ(s.row(20), "xx");
  for (int r = 21; r < 24; ++r) EXPECT_EQ(s.row(r), "") << s.dump();
}

TEST_F(TerminalTest, HighlightOffEndsTheLine) {
  move_to(p, 10, 65);
  highlight_on(p);
  p.con.print("Page 2");
  highlight_off(p);
  EXPECT_EQ(rt.console, "\x1b[11;66f\x1b[7mPage 2\x1b[0m\r\n");
  Screen s = screen();
  EXPECT_TRUE(s.has(10, 65, "Page 2"));
  EXPECT_TRUE(s.reverse(10, 65));
  EXPECT_EQ(s.cursor_row(), 11);
  EXPECT_EQ(s.cursor_col(), 0);
}

TEST_F(TerminalTest, PrinterColumnTabsToColumnPlusMargin) {
  // On the screen, within a line begun with a cursor move.
  move_to(p, 5, 10);
  p.con.print("A");
  // Tab columns count from 1 at the left edge, not from the cursor move, so column 21 is position
  // 20.
  column_tab(p, 21);
  p.con.print("B");
  Screen s = screen();
  EXPECT_TRUE(s.has(5, 10, "A")) << s.dump();
  EXPECT_TRUE(s.has(5, 20, "B")) << s.dump();

  // On paper the margin shifts every column by one.
  p.con.printer_on();
  p.cur.paper_margin = 1;
  p.cur.col = 4;
  // The target comes from p.cur: column 4 plus margin 1 makes five spaces before the X.
  printer_column(p);
  p.con.print("X");
  p.con.printer_off();
  EXPECT_EQ(rt.printed, "     X");
}

// Text cut before the next column, on the screen and on paper (where the
// margin moves the column one position right).
TEST_F(TerminalTest, TextIsCutToEndBeforeTheNextColumn) {
  struct Case {
    int16_t margin;
    int next_column;
    std::string text, printed;
  };
  const Case cases[] = {
      {0, 8, "ABCDEFGH", "  ABCDE"},   // column 3 to column 8: five characters
      {1, 8, "ABCDEFGH", "   ABCDE"},  // the same columns on paper
      {0, 8, "AB", "  AB"},            // a short text as it is
      {0, 3, "AB", "  "},              // no room at all: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " before " + std::to_string(c.next_column));
    rt.printed.clear();
    p.con.printer_on();
    p.cur.paper_margin = c.margin;
    column_tab(p, 3);
    // The margin shifts start and limit alike, so the room stays the same: 7 - 2 = 5 characters
    // without it, 8 - 3 = 5 with it.
    EXPECT_EQ(column_position(p, c.next_column), c.next_column - 1 + c.margin);
    print_cut_before(p, c.text, column_position(p, c.next_column));
    p.con.end_line();
    p.con.printer_off();
    EXPECT_EQ(rt.printed, c.printed + "\r\n");
  }
}

}  // namespace
}  // namespace kx::test
