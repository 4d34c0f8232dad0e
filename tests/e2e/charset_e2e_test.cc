// The built KXPL in a pseudo-terminal whose locale uses UTF-8: typed
// characters reach the files as the practice's code-page bytes and the
// code page's texts reach the screen as UTF-8.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/fixture.h"
#include "tests/support/pty.h"
#include "tools/kxdata/commands.h"

namespace kx {
namespace {

using test::Pty;
using test::PtyCommand;

const std::string kPatientPrompt = "Enter Patient Name or Number: ";

class CharsetEndToEnd : public ::testing::Test {
 protected:
  CharsetEndToEnd() {
    std::ostringstream out, err;
    EXPECT_EQ(kxdata::run_command({"demo", dir.path()}, out, err), 0) << err.str();
  }
  PtyCommand utf8_command() const {
    PtyCommand c = test::kxpl_in(dir.path());
    return test::in_utf8_locale(c);
  }
  void leave(Pty& tty) {
    tty.send("\r");  // the main menu
    ASSERT_TRUE(tty.wait_for_screen(9, 30, "SI) SINGLE ledger.")) << tty.screen().dump();
    tty.send("\r");
    EXPECT_EQ(tty.wait_exit(), 0);
  }
  test::TempDir dir;
};

TEST_F(CharsetEndToEnd, NoteTypedInUtf8IsSavedInTheCodePage) {
  Pty tty(utf8_command());
  tty.render_utf8();
  ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
  tty.send("1C\r");
  ASSERT_TRUE(tty.wait_for_screen(13, 0, "1) ")) << tty.screen().dump();
  // "Cafés", two Backspaces (DEL), "é" again, then the euro sign CP437 lacks.
  tty.send("Caf\xC3\xA9s\x7f\x7f\xC3\xA9");
  ASSERT_TRUE(tty.wait_for_screen(13, 4, "Café")) << tty.screen().dump();
  const size_t before_euro = tty.output().size();
  tty.send("\xE2\x82\xAC");
  ASSERT_TRUE(tty.wait_for("\a", before_euro)) << "no bell for a character the code page lacks";
  tty.send(" ok\r");
  ASSERT_TRUE(tty.wait_for_screen(14, 0, "2) ")) << tty.screen().dump();
  EXPECT_TRUE(tty.screen().has(13, 0, "1)  Café ok")) << tty.screen().dump();
  tty.send("\r");
  ASSERT_TRUE(tty.wait_for(kPatientPrompt, before_euro)) << tty.screen().dump();

  const std::string notes = test::read_text_file(dir.file("PTNOTES"));
  EXPECT_NE(notes.find("Caf\x82 ok"), std::string::npos);
  EXPECT_EQ(notes.find('\xC3'), std::string::npos);  // no UTF-8 byte reached the file
  EXPECT_EQ(notes.find('\xE2'), std::string::npos);
  leave(tty);
}

}  // namespace
}  // namespace kx
