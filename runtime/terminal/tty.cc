#include "runtime/terminal/tty.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// Every signal whose default action ends the process (SIGPIPE is ignored).
constexpr int kSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1,
                            SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                            SIGIO,   SIGPWR,  SIGSTKFLT,
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer reports these itself
                            SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGTRAP, SIGSYS,
#endif
};

// What restores the terminal.
struct TerminalState {
  bool have_saved = false;  // stdin is a terminal; saved holds its modes
  termios saved{};
  volatile sig_atomic_t raw = 0;
  volatile sig_atomic_t alternate_screen = 0;  // smcup written, rmcup not yet
  char rmcup[128] = {};
  size_t rmcup_length = 0;
};

TerminalState& terminal() {
  static TerminalState state;
  return state;
}

// While the end is deferred the handlers only record the signal; the program
// ends once what it holds is given back. A recorded signal also writes a byte
// to the wake pipe: a signal that comes just before a key wait's poll still
// ends the wait.
struct EndingState {
  volatile sig_atomic_t deferred = 0;
  volatile sig_atomic_t signal = 0;  // the first signal recorded meanwhile
  int wake_read = -1;
  int wake_write = -1;
};

EndingState& ending() {
  static EndingState state;
  return state;
}

// Leaves raw mode; safe in a signal handler.
void restore_terminal_modes() {
  TerminalState& t = terminal();
  if (t.raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
    t.raw = 0;
  }
}

void restore_at_exit() { restore_terminal_modes(); }

// The ends an operator or the system asks for (a hang-up, kill, Ctrl+C from
// another terminal): while the lock is held they are only recorded, and the
// program ends once it is given back.
bool deferrable(int sig) { return sig == SIGHUP || sig == SIGTERM || sig == SIGINT || sig == SIGQUIT; }

void restore_on_signal(int sig) {
  EndingState& e = ending();
  if (e.deferred && deferrable(sig)) {
    if (e.signal == 0) e.signal = sig;
    if (e.wake_write >= 0) {
      const int saved_errno = errno;
      ssize_t ignored = ::write(e.wake_write, "!", 1);
      (void)ignored;
      errno = saved_errno;
    }
    return;
  }
  leave_alternate_screen();
  restore_terminal_modes();
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered with the default action when the handler returns
}

}  // namespace

void install_ending_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    ending().wake_read = wake[0];
    ending().wake_write = wake[1];
  }
  std::atexit(restore_at_exit);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = restore_on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) {
    // A signal the parent set to be ignored (nohup, a background job) stays so.
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

bool keep_terminal_modes() {
  TerminalState& t = terminal();
  if (!t.have_saved && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &t.saved) == 0) {
    t.have_saved = true;
  }
  return t.have_saved && ::isatty(STDIN_FILENO);
}

void set_raw_mode() {
  TerminalState& t = terminal();
  if (!t.have_saved || t.raw) return;
  termios raw = t.saved;
  ::cfmakeraw(&raw);  // no echo, ICANON, ISIG, IXON, ICRNL; output unchanged
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) t.raw = 1;
}

void set_normal_mode() {
  TerminalState& t = terminal();
  if (!t.raw) return;
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &t.saved);
  t.raw = 0;
}

bool keep_screen_restore(std::string_view rmcup) {
  TerminalState& t = terminal();
  if (rmcup.size() > sizeof t.rmcup) return false;
  std::memcpy(t.rmcup, rmcup.data(), rmcup.size());
  t.rmcup_length = rmcup.size();
  return true;
}

void set_alternate_screen(bool on) { terminal().alternate_screen = on ? 1 : 0; }

void leave_alternate_screen() {
  TerminalState& t = terminal();
  if (t.alternate_screen && t.rmcup_length > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, t.rmcup, t.rmcup_length);
    (void)ignored;
  }
  t.alternate_screen = 0;
}

void defer_signals(bool deferred) { ending().deferred = deferred ? 1 : 0; }
bool signals_deferred() { return ending().deferred != 0; }
int recorded_signal() { return ending().signal; }
int wake_descriptor() { return ending().wake_read; }

void end_by_default_action(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace kx
