#include "runtime/posix_runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frame/context.h"
#include "runtime/error.h"
#include "runtime/posix_file.h"
#include "runtime/seq_codec.h"
#include "runtime/terminfo.h"

namespace kx {

namespace {

constexpr int kEscTimeoutMs = 50;
constexpr int kCursorReplyMs = 200;
constexpr size_t kConsoleBuffer = 4096;
constexpr int kHandoffFields = 50;
constexpr const char* kHandoffVariable = "KX_HANDOFF";
constexpr const char* kShell = "/bin/sh";
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};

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

// Leaves raw mode; safe in a signal handler.
void restore_terminal_modes() {
  TerminalState& t = terminal();
  if (t.raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
    t.raw = 0;
  }
}

void restore_at_exit() { restore_terminal_modes(); }

void restore_on_signal(int sig) {
  TerminalState& t = terminal();
  if (t.alternate_screen && t.rmcup_length > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, t.rmcup, t.rmcup_length);
    (void)ignored;
  }
  restore_terminal_modes();
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered with the default action when the handler returns
}

void install_restore_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(restore_at_exit);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = restore_on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

// Writes all bytes; 0 or the errno of the failure.
// Print bytes gathered before one write to the destination.
constexpr size_t kPrinterBuffer = 64 * 1024;

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool is_command_interpreter(const std::string& program) {
  size_t slash = program.find_last_of("/\\");
  std::string_view last = program;
  if (slash != std::string::npos) last.remove_prefix(slash + 1);
  return equals_ignoring_case(last, "COMMAND.COM");
}

// An argument vector prepared before fork, so that the child only execs.
class Argv {
 public:
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string& w : words_) ptrs_.push_back(w.data());
    ptrs_.push_back(nullptr);
  }
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;
  char* const* get() const { return ptrs_.data(); }
  const char* path() const { return words_[0].c_str(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// Execs path with args (args[0] is path); a file without a recognised format
// (a script without "#!") is run by the shell, as a shell would do. Returns
// only on failure, with errno set.
struct ExecPlan {
  Argv direct;
  Argv by_shell;
  explicit ExecPlan(std::vector<std::string> args)
      : direct(args), by_shell([&] {
          args.insert(args.begin(), kShell);
          return args;
        }()) {}
  void exec() const {
    ::execv(direct.path(), direct.get());
    if (errno == ENOEXEC) {
      ::execv(by_shell.path(), by_shell.get());
      errno = ENOEXEC;
    }
  }
};

void default_signals_for_child() {
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGQUIT, SIG_DFL);
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// The result of a child run from its wait status.
int run_result(int status) {
  if (status < 0) return 126;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 126;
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
    : arg_(argc > 1 ? argv[1] : ""), keys_(default_key_table()), last_byte_(Clock::now()) {
  ::signal(SIGPIPE, SIG_IGN);
  TerminalState& t = terminal();
  if (::isatty(STDIN_FILENO) && (t.have_saved || ::tcgetattr(STDIN_FILENO, &t.saved) == 0)) {
    t.have_saved = true;
    install_restore_handlers();
    raw_mode();
  }
  tty_ = t.have_saved && ::isatty(STDOUT_FILENO);
}

PosixRuntime::~PosixRuntime() { close_out(); }

// Last words on every way out: what the console holds goes out, an open print
// job is closed so the spooler gets everything, and the terminal is restored.
void PosixRuntime::close_out() {
  try {
    flush_console();
  } catch (const RuntimeError&) {
  }
  if (printing_) {
    try {
      printer_off();
    } catch (const RuntimeError&) {
    }
  }
  if (kept_printer_fd_ >= 0) {
    ::close(kept_printer_fd_);
    kept_printer_fd_ = -1;
  }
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

void PosixRuntime::flush_console() {
  if (out_.empty()) return;
  int err = write_all(STDOUT_FILENO, out_);
  out_.clear();
  if (err != 0) throw_system_error("Cannot write to", "the terminal", err);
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
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCursorReplyMs);
  for (;;) {
    // The reply ESC [ row ; col R, wherever it stands among typed keys.
    for (size_t i = 0; i + 1 < in_.size(); ++i) {
      if (in_[i] != '\x1b' || in_[i + 1] != '[') continue;
      size_t j = i + 2;
      long n[2] = {0, 0};
      bool ok = true;
      for (int k = 0; k < 2 && ok; ++k) {
        size_t start = j;
        while (j < in_.size() && in_[j] >= '0' && in_[j] <= '9' && j - start < 5) {
          n[k] = n[k] * 10 + (in_[j] - '0');
          ++j;
        }
        ok = j > start && j < in_.size() && in_[j] == (k == 0 ? ';' : 'R');
        ++j;
      }
      if (!ok) continue;
      in_.erase(i, j - i);
      const long row = n[0] > 0 ? n[0] - 1 : 0, col = n[1] > 0 ? n[1] - 1 : 0;
      return static_cast<int>((row > 127 ? 127 : row) * 256 + (col > 255 ? 255 : col));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || fill(static_cast<int>(left.count())) != Fill::kData) return 0;
  }
}

// ---- Printer ----------------------------------------------------------------

void PosixRuntime::printer_on() {
  if (printing_) return;  // already on: the job goes on
  const char* env = std::getenv("KX_PRINTER");
  std::string dest = env != nullptr && env[0] != '\0' ? env : "LPT1";
  printer_name_ = dest;
  if (dest[0] != '|') {
    int fd = take_kept_printer(dest);
    if (fd < 0) {
      fd = ::open(dest.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) throw_system_error("Cannot open printer", dest, errno);
      // What the name must still give for the descriptor to be taken again.
      struct stat st{};
      kept_printer_name_ = ::fstat(fd, &st) == 0 ? dest : std::string();
      kept_printer_dev_ = st.st_dev;
      kept_printer_ino_ = st.st_ino;
      kept_printer_regular_ = S_ISREG(st.st_mode);
    }
    printer_fd_ = fd;
    printing_ = true;
    return;
  }
  take_kept_printer(dest);  // a command: no file stays open meanwhile
  kept_printer_name_.clear();
  const std::string command = dest.substr(1);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_system_error("Cannot start printer", dest, errno);
  int err_fd = -1;
  if (std::FILE* tmp = std::tmpfile()) {
    err_fd = ::fcntl(::fileno(tmp), F_DUPFD_CLOEXEC, 0);
    std::fclose(tmp);
  }
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const Argv argv({kShell, "-c", command});
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[0], STDIN_FILENO);
    if (null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
    if (err_fd >= 0) ::dup2(err_fd, STDERR_FILENO);
    else if (null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
    default_signals_for_child();
    ::execv(argv.path(), argv.get());
    ::_exit(127);
  }
  const int fork_err = errno;
  ::close(fds[0]);
  if (null_fd >= 0) ::close(null_fd);
  if (pid < 0) {
    ::close(fds[1]);
    if (err_fd >= 0) ::close(err_fd);
    throw_system_error("Cannot start printer", dest, fork_err);
  }
  printer_fd_ = fds[1];
  printer_pid_ = pid;
  printer_err_fd_ = err_fd;
  printing_ = true;
}

int PosixRuntime::take_kept_printer(const std::string& dest) {
  if (kept_printer_fd_ < 0) return -1;
  struct stat now;
  const int fd = kept_printer_fd_;
  kept_printer_fd_ = -1;
  if (dest == kept_printer_name_ && ::stat(dest.c_str(), &now) == 0 &&
      now.st_dev == kept_printer_dev_ && now.st_ino == kept_printer_ino_) {
    return fd;
  }
  ::close(fd);  // renamed, removed or another destination: opened afresh
  return -1;
}

bool PosixRuntime::printer_can_block() {
  const char* env = std::getenv("KX_PRINTER");
  const std::string dest = env != nullptr && env[0] != '\0' ? env : "LPT1";
  if (dest[0] == '|') return true;
  // A regular file never waits; a device or a FIFO (a printer port, a pipe to
  // a spooler) may. A missing file is made as a regular one.
  if (kept_printer_fd_ >= 0 && dest == kept_printer_name_) return !kept_printer_regular_;
  struct stat st;
  if (::stat(dest.c_str(), &st) != 0) return errno != ENOENT;
  return !S_ISREG(st.st_mode);
}

void PosixRuntime::write_printer(std::string_view bytes) {
  if (!printing_) throw RuntimeError("Printer is not on");
  printer_buf_.append(bytes);
  if (printer_buf_.size() >= kPrinterBuffer) flush_printer();
}

void PosixRuntime::flush_printer() {
  if (printer_buf_.empty()) return;
  // Emptied before the write, so a failed write is not written again; the
  // buffer keeps its room for the next job.
  const int err = write_all(printer_fd_, printer_buf_);
  printer_buf_.clear();
  if (err != 0) throw_system_error("Cannot write to printer", printer_name_, err);
}

std::string PosixRuntime::finish_printer_command() {
  const int status = wait_for(printer_pid_);
  printer_pid_ = -1;
  std::string failure;
  if (status < 0) {
    failure = "lost";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    failure = "exit status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    failure = "killed by signal " + std::to_string(WTERMSIG(status));
  }
  if (printer_err_fd_ >= 0) {
    if (!failure.empty()) {
      char buf[256];
      ssize_t n = ::pread(printer_err_fd_, buf, sizeof buf, 0);
      if (n > 0) {
        std::string line(buf, static_cast<size_t>(n));
        line = line.substr(0, line.find('\n'));
        if (!line.empty()) failure += " (" + line + ")";
      }
    }
    ::close(printer_err_fd_);
    printer_err_fd_ = -1;
  }
  return failure;
}

void PosixRuntime::printer_off() {
  if (!printing_) return;
  printing_ = false;
  // The job ends either way; a failed last write is reported once the
  // destination is closed and its command has ended.
  std::string write_failure;
  try {
    flush_printer();
  } catch (const RuntimeError& e) {
    write_failure = e.what();
  }
  int close_err = 0;
  if (printer_pid_ <= 0 && write_failure.empty() && !kept_printer_name_.empty()) {
    // A file: kept open for the next job (every byte of this one is written).
    kept_printer_fd_ = printer_fd_;
  } else {
    close_err = ::close(printer_fd_) != 0 ? errno : 0;
  }
  printer_fd_ = -1;
  if (printer_pid_ > 0) {
    const std::string failure = finish_printer_command();
    if (!failure.empty()) {
      throw RuntimeError("Printer " + printer_name_ + " failed: " + failure);
    }
  } else if (close_err != 0 && close_err != EINTR) {
    throw_system_error("Cannot write to printer", printer_name_, close_err);
  }
  if (!write_failure.empty()) throw RuntimeError(write_failure);
  flush_console();
}

// ---- Keyboard ---------------------------------------------------------------

PosixRuntime::Fill PosixRuntime::fill(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait = timeout_ms;
    if (timeout_ms > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    int r = ::poll(&pfd, 1, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fill::kEnd;
    }
    if (r == 0) return Fill::kTimeout;
    char buf[4096];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fill::kEnd;
    }
    if (n == 0) return Fill::kEnd;
    in_.append(buf, static_cast<size_t>(n));
    last_byte_ = Clock::now();
    return Fill::kData;
  }
}

bool PosixRuntime::next_key(bool block) {
  while (codes_.empty()) {
    if (in_.empty()) {
      const Fill f = fill(block ? -1 : 0);
      if (f == Fill::kData) continue;
      if (f == Fill::kEnd && block) keyboard_gone();
      return false;
    }
    KeyDecode d = decode_key(keys_, in_, false);
    if (d.kind == KeyDecode::kPartial) {
      // The ESC timer runs from the last byte received.
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_);
      const int left = kEscTimeoutMs - static_cast<int>(since.count());
      Fill f = Fill::kTimeout;
      if (left > 0) f = fill(block ? left : 0);
      if (f == Fill::kData) continue;
      if (f == Fill::kTimeout && left > 0 && !block) return false;
      d = decode_key(keys_, in_, true);
    }
    in_.erase(0, d.consumed);
    codes_.insert(codes_.end(), d.codes.begin(), d.codes.end());
  }
  return true;
}

void PosixRuntime::keyboard_gone() {
  try {
    flush_console();
  } catch (const RuntimeError&) {
  }
  normal_mode();
  std::fputs("KXPL: end of keyboard input\n", stderr);
  std::exit(1);
}

int PosixRuntime::wait_key() {
  flush_console();
  next_key(true);
  const int code = codes_.front();
  codes_.pop_front();
  return code;
}

bool PosixRuntime::key_waiting() {
  flush_console();
  return !codes_.empty() || next_key(false);
}

// ---- Files ------------------------------------------------------------------

std::unique_ptr<File> PosixRuntime::open_file(const std::string& path, FileMode mode) {
  return posix_open_file(path, mode);
}
bool PosixRuntime::file_exists(const std::string& path) { return posix_file_exists(path); }
void PosixRuntime::remove_file(const std::string& path) { posix_remove_file(path); }

// ---- Programs ---------------------------------------------------------------

std::string PosixRuntime::argument() { return arg_; }

std::optional<std::vector<Value>> PosixRuntime::take_handoff() {
  const char* env = std::getenv(kHandoffVariable);
  if (env == nullptr) return std::nullopt;
  const std::string path = env;
  ::unsetenv(kHandoffVariable);  // children must not inherit it
  if (path.empty()) return std::nullopt;
  std::string text;
  {
    std::unique_ptr<File> f = posix_open_file(path, FileMode::kRead);
    text.resize(f->size());
    text.resize(f->read_at(0, text.data(), text.size()));
  }
  ItemReader reader(std::move(text), path);
  std::vector<Value> values;
  for (int i = 0; i < kHandoffFields; ++i) {
    const char type = kContextFields[i];
    values.push_back(as_type(type, reader.read_item(type)));
  }
  posix_remove_file(path);
  return values;
}

void PosixRuntime::set_workstation(int number) { workstation_ = number; }

void PosixRuntime::hand_off(const std::string& program, const std::vector<Value>& fields) {
  if (fields.size() < kHandoffFields) {
    throw RuntimeError("Cannot hand off to " + program + ": " + std::to_string(fields.size()) +
                       " fields given, 50 needed");
  }
  std::string text;
  for (int i = 0; i < kHandoffFields; ++i) {
    const std::string_view type = kContextFields.substr(i, 1);
    text += encode_items(type, {as_type(type[0], fields[i])});
    text += "\r\n";
  }
  const std::string name = "TMPH" + std::to_string(workstation_);
  const std::string path = current_directory() + "/" + name;
  posix_open_file(path, FileMode::kCreate)->write_at(0, text);

  if (printing_) {
    try {
      printer_off();
    } catch (const RuntimeError&) {
    }
  }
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
  std::vector<std::string> args{program};
  if (is_command_interpreter(program)) {
    args[0] = kShell;
    if (argument.size() >= 3 && argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c') &&
        argument[2] == ' ') {
      args.push_back("-c");
      args.push_back(argument.substr(3));
    } else if (!argument.empty()) {
      args.push_back(argument);
    }
  } else if (!argument.empty()) {
    args.push_back(argument);
  }
  const ExecPlan plan(std::move(args));

  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return 126;
  flush_console();
  normal_mode();
  // As system() does: the child alone answers the keyboard's signals.
  struct sigaction ignore, old_int, old_quit;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(err_pipe[0]);
    default_signals_for_child();
    plan.exec();
    int e = errno;
    ssize_t ignored = ::write(err_pipe[1], &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  int result;
  if (pid < 0) {
    result = 126;
  } else {
    int exec_errno = 0;
    ssize_t n;
    do {
      n = ::read(err_pipe[0], &exec_errno, sizeof exec_errno);
    } while (n < 0 && errno == EINTR);
    const int status = wait_for(pid);
    if (n == static_cast<ssize_t>(sizeof exec_errno)) {
      result = exec_errno == ENOENT || exec_errno == ENOTDIR ? 127 : 126;
    } else {
      result = run_result(status);
    }
  }
  ::close(err_pipe[0]);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  raw_mode();
  return result;
}

void PosixRuntime::end_program(int status) {
  close_out();
  std::exit(status);
}

int PosixRuntime::free_memory() { return 32767; }

std::optional<FileStamp> PosixRuntime::path_stamp(const std::string& path) {
  return posix_path_stamp(path);
}

void PosixRuntime::sleep_ms(int ms) {
  flush_console();
  if (ms <= 0) return;
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

int64_t PosixRuntime::now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace kx
