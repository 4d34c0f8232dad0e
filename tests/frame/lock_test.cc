#include "frame/lock.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using test::FakeRuntime;

int count_of(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class LockTest : public test::ProgramTest {
 protected:
  LockTest() { p.ctx[ctx::kWorkstations] = 2; }
  void set_holder(const std::string& id) {
    test::damaged(dir).write_records("DRGLOCK", 10, "s", {{id}});
  }
  std::string holder() const {
    return as_string(test::read_record(file("DRGLOCK"), 10, "s", 1).at(0));
  }
};

TEST_F(LockTest, SingleWorkstationTouchesNoFile) {
  // No DRGLOCK exists: any read or write of it would be an error.
  for (int16_t stations : {int16_t{1}, int16_t{0}, int16_t{-3}}) {
    SCOPED_TRACE(stations);
    p.ctx[ctx::kWorkstations] = stations;
    EXPECT_TRUE(take_lock(p));
    give_lock_back(p);
    EXPECT_FALSE(rt.file_exists("DRGLOCK"));
    EXPECT_FALSE(rt.file_exists("DUMY1"));
  }
  EXPECT_EQ(rt.console, "");
}

TEST_F(LockTest, FreeOrOwnRecordIsTakenAndGivenBack) {
  for (const char* before : {"0", "1"}) {
    SCOPED_TRACE(before);
    set_holder(before);
    rt.remove_file("DUMY1");
    EXPECT_TRUE(take_lock(p));
    EXPECT_EQ(holder(), "1");
    EXPECT_EQ(test::read_text_file(file("DUMY1")), "\"DUMY\"\r\n");
    give_lock_back(p);
    EXPECT_EQ(holder(), "0");
  }
  EXPECT_EQ(count_of(rt.console, "WAITING"), 0);
}

TEST_F(LockTest, HeldByAnotherForGoodGivesUpAfter34Attempts) {
  set_holder("7");
  EXPECT_FALSE(take_lock(p));
  EXPECT_EQ(count_of(rt.console, "WAITING TO ACCESS PATIENT FILES -"), 34);
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(20, 0, "WAITING TO ACCESS PATIENT FILES -")) << s.dump();
  EXPECT_EQ(s.row(22), "UNSUCCESSFUL ACCESS TO PATIENT FILES.") << s.dump();
  EXPECT_EQ(s.cursor_row(), 22);
  EXPECT_EQ(s.cursor_col(), 38);  // no line end after the message
  EXPECT_EQ(rt.paused_ms, 4);     // 4 units of field 50 (1) steps
  EXPECT_EQ(holder(), "7");
  EXPECT_FALSE(rt.file_exists("DUMY1"));
}

TEST_F(LockTest, WaitsBetweenAttemptsAndNamesTheHolder) {
  set_holder("7");
  EXPECT_FALSE(take_lock(p));
  EXPECT_EQ(rt.waited_ms, 33 * 100);  // between the 34 attempts, none after the last
  test::Screen s(rt.console);
  EXPECT_EQ(s.row(21), "PATIENT FILES IN USE BY WORKSTATION 7") << s.dump();
  EXPECT_EQ(s.row(22), "UNSUCCESSFUL ACCESS TO PATIENT FILES.");
}

TEST_F(LockTest, AWindowChangeWhileWaitingRedrawsTheScreenAtOnce) {
  set_holder("7");
  rt.window = {24, 80};
  rt.resize(30, 100);
  const std::string clear = p.ctx[ctx::kClearScreen];
  EXPECT_FALSE(take_lock(p));
  EXPECT_EQ(rt.keys_left(), 0u);  // the change was taken by the wait
  // The repaint clears the terminal, then draws the waiting line again.
  const size_t repaint = rt.console.find(clear);
  ASSERT_NE(repaint, std::string::npos);
  EXPECT_LT(repaint, rt.console.find("WAITING", rt.console.find("WAITING") + 1));
  EXPECT_EQ(rt.waited_ms, 33 * 100);
}

// After giving up, the holder's marker tells whether its process is gone:
// only then does row 23 say so. A holder without a marker (a program that
// takes the lock by record 1 alone) or with its marker locked gets nothing
// more. The cursor stays after the failure message; nothing is freed.
TEST_F(LockTest, AfterGivingUpAFreeRowSaysWhenTheHolderIsGone) {
  struct Case {
    const char* name;
    bool marker, locked;
    std::string row23;
  };
  for (const Case& c :
       {Case{"no marker", false, false, ""},
        Case{"gone", true, false, "WORKSTATION 7 HAS STOPPED BUT HOLDS THE LOCK: kxdata unlock FREES IT."},
        Case{"live", true, true, ""}}) {
    SCOPED_TRACE(c.name);
    rt.console.clear();
    set_holder("7");
    rt.remove_file("DUMY7");
    if (c.marker) test::write_text_file(file("DUMY7"), "\"DUMY\"\r\n");
    std::unique_ptr<File> held;
    if (c.locked) {
      held = rt.open_file("DUMY7", FileMode::kOpen);
      ASSERT_TRUE(held->try_lock_exclusive());
    }
    EXPECT_FALSE(take_lock(p));
    test::Screen s(rt.console);
    EXPECT_EQ(s.row(22), "UNSUCCESSFUL ACCESS TO PATIENT FILES.") << s.dump();
    EXPECT_EQ(s.row(23), c.row23) << s.dump();
    EXPECT_EQ(s.cursor_row(), 22);
    EXPECT_EQ(s.cursor_col(), 38);
    EXPECT_EQ(holder(), "7");
  }
}

// While the lock is held the marker is locked, and only until it is given back.
TEST_F(LockTest, TheMarkerIsLockedWhileTheLockIsHeld) {
  set_holder("0");
  ASSERT_TRUE(take_lock(p));
  EXPECT_EQ(rt.open_file("DUMY1", FileMode::kRead)->locked_elsewhere(), std::optional<bool>(true));
  give_lock_back(p);
  EXPECT_EQ(rt.open_file("DUMY1", FileMode::kRead)->locked_elsewhere(), std::optional<bool>(false));
  EXPECT_EQ(test::read_text_file(file("DUMY1")), "\"DUMY\"\r\n");
}

// Another workstation writes its id after this one's write and before its
// check, then gives the lock back a few attempts later.
class RacingRuntime : public FakeRuntime {
 public:
  using FakeRuntime::FakeRuntime;
  int opens_after_race = -1;
  std::unique_ptr<File> open_file(const std::string& name, FileMode mode) override {
    if (name.ends_with("DUMY1") && mode == FileMode::kCreate && opens_after_race < 0) {
      write_holder("5");
      opens_after_race = 0;
    } else if (name.ends_with("DRGLOCK") && opens_after_race >= 0 && ++opens_after_race == 9) {
      write_holder("0");  // the other one is done
    }
    return FakeRuntime::open_file(name, mode);
  }

 private:
  void write_holder(const std::string& id) {
    FakeRuntime other("/");  // another workstation's own file access
    RecordFile f = RecordFile::open(other, path("DRGLOCK"), 10);
    f.write(1, "s", {id});
  }
};

TEST(LockRaceTest, LosingTheCheckStartsOverAndWaits) {
  test::TempDir dir;
  RacingRuntime rt(dir.path());
  Program p(rt);
  test::set_test_context(p.ctx, dir.path());
  p.ctx[ctx::kWorkstations] = 2;
  test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("0")}});

  EXPECT_TRUE(take_lock(p));
  EXPECT_EQ(as_string(test::read_record(dir.file("DRGLOCK"), 10, "s", 1).at(0)), "1");
  // The check found "5"; the fresh start found it held (two DRGLOCK opens
  // per attempt) until it was given back.
  EXPECT_EQ(count_of(rt.console, "WAITING"), 3);
  EXPECT_EQ(rt.paused_ms, 0);
}

TEST_F(LockTest, FileErrorsReachTheTrapWithTheirStatement) {
  // No DRGLOCK at all in a shared installation.
  EXPECT_THROW(take_lock(p), RuntimeError);
  EXPECT_EQ(p.frame.statement, 1258);
  EXPECT_THROW(give_lock_back(p), RuntimeError);
  EXPECT_EQ(p.frame.statement, 1280);
}

}  // namespace
}  // namespace kx
