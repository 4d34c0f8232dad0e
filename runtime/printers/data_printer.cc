#include "runtime/printers/data_printer.h"

#include "runtime/printers/pdf_code_page.h"

namespace kx {

namespace {

// The whole jobs gathered before they are written: a few large writes for a
// run of many small ledgers, and a buffer that stays in the cache.
constexpr size_t kWriteAt = 256 * 1024;

const char* kind_of(PrintForm form) { return form == PrintForm::kCsv ? "csv" : "json"; }

}  // namespace

PrintForm print_form_of(std::string_view destination) {
  if (destination.rfind("csv:", 0) == 0) return PrintForm::kCsv;
  if (destination.rfind("json:", 0) == 0) return PrintForm::kJson;
  return PrintForm::kText;
}

void DataPrinter::begin_job(PrintForm form, const std::string& pattern, const PrintJob& job) {
  out_.resize(job_start_);  // a job begun and never ended is left out
  if (file_ && (form != form_ || pattern != pattern_)) finish_file();
  if (file_) {  // the run's file, named by its first job
    if (form == PrintForm::kJson && !first_in_file_) out_ += ",\n";
    return;
  }
  if (!chars_known_) {
    chars_ = code_page_characters(pdf_code_page_name(charset_));
    chars_known_ = true;
  }
  const std::string path = expand_file_pattern(kind_of(form), pattern, job, chars_);
  form_ = form;
  pattern_ = pattern;
  per_job_ = pattern_per_job(pattern);
  file_ = std::make_unique<ReplacingFile>(
      path, form == PrintForm::kCsv ? "Cannot write CSV" : "Cannot write JSON");
  first_in_file_ = true;
  if (form == PrintForm::kCsv) out_ += job.data_head;
  else if (!per_job_) out_ += "[\n";
  job_start_ = out_.size();  // the file's head stays, whatever becomes of its first job
}

void DataPrinter::write(std::string_view bytes) { out_.append(bytes); }

void DataPrinter::end_job() {
  if (!file_) return;
  try {
    job_start_ = out_.size();  // the job is whole
    first_in_file_ = false;
    if (per_job_) {
      finish_file();
    } else if (out_.size() >= kWriteAt) {
      file_->write(out_);
      out_.clear();
      job_start_ = 0;
    }
  } catch (...) {
    file_.reset();
    out_.clear();
    job_start_ = 0;
    throw;
  }
}

void DataPrinter::end_run() {
  if (file_) finish_file();
}

void DataPrinter::finish_file() {
  std::unique_ptr<ReplacingFile> file = std::move(file_);
  out_.resize(job_start_);
  if (form_ == PrintForm::kJson) out_ += per_job_ ? "\n" : "\n]\n";
  const std::string rest = std::move(out_);
  out_.clear();
  job_start_ = 0;
  file->write(rest);
  file->commit();
}

}  // namespace kx
