#pragma once
// A runtime for tests: scripted keys, captured console and printer bytes,
// recorded child runs and hand-offs, real files in a temporary folder, and
// faults given as plain data.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace kx::test {

// Thrown by wait_key when the script has no key left: the test fails instead of hanging.
struct KeysExhausted {};

// Thrown by the write at which the process is killed (killed_after_writes).
struct Killed {};

// Thrown by a hand-off that takes place (the real one replaces the process).
struct HandedOff {
  std::string program;
};

class FakeRuntime : public Runtime {
 public:
  // dir is the current directory: relative paths are taken inside it.
  explicit FakeRuntime(std::string dir);

  // ---- Script ---------------------------------------------------------------
  // Keys typed when the program asks (invisible to key_waiting).
  void type(std::string_view text);         // each byte one key; '\r' is Enter
  void press(int code);                     // one key code
  void press_extended(int second_code);     // 0 then the second code
  // The window takes this size when the program next waits for a key, and
  // that wait gives kWindowChanged.
  void resize(int rows, int cols);
  // Keys already typed ahead: key_waiting sees them.
  void type_ahead(std::string_view text);
  void press_ahead(int code);
  // At this point of the script the program is to end (a signal, the end of
  // the input): wait_key throws EndRequested.
  void end_input();

  // ---- What happened --------------------------------------------------------
  std::string console;                      // every byte written to the terminal
  std::string printed;                      // every byte sent to the printer
  std::vector<std::string> print_jobs;      // one entry per printer_on..printer_off
  std::vector<PrintJob> job_descriptions;   // what printer_on was told, per job
  std::vector<size_t> run_ends;             // print jobs so far at each end_print_run
  std::vector<size_t> notices_taken;        // print jobs so far at each take_change_notices
  struct Run {
    std::string program, argument;
  };
  std::vector<Run> runs;
  std::function<int(const Run&)> on_run;    // result of a run; 0 when unset
  struct HandOffCall {
    std::string program;
    std::vector<Value> fields;
  };
  std::vector<HandOffCall> handoffs;
  bool handoff_takes_place = true;          // false: hand_off returns
  long paused_ms = 0;
  long waited_ms = 0;                       // wait_or_window_change
  // The clock: now_ms gives it, sleep_ms moves it on, tests may set it. File
  // stamps are judged settled against the real time of day when the fake was
  // made plus this (see wall_ns).
  int64_t clock_ms = 0;
  int screen_saves = 0, screen_restores = 0;
  bool keeps_screen = true;                 // screen_kept: the terminal has an alternate screen
  int workstation = -1;
  std::optional<int> ended;                 // status given to end_program
  bool printing_at_end = false;             // a print job was open at end_program
  bool ending_deferred = false;             // as defer_ending last set it
  std::vector<std::string> end_reports;     // texts given to report_at_end

  // ---- Inputs ---------------------------------------------------------------
  std::string arg;
  std::optional<std::vector<Value>> handoff_in;
  int free_bytes = 32767;
  int cursor = 0;                           // row * 256 + column
  WindowSize window;                        // window_size(); unknown unless set
  // Faults: the Nth file write (counting from 1) fails; 0 none.
  int fail_write_number = 0;
  int writes = 0;
  // What a network client's cache would serve: a plain read (or the size) of
  // a file kept here gives these bytes, a read from the server
  // (File::read_from_server) the file itself. By full path.
  std::map<std::string, std::string> client_copies;
  // Keeps the file's bytes as they are now as its client copy.
  void keep_client_copy(const std::string& name);
  // "write NAME" and "flush NAME" of each file write and flush, in order.
  std::vector<std::string> file_events;
  // A kill: after this many file writes (0: before the first) the next one
  // throws Killed, and from then on no write reaches a file, as when the
  // process died there. -1: none.
  int killed_after_writes = -1;
  bool dead = false;
  // Called after each file write that took place, with its number.
  std::function<void(int)> after_write;
  // File stamps are the real file's, settled by the fake clock; when set,
  // their settled flag is this instead.
  std::optional<bool> stamps_settled;
  // The wall-clock time, in nanoseconds since 1970, that file stamps are
  // judged against: the real time when the fake was made, moved by clock_ms.
  int64_t wall_ns() const;
  // Printer faults.
  bool printer_fails_to_open = false;
  bool printer_fails_to_write = false;  // every write while printing
  bool printer_fails_at_end = false;    // printer_off: the spooler failed
  // The note journal: a real file (relative to the folder), "" for none; and
  // a fault: every append fails.
  std::string journal_file;
  bool journal_fails = false;
  std::string time_text = "2026-03-04T05:06:07+0000";
  bool printer_blocks = true;               // printer_can_block: a spooler unless false
  // write_refusal: the reason for a path as the program names it; others are
  // asked of the host.
  std::map<std::string, std::string> write_refused;
  PrintForm print_form_given = PrintForm::kText;  // what print_form says

  std::string path(const std::string& name) const;  // dir + "/" + name for relative names

  // ---- Runtime --------------------------------------------------------------
  void write_console(std::string_view bytes) override;
  void printer_on(const PrintJob& job) override;
  void write_printer(std::string_view bytes) override;
  void printer_off() override;
  void end_print_run() override;
  void save_screen() override;
  void restore_screen() override;
  bool screen_kept() override { return keeps_screen; }
  int cursor_position() override;
  int wait_key() override;
  bool key_waiting() override;
  WindowSize window_size() override { return window; }
  std::unique_ptr<File> open_file(const std::string& path, FileMode mode) override;
  bool file_exists(const std::string& path) override;
  bool file_present(const std::string& path) override;
  std::optional<FileStamp> path_stamp(const std::string& path) override;  // a real stat
  void take_change_notices() override { notices_taken.push_back(print_jobs.size()); }
  void remove_file(const std::string& path) override;
  // The reason set in write_refused for the path, else the host's answer.
  std::string write_refusal(const std::string& path) override;
  std::string argument() override;
  std::string current_folder() override { return dir_; }
  std::optional<std::vector<Value>> take_handoff() override;
  void set_workstation(int number) override;
  void hand_off(const std::string& program, const std::vector<Value>& fields) override;
  int run_program(const std::string& program, const std::string& argument) override;
  [[noreturn]] void end_program(int status) override;
  int free_memory() override;
  void sleep_ms(int ms) override;
  // Moves the clock on by ms, or takes a window change at the front of the
  // keys (then true); waited_ms counts the time, paused_ms does not.
  bool wait_or_window_change(int ms) override;
  void defer_ending(bool deferred) override { ending_deferred = deferred; }
  void report_at_end(const std::string& text) override { end_reports.push_back(text); }
  int64_t now_ms() override;
  bool journal_wanted() override;
  void append_journal(std::string_view line) override;
  std::string journal_refusal() override;
  std::string local_time() override;
  bool printer_can_block() override { return printer_blocks; }
  PrintForm print_form() override { return print_form_given; }

  size_t keys_left() const { return keys_.size(); }

 private:
  struct Key {
    int code;
    bool ahead;
    WindowSize window{};  // for kWindowChanged: the size from then on
  };
  std::deque<Key> keys_;
  std::string dir_;
  bool printing_ = false;
  int64_t made_ns_;
};

}  // namespace kx::test
