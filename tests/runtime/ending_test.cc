// The real runtime's ways to end while something must be given back first:
// a signal recorded while the end is deferred, reports for stderr at the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "runtime/error.h"
#include "runtime/posix_runtime.h"

namespace kx {
namespace {

struct ChildEnd {
  int status = -1;  // exit status, or 128 + the signal
  std::string err;  // what it wrote to stderr
};

// Runs body with a PosixRuntime in a child whose stdin is a pipe kept open
// (no key ever comes) and whose stderr is captured.
ChildEnd in_child(const std::function<void(PosixRuntime&)>& body) {
  int keys[2], err[2];
  EXPECT_EQ(::pipe(keys), 0);
  EXPECT_EQ(::pipe(err), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};  // SIGQUIT ends without a core file
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::dup2(keys[0], 0);
    ::dup2(err[1], 2);
    ::close(err[0]);
    char arg0[] = "KXPL";
    char* argv[] = {arg0, nullptr};
    try {
      PosixRuntime rt(1, argv);
      body(rt);
    } catch (...) {
      ::_exit(90);
    }
    ::_exit(91);
  }
  ::close(keys[0]);
  ::close(err[1]);
  ChildEnd end;
  char buf[512];
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    end.err.append(buf, static_cast<size_t>(n));
  }
  ::close(err[0]);
  ::close(keys[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return end;
}

TEST(Ending, ReportsGoToStderrAtTheEnd) {
  const ChildEnd end = in_child([](PosixRuntime& rt) {
    rt.report_at_end("KXPL: the lock\x1b[2J stays");
    rt.end_program(1);
  });
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.err, "KXPL: the lock^[[2J stays\n");
}

// While deferred a signal only wakes the key wait, which throws EndRequested;
// lifting the deferral ends the program by that signal, after the reports.
TEST(Ending, ASignalWhileDeferredEndsOnceTheDeferralIsLifted) {
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    const ChildEnd end = in_child([sig](PosixRuntime& rt) {
      rt.defer_ending(true);
      ::raise(sig);  // recorded only: the child goes on
      try {
        rt.wait_key();
        ::_exit(92);
      } catch (const EndRequested&) {
      }
      rt.report_at_end("KXPL: given back");
      rt.defer_ending(false);
      ::_exit(93);  // not reached: the signal ends the child
    });
    EXPECT_EQ(end.status, 128 + sig);
    EXPECT_EQ(end.err, "KXPL: given back\n");
  }
}

TEST(Ending, ASignalWhileNotDeferredEndsAtOnce) {
  const ChildEnd end = in_child([](PosixRuntime&) {
    ::raise(SIGTERM);
    ::_exit(94);
  });
  EXPECT_EQ(end.status, 128 + SIGTERM);
}

}  // namespace
}  // namespace kx
