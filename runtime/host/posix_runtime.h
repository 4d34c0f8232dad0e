#pragma once
// The real host: the terminal on stdin/stdout, files, child processes, the
// hand-off by exec, the printer destination of KX_PRINTER. Each concern has a
// part of its own, which this class puts together: the terminal's modes and
// the signals (runtime/terminal/tty.h), the keyboard's bytes (runtime/terminal/keyboard.h) and
// their decoding (runtime/terminal/key_input.h), the printer (runtime/printers/printer.h),
// child processes (runtime/processes/processes.h) and files (runtime/files/posix_file.h).
//
// On a terminal, stdin is put in raw mode (no echo, no line editing, no
// signals from keys, no CR/LF translation, output bytes unchanged) for the
// whole run; it is restored while a child runs and on every way out:
// end_program, a normal exit and every signal whose default action ends the
// process (the modes are restored and the alternate screen left, then the
// signal takes its default action). The
// handlers are installed whether or not stdin is a terminal, except for a
// signal the parent left ignored.
// SIGPIPE is ignored so that a printer command that goes away is a
// RuntimeError, not the end of the program. When stdin or stdout is not a
// terminal (pipes, tests) nothing is switched and keys are the bytes of stdin.

#include <memory>
#include <string>

#include "runtime/values/charset.h"
#include "runtime/processes/handoff_codec.h"
#include "runtime/terminal/key_input.h"
#include "runtime/terminal/keyboard.h"
#include "runtime/files/path_watch.h"
#include "runtime/printers/printer.h"
#include "runtime/runtime.h"
#include "runtime/settings.h"

namespace kx {

// The exit status when the terminal (stdout) could not be written: a closed
// pipe, a full disk. The reason goes to stderr.
inline constexpr int kConsoleLostStatus = 3;

class PosixRuntime : public Runtime {
 public:
  // argv[1], when given, is the command-line argument. The settings (read at
  // start) give the printer destination and the note journal; they must
  // outlive the runtime.
  PosixRuntime(int argc, char** argv, const Settings& settings);
  ~PosixRuntime() override;
  // Typed characters are decoded in the terminal's character set (the object
  // must outlive the runtime).
  void use_charsets(const Charsets& charsets) { keys_.use_typed_forms(&charsets.keyboard); }
  // What the hand-off file's bytes hold (frame/handoff.h; the object must
  // outlive the runtime). Unset, a hand-off either way is a RuntimeError.
  void use_handoff_form(const HandoffCodec& form) { handoff_ = &form; }
  PosixRuntime(const PosixRuntime&) = delete;
  PosixRuntime& operator=(const PosixRuntime&) = delete;

  // Console output is buffered and written out before every key wait, pause,
  // child run, hand-off, printer on, printer off and end (before every step
  // that can wait on the world outside), and whenever 4 KB have gathered.
  // Throws RuntimeError the first time the terminal cannot be written; later
  // output is dropped and the next key wait ends the program (kConsoleLostStatus).
  void write_console(std::string_view bytes) override;
  // The destination of KX_PRINTER: runtime/printers/printer.h.
  void printer_on(const PrintJob& job) override;
  void write_printer(std::string_view bytes) override;
  void printer_off() override;
  void end_print_run() override;
  // Gathered jobs are written before the terminal is written and before every
  // key wait, pause, child run and hand-off (let_out).
  void gather_print_jobs(bool on) override;
  // smcup / rmcup of the terminfo entry, when stdout is a terminal; restore
  // does nothing unless the screen was saved.
  void save_screen() override;
  void restore_screen() override;
  bool screen_kept() override { return screen_saved_; }
  // Asks the terminal (ESC [ 6 n) and waits up to 200 ms for the reply; keys
  // that arrive meanwhile are kept for wait_key. 0 when there is no answer.
  int cursor_position() override;
  // A lone ESC is the Esc key once 50 ms pass without a further byte. At the
  // end of the keyboard input (stdin closed, terminal gone) an open print job
  // is ended, the terminal restored and the process exits with status 1.
  int wait_key() override;
  bool key_waiting() override;
  // A SIGWINCH ends a key wait with kWindowChanged; the size is the terminal's
  // (stdout), when stdin and stdout are terminals.
  WindowSize window_size() override;
  std::unique_ptr<File> open_file(const std::string& path, FileMode mode) override;
  bool file_exists(const std::string& path) override;
  bool file_present(const std::string& path) override;
  // Served by a watch of the path's folder where the file system lets the
  // kernel tell of every change (runtime/files/path_watch.h), as of the last
  // take_change_notices; on a network folder by a stat at most 100 ms old;
  // otherwise one stat.
  std::optional<FileStamp> path_stamp(const std::string& path) override;
  PathLook look_at_path(const std::string& path) override;
  void look_afresh() override;
  // One poll of the notice queue and the keyboard; the queue is read when
  // notices wait (runtime/files/path_watch.h). The next key_waiting takes the
  // poll's answer about the keyboard: a key typed after it is seen by the
  // look after that. Key waits, pauses and child runs read the queue when
  // they return.
  void take_change_notices() override;
  bool printer_can_block() override;
  PrintForm print_form() override { return printer_.form(); }
  void remove_file(const std::string& path) override;
  std::string write_refusal(const std::string& path) override;
  std::string argument() override;
  std::string current_folder() override;
  // Reads the 50 values from the file named by KX_HANDOFF (in the hand-off
  // form), deletes it and unsets the variable. Throws RuntimeError naming the
  // file when it cannot be read or is not in the form (the variable is unset
  // all the same; the file stays).
  std::optional<std::vector<Value>> take_handoff() override;
  void set_workstation(int number) override;
  // Writes fields 1-50 to TMPH<workstation> in the current directory, sets
  // KX_HANDOFF to its absolute path and execs the program with no arguments.
  // When the exec fails the file is removed, the variable unset, raw mode set
  // again, and the call returns. Throws RuntimeError when the file cannot be
  // written, fewer than 50 fields are given or no form was given.
  void hand_off(const std::string& program, const std::vector<Value>& fields) override;
  // Results: the exit status; 128 + the signal when killed; 127 when the program
  // does not exist, 126 when it cannot be started otherwise. While the child
  // runs, SIGINT and SIGQUIT are ignored here (the child gets them).
  int run_program(const std::string& program, const std::string& argument) override;
  [[noreturn]] void end_program(int status) override;
  int free_memory() override;
  void sleep_ms(int ms) override;
  bool wait_or_window_change(int ms) override;
  // While deferred the signal handlers only record a signal; lifting the
  // deferral with one recorded restores the terminal, writes the reports and
  // ends by that signal (its default action).
  void defer_ending(bool deferred) override;
  void report_at_end(const std::string& text) override;
  // CLOCK_MONOTONIC.
  int64_t now_ms() override;
  bool journal_wanted() override;
  void append_journal(std::string_view line) override;
  std::string journal_refusal() override;
  std::string local_time() override;

 private:
  // How the process ends once closed out: an exit status, or a signal's
  // default action; a line for stderr before the reports.
  struct ProcessEnd {
    int status = 0;
    int signal = 0;
    const char* message = nullptr;
  };
  // The one close-out of every way the process ends (end_program, the end of
  // the keyboard input, a lost terminal, a signal recorded while deferred,
  // the destructor): the console's last bytes written, an open print job
  // ended so that the spooler gets all of it (the kept printer file closed, a
  // PDF still open written), the alternate screen left and the terminal
  // modes restored. A signal's handler does the terminal's part only
  // (runtime/terminal/tty.h); the lock is the program's, given back before.
  void close_out();
  // close_out, then the reports at end on stderr (once the screen is back),
  // then the exit (kConsoleLostStatus once the terminal could not be written).
  [[noreturn]] void end_process(const ProcessEnd& end);
  // Throws EndRequested when an end was recorded while deferred.
  void end_if_requested();
  // Once the terminal could not be written: ends the program (EndRequested
  // while deferred), with kConsoleLostStatus and the reason on stderr.
  void end_if_console_lost();
  // The end of the keyboard input: recorded while deferred (EndRequested),
  // otherwise the end of the program with status 1.
  [[noreturn]] void keyboard_gone();
  void write_end_reports();
  // The one place held-back output leaves the program, run before anything
  // reaches the terminal and before every key wait, pause, child run and
  // hand-off: the gathered print jobs first (what the screen shows as
  // printed, or the operator is asked about, is in the file), then the
  // console's bytes. Before a terminal write (kTerminal) nothing is done while
  // the console holds nothing; before a wait (kWait) the gathered jobs go out
  // all the same. Throws RuntimeError as write_console says.
  enum class Next { kTerminal, kWait };
  void let_out(Next next);

  // The key wait's questions, answered by this runtime.
  class KeyHost : public KeyboardSource::Host {
   public:
    explicit KeyHost(PosixRuntime& rt) : rt_(rt) {}
    int64_t now_ms() override;
    void signal_arrived() override;  // ends the wait when an end was recorded
    void refused_character() override;  // rings the bell at once

   private:
    PosixRuntime& rt_;
  };

  std::string arg_;
  int workstation_ = 0;
  bool tty_ = false;  // stdin and stdout are terminals
  KeyHost key_host_{*this};
  KeyboardSource keyboard_;
  KeyInput keys_;
  std::string out_;  // console bytes not yet written
  bool screen_saved_ = false;
  int console_error_ = 0;  // errno of the first failed terminal write
  bool console_error_reported_ = false;
  bool no_key_typed_ = false;  // take_change_notices's poll found no key typed
  bool input_ended_ = false;              // the keyboard input ended while deferred
  std::vector<std::string> end_reports_;  // for stderr at the end
  const Settings& settings_;
  Printer printer_{settings_, [this] { let_out(Next::kTerminal); }};
  PathWatch paths_;  // the stats of path_stamp and look_at_path
  const HandoffCodec* handoff_ = nullptr;
  const HandoffCodec& handoff_codec() const;
};

}  // namespace kx
