#include "screens/note/note_checks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "screens/note/ledger_note.h"
#include "runtime/values/error.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tools/kxdata/commands.h"

namespace kx {
namespace {

const std::string kPmas2Text = "ABCDEFGHIJKLMN000000abcdefghijklmnopqrstuv";

// Patient 1's note change on a workstation sharing the practice; no keys are
// typed unless a test types them, so a note screen that asks fails the test.
class NoteChecksTest : public test::ProgramTest {
 protected:
  NoteChecksTest() {
    p.frame.current_record = 2;
    p.frame.note_index_present = true;
    p.frame.action = "CH";
    p.ctx[ctx::kWorkstations] = 2;
    test::damaged(dir).write_records("PMAS2", 50, "s", {{kPmas2Text}});
    set_holder("0");
  }
  void set_holder(const std::string& id) {
    test::damaged(dir).write_records("DRGLOCK", 10, "s", {{id}});
  }
  std::string holder() const {
    return as_string(test::read_record(file("DRGLOCK"), 10, "s", 1).at(0));
  }
  bool note_screen_shown() const { return rt.console.find("Ledger Note:") != std::string::npos; }
};

TEST_F(NoteChecksTest, AContextFileHoldingAnotherIdRefusesTheChangeBeforeTheLock) {
  // TMPV2 copied from TMPV1: it says workstation 1, which holds the lock now.
  p.frame.standalone = true;
  p.frame.context_file_id = "2";
  set_holder("1");
  change_ledger_note(p);
  EXPECT_FALSE(note_screen_shown());
  EXPECT_EQ(holder(), "1");  // workstation 1's lock neither taken nor given back
  test::Screen s(rt.console);
  EXPECT_EQ(s.row(22), "THE NOTE CANNOT BE CHANGED - THE CONTEXT FILE NAMES ANOTHER WORKSTATION:")
      << s.dump();
  EXPECT_EQ(s.row(23), "TMPV2 holds the id 1, not 2: write one for each with kxdata workstations");
  EXPECT_EQ(rt.paused_ms, 4);
  ASSERT_EQ(rt.end_reports.size(), 1u);
  EXPECT_NE(rt.end_reports[0].find("the context file TMPV2 holds the workstation id 1, not 2"),
            std::string::npos);

  // Named by its own id the same file lets the change go on.
  p.frame.context_file_id = "1";
  EXPECT_TRUE(note_change_may_start(p));
}

TEST_F(NoteChecksTest, AFileTheChangeCannotWriteIsToldBeforeTyping) {
  for (const char* name : {"PMAS2", "PTNOTES", "DRGLOCK", "DUMY1"}) {
    SCOPED_TRACE(name);
    rt.console.clear();
    rt.end_reports.clear();
    rt.write_refused = {{file(name), "Permission denied"}};
    change_ledger_note(p);
    EXPECT_FALSE(note_screen_shown());
    EXPECT_EQ(holder(), "0");
    test::Screen s(rt.console);
    EXPECT_EQ(s.row(22), "THE NOTE CANNOT BE CHANGED - A FILE IT WRITES CANNOT BE WRITTEN:")
        << s.dump();
    const std::string line = file(name) + ": Permission denied";
    EXPECT_EQ(s.row(23), line.size() <= 79 ? line : "..." + line.substr(line.size() - 76))
        << s.dump();
    ASSERT_EQ(rt.end_reports.size(), 1u);
    EXPECT_EQ(rt.end_reports[0], "KXPL: the note of patient 1 was not changed: " + file(name) +
                                     " cannot be written by this user (Permission denied)");
  }
  // A single workstation takes no lock: its files are not asked for.
  p.ctx[ctx::kWorkstations] = 1;
  rt.write_refused = {{file("DRGLOCK"), "Permission denied"}};
  EXPECT_TRUE(note_change_may_start(p));
}

TEST_F(NoteChecksTest, AWriteThatFailsAfterTheTypingKeepsWhatWasTyped) {
  rt.journal_file = "notes.journal";
  rt.fail_write_number = rt.writes + 4;  // DRGLOCK, DUMY1, DRGLOCK... then a PTNOTES write
  rt.type("Owes since May\rPays Fridays\r");
  EXPECT_THROW(change_ledger_note(p), RuntimeError);
  EXPECT_EQ(holder(), "0");
  const std::string journal = test::read_text_file(file("notes.journal"));
  EXPECT_NE(journal.find(R"("new":["Owes since May","Pays Fridays"],"not_saved":")"),
            std::string::npos)
      << journal;
  ASSERT_FALSE(rt.end_reports.empty());
  EXPECT_NE(rt.end_reports[0].find("the note of patient 1 was NOT saved"), std::string::npos);
  EXPECT_NE(rt.end_reports[0].find("1) Owes since May 2) Pays Fridays; they are kept in the note "
                                   "journal"),
            std::string::npos)
      << rt.end_reports[0];

  std::ostringstream out, err;
  EXPECT_EQ(kxdata::run_command({"journal", file("notes.journal")}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("  NOT SAVED: "), std::string::npos) << out.str();
}

}  // namespace
}  // namespace kx
