#pragma once
// KX_PRINTER=pdf:PATTERN as a printer destination: the PDF printer
// (pdf_printer.h), kept for the run so that its font stays loaded.

#include <string>

#include "runtime/printers/pdf_printer.h"
#include "runtime/printers/print_destination.h"
#include "runtime/settings.h"

namespace kx {

class PdfDestination : public PrintDestination {
 public:
  // pattern is what follows "pdf:"; the settings give the font, the code
  // page and the paper.
  PdfDestination(const Settings& settings, std::string pattern)
      : pdf_(settings), pattern_(std::move(pattern)) {}

  void begin_job(const PrintJob& job) override { pdf_.begin_job(pattern_, job); }
  void write(std::string_view bytes) override { pdf_.write(bytes); }
  void end_job() override { pdf_.end_job(); }
  void end_run() override { pdf_.end_run(); }
  // A file written whole, never a device.
  bool can_block() override { return false; }

 private:
  PdfPrinter pdf_;
  const std::string pattern_;
};

}  // namespace kx
