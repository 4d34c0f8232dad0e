#pragma once
// The printer destination named by KX_PRINTER, for the real host (the
// contracts are Runtime's printer_on .. end_print_run, runtime/runtime.h).
//
// One job per on..off: a "|command" destination is one run of /bin/sh -c
// command reading the print bytes on its stdin (its own output is discarded;
// the first line it writes to stderr joins the error text); a non-zero exit
// status is a RuntimeError at off. A file destination is opened for appending
// at the first on and kept open after off; the next on takes the kept
// descriptor again while KX_PRINTER names the same file (a stat of the path
// against the file's device and inode), so a batch opens its file once. Print
// bytes are gathered and written 64 KB at a time and at off, so a write
// failure is a RuntimeError at the write that overflows or at off at the
// latest. While jobs are gathered (a batch), whole jobs to a regular file are
// kept after off and written together once 256 KB have gathered, or earlier
// by write_gathered; the first on after each write makes the stat of the
// name. A "pdf:PATTERN" destination is runtime/printers/pdf_printer.h, "csv:PATTERN"
// and "json:PATTERN" runtime/printers/data_printer.h.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/printers/data_printer.h"
#include "runtime/printers/pdf_printer.h"
#include "runtime/print_job.h"
#include "runtime/settings.h"

namespace kx {

class Printer {
 public:
  // The destination is the settings' printer (KX_PRINTER), taken at each on;
  // the settings must outlive the printer. show_screen is called before every
  // step that can keep the program waiting on the destination (its open, each
  // write, the wait for the spooler), so that the screen is up to date
  // meanwhile. It may throw RuntimeError.
  Printer(const Settings& settings, std::function<void()> show_screen);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void on(const PrintJob& job);
  void write(std::string_view bytes);
  void off();
  // Writes the gathered jobs, then ends the run.
  void end_run();
  bool can_block();
  // What KX_PRINTER names now takes: text, or a ledger's data (csv:, json:).
  PrintForm form() const;
  // Gathering whole jobs on or off; off writes what was gathered. Throws
  // RuntimeError when gathered jobs could not be written.
  void gather(bool on);
  // Writes the gathered jobs now (before the screen is written, before any
  // wait). Never throws: a failure is thrown at the next on, off, end_run or
  // gather(false), or at finish goes to stderr.
  void write_gathered();
  // A job is open (between on and off).
  bool printing() const { return printing_; }
  // The last of printing, on the way out or before a hand-off: an open job is
  // closed so the spooler gets all of it (its failure is dropped: nobody can
  // be told any more), the kept file closed, a PDF document still open
  // written (its failure on stderr).
  void finish();

 private:
  // The kept descriptor when KX_PRINTER still names that file, otherwise -1
  // (a kept descriptor of another file is closed).
  int take_kept(const std::string& dest);
  void start_command(const std::string& dest);
  void flush();
  // Waits for the command of the open job; its failure as text.
  std::string finish_command();
  void end_pdf_quietly();
  // A file destination of its own (pdf:, csv:, json:) other than `kept`
  // ends its run: the destination changed.
  void end_other_runs(const void* kept);
  void throw_gathered_failure();

  const Settings& settings_;
  std::function<void()> show_screen_;
  bool printing_ = false;
  int fd_ = -1;
  pid_t pid_ = -1;   // the command of a "|command" destination
  int err_fd_ = -1;  // its stderr, kept in an unnamed temporary file
  std::string name_;
  std::string buf_;  // print bytes not yet written
  // Gathering whole jobs to a regular file: buf_ begins with gathered_ bytes
  // of whole jobs, for the kept descriptor (for fd_ while a job is open).
  bool gathering_ = false;
  size_t gathered_ = 0;
  std::string gathered_failure_;  // a failed write of gathered jobs, not yet told
  // The file destination kept open between jobs: its name and identity.
  int kept_fd_ = -1;
  std::string kept_name_;
  dev_t kept_dev_ = 0;
  ino_t kept_ino_ = 0;
  bool kept_regular_ = false;
  // The pdf: destination, kept for the run (its font stays loaded).
  std::unique_ptr<PdfPrinter> pdf_;
  bool pdf_job_ = false;  // the job in progress goes to pdf_
  // The csv: and json: destinations, kept for the run.
  std::unique_ptr<DataPrinter> data_;
  bool data_job_ = false;  // the job in progress goes to data_
};

}  // namespace kx
