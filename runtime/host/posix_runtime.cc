#include "runtime/host/posix_runtime.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"
#include "runtime/processes/processes.h"
#include "runtime/terminal/terminfo.h"
#include "runtime/values/text.h"
#include "runtime/terminal/tty.h"
#include "runtime/terminal/window_watch.h"

namespace kx {

namespace {

constexpr int kCursorReplyMs = 200;
constexpr size_t kConsoleBuffer = 4096;
constexpr const char* kHandoffVariable = "KX_HANDOFF";

// The signal handlers come before anything else of the runtime, on a terminal
// or not: a signal must find the lock given back first. Their wake descriptor
// for the key wait.
int wake_after_installing_handlers() {
  install_ending_handlers();
  return wake_descriptor();
}

}  // namespace

PosixRuntime::PosixRuntime(int argc, char** argv, const Settings& settings)
    : arg_(argc > 1 ? argv[1] : ""),
      keyboard_(STDIN_FILENO, wake_after_installing_handlers(), key_host_),
      keys_(keyboard_, default_key_table()),
      settings_(settings) {
  ::signal(SIGPIPE, SIG_IGN);
  const bool keyboard_is_terminal = keep_terminal_modes();
  if (keyboard_is_terminal) set_raw_mode();
  tty_ = keyboard_is_terminal && ::isatty(STDOUT_FILENO);
  if (tty_) watch_window_changes();
}

PosixRuntime::~PosixRuntime() { close_out(); }

// ---- The end ------------------------------------------------------------------

void PosixRuntime::close_out() {
  try {
    let_out(Next::kWait);
  } catch (const RuntimeError&) {
  }
  printer_.finish();
  // An end without the program's own restore (the code-3 key) still gives
  // the shell its screen back.
  leave_alternate_screen();
  screen_saved_ = false;
  set_normal_mode();
}

void PosixRuntime::end_process(const ProcessEnd& end) {
  close_out();
  if (end.message != nullptr) write_all(STDERR_FILENO, end.message);
  write_end_reports();
  if (end.signal != 0) end_by_default_action(end.signal);
  std::exit(console_error_ != 0 ? kConsoleLostStatus : end.status);
}

void PosixRuntime::end_program(int status) { end_process({.status = status}); }

void PosixRuntime::keyboard_gone() {
  if (signals_deferred()) {
    input_ended_ = true;
    throw EndRequested{};
  }
  end_process({.status = 1, .message = "KXPL: end of keyboard input\n"});
}

void PosixRuntime::end_if_requested() {
  if (signals_deferred() && (recorded_signal() != 0 || input_ended_ || console_error_ != 0)) {
    throw EndRequested{};
  }
}

void PosixRuntime::end_if_console_lost() {
  if (console_error_ == 0) return;
  if (signals_deferred()) throw EndRequested{};
  end_program(kConsoleLostStatus);
}

void PosixRuntime::defer_ending(bool deferred) {
  defer_signals(deferred);
  if (deferred) return;
  // The end a recorded signal asked for, now that nothing is held.
  if (const int sig = recorded_signal(); sig != 0) end_process({.status = 128 + sig, .signal = sig});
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

// ---- Console ------------------------------------------------------------------

void PosixRuntime::write_console(std::string_view bytes) {
  out_.append(bytes);
  if (out_.size() >= kConsoleBuffer) let_out(Next::kTerminal);
}

// The first failure of the terminal is a RuntimeError, so that the program's
// trap (and the lock's give-back) run; what is written afterwards is dropped,
// and the next key wait ends the program: nobody can see the screen any more.
void PosixRuntime::let_out(Next next) {
  if (next == Next::kTerminal && out_.empty()) return;
  // What the screen shows as printed, or the operator is asked about, is in
  // the file.
  printer_.write_gathered();
  if (out_.empty()) return;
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

void PosixRuntime::save_screen() {
  if (!tty_) return;
  std::string smcup = terminfo_string("smcup");
  std::string rmcup = terminfo_string("rmcup");
  if (smcup.empty() || rmcup.empty() || !keep_screen_restore(rmcup)) return;
  write_console(smcup);
  let_out(Next::kTerminal);
  set_alternate_screen(true);
  screen_saved_ = true;
}

void PosixRuntime::restore_screen() {
  if (!screen_saved_) return;
  screen_saved_ = false;
  set_alternate_screen(false);
  write_console(terminfo_string("rmcup"));
  let_out(Next::kTerminal);
}

int PosixRuntime::cursor_position() {
  if (!tty_) return 0;
  write_console("\x1b[6n");
  let_out(Next::kTerminal);
  return keys_.cursor_report(kCursorReplyMs);
}

WindowSize PosixRuntime::window_size() {
  return tty_ ? terminal_window_size(STDOUT_FILENO) : WindowSize{};
}

// ---- Printer ------------------------------------------------------------------

void PosixRuntime::printer_on(const PrintJob& job) { printer_.on(job); }
void PosixRuntime::write_printer(std::string_view bytes) { printer_.write(bytes); }
void PosixRuntime::printer_off() { printer_.off(); }
void PosixRuntime::end_print_run() { printer_.end_run(); }
void PosixRuntime::gather_print_jobs(bool on) { printer_.gather(on); }
bool PosixRuntime::printer_can_block() { return printer_.can_block(); }

// ---- Keyboard -----------------------------------------------------------------

int PosixRuntime::wait_key() {
  no_key_typed_ = false;
  end_if_requested();
  let_out(Next::kWait);
  end_if_console_lost();
  // A window change is reported when no key is waiting, or when it ended the wait.
  if (window_change_pending() && !keys_.key_waiting()) {
    take_window_change();
    paths_.read_notices();
    return kWindowChanged;
  }
  int code = 0;
  const bool key = keys_.wait_key(code);
  // What others changed while the operator was asked is seen by the screen
  // that answers the key.
  paths_.read_notices();
  if (key) return code;
  if (take_window_change()) return kWindowChanged;
  keyboard_gone();
}

bool PosixRuntime::key_waiting() {
  end_if_requested();
  let_out(Next::kTerminal);
  end_if_console_lost();
  // take_change_notices's poll, just before, found nothing typed.
  if (std::exchange(no_key_typed_, false) && !keys_.holds_input()) return false;
  return keys_.key_waiting();
}

int64_t PosixRuntime::KeyHost::now_ms() { return rt_.now_ms(); }
void PosixRuntime::KeyHost::signal_arrived() { rt_.end_if_requested(); }
void PosixRuntime::KeyHost::refused_character() {
  rt_.write_console("\a");
  rt_.let_out(Next::kTerminal);
}

// ---- Files --------------------------------------------------------------------

std::unique_ptr<File> PosixRuntime::open_file(const std::string& path, FileMode mode) {
  return posix_open_file(path, mode);
}
bool PosixRuntime::file_exists(const std::string& path) { return posix_file_exists(path); }
bool PosixRuntime::file_present(const std::string& path) { return posix_file_present(path); }
void PosixRuntime::remove_file(const std::string& path) { posix_remove_file(path); }
std::string PosixRuntime::write_refusal(const std::string& path) {
  return posix_write_refusal(path);
}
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

void PosixRuntime::look_afresh() { paths_.look_afresh(); }
// One poll asks whether notices are queued and whether a key was typed: the
// look for a key that follows (a batch's look for Esc at each ledger) takes its
// answer, so that reading the notices costs a batch no system call while
// nothing changes.
void PosixRuntime::take_change_notices() {
  pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {paths_.queue_descriptor(), POLLIN, 0}};
  int r;
  do {
    r = ::poll(pfd, 2, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0 || pfd[1].revents != 0) paths_.read_notices();
  no_key_typed_ = r >= 0 && pfd[0].revents == 0;
}

bool PosixRuntime::journal_wanted() { return !settings_.journal.empty(); }

void PosixRuntime::append_journal(std::string_view line) {
  if (settings_.journal.empty()) return;
  std::string bytes(line);
  bytes += '\n';
  posix_append_synced(settings_.journal, bytes, "Cannot write the note journal");
}

std::string PosixRuntime::journal_refusal() {
  if (settings_.journal.empty()) return "";
  return posix_append_refusal(settings_.journal);
}

// ---- Programs -----------------------------------------------------------------

std::string PosixRuntime::argument() { return arg_; }
std::string PosixRuntime::current_folder() {
  try {
    return posix_current_directory();
  } catch (const RuntimeError&) {
    return ".";
  }
}

const HandoffCodec& PosixRuntime::handoff_codec() const {
  if (handoff_ == nullptr) throw RuntimeError("No hand-off form given to the runtime");
  return *handoff_;
}

std::optional<std::vector<Value>> PosixRuntime::take_handoff() {
  const char* env = std::getenv(kHandoffVariable);
  if (env == nullptr) return std::nullopt;
  const std::string path = env;
  ::unsetenv(kHandoffVariable);  // children must not inherit it
  if (path.empty()) return std::nullopt;
  const HandoffCodec& form = handoff_codec();
  // Only a regular file in the hand-off form is taken over, and only then
  // deleted: a variable naming any other file changes nothing. The open never
  // blocks (a FIFO or a device is refused). One byte more than the form can
  // hold is enough to refuse a larger file.
  std::string bytes;
  {
    std::unique_ptr<File> f = posix_open_file(path, FileMode::kRead);
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(f->size(), form.max_bytes() + 1)));
    bytes.resize(f->read_at(0, bytes.data(), bytes.size()));
  }
  std::vector<Value> values = form.decode(std::move(bytes), path);
  posix_remove_file(path);
  return values;
}

void PosixRuntime::set_workstation(int number) { workstation_ = number; }

void PosixRuntime::hand_off(const std::string& program, const std::vector<Value>& fields) {
  const HandoffCodec& form = handoff_codec();
  if (fields.size() < form.fields()) {
    throw RuntimeError("Cannot hand off to " + program + ": " + std::to_string(fields.size()) +
                       " fields given, " + std::to_string(form.fields()) + " needed");
  }
  let_out(Next::kWait);  // before the hand-off file is written and the program started
  const std::string bytes = form.encode(fields);
  const std::string path = posix_current_directory() + "/TMPH" + std::to_string(workstation_);
  posix_open_file(path, FileMode::kCreate)->write_at(0, bytes);

  printer_.finish();
  let_out(Next::kTerminal);
  const ExecPlan plan({program});
  ::setenv(kHandoffVariable, path.c_str(), 1);
  set_normal_mode();
  ::signal(SIGPIPE, SIG_DFL);
  plan.exec();
  // The program could not be started: the hand-off does not take place.
  ::signal(SIGPIPE, SIG_IGN);
  posix_remove_file(path);
  ::unsetenv(kHandoffVariable);
  set_raw_mode();
}

int PosixRuntime::run_program(const std::string& program, const std::string& argument) {
  let_out(Next::kWait);
  set_normal_mode();
  const int result = run_child(program, argument);
  set_raw_mode();
  paths_.read_notices();  // the child may have changed the practice's files
  return result;
}

int PosixRuntime::free_memory() { return 32767; }

// ---- Clock --------------------------------------------------------------------

std::string PosixRuntime::local_time() { return posix_local_time(); }

int64_t PosixRuntime::now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool PosixRuntime::wait_or_window_change(int ms) {
  end_if_requested();
  let_out(Next::kWait);
  bool changed = take_window_change();
  // SIGWINCH ends the sleep early (EINTR), whatever the handler's flags.
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (!changed && ms > 0 && ::nanosleep(&t, &t) != 0 && errno == EINTR) {
    end_if_requested();
    changed = take_window_change();
  }
  end_if_requested();
  if (!changed && ms > 0) changed = take_window_change();
  paths_.read_notices();
  return changed;
}

void PosixRuntime::sleep_ms(int ms) {
  end_if_requested();
  let_out(Next::kWait);
  if (ms <= 0) return;
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    end_if_requested();
  }
  end_if_requested();
  paths_.read_notices();
}

}  // namespace kx
