// The built KXPL of a shared installation ended by a signal while the note
// screen holds the patient-file lock: the lock is given back before the
// program ends (the end of the input: streams_e2e_test.cc).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "runtime/value.h"
#include "tests/support/fixture.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;

class LockEndToEnd : public ::testing::Test {
 protected:
  LockEndToEnd() {
    const rlimit no_core{0, 0};  // SIGQUIT ends the program without a core file
    ::setrlimit(RLIMIT_CORE, &no_core);
    test::write_demo(dir.path());
    test::make_shared_installation(dir);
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
  test::TempDir dir;
};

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
