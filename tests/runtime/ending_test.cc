// The real runtime's ways to end while something must be given back first:
// a signal recorded while the end is deferred, reports for stderr at the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "runtime/values/error.h"
#include "runtime/host/posix_runtime.h"
#include "tests/support/fixture.h"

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
      const Settings settings = settings_from_environment();
      PosixRuntime rt(1, argv, settings);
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

// The end of the keyboard input ends an open print job first, so that the
// spooler gets all of it, deferred or not.
TEST(Ending, TheKeyboardGoneDuringAPrintJobEndsTheJob) {
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred);
    test::TempDir dir;
    const std::string spooled = dir.file("spooled");
    ::setenv("KX_PRINTER", ("|cat > '" + spooled + "'").c_str(), 1);
    const ChildEnd end = in_child([deferred](PosixRuntime& rt) {
      rt.defer_ending(deferred);
      rt.printer_on({});
      rt.write_printer("Page 1\r\n");
      const int nothing = ::open("/dev/null", O_RDONLY);
      ::dup2(nothing, 0);  // the terminal goes away
      try {
        rt.wait_key();
        ::_exit(95);
      } catch (const EndRequested&) {
      }
      rt.report_at_end("KXPL: given back");
      rt.defer_ending(false);
      ::_exit(96);
    });
    ::unsetenv("KX_PRINTER");
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(test::read_text_file(spooled), "Page 1\r\n");
    EXPECT_EQ(end.err, deferred ? "KXPL: end of keyboard input\nKXPL: given back\n"
                                : "KXPL: end of keyboard input\n");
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
