// The terminal's modes and the signal handlers of the real host, used on
// their own: on a pseudo-terminal, and in forked children for the signals.
#include "runtime/terminal/tty.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/child.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;

// Parent and child take turns: the child writes a marker only after it has changed the mode, so
// once wait_for returns the flags can be checked without a race, and the child then blocks in read
// until the parent sends a key. Exit codes 10, 11 and 12 tell which step failed.
TEST(Tty, RawModeForTheRunNormalModeBack) {
  Pty tty([]() -> int {
    if (!keep_terminal_modes()) return 10;
    set_raw_mode();
    ssize_t ignored = ::write(STDOUT_FILENO, "raw;", 4);
    char key;
    if (::read(STDIN_FILENO, &key, 1) != 1) return 11;  // one byte, no line end needed
    set_normal_mode();
    ignored = ::write(STDOUT_FILENO, "normal;", 7);
    (void)ignored;
    return ::read(STDIN_FILENO, &key, 1) == 1 ? 0 : 12;
  });
  ASSERT_TRUE(tty.wait_for("raw;"));
  EXPECT_FALSE(tty.echo_on());
  EXPECT_FALSE(tty.canonical_on());
  tty.send("x");
  ASSERT_TRUE(tty.wait_for("normal;"));
  EXPECT_TRUE(tty.echo_on());
  EXPECT_TRUE(tty.canonical_on());
  // With canonical mode back, the child's read returns only once a line end arrives, so "y" alone
  // would leave it waiting.
  tty.send("y\n");
  EXPECT_EQ(tty.wait_exit(), 0);
}

TEST(Tty, NotATerminalKeepsNothing) {
  const pid_t pid = test::fork_child([] {
    int fds[2];
    if (::pipe(fds) != 0) return 10;
    ::dup2(fds[0], STDIN_FILENO);
    return keep_terminal_modes() ? 11 : 0;
  });
  EXPECT_EQ(test::wait_child(pid), 0);
}

TEST(Tty, ASignalWhileDeferredIsRecordedAndWakesTheKeyWait) {
  const pid_t pid = test::fork_child([] {
    install_ending_handlers();
    defer_signals(true);
    ::raise(SIGTERM);
    ::raise(SIGHUP);  // the first one counts
    if (recorded_signal() != SIGTERM) return 10;
    pollfd wake{wake_descriptor(), POLLIN, 0};
    // The timeout is 0, so the descriptor must already be readable when the handler has run;
    // nothing here waits for it.
    if (::poll(&wake, 1, 0) != 1) return 11;
    end_by_default_action(recorded_signal());
  });
  EXPECT_EQ(test::wait_child(pid), 128 + SIGTERM);
}

// Deferral covers only some signals: SIGUSR1 and SIGALRM end the child even with it switched on.
// Exit code 10 is reached only if raise returned, that is, if the signal did not end the child.
TEST(Tty, SignalsThatAreNotDeferredEndAtOnce) {
  struct Case {
    bool deferred;
    int sig;
  } cases[] = {{false, SIGTERM}, {false, SIGINT}, {true, SIGUSR1}, {true, SIGALRM},
               {false, SIGIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    const pid_t pid = test::fork_child([&] {
      install_ending_handlers();
      defer_signals(c.deferred);
      ::raise(c.sig);
      return 10;
    });
    EXPECT_EQ(test::wait_child(pid), 128 + c.sig);
  }
}

TEST(Tty, ASignalTheParentIgnoredStaysIgnored) {
  const pid_t pid = test::fork_child([] {
    ::signal(SIGHUP, SIG_IGN);
    // Must come after SIG_IGN is set, since the test is that installing keeps a disposition
    // already there. Were SIGHUP handled or reset to its default, the raise would end the child
    // before it returns 0.
    install_ending_handlers();
    ::raise(SIGHUP);
    return 0;
  });
  EXPECT_EQ(test::wait_child(pid), 0);
}

}  // namespace
}  // namespace kx
