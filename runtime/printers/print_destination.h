#pragma once
// One printer destination of KX_PRINTER: a file (file_destination.h), a
// "|command" (command_destination.h), "pdf:PATTERN" (pdf_destination.h) or
// "csv:PATTERN" and "json:PATTERN" (data_destination.h). The printer
// (printer.h) chooses one from the setting and keeps it while the setting
// names it; every call below comes from there.
//
// A job is begin_job, any writes, end_job. The printer shows the screen
// before begin_job and before end_job; a destination that can keep the
// program waiting in a write shows it again itself.

#include <functional>
#include <string>
#include <string_view>

#include "runtime/print_job.h"

namespace kx {

class PrintDestination {
 public:
  virtual ~PrintDestination() = default;

  // Starts a job. Throws RuntimeError naming the destination when it cannot
  // be opened (or a failure of gathered jobs not yet told).
  virtual void begin_job(const PrintJob& job) = 0;
  // Bytes of the open job: text, or the ledger's data when form() says so.
  // Throws RuntimeError when the destination cannot be written.
  virtual void write(std::string_view bytes) = 0;
  // Ends the open job, whether it can be completed or not; throws
  // RuntimeError when it failed.
  virtual void end_job() = 0;
  // The end of a print run (a batch, or a ledger printed on its own): a
  // document of the run's jobs is written. No job is open.
  virtual void end_run() {}
  // Whole jobs may be gathered and written together while on. Off writes
  // what was gathered and throws RuntimeError when that failed.
  virtual void gather(bool on) { (void)on; }
  // Writes the gathered jobs now. Never throws: a failure is thrown at the
  // next begin_job, end_job or gather(false), or at finish goes to stderr.
  virtual void write_gathered() {}
  // The destination may keep the program waiting (a spooler, a device).
  virtual bool can_block() = 0;
  // What the destination takes: the printed text, or the ledger as data.
  virtual PrintForm form() const { return PrintForm::kText; }
  // The last of printing, with no job open: what is kept is written and
  // closed; a failure goes to stderr, nobody can be told any more. By
  // default the run ends (end_run).
  virtual void finish();
};

// Print bytes of one job held before one write to a descriptor destination
// (a file, a command).
inline constexpr size_t kPrintBuffer = 64 * 1024;

// Writes bytes to the descriptor of destination `name` and empties them,
// whether the write failed or not (a failed write is not tried again; the
// string keeps its room). Throws RuntimeError naming the destination.
void write_print_bytes(int fd, std::string& bytes, const std::string& name);

}  // namespace kx
