#include "runtime/printers/data_printer.h"

#include "runtime/printers/pdf_code_page.h"

namespace kx {

namespace {

const char* kind_of(PrintForm form) { return form == PrintForm::kCsv ? "csv" : "json"; }

}  // namespace

PrintForm print_form_of(std::string_view destination) {
  if (destination.rfind("csv:", 0) == 0) return PrintForm::kCsv;
  if (destination.rfind("json:", 0) == 0) return PrintForm::kJson;
  return PrintForm::kText;
}

void DataPrinter::begin_job(PrintForm form, const std::string& pattern, const PrintJob& job) {
  if (file_ && (form != form_ || pattern != pattern_)) finish_file();
  if (!chars_known_) {
    chars_ = code_page_characters(pdf_code_page_name(charset_));
    chars_known_ = true;
  }
  const std::string path = expand_file_pattern(kind_of(form), pattern, job, chars_);
  form_ = form;
  pattern_ = pattern;
  per_job_ = pattern_per_job(pattern);
  job_bytes_.clear();
  if (!file_) {
    file_ = std::make_unique<ReplacingFile>(
        path, form == PrintForm::kCsv ? "Cannot write CSV" : "Cannot write JSON");
    first_in_file_ = true;
    if (form == PrintForm::kCsv) job_bytes_ = job.data_head;
    else if (!per_job_) job_bytes_ = "[\n";
  } else if (form == PrintForm::kJson) {
    job_bytes_ = ",\n";
  }
}

void DataPrinter::write(std::string_view bytes) { job_bytes_.append(bytes); }

void DataPrinter::end_job() {
  if (!file_) return;
  try {
    file_->write(job_bytes_);
    job_bytes_.clear();
    first_in_file_ = false;
    if (per_job_) finish_file();
  } catch (...) {
    file_.reset();
    throw;
  }
}

void DataPrinter::end_run() {
  if (file_) finish_file();
}

void DataPrinter::finish_file() {
  std::unique_ptr<ReplacingFile> file = std::move(file_);
  if (form_ == PrintForm::kJson) file->write(per_job_ ? "\n" : "\n]\n");
  file->commit();
}

}  // namespace kx
