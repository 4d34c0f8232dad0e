#pragma once
// The printer of the real host (the contracts are Runtime's printer_on ..
// end_print_run, runtime/runtime.h): one destination chosen from KX_PRINTER
// (print_destination.h) and the steps every destination shares: one job per
// on..off, the screen shown before each step that can wait, gathering.
//
// "|command" is command_destination.h, "pdf:PATTERN" pdf_destination.h,
// "csv:PATTERN" and "json:PATTERN" data_destination.h, any other text a file
// (file_destination.h), unset or empty the file LPT1 in the current folder.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/values/error.h"
#include "runtime/printers/print_destination.h"
#include "runtime/print_job.h"
#include "runtime/settings.h"

namespace kx {

// The destination the settings' printer (KX_PRINTER) names; show_screen is
// handed to the destinations that can keep a write waiting.
std::unique_ptr<PrintDestination> choose_print_destination(const Settings& settings,
                                                           const std::function<void()>& show_screen);

class Printer {
 public:
  using Choose = std::function<std::unique_ptr<PrintDestination>(
      const Settings&, const std::function<void()>& show_screen)>;

  // The destination is chosen from the settings' printer (KX_PRINTER) at the
  // first step that needs it, and kept while the setting stays the same
  // (chosen again, between jobs, when it changes: the old destination's run
  // ends first). The settings must outlive the printer. show_screen is called
  // before every step that can keep the program waiting on the destination
  // (its open, each write, the wait for the spooler), so that the screen is
  // up to date meanwhile. It may throw RuntimeError.
  Printer(const Settings& settings, std::function<void()> show_screen,
          Choose choose = choose_print_destination);
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void on(const PrintJob& job);
  void write(std::string_view bytes) {
    if (!printing_) throw RuntimeError("Printer is not on");
    dest_->write(bytes);
  }
  void off();
  // Writes the gathered jobs, then ends the run.
  void end_run();
  bool can_block() { return destination().can_block(); }
  // What KX_PRINTER names now takes: text, or a ledger's data (csv:, json:).
  PrintForm form() { return destination().form(); }
  // Gathering whole jobs on or off; off writes what was gathered. Throws
  // RuntimeError when gathered jobs could not be written.
  void gather(bool on);
  // Writes the gathered jobs now (before the screen is written, before any
  // wait). Never throws: a failure is thrown at the next on, off, end_run or
  // gather(false), or at finish goes to stderr.
  void write_gathered() {
    if (dest_) dest_->write_gathered();
  }
  // A job is open (between on and off).
  bool printing() const { return printing_; }
  // The last of printing, on the way out or before a hand-off: an open job is
  // closed so the spooler gets all of it (its failure is dropped: nobody can
  // be told any more), the kept file closed, a PDF document or a data file
  // still open written (its failure on stderr).
  void finish();

 private:
  // The destination of the setting as it is now; while a job is open, the
  // job's.
  PrintDestination& destination();

  const Settings& settings_;
  std::function<void()> show_screen_;
  Choose choose_;
  std::unique_ptr<PrintDestination> dest_;
  std::string chosen_for_;  // the setting dest_ was chosen for
  bool printing_ = false;
  bool gathering_ = false;
};

}  // namespace kx
