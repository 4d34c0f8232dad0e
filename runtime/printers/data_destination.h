#pragma once
// KX_PRINTER=csv:PATTERN and json:PATTERN as a printer destination: the
// ledger as data, written by the data printer (data_printer.h), kept for the
// run.

#include <string>

#include "runtime/printers/data_printer.h"
#include "runtime/printers/print_destination.h"
#include "runtime/settings.h"

namespace kx {

class DataDestination : public PrintDestination {
 public:
  // form is kCsv or kJson, pattern what follows "csv:" or "json:".
  DataDestination(const Settings& settings, PrintForm form, std::string pattern)
      : data_(settings), form_(form), pattern_(std::move(pattern)) {}

  void begin_job(const PrintJob& job) override { data_.begin_job(form_, pattern_, job); }
  void write(std::string_view bytes) override { data_.write(bytes); }
  void end_job() override { data_.end_job(); }
  void end_run() override { data_.end_run(); }
  // A file written whole, never a device.
  bool can_block() override { return false; }
  PrintForm form() const override { return form_; }

 private:
  DataPrinter data_;
  const PrintForm form_;
  const std::string pattern_;
};

}  // namespace kx
