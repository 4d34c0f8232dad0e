// The lock is given back on every way out once this workstation's id may
// stand in DRGLOCK: an error while it is taken or while the note is changed,
// an end (a signal, the end of the input) on the note screen, the key that
// ends at once. What cannot be given back is reported for stderr.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "screens/note/ledger_note.h"
#include "frame/lock.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/read_only.h"

namespace kx {
namespace {

const std::string kPmas2Text = "ABCDEFGHIJKLMN000000abcdefghijklmnopqrstuv";

class GiveBackTest : public test::ProgramTest {
 protected:
  GiveBackTest() {
    p.ctx[ctx::kWorkstations] = 2;     // shared use
    p.ctx[ctx::kWorkstationId] = "3";  // workstation 3: marker DUMY3
    p.frame.current_record = 2;
    p.frame.action = "CH";
    p.frame.note_index_present = true;
    test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("0")}});
    test::damaged(dir).write_records("PMAS2", 50, "s", {{kPmas2Text}});
  }
  std::string holder() const {
    return as_string(test::read_record(file("DRGLOCK"), 10, "s", 1).at(0));
  }
  // The error text the step gave, "" when none.
  static std::string error_of(const std::function<void()>& step) {
    try {
      step();
    } catch (const RuntimeError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(GiveBackTest, AnErrorWhileTakingTheLockGivesItBack) {
  struct Case {
    const char* what;
    bool marker_is_folder;
    int failing_write;  // 1 the id, 2 the marker
    std::string error;
    int statement;
  } cases[] = {
      {"marker is a folder", true, 0, "Cannot open " + file("DUMY3") + ": Is a directory", 1269},
      {"marker write fails", false, 2, "Cannot write " + file("DUMY3") + ": injected fault", 1270},
      {"id write fails", false, 1, "Cannot write " + file("DRGLOCK") + ": injected fault", 1259},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::rmdir(file("DUMY3").c_str());
    rt.remove_file("DUMY3");
    if (c.marker_is_folder) {
      ASSERT_EQ(::mkdir(file("DUMY3").c_str(), 0755), 0);
    }
    rt.writes = 0;
    rt.fail_write_number = c.failing_write;
    EXPECT_EQ(error_of([&] { take_lock(p); }), c.error);
    EXPECT_EQ(p.frame.statement, c.statement);  // the report names the failing step
    EXPECT_EQ(holder(), "0");
    EXPECT_FALSE(p.lock.id_may_stand);
    EXPECT_FALSE(rt.ending_deferred);
    EXPECT_TRUE(rt.end_reports.empty());
  }
}

TEST_F(GiveBackTest, TheEndIsDeferredOnlyWhileTheLockIsHeld) {
  EXPECT_TRUE(take_lock(p));
  EXPECT_EQ(holder(), "3");
  EXPECT_TRUE(rt.ending_deferred);
  give_lock_back(p);
  EXPECT_EQ(holder(), "0");
  EXPECT_FALSE(rt.ending_deferred);
  // Held by another for good: nothing written, nothing deferred.
  test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("7")}});
  EXPECT_FALSE(take_lock(p));
  EXPECT_FALSE(rt.ending_deferred);
  EXPECT_EQ(holder(), "7");
}

// A signal or the end of the input while the note screen waits for a line.
TEST_F(GiveBackTest, AnEndOnTheNoteScreenGivesTheLockBackFirst) {
  for (const char* typed : {"", "First line\r"}) {
    SCOPED_TRACE(typed);
    rt.type(typed);
    rt.end_input();
    EXPECT_THROW(change_ledger_note(p), EndRequested);
    EXPECT_EQ(holder(), "0");
    EXPECT_FALSE(rt.ending_deferred);
    EXPECT_FALSE(rt.file_exists("PTNOTES"));  // nothing of the note was written
  }
}

TEST_F(GiveBackTest, TheKeyThatEndsAtOnceGivesTheLockBack) {
  rt.press_extended(3);
  EXPECT_THROW(change_ledger_note(p), ProgramEnded);
  EXPECT_EQ(rt.ended, 0);
  EXPECT_EQ(holder(), "0");
  EXPECT_FALSE(rt.ending_deferred);
}

TEST_F(GiveBackTest, AnIdWrittenByAnotherWorkstationStays) {
  // The lock was taken; then another workstation's id came (a workstation
  // that speaks only the record protocol). The way out leaves it.
  EXPECT_TRUE(take_lock(p));
  test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("5")}});
  give_lock_back_on_the_way_out(p);
  EXPECT_EQ(holder(), "5");
  EXPECT_FALSE(p.lock.id_may_stand);
  EXPECT_FALSE(rt.ending_deferred);
}

TEST_F(GiveBackTest, ALockThatCannotBeGivenBackIsReported) {
  // Writes: 1 the id, 2 the marker; the third, the give-back, fails.
  rt.fail_write_number = 3;
  rt.end_input();
  EXPECT_THROW(change_ledger_note(p), EndRequested);
  EXPECT_EQ(holder(), "3");
  ASSERT_EQ(rt.end_reports.size(), 1u);
  EXPECT_EQ(rt.end_reports[0], "KXPL: the patient-file lock " + file("DRGLOCK") +
                                   " may still name workstation 3 (Cannot write " +
                                   file("DRGLOCK") +
                                   ": injected fault); it must be set free by hand");
  EXPECT_FALSE(rt.ending_deferred);

  // The same on the normal way, after the note was written: the error goes on.
  rt.end_reports.clear();
  rt.writes = 0;
  rt.fail_write_number = 6;  // id, marker, notes header, line 1, PMAS2, give-back
  rt.type("A line\r\r");
  EXPECT_EQ(error_of([&] { change_ledger_note(p); }),
            "Cannot write " + file("DRGLOCK") + ": injected fault");
  EXPECT_EQ(p.frame.statement, 1280);
  EXPECT_EQ(rt.end_reports.size(), 1u);
  EXPECT_FALSE(rt.ending_deferred);
}

// A PTNOTES that may not be written (a read-only file or mount): the operator
// is told, with the reason, before anything is typed, and the lock stays free.
TEST_F(GiveBackTest, AReadOnlyNotesFileNamesTheReasonBeforeTheNoteLines) {
  test::damaged(dir).write_records("PTNOTES", 100, "r", {{2.0}});
  p.frame.notes_file_present = true;
  const auto answer = test::with_read_only_file(file("PTNOTES"), [&] {
    rt.type("A line\r\r");
    const std::string error = error_of([&] { change_ledger_note(p); });
    const bool note_screen = rt.console.find("Ledger Note:") != std::string::npos;
    return error + "|" + holder() + "|" + std::to_string(rt.keys_left()) + "|" +
           std::to_string(note_screen) + "|" + test::Screen(rt.console).row(23);
  });
  if (!answer) GTEST_SKIP() << "no user namespace for a read-only mount";
  // No error, the lock free, no key read, no note screen; the reason on row 23.
  EXPECT_EQ(*answer, "|0|8|0|" + file("PTNOTES") + ": Read-only file system");
}

}  // namespace
}  // namespace kx
