#pragma once
// The data destinations, KX_PRINTER=csv:PATTERN and json:PATTERN: each printed
// ledger as data (the printing code writes its rows or its JSON document in
// place of the text), into files named by the pattern of runtime/printers/output_file.h
// and written safely as it says.
//
// With %p every job is a file of its own, written when the job ends: a CSV
// file is the job's header row (PrintJob::data_head) and its rows, a JSON file
// the job's one document. Without %p the jobs of one print run go into one
// file, written as they end and completed when the run ends: one CSV with the
// header row once and every job's rows, or a JSON array of the documents in
// the order printed.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/printers/output_file.h"
#include "runtime/print_job.h"
#include "runtime/settings.h"

namespace kx {

// The form KX_PRINTER's text names (kText for any other destination).
PrintForm print_form_of(std::string_view destination);

class DataPrinter {
 public:
  // The practice's code page (settings.charset) names the %n of the patterns.
  explicit DataPrinter(const Settings& settings) : charset_(settings.charset) {}
  DataPrinter(const DataPrinter&) = delete;
  DataPrinter& operator=(const DataPrinter&) = delete;

  // Starts a job of `form` (kCsv or kJson) to the file the pattern names; a
  // run's file of another form or pattern still open is completed first.
  // Throws RuntimeError naming the file when it cannot be made.
  void begin_job(PrintForm form, const std::string& pattern, const PrintJob& job);
  void write(std::string_view bytes);
  // The job is written; with %p its file is complete now. Throws RuntimeError
  // naming the file when it cannot be written (the file is then dropped).
  void end_job();
  // Completes the run's file, when one is open.
  void end_run();

 private:
  void finish_file();
  PrintForm form_ = PrintForm::kText;
  std::string pattern_;
  bool per_job_ = false;
  bool first_in_file_ = true;  // no job of the file has ended yet
  std::unique_ptr<ReplacingFile> file_;
  // The file's bytes not written yet: whole jobs, then from job_start_ the
  // job being printed. Written to the file in large pieces, only at a job's
  // end, so an unfinished job never reaches it.
  std::string out_;
  size_t job_start_ = 0;
  std::string charset_;
  bool chars_known_ = false;
  std::array<char32_t, 256> chars_{};
};

}  // namespace kx
