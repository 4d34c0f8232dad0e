// A practice shared by two workstations, set up as docs/shared-use.md says
// (a group, a setgid folder, umask 007, one context file per workstation
// written by kxdata workstations), each run by its own Unix user: the lock
// keeps two note changes apart and the journal names both. Throw-away users
// are made only when the tests run as root; otherwise the tests are skipped.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "records/layouts.h"
#include "runtime/values/text.h"
#include "runtime/values/value.h"
#include "tests/support/fixture.h"
#include "tests/support/pty.h"
#include "tests/support/unix_users.h"

namespace kx {
namespace {

using test::Pty;

const std::string kKxpl = std::string(KX_BINARY_DIR) + "/KXPL";
const std::string kKxdata = std::string(KX_BINARY_DIR) + "/tools/kxdata/kxdata";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class SharedOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!users.missing().empty()) GTEST_SKIP() << "needs two Unix users: " << users.missing();
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0711), 0);  // the users may pass through
    // As the administrator does it, by the guide.
    const std::string g = users.group();
    const std::string setup =
        "'" + kKxdata + "' demo --date " + test::kDemoDate + " --workstations 2 '" + dir +
        "' >/dev/null && chgrp -R " + g + " '" + dir + "' && chmod -R g+rwX,o-rwx '" + dir +
        "' && find '" + dir + "' -type d -exec chmod g+s {} + && echo done";
    ASSERT_EQ(test::command_output(setup), "done\n");
  }
  // The workstation's KXPL as user k, started as the guide's script starts it.
  Pty start(int k, const std::string& id) {
    test::PtyCommand c = users.as(k, "umask 007; exec '" + kKxpl + "' " + id, dir);
    c.env.push_back({"KX_JOURNAL", dir + "/notes.journal"});
    c.env.push_back({"KX_PRINTER", dir + "/printed"});
    return Pty(c);
  }
  std::string holder() const {
    return as_string(test::read_record(dir + "/DRGLOCK", 10, "s", 1).at(0));
  }
  // Patient n's two note lines as PMAS2 and PTNOTES hold them.
  std::vector<std::string> note_of(double n) const {
    const std::string text = as_string(test::read_record(dir + "/PMAS2", 50, "s", n).at(0));
    const double link = numeric_value(layout::get(text, layout::pmas2::kNoteLink));
    if (link <= 0) return {};
    const std::vector<Value> first = test::read_record(dir + "/PTNOTES", 100, "sr", link);
    std::vector<std::string> lines{as_string(first.at(0))};
    if (as_real(first.at(1)) > 0) {
      lines.push_back(
          as_string(test::read_record(dir + "/PTNOTES", 100, "si", as_real(first.at(1))).at(0)));
    }
    return lines;
  }
  static void at_main_menu(Pty& tty) {
    ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
  }
  static void at_patient_prompt(Pty& tty) {
    ASSERT_TRUE(tty.wait_for_screen(11, 4, "Enter Patient Name or Number: "))
        << tty.screen().dump();
  }
  static void at_note_lines(Pty& tty) {
    ASSERT_TRUE(tty.wait_for_screen(13, 0, "1) ")) << tty.screen().dump();
  }
  // The patient prompt, then the main menu left: the run ends.
  static void leave(Pty& tty) {
    tty.send("\r");
    ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
    tty.send("\r");
    EXPECT_EQ(tty.wait_exit(), 0);
  }

  test::UnixUsers users{2};
  test::TempDir tmp;
  std::string dir = tmp.file("practice");
};

TEST_F(SharedOffice, EachUserChecksTheFolderWithoutAFailure) {
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(users.user(k));
    const std::string out = users.output_as(k, "'" + kKxdata + "' check '" + dir + "'");
    EXPECT_NE(out.find(" 0 FAIL\n"), std::string::npos) << out;
    EXPECT_NE(out.find("OK    workstations"), std::string::npos) << out;
  }
}

TEST_F(SharedOffice, TwoWorkstationsOnOnePatientsNoteLoseNoChange) {
  Pty one = start(0, "1");
  Pty two = start(1, "2");
  at_main_menu(one);
  at_main_menu(two);
  if (HasFatalFailure()) return;

  // Workstation 1 on patient 9's note lines: it holds the lock.
  one.send("9C\r");
  at_note_lines(one);
  if (HasFatalFailure()) return;
  EXPECT_EQ(holder(), "1");

  // Workstation 2 asks for the same note: told, and who has it.
  two.send("9C\r");
  ASSERT_TRUE(two.wait_for_screen(22, 0, "UNSUCCESSFUL ACCESS TO PATIENT FILES."))
      << two.screen().dump();
  EXPECT_TRUE(two.screen().has(21, 0, "PATIENT FILES IN USE BY WORKSTATION 1"))
      << two.screen().dump();
  EXPECT_EQ(two.output().find("Ledger Note:"), std::string::npos);
  at_patient_prompt(two);
  if (HasFatalFailure()) return;

  one.send("Line from one\r");
  ASSERT_TRUE(one.wait_for_screen(14, 0, "2) ")) << one.screen().dump();
  one.send("\r");
  at_patient_prompt(one);
  if (HasFatalFailure()) return;
  EXPECT_EQ(holder(), "0");

  // Now workstation 2 gets it, sees the first line and adds the second.
  two.send("9C\r");
  at_note_lines(two);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(two.screen().has(10, 4, "Line from one")) << two.screen().dump();
  two.send("\r");
  ASSERT_TRUE(two.wait_for_screen(14, 0, "2) ")) << two.screen().dump();
  two.send("Second from two\r");
  at_patient_prompt(two);
  if (HasFatalFailure()) return;

  leave(one);
  leave(two);
  EXPECT_EQ(note_of(9), (std::vector<std::string>{"Line from one", "Second from two"}));
  EXPECT_EQ(holder(), "0");
  const std::vector<std::string> journal = lines_of(test::read_text_file(dir + "/notes.journal"));
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_NE(journal[0].find(R"("workstation":"1","patient":9)"), std::string::npos) << journal[0];
  EXPECT_NE(journal[1].find(R"("workstation":"2","patient":9)"), std::string::npos) << journal[1];
  EXPECT_NE(journal[1].find(R"("new":["Line from one","Second from two"])"), std::string::npos);
}

TEST_F(SharedOffice, AReadOnlyNotesFileIsToldBeforeTheNoteLines) {
  ASSERT_EQ(::chmod((dir + "/PTNOTES").c_str(), 0444), 0);
  Pty one = start(0, "1");
  at_main_menu(one);
  if (HasFatalFailure()) return;
  one.send("9C\r");
  ASSERT_TRUE(one.wait_for_screen(
      22, 0, "THE NOTE CANNOT BE CHANGED - A FILE IT WRITES CANNOT BE WRITTEN:"))
      << one.screen().dump();
  // The file as the context file names it (the demonstration's folders are "./").
  EXPECT_TRUE(one.screen().has(23, 0, "./PTNOTES: Permission denied")) << one.screen().dump();
  EXPECT_EQ(holder(), "0");
  at_patient_prompt(one);
  if (HasFatalFailure()) return;
  EXPECT_EQ(one.output().find("Ledger Note:"), std::string::npos);
  EXPECT_EQ(holder(), "0");
  leave(one);
  EXPECT_NE(one.output().find("KXPL: the note of patient 9 was not changed: ./PTNOTES cannot be "
                              "written by this user (Permission denied)"),
            std::string::npos)
      << one.output();
}

}  // namespace
}  // namespace kx
