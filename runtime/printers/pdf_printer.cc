#include "runtime/printers/pdf_printer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/printers/output_file.h"
#include "runtime/printers/pdf_code_page.h"
#include "runtime/printers/pdf_font.h"
#include "runtime/printers/pdf_layout.h"
#include "runtime/printers/pdf_page_text.h"
#include "runtime/files/posix_file.h"

// The PDF metadata calls came with cairo 1.16; the build checks the version
// too (cmake/layers.cmake).
#if CAIRO_VERSION < CAIRO_VERSION_ENCODE(1, 16, 0)
#error "the PDF printer needs cairo 1.16 or later"
#endif

namespace kx {

namespace {

struct Paper {
  double width, height;  // points
  int lines;             // six lines to the inch
};

Paper paper_named(const std::string& paper) {
  if (paper.empty() || paper == "letter") return {612, 792, 66};
  if (paper == "a4" || paper == "A4") return {595.276, 841.89, 70};
  throw RuntimeError("Unknown paper " + paper + " in KX_PDF_PAPER (letter or a4)");
}

std::string to_utf8(std::string_view text, const std::array<char32_t, 256>& chars) {
  std::string out;
  for (char b : text) {
    const char32_t c = chars[static_cast<unsigned char>(b)];
    append_utf8(out, c >= 32 ? c : U'?');
  }
  return out;
}

// cairo writes the document here as it makes it.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// ---- Documents ----------------------------------------------------------------

// What every PDF of the program's run shares: the paper, the code page and
// the font, made once when the first PDF begins.
struct PdfPrinter::Engine {
  explicit Engine(const Settings& s)
      : paper(paper_named(s.pdf_paper)),
        chars(code_page_characters(pdf_code_page_name(s.charset))),
        font(find_pdf_font(s.pdf_font), kPdfFontSize, chars) {}
  Paper paper;
  std::array<char32_t, 256> chars;
  PdfFont font;
  PdfTextGrid grid = pdf_text_grid(paper.width, paper.height, paper.lines, font.char_width());
  PdfPageText text{font};
};

// The document being gathered: a cairo PDF surface writing into bytes.
struct PdfPrinter::Document {
  std::string pattern;
  std::string path;
  bool per_job = false;
  int jobs = 0;
  int pages = 0;
  PrintJob first;
  std::string bytes;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;

  explicit Document(const Engine& e) {
    bytes.reserve(16384);  // a ledger of one page takes less
    surface = cairo_pdf_surface_create_for_stream(append_bytes, &bytes, e.paper.width, e.paper.height);
    cr = cairo_create(surface);
    cairo_set_scaled_font(cr, e.font.scaled());
  }
  ~Document() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // A failure of cairo so far as a RuntimeError naming the file.
  void check() const {
    cairo_status_t status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
      throw RuntimeError("Cannot write PDF " + path + ": " + cairo_status_to_string(status));
    }
  }
};

PdfPrinter::PdfPrinter(const Settings& settings) : settings_(settings) {}
PdfPrinter::~PdfPrinter() = default;

void PdfPrinter::begin_job(const std::string& pattern, const PrintJob& job) {
  if (!engine_) engine_ = std::make_unique<Engine>(settings_);
  const std::string path = expand_pdf_pattern(pattern, job, engine_->chars);
  if (doc_ && doc_->pattern != pattern) finish_document();
  if (!doc_) {
    doc_ = std::make_unique<Document>(*engine_);
    doc_->pattern = pattern;
    doc_->path = path;
    doc_->per_job = pdf_pattern_per_job(pattern);
    doc_->first = job;
    try {
      doc_->check();
    } catch (const RuntimeError&) {
      doc_.reset();
      throw;
    }
  }
  job_ = job;
  job_bytes_.clear();
}

void PdfPrinter::write(std::string_view bytes) { job_bytes_.append(bytes); }

void PdfPrinter::end_job() {
  if (!doc_) return;
  Engine& e = *engine_;
  Document& d = *doc_;
  const std::vector<PrintedPage> sheets = lay_out(job_bytes_, job_.page_eject, e.paper.lines);
  job_bytes_.clear();
  try {
    for (const PrintedPage& sheet : sheets) {
      e.text.draw(d.cr, e.grid, sheet);
      cairo_show_page(d.cr);
      ++d.pages;
    }
    d.check();
  } catch (const RuntimeError&) {
    doc_.reset();
    throw;
  }
  ++d.jobs;
  if (d.per_job) finish_document();
}

void PdfPrinter::end_run() {
  if (doc_) finish_document();
}

void PdfPrinter::finish_document() {
  std::unique_ptr<Document> d = std::move(doc_);
  Engine& e = *engine_;
  const std::string date = to_utf8(d->first.shown_date, e.chars);
  const std::string title =
      d->jobs == 1 ? to_utf8(d->first.name, e.chars) + " " + date : "Patient ledgers " + date;
  cairo_pdf_surface_set_metadata(d->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(d->surface, CAIRO_PDF_METADATA_CREATOR, "KXPL");
  // A document without pages gets one empty page as it ends: a PDF holds at
  // least one.
  cairo_surface_finish(d->surface);
  d->check();
  replace_file(d->path, d->bytes, "Cannot write PDF");
}

}  // namespace kx
