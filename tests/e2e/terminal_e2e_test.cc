// The built KXPL in a pseudo-terminal: the screen repainted after window-size
// changes, the size line of a small window, and the terminal given back on
// every way out, the code-3 key and ending signals included.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/demo_test.h"
#include "tests/support/fixture.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;

constexpr const char* kRmcup = "\x1b[?1049l";  // xterm's, the terminal the tests run
const std::string kMenuPrompt = "Please enter your choice: ";

class TerminalEndToEnd : public test::EndToEndTest {};

// Takes a snapshot with half an answer typed, then requires both the return to full size and
// Ctrl+L to reproduce its 24 rows and cursor position, so the unfinished input has to survive each
// repaint.
TEST_F(TerminalEndToEnd, ResizeShowsTheSizeLineThenRepaintsAsCtrlLDoes) {
  Pty tty(test::kxpl_in(dir.path()));
  ASSERT_TRUE(tty.wait_for_screen(14, 4, kMenuPrompt)) << tty.screen().dump();
  tty.send("S");  // half an answer
  // The prompt starts at column 4 and is 26 characters long, so the first typed character lands at
  // column 30.
  ASSERT_TRUE(tty.wait_for_screen(14, 30, "S")) << tty.screen().dump();
  const test::Screen before = tty.screen();

  // Searches start at this offset; without it, the later wait for the prompt would match the first
  // painting still held in the output.
  size_t from = tty.output().size();
  // resize takes rows before columns, while the message gives columns first: 70 x 20.
  tty.resize(20, 70);
  ASSERT_TRUE(tty.wait_for("The window is 70 x 20; KXPL needs 80 x 24.", from)) << tty.screen().dump();
  EXPECT_EQ(tty.screen().row(14), "");
  from = tty.output().size();
  tty.resize(24, 80);
  ASSERT_TRUE(tty.wait_for(kMenuPrompt, from)) << tty.screen().dump();
  ASSERT_TRUE(tty.wait_for_screen(14, 30, "S"));
  // The prompt row can be complete before row 9 is, so wait for that one too before comparing the
  // whole screen.
  tty.read_until([&](const std::string& out) { return test::Screen(out).row(9) == before.row(9); });
  const test::Screen after = tty.screen();
  for (int r = 0; r < 24; ++r) EXPECT_EQ(after.row(r), before.row(r)) << after.dump();
  EXPECT_EQ(after.cursor_row(), before.cursor_row());
  EXPECT_EQ(after.cursor_col(), before.cursor_col());

  // Ctrl+L repaints the same screen.
  from = tty.output().size();
  tty.send("\x0c");
  ASSERT_TRUE(tty.wait_for("\x1b[2J", from));
  // Output arrives piecemeal, so each attempt replays it into a new Screen until all rows and the
  // cursor match.
  const bool same = tty.read_until([&](const std::string& out) {
    const test::Screen now(out);
    for (int r = 0; r < 24; ++r) {
      if (now.row(r) != before.row(r)) return false;
    }
    return now.cursor_row() == before.cursor_row() && now.cursor_col() == before.cursor_col();
  });
  EXPECT_TRUE(same) << tty.screen().dump();

  tty.send("\x7f\r");  // the answer emptied: the run ends
  EXPECT_EQ(tty.wait_exit(), 0);
}

TEST_F(TerminalEndToEnd, CodeThreeKeyGivesTheTerminalBack) {
  Pty tty(test::kxpl_in(dir.path()));
  ASSERT_TRUE(tty.wait_for_screen(14, 4, kMenuPrompt)) << tty.screen().dump();
  // Echo must be off here, or finding it on after the exit would prove nothing.
  ASSERT_FALSE(tty.echo_on());
  const size_t from = tty.output().size();
  // Built by count because a string made from the literal "\0" would be empty and send no byte.
  tty.send(std::string(1, '\0'));  // Ctrl+@: 0 then 3
  EXPECT_EQ(tty.wait_exit(), 0);
  EXPECT_TRUE(tty.echo_on());
  EXPECT_TRUE(tty.canonical_on());
  EXPECT_NE(tty.output().find(kRmcup, from), std::string::npos);
}

TEST_F(TerminalEndToEnd, EndingSignalsGiveTheTerminalBack) {
  for (int sig : {SIGUSR1, SIGALRM, SIGUSR2, SIGTERM}) {
    SCOPED_TRACE(sig);
    Pty tty(test::kxpl_in(dir.path()));
    ASSERT_TRUE(tty.wait_for_screen(14, 4, kMenuPrompt)) << tty.screen().dump();
    ASSERT_FALSE(tty.canonical_on());
    const size_t from = tty.output().size();
    ASSERT_EQ(::kill(tty.pid(), sig), 0);
    // The expected status is 128 plus the signal number, so SIGTERM, 15, gives 143.
    EXPECT_EQ(tty.wait_exit(), 128 + sig);
    EXPECT_TRUE(tty.echo_on());
    EXPECT_TRUE(tty.canonical_on());
    EXPECT_NE(tty.output().find(kRmcup, from), std::string::npos);
  }
}

TEST_F(TerminalEndToEnd, UnknownCharacterSetIsRefusedAtStart) {
  test::PtyCommand c = test::kxpl_in(dir.path());
  c.env.emplace_back("KX_CHARSET", "NOSUCHSET");
  Pty tty(c);
  EXPECT_EQ(tty.wait_exit(), 2);
  EXPECT_NE(tty.output().find("KXPL: KX_CHARSET names NOSUCHSET, which is not a character set iconv knows"),
            std::string::npos)
      << tty.output();
  EXPECT_TRUE(tty.echo_on());
}

}  // namespace
}  // namespace kx
