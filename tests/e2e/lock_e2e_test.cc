// The built KXPL of a shared installation ended by a signal while the note
// screen holds the patient-file lock: the lock is given back before the
// program ends (the end of the input: streams_e2e_test.cc).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sstream>
#include <string>

#include "runtime/values/value.h"
#include "tools/kxdata/commands.h"
#include "tests/support/demo_test.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;

class LockEndToEnd : public test::EndToEndTest {
 protected:
  LockEndToEnd() : EndToEndTest(test::shared(test::demo_practice())) {
    const rlimit no_core{0, 0};  // SIGQUIT ends the program without a core file
    ::setrlimit(RLIMIT_CORE, &no_core);
    test::write_workstations(dir.path(), 2);
  }
  std::string holder() const {
    return as_string(test::read_record(dir.file("DRGLOCK"), 10, "s", 1).at(0));
  }
  // Patient 1's note screen, the lock taken.
  void open_note_screen(Pty& tty) {
    ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
    tty.send("1C\r");
    ASSERT_TRUE(tty.wait_for_screen(13, 0, "1) ")) << tty.screen().dump();
    ASSERT_EQ(holder(), "1");
  }
  // kxdata unlock DIR [--yes]: the status and what it wrote.
  std::pair<int, std::string> unlock(bool yes) {
    std::ostringstream out, err;
    std::vector<std::string> args = {"unlock", dir.path()};
    if (yes) args.push_back("--yes");
    const int status = kxdata::run_command(args, out, err);
    return {status, out.str() + err.str()};
  }
  // Workstation 2 of the same practice.
  test::PtyCommand second_workstation() {
    test::PtyCommand c = test::kxpl_in(dir.path());
    c.args = {"2"};
    return c;
  }
};

// A live holder's lock is never freed by hand; once its process is killed,
// kxdata unlock tells it is gone, frees it, and the next workstation gets in.
TEST_F(LockEndToEnd, UnlockRefusesALiveHolderAndFreesItOnceItIsKilled) {
  Pty holder_tty(test::kxpl_in(dir.path()));
  open_note_screen(holder_tty);
  if (HasFatalFailure()) return;
  auto [refused, said] = unlock(true);
  EXPECT_EQ(refused, 1);
  EXPECT_NE(said.find("the holder is a live KXPL process (its marker DUMY1 is locked)"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("refused: the lock is held by workstation \"1\" since "), std::string::npos)
      << said;
  EXPECT_EQ(holder(), "1");

  ASSERT_EQ(::kill(holder_tty.pid(), SIGKILL), 0);
  EXPECT_EQ(holder_tty.wait_exit(), 128 + SIGKILL);
  EXPECT_EQ(holder(), "1");  // a kill gives nothing back

  // The next workstation gives up as before, and its free row says why.
  {
    Pty next(second_workstation());
    ASSERT_TRUE(next.wait_for_screen(14, 4, "Please enter your choice: ")) << next.screen().dump();
    next.send("1C\r");
    ASSERT_TRUE(next.wait_for_screen(22, 0, "UNSUCCESSFUL ACCESS TO PATIENT FILES.")) << next.screen().dump();
    EXPECT_TRUE(next.wait_for_screen(
        23, 0, "WORKSTATION 1 HAS STOPPED BUT HOLDS THE LOCK: kxdata unlock FREES IT."))
        << next.screen().dump();
    ::kill(next.pid(), SIGTERM);
    next.wait_exit();
  }

  auto [freed, told] = unlock(true);
  EXPECT_EQ(freed, 0) << told;
  EXPECT_NE(told.find("gone (its marker DUMY1 is there and not locked)"), std::string::npos) << told;
  EXPECT_EQ(holder(), "0");
  Pty next(second_workstation());
  ASSERT_TRUE(next.wait_for_screen(14, 4, "Please enter your choice: ")) << next.screen().dump();
  next.send("1C\r");
  ASSERT_TRUE(next.wait_for_screen(13, 0, "1) ")) << next.screen().dump();
  EXPECT_EQ(holder(), "2");
}

TEST_F(LockEndToEnd, ASignalOnTheNoteScreenGivesTheLockBack) {
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    Pty tty(test::kxpl_in(dir.path()));
    open_note_screen(tty);
    if (HasFatalFailure()) return;
    tty.send("Half a no");  // a line being typed
    ASSERT_TRUE(tty.wait_for("Half a no"));
    ASSERT_EQ(::kill(tty.pid(), sig), 0);
    EXPECT_EQ(tty.wait_exit(), 128 + sig);
    EXPECT_EQ(holder(), "0");
    EXPECT_TRUE(tty.echo_on());  // the terminal restored all the same
    EXPECT_TRUE(tty.canonical_on());
  }
}

TEST_F(LockEndToEnd, AHangUpOnTheNoteScreenGivesTheLockBack) {
  Pty tty(test::kxpl_in(dir.path()));
  open_note_screen(tty);
  if (HasFatalFailure()) return;
  tty.hang_up();
  const std::optional<int> status = tty.wait_exit();
  ASSERT_TRUE(status.has_value());
  // SIGHUP, or the end of the input when that is seen first.
  EXPECT_TRUE(*status == 128 + SIGHUP || *status == 1) << *status;
  EXPECT_EQ(holder(), "0");
}

}  // namespace
}  // namespace kx
