/*
 * Drives a ScreenShadow with cursor moves, text and clears, then compares its cells, cursor and
 * highlighting with what a terminal would show. Rows and columns count from 0, and the cursor
 * carries over from one call to the next, so the order of the calls matters.
 */
#include "runtime/terminal/screen_shadow.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen.h"

namespace kx {
namespace {

// Trailing blanks are dropped, so an untouched row compares equal to "".
std::string row_of(const ScreenShadow& s, int r) {
  std::string out;
  for (int c = 0; c < ScreenShadow::kCols; ++c) out += s.at(r, c);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(ScreenShadow, TextBackspaceAndLineEnds) {
  ScreenShadow s;
  s.move(3, 10);
  // The backspace goes back onto C, which X overwrites; the return goes to column 0, where Z
  // lands.
  s.text("ABC\bX\rZ");
  EXPECT_EQ(row_of(s, 3), "Z         ABX");
  EXPECT_EQ(s.col(), 1);
  s.line_end();
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.col(), 0);
  s.text("\a\x07" "D");  // a bell shows nothing
  EXPECT_EQ(row_of(s, 4), "D");
}

TEST(ScreenShadow, LastColumnWrapsOnlyAtTheNextCharacter) {
  ScreenShadow s;
  s.move(5, 78);
  s.text("AB");
  EXPECT_EQ(s.row(), 5);
  EXPECT_EQ(s.col(), 79);
  s.text("C");
  EXPECT_EQ(row_of(s, 6), "C");
  s.move(23, 0);
  s.text("LAST");
  // On the bottom row a line end moves everything up by one: LAST from 23 to 22, C from 6 to 5.
  s.line_end();  // scrolls
  EXPECT_EQ(row_of(s, 22), "LAST");
  EXPECT_EQ(row_of(s, 5), "C");
  EXPECT_EQ(row_of(s, 23), "");
}

TEST(ScreenShadow, ClearingAndHighlight) {
  ScreenShadow s;
  for (int r = 0; r < 3; ++r) {
    s.move(r, 0);
    s.text("0123456789");
  }
  s.move(1, 4);
  s.clear_to_end_of_line();
  EXPECT_EQ(row_of(s, 1), "0123");
  s.move(0, 8);
  s.clear_to_end_of_screen();
  EXPECT_EQ(row_of(s, 0), "01234567");
  EXPECT_EQ(row_of(s, 2), "");
  s.set_highlight(true);
  s.text("H");
  s.set_highlight(false);
  s.text("n");
  EXPECT_TRUE(s.highlighted(0, 8));
  EXPECT_FALSE(s.highlighted(0, 9));
  s.clear();
  EXPECT_EQ(row_of(s, 0), "");
  EXPECT_FALSE(s.highlighted(0, 8));
  EXPECT_EQ(s.row(), 0);  // the cursor stays, as ESC [ 2 J leaves it
  EXPECT_EQ(s.col(), 10);
}

}  // namespace
}  // namespace kx
