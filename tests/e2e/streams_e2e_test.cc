// The built KXPL started with odd standard streams: keys from a pipe that
// ends, stderr closed, stdout closed or full. None of it may write into a
// patient file or end the program with an abort.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "runtime/values/value.h"
#include "tests/support/demo_test.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

const std::string kProgram = std::string(KX_BINARY_DIR) + "/KXPL";
constexpr int kDeadlineMs = 20000;

// Where a standard stream of the child goes: closed, or a path opened for it.
struct Stream {
  std::optional<std::string> path;  // nothing: closed
  int flags = O_WRONLY | O_CREAT | O_TRUNC;
  bool broken_pipe = false;         // a pipe whose reader has gone (path unused)
};

struct Outcome {
  std::optional<int> status;  // exit status, 128 + signal; nothing: still running at the deadline
};

// Runs KXPL 1 in dir with keys on a pipe that ends after them.
Outcome run_kxpl(const std::string& dir, const std::string& keys, const Stream& out,
             const Stream& err) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[0], 0);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    int fd = 1;
    for (const Stream* s : {&out, &err}) {
      ::close(fd);
      if (s->broken_pipe) {
        int p[2];
        if (::pipe(p) != 0) ::_exit(120);
        ::close(p[0]);
        if (::dup2(p[1], fd) != fd) ::_exit(120);
        ::close(p[1]);
      } else if (s->path && ::open(s->path->c_str(), s->flags, 0644) != fd) {
        ::_exit(120);
      }
      ++fd;
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(121);
    ::unsetenv("KX_HANDOFF");
    ::setenv("KX_PRINTER", (dir + "/printed").c_str(), 1);
    ::execl(kProgram.c_str(), kProgram.c_str(), "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[0]);
  ::signal(SIGPIPE, SIG_IGN);
  if (::write(pipe_fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    ADD_FAILURE() << "keys not sent";
  }
  ::close(pipe_fds[1]);
  Outcome r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return r;
}

class StreamsEndToEnd : public test::EndToEndTest {};

// The keys of a patient search, then the end of the input: the program ends
// with its message, which must go nowhere near PMAS.
TEST_F(StreamsEndToEnd, EndOfInputWithStderrClosedLeavesThePatientFilesAlone) {
  const std::string before = test::read_text_file(dir.file("PMAS"));
  const Outcome r = run_kxpl(dir.path(), "SI\rC\r", Stream{dir.file("screen")}, Stream{});
  ASSERT_TRUE(r.status.has_value());
  EXPECT_EQ(*r.status, 1);
  EXPECT_TRUE(test::read_text_file(dir.file("PMAS")) == before) << "PMAS changed";
}

TEST_F(StreamsEndToEnd, EndOfInputIsToldOnStderr) {
  const Outcome r = run_kxpl(dir.path(), "SI\rC\r", Stream{dir.file("screen")}, Stream{dir.file("err")});
  ASSERT_TRUE(r.status.has_value());
  EXPECT_EQ(*r.status, 1);
  EXPECT_EQ(test::read_text_file(dir.file("err")), "KXPL: end of keyboard input\n");
}

// A screen nobody can see ends the program with status 3 and the reason on
// stderr, never an abort: from the first screen on, and after an error report.
TEST_F(StreamsEndToEnd, AnUnwritableTerminalEndsWithAClearStatus) {
  struct Case {
    const char* what;
    Stream out;
    std::string keys;
    std::string reason;
  } cases[] = {
      {"full", Stream{"/dev/full", O_WRONLY}, "SI\rC\r", "No space left on device"},
      {"reader gone", Stream{std::nullopt, 0, true}, "\r\r", "Broken pipe"},
      {"full, after a damaged PMAS", Stream{"/dev/full", O_WRONLY}, "1V\r", "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what).find("damaged") != std::string::npos) {
      test::damaged(dir).set_bytes("PMAS", "short");
    }
    const Outcome r = run_kxpl(dir.path(), c.keys, c.out, Stream{dir.file("err")});
    ASSERT_TRUE(r.status.has_value());
    EXPECT_EQ(*r.status, 3);
    EXPECT_EQ(test::read_text_file(dir.file("err")),
              "KXPL: cannot write to the terminal: " + c.reason + "\n");
  }
}

// A shared installation whose keys end on the note screen, the lock taken.
TEST_F(StreamsEndToEnd, EndOfInputOnTheNoteScreenGivesTheLockBack) {
  test::write_practice(dir.path(), test::shared(test::demo_practice()));
  const Outcome r =
      run_kxpl(dir.path(), "1C\rHalf a no", Stream{dir.file("screen")}, Stream{dir.file("err")});
  ASSERT_TRUE(r.status.has_value());
  EXPECT_EQ(*r.status, 1);
  EXPECT_NE(test::read_text_file(dir.file("screen")).find("Ledger Note:"), std::string::npos);
  EXPECT_EQ(as_string(test::read_record(dir.file("DRGLOCK"), 10, "s", 1).at(0)), "0");
  EXPECT_EQ(test::read_text_file(dir.file("err")), "KXPL: end of keyboard input\n");
}

}  // namespace
}  // namespace kx
