#include "runtime/posix_runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "runtime/error.h"
#include "runtime/handoff.h"
#include "runtime/posix_file.h"
#include "runtime/processes.h"
#include "runtime/seq_codec.h"
#include "runtime/terminfo.h"
#include "runtime/text.h"
#include "runtime/window_watch.h"

namespace kx {

namespace {

constexpr int kCursorReplyMs = 200;
constexpr size_t kConsoleBuffer = 4096;
constexpr const char* kHandoffVariable = "KX_HANDOFF";
// Every signal whose default action ends the process (SIGPIPE is ignored).
constexpr int kSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1,
                            SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                            SIGIO,   SIGPWR,  SIGSTKFLT,
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer reports these itself
                            SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGTRAP, SIGSYS,
#endif
};

// What restores the terminal. It is process-wide, not part of the runtime
// object, because the signal handlers and the exit handler must reach it.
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

// While the end is deferred (defer_ending) the handlers only record the signal;
// the program ends once what it holds is given back.
// A recorded signal also writes a byte to the wake pipe, which the key wait
// polls beside stdin: a signal that comes just before the poll still ends it.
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

// Leaves the alternate screen when the program is on it; safe in a signal handler.
void leave_alternate_screen() {
  TerminalState& t = terminal();
  if (t.alternate_screen && t.rmcup_length > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, t.rmcup, t.rmcup_length);
    (void)ignored;
  }
  t.alternate_screen = 0;
}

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

void install_restore_handlers() {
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

std::string current_directory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) throw_system_error("Cannot find", "the current directory", errno);
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace

PosixRuntime::PosixRuntime(int argc, char** argv)
    : arg_(argc > 1 ? argv[1] : ""), keys_(stdin_, default_key_table()) {
  ::signal(SIGPIPE, SIG_IGN);
  TerminalState& t = terminal();
  // On a terminal or not: a signal must find the lock given back first.
  install_restore_handlers();
  if (::isatty(STDIN_FILENO) && (t.have_saved || ::tcgetattr(STDIN_FILENO, &t.saved) == 0)) {
    t.have_saved = true;
    raw_mode();
  }
  tty_ = t.have_saved && ::isatty(STDOUT_FILENO);
  if (tty_) watch_window_changes();
}

PosixRuntime::~PosixRuntime() { close_out(); }

// Last words on every way out: what the console holds goes out, an open print
// job is closed so the spooler gets everything, and the terminal is restored.
void PosixRuntime::close_out() {
  try {
    flush_console();
  } catch (const RuntimeError&) {
  }
  printer_.finish();
  // An end without the program's own restore (the code-3 key) still gives
  // the shell its screen back.
  leave_alternate_screen();
  screen_saved_ = false;
  normal_mode();
}

// ---- Terminal modes ---------------------------------------------------------

void PosixRuntime::raw_mode() {
  TerminalState& t = terminal();
  if (!t.have_saved || t.raw) return;
  termios raw = t.saved;
  ::cfmakeraw(&raw);  // no echo, ICANON, ISIG, IXON, ICRNL; output unchanged
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) t.raw = 1;
}

void PosixRuntime::normal_mode() {
  TerminalState& t = terminal();
  if (!t.raw) return;
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &t.saved);
  t.raw = 0;
}

// ---- Console ----------------------------------------------------------------

void PosixRuntime::write_console(std::string_view bytes) {
  out_.append(bytes);
  if (out_.size() >= kConsoleBuffer) flush_console();
}

// The first failure is a RuntimeError, so that the program's trap (and the
// lock's give-back) run; what is written afterwards is dropped, and the next
// key wait ends the program: nobody can see the screen any more.
void PosixRuntime::flush_console() {
  if (out_.empty()) return;
  // What the screen shows as printed is in the file.
  printer_.write_gathered();
  if (console_error_ != 0) {
    out_.clear();
    return;
  }
  int err = write_all(STDOUT_FILENO, out_);
  out_.clear();
  if (err != 0) {
    console_error_ = err;
    throw_system_error("Cannot write to", "the terminal", err);
  }
}

void PosixRuntime::end_if_console_lost() {
  if (console_error_ == 0) return;
  if (ending().deferred) throw EndRequested{};
  end_program(kConsoleLostStatus);
}

void PosixRuntime::save_screen() {
  if (!tty_) return;
  std::string smcup = terminfo_string("smcup");
  std::string rmcup = terminfo_string("rmcup");
  TerminalState& t = terminal();
  if (smcup.empty() || rmcup.empty() || rmcup.size() > sizeof t.rmcup) return;
  std::memcpy(t.rmcup, rmcup.data(), rmcup.size());
  t.rmcup_length = rmcup.size();
  write_console(smcup);
  flush_console();
  t.alternate_screen = 1;
  screen_saved_ = true;
}

void PosixRuntime::restore_screen() {
  if (!screen_saved_) return;
  screen_saved_ = false;
  terminal().alternate_screen = 0;
  write_console(terminfo_string("rmcup"));
  flush_console();
}

int PosixRuntime::cursor_position() {
  if (!tty_) return 0;
  write_console("\x1b[6n");
  flush_console();
  return keys_.cursor_report(kCursorReplyMs);
}

// ---- Printer ----------------------------------------------------------------

void PosixRuntime::printer_on(const PrintJob& job) { printer_.on(job); }
void PosixRuntime::write_printer(std::string_view bytes) { printer_.write(bytes); }
void PosixRuntime::printer_off() { printer_.off(); }
void PosixRuntime::end_print_run() { printer_.end_run(); }
void PosixRuntime::gather_print_jobs(bool on) { printer_.gather(on); }
bool PosixRuntime::printer_can_block() { return printer_.can_block(); }

// ---- Keyboard ---------------------------------------------------------------

KeyInput::Fill PosixRuntime::Stdin::fill(std::string& in, int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    int wait = timeout_ms;
    if (timeout_ms > 0) {
      const int64_t left = deadline - now_ms();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {ending().wake_read, POLLIN, 0}};
    int r = ::poll(pfd, ending().wake_read >= 0 ? 2 : 1, wait);
    if (r < 0) {
      if (errno == EINTR) {
        rt_.end_if_requested();
        // A window change ends an endless wait, so that wait_key can report it.
        if (timeout_ms < 0 && window_change_pending()) return KeyInput::Fill::kTimeout;
        continue;
      }
      return KeyInput::Fill::kEnd;
    }
    if (r == 0) return KeyInput::Fill::kTimeout;
    if (pfd[1].revents != 0) {
      char drained[64];
      while (::read(ending().wake_read, drained, sizeof drained) > 0) {
      }
      rt_.end_if_requested();
      if (pfd[0].revents == 0) continue;
    }
    char buf[4096];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return KeyInput::Fill::kEnd;
    }
    if (n == 0) return KeyInput::Fill::kEnd;
    in.append(buf, static_cast<size_t>(n));
    return KeyInput::Fill::kData;
  }
}

void PosixRuntime::keyboard_gone() {
  if (ending().deferred) {
    input_ended_ = true;
    throw EndRequested{};
  }
  try {
    flush_console();
  } catch (const RuntimeError&) {
  }
  leave_alternate_screen();
  normal_mode();
  std::fputs("KXPL: end of keyboard input\n", stderr);
  write_end_reports();
  std::exit(console_error_ != 0 ? kConsoleLostStatus : 1);
}

void PosixRuntime::end_if_requested() {
  if (ending().deferred && (ending().signal != 0 || input_ended_ || console_error_ != 0)) {
    throw EndRequested{};
  }
}

void PosixRuntime::defer_ending(bool deferred) {
  if (deferred) {
    ending().deferred = 1;
    return;
  }
  ending().deferred = 0;
  if (ending().signal != 0) end_by_signal(ending().signal);
  if (input_ended_) keyboard_gone();
  end_if_console_lost();
}

void PosixRuntime::report_at_end(const std::string& text) { end_reports_.push_back(text); }

void PosixRuntime::write_end_reports() {
  if (console_error_ != 0 && !console_error_reported_) {
    end_reports_.insert(end_reports_.begin(), std::string("KXPL: cannot write to the terminal: ") +
                                                  std::strerror(console_error_));
    console_error_reported_ = true;
  }
  for (const std::string& text : end_reports_) {
    // The report of the failed terminal write itself says nothing more than
    // the line above.
    if (console_error_ != 0 && text.starts_with("KXPL: Cannot write to the terminal")) continue;
    write_all(STDERR_FILENO, visible_text(text) + "\n");
  }
  end_reports_.clear();
}

// The end a recorded signal asked for, now that nothing is held: the terminal
// restored, the reports, then the signal's default action.
void PosixRuntime::end_by_signal(int sig) {
  close_out();
  TerminalState& t = terminal();
  if (t.alternate_screen && t.rmcup_length > 0) {
    write_all(STDOUT_FILENO, std::string_view(t.rmcup, t.rmcup_length));
    t.alternate_screen = 0;
  }
  write_end_reports();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

int PosixRuntime::wait_key() {
  end_if_requested();
  printer_.write_gathered();
  flush_console();
  end_if_console_lost();
  // A window change is reported when no key is waiting, or when it ended the wait.
  if (window_change_pending() && !keys_.key_waiting()) {
    take_window_change();
    return kWindowChanged;
  }
  int code = 0;
  if (keys_.wait_key(code)) return code;
  if (take_window_change()) return kWindowChanged;
  keyboard_gone();
}

void PosixRuntime::Stdin::refused_character() {
  rt_.write_console("\a");
  rt_.flush_console();
}

WindowSize PosixRuntime::window_size() {
  return tty_ ? terminal_window_size(STDOUT_FILENO) : WindowSize{};
}

bool PosixRuntime::key_waiting() {
  end_if_requested();
  flush_console();
  end_if_console_lost();
  return keys_.key_waiting();
}

// ---- Files ------------------------------------------------------------------

std::unique_ptr<File> PosixRuntime::open_file(const std::string& path, FileMode mode) {
  return posix_open_file(path, mode);
}
bool PosixRuntime::file_exists(const std::string& path) { return posix_file_exists(path); }
bool PosixRuntime::file_present(const std::string& path) { return posix_file_present(path); }
void PosixRuntime::remove_file(const std::string& path) { posix_remove_file(path); }

// ---- Programs ---------------------------------------------------------------

std::string PosixRuntime::argument() { return arg_; }

std::optional<std::vector<Value>> PosixRuntime::take_handoff() {
  const char* env = std::getenv(kHandoffVariable);
  if (env == nullptr) return std::nullopt;
  const std::string path = env;
  ::unsetenv(kHandoffVariable);  // children must not inherit it
  if (path.empty()) return std::nullopt;
  // Only a regular file in the hand-off form is taken over, and only then
  // deleted: a variable naming any other file changes nothing. The open never
  // blocks (a FIFO or a device is refused).
  std::string text;
  {
    std::unique_ptr<File> f = posix_open_file(path, FileMode::kRead);
    const uint64_t size = f->size();
    if (size > kMaxHandoffBytes) {
      throw RuntimeError("Not a hand-off file: " + path + " (larger than one can be)");
    }
    text.resize(static_cast<size_t>(size));
    text.resize(f->read_at(0, text.data(), text.size()));
  }
  std::vector<Value> values = read_handoff_text(std::move(text), path);
  posix_remove_file(path);
  return values;
}

void PosixRuntime::set_workstation(int number) { workstation_ = number; }

void PosixRuntime::hand_off(const std::string& program, const std::vector<Value>& fields) {
  if (fields.size() < kHandoffFields) {
    throw RuntimeError("Cannot hand off to " + program + ": " + std::to_string(fields.size()) +
                       " fields given, 50 needed");
  }
  flush_console();  // before the hand-off file is written and the program started
  const std::string text = handoff_text(fields);
  const std::string name = "TMPH" + std::to_string(workstation_);
  const std::string path = current_directory() + "/" + name;
  posix_open_file(path, FileMode::kCreate)->write_at(0, text);

  printer_.finish();
  flush_console();
  const ExecPlan plan({program});
  ::setenv(kHandoffVariable, path.c_str(), 1);
  normal_mode();
  ::signal(SIGPIPE, SIG_DFL);
  plan.exec();
  // The program could not be started: the hand-off does not take place.
  ::signal(SIGPIPE, SIG_IGN);
  posix_remove_file(path);
  ::unsetenv(kHandoffVariable);
  raw_mode();
}

int PosixRuntime::run_program(const std::string& program, const std::string& argument) {
  printer_.write_gathered();
  flush_console();
  normal_mode();
  const int result = run_child(program, argument);
  raw_mode();
  return result;
}

void PosixRuntime::end_program(int status) {
  close_out();
  const bool lost = console_error_ != 0;
  write_end_reports();
  std::exit(lost ? kConsoleLostStatus : status);
}

// ---- Note journal -----------------------------------------------------------

bool PosixRuntime::journal_wanted() {
  const char* env = std::getenv("KX_JOURNAL");
  return env != nullptr && env[0] != '\0';
}

void PosixRuntime::append_journal(std::string_view line) {
  const char* env = std::getenv("KX_JOURNAL");
  if (env == nullptr || env[0] == '\0') return;
  const std::string path = env;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) throw_system_error("Cannot write the note journal", path, errno);
  std::string bytes(line);
  bytes += '\n';
  int err = write_all(fd, bytes);
  if (err == 0 && ::fdatasync(fd) != 0 && errno != EINVAL) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) throw_system_error("Cannot write the note journal", path, err);
}

std::string PosixRuntime::local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
  return buf;
}

int PosixRuntime::free_memory() { return 32767; }

std::optional<FileStamp> PosixRuntime::path_stamp(const std::string& path) {
  struct stat st;
  const int err = paths_.stat(path, st);
  if (err == ENOENT) throw RuntimeError("File not found: " + path);
  if (err != 0) throw_system_error("Cannot open", path, err);
  return posix_stamp_of(st);
}

PathLook PosixRuntime::look_at_path(const std::string& path) {
  PathLook look;
  struct stat st;
  if (paths_.stat(path, st) != 0 || !S_ISREG(st.st_mode)) return look;
  look.regular_file = true;
  look.stamp = posix_stamp_of(st);
  return look;
}

int64_t PosixRuntime::now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void PosixRuntime::sleep_ms(int ms) {
  end_if_requested();
  printer_.write_gathered();
  flush_console();
  if (ms <= 0) return;
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    end_if_requested();
  }
  end_if_requested();
}

}  // namespace kx
