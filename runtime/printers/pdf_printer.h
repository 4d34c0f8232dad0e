#pragma once
// The PDF printer destination, KX_PRINTER=pdf:PATTERN: printed ledgers as PDF
// files, laid out as a line printer prints them, in an embedded monospaced
// font: cairo's PDF surface writes them, with a FreeType face of the font
// fontconfig finds.
//
// PATTERN names the file of a job: %p the patient number, %n the display name
// made safe for a file name, %d the working date as YYMMDD, %% a "%". With %p
// every job is a file of its own, written when the job ends. Without it the
// jobs of one print run (a batch, or one ledger printed on its own) go into
// one file, page after page, named by the run's first job and written when
// the run ends. A file is written under a temporary name in its folder and
// renamed over the final name once it is complete, so an existing file is
// replaced only by a whole new one, and a failure leaves no part of a PDF
// under the final name.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/printers/output_file.h"
#include "runtime/print_job.h"
#include "runtime/settings.h"

namespace kx {

// The pattern's rules are those of every file destination (runtime/printers/output_file.h).
inline bool pdf_pattern_per_job(std::string_view pattern) { return pattern_per_job(pattern); }
inline std::string expand_pdf_pattern(std::string_view pattern, const PrintJob& job,
                                      const std::array<char32_t, 256>& chars) {
  return expand_file_pattern("pdf", pattern, job, chars);
}

class PdfPrinter {
 public:
  // The settings give the font, the code page and the paper; they are kept.
  explicit PdfPrinter(const Settings& settings);
  ~PdfPrinter();
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

  // Starts a job. The first job finds the font (KX_PDF_FONT or DejaVu Sans
  // Mono, pdf_font.h), the code page (KX_CHARSET, CP437) and the paper (KX_PDF_PAPER,
  // letter or a4). A document of another pattern still open is written first.
  // Throws RuntimeError naming the file when any of this fails.
  void begin_job(const std::string& pattern, const PrintJob& job);
  void write(std::string_view bytes);
  // The job's pages join the document; with %p the file is written now.
  // Throws RuntimeError naming the file when it cannot be written.
  void end_job();
  // Writes the document of the print run, when one is open.
  void end_run();

 private:
  struct Engine;
  struct Document;
  void finish_document();
  Settings settings_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Document> doc_;
  std::string job_bytes_;
  PrintJob job_;
};

}  // namespace kx
