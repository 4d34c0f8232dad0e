#include "frame/redraw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "frame/line_input.h"
#include "frame/terminal.h"
#include "runtime/values/charset.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using test::KeysExhausted;
using test::Screen;

// Every cell, its highlight and the cursor of two screens are the same.
void expect_same_screen(const Screen& a, const Screen& b) {
  for (int r = 0; r < 24; ++r) {
    EXPECT_EQ(a.row(r), b.row(r)) << "row " << r << "\n" << b.dump();
    for (int c = 0; c < 80; ++c) EXPECT_EQ(a.reverse(r, c), b.reverse(r, c)) << r << "," << c;
  }
  EXPECT_EQ(a.cursor_row(), b.cursor_row());
  EXPECT_EQ(a.cursor_col(), b.cursor_col());
}

class RedrawTest : public test::ProgramTest {
 protected:
  // A screen with a title, a highlighted word and a line input with "AB"
  // typed, then the keys given; the console when the keys ran out.
  std::string run(const std::function<void()>& keys) {
    clear_screen(p);
    move_to(p, 0, 26);
    p.con.print("T i t l e");
    move_to(p, 20, 5);
    highlight_on(p);
    p.con.print("LIT");
    highlight_off(p);
    p.con.print("plain");
    move_to(p, 14, 4);
    rt.type("AB");
    keys();
    try {
      line_input(p, "Your choice: ", 6);
    } catch (const KeysExhausted&) {
    }
    return rt.console;
  }
  // The console split where the last repaint starts (it resets the highlight,
  // then clears): the terminal may have been written over before it.
  static std::pair<std::string, std::string> at_repaint(const std::string& console) {
    const size_t at = console.rfind("\x1b[0m\x1b[2J");
    EXPECT_NE(at, std::string::npos);
    return {console.substr(0, at), console.substr(at)};
  }
};

constexpr const char* kGarbage = "\x1b[2J\x1b[5;5fGARBAGE\x1b[7m over it \x1b[12;40f";

TEST_F(RedrawTest, CtrlLRepaintsAGarbledScreenExactly) {
  const auto [before, repaint] = at_repaint(run([&] { rt.press(12); }));
  const Screen drawn(before);
  ASSERT_TRUE(drawn.has(14, 4, "Your choice: AB____")) << drawn.dump();
  ASSERT_TRUE(drawn.reverse(20, 5));
  ASSERT_FALSE(drawn.reverse(20, 8));
  expect_same_screen(drawn, Screen(before + kGarbage + repaint));
}

TEST_F(RedrawTest, SmallWindowShowsTheSizeLineThenRepaints) {
  const std::string console = run([&] {
    rt.resize(20, 70);
    rt.type("X");  // typed while the window is too small: dropped
    rt.resize(24, 80);
  });
  const auto [upto_large, repaint] = at_repaint(console);
  const auto [before, size_line] = at_repaint(upto_large);
  const Screen small(before + size_line);
  EXPECT_EQ(small.row(0), "The window is 70 x 20; KXPL needs 80 x 24. Please make it larger.")
      << small.dump();
  EXPECT_EQ(small.row(14), "");
  expect_same_screen(Screen(before), Screen(console));
}

TEST_F(RedrawTest, ResizeWhileLargeRepaints) {
  const auto [before, repaint] = at_repaint(run([&] { rt.resize(30, 100); }));
  expect_same_screen(Screen(before), Screen(before + kGarbage + repaint));
}

TEST_F(RedrawTest, SmallAtTheFirstKeyWait) {
  rt.window = {24, 60};
  run([] {});
  EXPECT_EQ(screen().row(0), "The window is 60 x 24; KXPL needs 80 x 24. Please make it larger.")
      << screen().dump();
}

TEST_F(RedrawTest, RepaintConvertsTextLikePrinting) {
  const Charsets sets = make_charsets("CP437", "UTF-8", "");
  p.con.set_charsets(&sets);
  move_to(p, 3, 2);
  p.con.print("M\x9ALLER");
  const std::string drawn = rt.console;
  rt.console += kGarbage;
  repaint_screen(p);
  const Screen a(Screen::Utf8{}, drawn), b(Screen::Utf8{}, rt.console);
  EXPECT_TRUE(b.has(3, 2, "MÜLLER")) << b.dump();
  EXPECT_EQ(b.row(4), "");
  EXPECT_EQ(a.cursor_col(), b.cursor_col());
}

}  // namespace
}  // namespace kx
