// The built KXPL in a pseudo-terminal on the demo practice: a family head's
// ledger viewed page by page to the family totals screen, and a ledger note
// changed under the lock of a shared installation, then seen on the next view.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/values/value.h"
#include "tests/support/demo_test.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;
using test::PtyCommand;

const std::string kPagePrompt = "Enter page number, or Press RETURN";
const std::string kContinuePrompt = "Press RETURN to continue: ";
const std::string kPatientPrompt = "Enter Patient Name or Number: ";

class ViewEndToEnd : public test::EndToEndTest {
 protected:
  PtyCommand command() const { return test::kxpl_in(dir.path()); }
  // The latest of the prompts shown after byte `from`: its index, or -1 when
  // none came before the deadline.
  static int next_prompt(Pty& tty, size_t& from) {
    return tty.wait_for_latest({kPatientPrompt, kContinuePrompt, kPagePrompt}, from);
  }
  void leave(Pty& tty) {
    tty.send("\r");  // the main menu
    ASSERT_TRUE(tty.wait_for_screen(9, 30, "SI) SINGLE ledger.")) << tty.screen().dump();
    tty.send("\r");
    EXPECT_EQ(tty.wait_exit(), 0);
  }
};

TEST_F(ViewEndToEnd, FamilyHeadPageByPageToTheFamilyTotals) {
  Pty tty(command());
  ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
  tty.send("1V\r");  // patient 1, the head of the ANDERSON family, viewed at once

  size_t from = 0;
  int pages = 0;
  bool totals = false;
  for (int round = 0; round < 40 && !totals; ++round) {
    const int prompt = next_prompt(tty, from);
    ASSERT_GT(prompt, 0) << tty.screen().dump();
    const test::Screen s = tty.screen();
    if (prompt == 2) {
      ++pages;
      EXPECT_TRUE(s.has(10, 65, " Page")) << s.dump();
    }
    totals = s.has(12, 13, "Total Family Account Balance:");
    if (!totals) tty.send("\r");
  }
  ASSERT_TRUE(totals) << tty.screen().dump();
  EXPECT_GE(pages, 3);  // at least one page per member
  const std::string& out = tty.output();
  EXPECT_NE(out.find(" Ledger for: MARY ANDERSON 1-1-2 "), std::string::npos);
  EXPECT_NE(out.find(" Ledger for: TIMMY ANDERSON 3-1-3 "), std::string::npos);
  const test::Screen s = tty.screen();
  EXPECT_TRUE(s.has(14, 0, std::string(77, '-'))) << s.dump();
  EXPECT_TRUE(s.has(15, 0, "|  CURRENT:"));

  tty.send("\r");
  ASSERT_EQ(next_prompt(tty, from), 0) << tty.screen().dump();
  leave(tty);
}

TEST_F(ViewEndToEnd, NoteChangedUnderTheLockShowsOnTheNextView) {
  test::write_practice(dir.path(), test::shared(test::demo_practice()));

  Pty tty(command());
  ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
  tty.send("1C\r");
  ASSERT_TRUE(tty.wait_for_screen(7, 0, "Ledger Note:")) << tty.screen().dump();
  EXPECT_TRUE(tty.screen().has(10, 4, "Prefers statements by mail."));
  ASSERT_TRUE(tty.wait_for_screen(13, 0, "1) ")) << tty.screen().dump();
  tty.send("Call about the May visit\r");
  ASSERT_TRUE(tty.wait_for_screen(14, 0, "2) ")) << tty.screen().dump();
  tty.send("\r");  // line 2 stays
  size_t from = 0;
  ASSERT_EQ(next_prompt(tty, from), 0) << tty.screen().dump();
  EXPECT_EQ(as_string(test::read_record(dir.file("DRGLOCK"), 10, "s", 1).at(0)), "0");
  EXPECT_EQ(test::read_text_file(dir.file("DUMY1")), "\"DUMY\"\r\n");

  tty.send("1V\r");
  ASSERT_GT(next_prompt(tty, from), 0) << tty.screen().dump();
  const test::Screen s = tty.screen();
  EXPECT_TRUE(s.has(20, 1, "Call about the May visit")) << s.dump();
  EXPECT_TRUE(s.has(21, 1, "-Internal: verify new insurance card"));
  EXPECT_TRUE(s.reverse(20, 1));
  tty.send("X\r");
  ASSERT_EQ(next_prompt(tty, from), 0) << tty.screen().dump();
  leave(tty);
}

// The reference folder reached through a link (the context names ./cur/, cur
// a link to v1/), pointed at v2/ while KXPL runs: the next view of the
// patient shows the city of v2's ZIP.
TEST_F(ViewEndToEnd, AFolderLinkPointedElsewhereIsSeenAtTheNextView) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.file("v1"));
  fs::create_directory(dir.file("v2"));
  for (const char* name : {"RVS", "ZIP", "INSURE", "DOCTORS"}) {
    fs::copy_file(dir.file(name), dir.file(std::string("v2/") + name));
    fs::rename(dir.file(name), dir.file(std::string("v1/") + name));
  }
  // v2's ZIP: every city renamed, the ZIP codes (the last five characters) kept.
  std::vector<std::vector<Value>> moved;
  const size_t zips = fs::file_size(dir.file("v1/ZIP")) / 30;
  for (size_t k = 1; k <= zips; ++k) {
    const std::string text =
        as_string(test::read_record(dir.file("v1/ZIP"), 30, "s", static_cast<double>(k)).at(0));
    moved.push_back({"MOVEDTOWN " + text.substr(text.size() - 5)});
  }
  test::damaged(dir).write_records("v2/ZIP", 30, "s", moved);
  fs::create_directory_symlink("v1", dir.file("cur"));
  std::istringstream context(test::read_text_file(dir.file("TMPV1")));
  std::string line, text;
  for (int field = 1; std::getline(context, line); ++field) {
    text += (field == 17 ? std::string("./cur/\r") : line) + "\n";
  }
  test::write_text_file(dir.file("TMPV1"), text);

  Pty tty(command());
  ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
  tty.send("6V\r");
  size_t from = 0;
  ASSERT_GT(next_prompt(tty, from), 0) << tty.screen().dump();
  EXPECT_EQ(tty.output().find("MOVEDTOWN"), std::string::npos);
  tty.send("X\r");
  ASSERT_EQ(next_prompt(tty, from), 0) << tty.screen().dump();

  // ln -sfn v2 cur.tmp; mv -T cur.tmp cur
  fs::create_directory_symlink("v2", dir.file("cur.tmp"));
  fs::rename(dir.file("cur.tmp"), dir.file("cur"));
  const size_t before = tty.output().size();
  tty.send("6V\r");
  ASSERT_GT(next_prompt(tty, from), 0) << tty.screen().dump();
  EXPECT_NE(tty.output().find("MOVEDTOWN", before), std::string::npos) << tty.screen().dump();
  tty.send("X\r");
  ASSERT_EQ(next_prompt(tty, from), 0) << tty.screen().dump();
  leave(tty);
}

}  // namespace
}  // namespace kx
