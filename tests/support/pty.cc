/*
 * Drives a child process through the master side of a pseudo-terminal. Both constructors fork
 * through start, and the waits all come down to pump, which appends what arrives to out_ and
 * answers cursor queries on the way. Conditions are tested against the whole of out_, so callers
 * keep a byte offset to tell new output from old. closed_ records that no more output can come,
 * and status_ keeps the exit status once the child has been reaped.
 */
#include "tests/support/pty.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/child.h"

namespace kx::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as a wait without end.
int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

int result_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Pty::Pty(const PtyCommand& command) {
  // Everything the child needs is prepared before fork.
  std::vector<std::string> words{command.program};
  words.insert(words.end(), command.args.begin(), command.args.end());
  start([&] {
    ::setenv("TERM", "xterm", 1);
    // Removal comes before setting, so a name in both lists ends up set; TERM is set earlier
    // still, so either list can override it.
    for (const auto& name : command.unset) ::unsetenv(name.c_str());
    for (const auto& [name, value] : command.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (!command.dir.empty() && ::chdir(command.dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    // argv points into the strings of words, which must stay unchanged until execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(command.program.c_str(), argv.data());
    ::_exit(127);
  });
}

Pty::Pty(const std::function<int()>& body) {
  start([&] {
    ::setenv("TERM", "xterm", 1);
    run_child_body(body);
  });
}

void Pty::start(const std::function<void()>& child) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  std::fflush(nullptr);  // what the parent has buffered is not written twice
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // The 127 only completes the lambda's int result for a command, whose child has already left
    // through execv or _exit.
    run_child_body([&] {
      child();
      return 127;
    });
  }
}

Pty::~Pty() {
  // A reaped pid may already belong to another process, so the signal goes out only while no
  // status is held. The blocking reap then leaves no zombie behind.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
}

void Pty::resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ failed");
}

// A write may take only part of the bytes, so the rest is sent again. Any error but EINTR, such as
// a terminal already hung up, drops the remaining bytes without a report.
void Pty::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void Pty::hang_up() {
  if (master_ >= 0) ::close(master_);
  // Keeps the destructor from closing the descriptor a second time; closed_ makes later pumps
  // return false at once.
  master_ = -1;
  closed_ = true;
}

// True means only that the terminal is still open: a timeout or an interrupted call gives true
// with nothing added to out_.
bool Pty::pump(int timeout_ms) {
  if (closed_) return false;
  pollfd pfd{master_, POLLIN, 0};
  int r = ::poll(&pfd, 1, timeout_ms);
  if (r < 0) return errno == EINTR;
  if (r == 0) return true;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {  // EIO: every process left the terminal
    closed_ = true;
    return false;
  }
  out_.append(buf, static_cast<size_t>(n));
  if (answer_cursor_) {
    size_t count = 0;
    // Searches the whole output again, so a query split between two reads is still found once its
    // last byte arrives. queries_seen_ holds how many were answered before, and those are skipped.
    for (size_t at = out_.find("\x1b[6n"); at != std::string::npos; at = out_.find("\x1b[6n", at + 1)) {
      if (++count <= queries_seen_) continue;
      // Rendering stops just before the query, so the answer is the position at that moment and
      // not after later output. Reports count from 1: a cursor at row 0, column 0 is answered with
      // ESC [ 1 ; 1 R.
      const Screen s = render(out_.substr(0, at));
      send("\x1b[" + std::to_string(s.cursor_row() + 1) + ";" + std::to_string(s.cursor_col() + 1) +
           "R");
    }
    queries_seen_ = count;
  }
  return true;
}

bool Pty::reap(bool block) {
  // waitpid hands out a status only once, so the stored one answers every later call.
  if (status_) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // With WNOHANG waitpid returns 0 while the child still runs, which ends here as false.
  if (r != pid_) return false;
  status_ = result_of(status);
  return true;
}

bool Pty::read_until(const std::function<bool(const std::string&)>& done, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The condition is tested before the deadline, so even a timeout of 0 looks once at what has
    // already been read.
    if (done(out_)) return true;
    if (ms_left(deadline) == 0) return false;
    if (!pump(std::min(ms_left(deadline), 100))) {
      // The terminal closed: nothing more will come.
      return done(out_);
    }
  }
}

PtyCommand kxpl_in(const std::string& dir) {
  PtyCommand c;
  c.program = std::string(KX_BINARY_DIR) + "/KXPL";
  c.args = {"1"};
  c.dir = dir;
  // The C locale: bytes reach the terminal unchanged unless a test asks for UTF-8.
  c.env = {{"KX_PRINTER", dir + "/printed"}, {"LC_ALL", "C"}};
  c.unset = {"KX_HANDOFF", "KX_CHARSET", "KX_TERMINAL_CHARSET", "KX_PRINTER_CHARSET"};
  return c;
}

// Replaces the value of an LC_ALL entry already in env, as kxpl_in puts there; without such an
// entry the command stays as it was.
PtyCommand& in_utf8_locale(PtyCommand& c) {
  for (auto& [name, value] : c.env) {
    if (name == "LC_ALL") value = "C.UTF-8";
  }
  return c;
}

bool Pty::wait_for(std::string_view text, size_t from, int timeout_ms) {
  return read_until(
      [&](const std::string& out) { return out.size() >= from && out.find(text, from) != std::string::npos; },
      timeout_ms);
}

int Pty::wait_for_latest(const std::vector<std::string>& texts, size_t& from, int timeout_ms) {
  int latest = -1;
  size_t latest_at = 0;
  read_until(
      [&](const std::string& out) {
        // Starts afresh at each call, since newer output may hold a later match. rfind gives each
        // text's last occurrence, and of two texts at the same byte the lower index wins.
        latest = -1;
        for (size_t k = 0; k < texts.size(); ++k) {
          const size_t at = out.rfind(texts[k]);
          if (at != std::string::npos && at >= from && (latest < 0 || at > latest_at)) {
            latest = static_cast<int>(k);
            latest_at = at;
          }
        }
        return latest >= 0;
      },
      timeout_ms);
  // One byte past the start of the match: a text found at byte 40 makes from 41. On a timeout from
  // keeps its value.
  if (latest >= 0) from = latest_at + 1;
  return latest;
}

bool Pty::wait_for_screen(int r, int c, std::string_view text, int timeout_ms) {
  return read_until([&](const std::string& out) { return render(out).has(r, c, text); }, timeout_ms);
}

// Output is read while waiting, because a child blocked on a full terminal buffer would never end.
std::optional<int> Pty::wait_exit(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!reap(false)) {
    if (ms_left(deadline) == 0) return std::nullopt;
    // On a closed terminal pump returns at once, so the inner loop paces itself with a 5 ms poll
    // on no descriptors.
    if (!pump(std::min(ms_left(deadline), 50))) {
      // Terminal closed; the process is ending.
      while (!reap(false)) {
        if (ms_left(deadline) == 0) return std::nullopt;
        ::poll(nullptr, 0, 5);
      }
    }
  }
  // What the program wrote before it ended.
  for (;;) {
    pollfd pfd{master_, POLLIN, 0};
    // The poll without waiting ends the loop when nothing is ready; pump alone would return true
    // on its timeout and keep it going.
    if (closed_ || ::poll(&pfd, 1, 0) <= 0 || !pump(0)) break;
  }
  return status_;
}

bool Pty::echo_on() const {
  termios t{};
  ::tcgetattr(master_, &t);
  return (t.c_lflag & ECHO) != 0;
}

bool Pty::canonical_on() const {
  termios t{};
  ::tcgetattr(master_, &t);
  return (t.c_lflag & ICANON) != 0;
}

void answer(Pty& pty, size_t& seen, const std::string& prompt, const std::string& keys) {
  // A failed ASSERT returns from this function, so the keys are not typed at a prompt that never
  // came.
  ASSERT_TRUE(pty.wait_for(prompt, seen)) << "no prompt " << prompt << "\n" << pty.screen().dump();
  // Moved before the keys go out, so that their echo and the reply count as new output for the
  // next step.
  seen = pty.output().size();
  pty.send(keys);
}

}  // namespace kx::test
