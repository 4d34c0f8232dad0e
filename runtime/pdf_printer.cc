#include "runtime/pdf_printer.h"

#include <fcntl.h>
#include <hpdf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <vector>

#include "runtime/error.h"
#include "runtime/output_file.h"
#include "runtime/pdf_code_page.h"
#include "runtime/pdf_font.h"
#include "runtime/pdf_font_program.h"
#include "runtime/pdf_layout.h"
#include "runtime/pdf_page_text.h"
#include "runtime/posix_file.h"

namespace kx {

namespace {

// The single-byte encodings of the PDF library, in the order they are tried
// for a character: Windows Latin 1 first (plain text needs nothing else), then
// the ones that hold box drawing, Greek, Central European and Cyrillic letters.
constexpr const char* kEncodings[] = {
    "WinAnsiEncoding", "KOI8-R", "ISO8859-7", "CP1250", "CP1251", "CP1253", "CP1254",
    "CP1257", "ISO8859-2", "ISO8859-3", "ISO8859-4", "ISO8859-5", "ISO8859-8", "ISO8859-9",
    "ISO8859-10", "ISO8859-13", "ISO8859-14", "ISO8859-15", "ISO8859-16", "MacRomanEncoding"};
constexpr int kEncodingCount = static_cast<int>(sizeof kEncodings / sizeof kEncodings[0]);

constexpr HPDF_REAL kFontSize = 10;
constexpr HPDF_REAL kMarginTopBottom = 18;  // points: a quarter inch
constexpr int kColumns = 82;                // the paper margin and 80 columns, and one to spare

struct Paper {
  HPDF_PageSizes size;
  HPDF_REAL width, height;
  int lines;  // six lines to the inch
};

Paper paper_from_environment() {
  const char* named = std::getenv("KX_PDF_PAPER");
  const std::string paper = named != nullptr ? named : "";
  if (paper.empty() || paper == "letter") return {HPDF_PAGE_SIZE_LETTER, 612, 792, 66};
  if (paper == "a4" || paper == "A4") return {HPDF_PAGE_SIZE_A4, 595.276f, 841.89f, 70};
  throw RuntimeError("Unknown paper " + paper + " in KX_PDF_PAPER (letter or a4)");
}

std::u32string to_unicode(std::string_view text, const std::array<char32_t, 256>& chars) {
  std::u32string out;
  for (char b : text) {
    const char32_t c = chars[static_cast<unsigned char>(b)];
    out += c >= 32 ? c : U'?';
  }
  return out;
}

// Text in PDFDocEncoding, which the document information uses when it is not
// UTF-16: Latin-1 apart from a few codes; any other character becomes "?".
std::string pdf_doc_text(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    out += (c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF) ? static_cast<char>(c) : '?';
  }
  return out;
}

// The library saves a document into this stream: its bytes appended to a
// string, where its own memory stream copies them a byte at a time into
// blocks of 4 KB.
HPDF_STATUS append_saved(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size) {
  try {
    static_cast<std::string*>(stream->attr)->append(reinterpret_cast<const char*>(bytes), size);
  } catch (const std::bad_alloc&) {
    return HPDF_SetError(stream->error, HPDF_FAILD_TO_ALLOC_MEM, 0);
  }
  return HPDF_OK;
}

}  // namespace

// ---- The PDF library ---------------------------------------------------------

// One library document object for the whole run of the program: the font
// loaded into it is kept from one PDF file to the next.
struct PdfPrinter::Engine {
  HPDF_Doc doc = nullptr;
  HPDF_STATUS error = HPDF_OK;
  HPDF_STATUS detail = 0;
  std::string font_name;
  std::array<char32_t, 256> chars{};
  // Each code-page byte as a font (index into kEncodings) and a byte in it.
  std::array<int, 256> font_of{};
  std::array<char, 256> code_of{};
  Paper paper{};
  HPDF_REAL leading = 0, char_width = 0, left = 0;
  bool fresh = true;  // doc holds no document yet that must be dropped
  std::unique_ptr<PdfFontPrograms> programs;
  std::string saved;  // the document last saved

  Engine() {
    paper = paper_from_environment();
    chars = code_page_characters(pdf_code_page_name());
    const std::string font_path = find_pdf_font();
    std::vector<char32_t> wanted;
    for (char32_t c : chars) {
      if (c >= 32) wanted.push_back(c);
    }
    wanted.push_back(U'?');
    const std::string subset = subset_truetype(font_path, wanted);

    doc = HPDF_New(on_error, this);
    if (doc == nullptr) throw RuntimeError("Cannot start the PDF library: out of memory");
    load_font(font_path, subset);
    map_characters();
    check("Cannot use the PDF font " + font_path);
    leading = (paper.height - 2 * kMarginTopBottom) / static_cast<HPDF_REAL>(paper.lines);
  }
  ~Engine() {
    if (doc != nullptr) HPDF_Free(doc);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The library reads a font from a file only: the subset goes to an unnamed
  // temporary file that the library keeps open.
  void load_font(const std::string& font_path, const std::string& subset) {
    const char* tmp = std::getenv("TMPDIR");
    std::string temp = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                       "/kxpl-font.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw_system_error("Cannot prepare the PDF font", font_path, errno);
    const int err = write_all(fd, subset);
    ::close(fd);
    if (err != 0) {
      ::unlink(temp.c_str());
      throw_system_error("Cannot prepare the PDF font", font_path, err);
    }
    const char* name = HPDF_LoadTTFontFromFile(doc, temp.c_str(), HPDF_TRUE);
    ::unlink(temp.c_str());
    check("Cannot use the PDF font " + font_path);
    font_name = name;
    keep_font_in_memory(subset);
    programs = std::make_unique<PdfFontPrograms>(doc, name, font_path);
  }

  // The library reads the font's stream for each glyph a document uses (for
  // the glyphs it is built of) and each glyph of a font program it builds: a
  // seek and a read of the file each. The same bytes in one
  // of the library's memory streams (the structures of its installed headers)
  // serve it without a system call. Its memory stream cannot seek to its very
  // end when that is the end of a block, so the block holds more than the font.
  void keep_font_in_memory(const std::string& subset) {
    HPDF_FontDef def = HPDF_Doc_FindFontDef(doc, font_name.c_str());
    if (def == nullptr || def->type != HPDF_FONTDEF_TYPE_TRUETYPE || def->attr == nullptr) return;
    auto* attr = static_cast<HPDF_TTFontDefAttr>(def->attr);
    const auto size = static_cast<HPDF_UINT>(subset.size());
    HPDF_Stream memory = HPDF_MemStream_New(doc->mmgr, size + 4096);
    if (memory == nullptr ||
        HPDF_Stream_Write(memory, reinterpret_cast<const HPDF_BYTE*>(subset.data()), size) != HPDF_OK) {
      if (memory != nullptr) HPDF_Stream_Free(memory);
      error = HPDF_OK;  // the file stream stays in use
      HPDF_ResetError(doc);
      return;
    }
    HPDF_Stream_Free(attr->stream);
    attr->stream = memory;
  }

  void map_characters() {
    std::vector<std::array<char32_t, 256>> maps(kEncodingCount);
    for (int e = 0; e < kEncodingCount; ++e) {
      HPDF_Encoder enc = HPDF_GetEncoder(doc, kEncodings[e]);
      for (int code = 32; code < 256 && enc != nullptr; ++code) {
        maps[static_cast<size_t>(e)][static_cast<size_t>(code)] =
            HPDF_Encoder_GetUnicode(enc, static_cast<HPDF_UINT16>(code));
      }
    }
    for (int b = 0; b < 256; ++b) {
      const char32_t c = chars[static_cast<size_t>(b)];
      font_of[static_cast<size_t>(b)] = 0;
      code_of[static_cast<size_t>(b)] = '?';
      if (c < 32) continue;
      for (int e = 0; e < kEncodingCount; ++e) {
        const auto& map = maps[static_cast<size_t>(e)];
        bool found = false;
        for (int code = 32; code < 256; ++code) {
          if (map[static_cast<size_t>(code)] == c && !(code == 127)) {
            font_of[static_cast<size_t>(b)] = e;
            code_of[static_cast<size_t>(b)] = static_cast<char>(code);
            found = true;
            break;
          }
        }
        if (found) break;
      }
    }
  }

  // The library reports a failure here and in the status the call returns.
  static void on_error(HPDF_STATUS code, HPDF_STATUS code_detail, void* data) {
    auto* engine = static_cast<Engine*>(data);
    if (engine->error == HPDF_OK) {
      engine->error = code;
      engine->detail = code_detail;
    }
  }

  // A library failure as a RuntimeError.
  void check(const std::string& what) {
    if (error == HPDF_OK) return;
    char text[64];
    std::snprintf(text, sizeof text, ": PDF library error 0x%04X (%u)", static_cast<unsigned>(error),
                  static_cast<unsigned>(detail));
    error = HPDF_OK;
    HPDF_ResetError(doc);
    throw RuntimeError(what + text);
  }
};

// The document being gathered.
struct PdfPrinter::Document {
  std::string pattern;
  std::string path;
  bool per_job = false;
  int jobs = 0;
  int pages = 0;
  PrintJob first;
  std::array<HPDF_Font, kEncodingCount> fonts{};
  std::deque<PdfPageContent> contents;  // read by the pages when the document is saved
};

PdfPrinter::PdfPrinter() = default;
PdfPrinter::~PdfPrinter() = default;

void PdfPrinter::begin_job(const std::string& pattern, const PrintJob& job) {
  if (!engine_) engine_ = std::make_unique<Engine>();
  const std::string path = expand_pdf_pattern(pattern, job, engine_->chars);
  if (doc_ && doc_->pattern != pattern) finish_document();
  if (!doc_) {
    if (!engine_->fresh) HPDF_NewDoc(engine_->doc);
    engine_->fresh = false;
    // The library compresses nothing: a ledger's page text is about 2 KB, and
    // setting up the compressor for each page took longer than writing it.
    // The font program comes compressed already (pdf_font_program.h).
    HPDF_SetCompressionMode(engine_->doc, HPDF_COMP_NONE);
    engine_->check("Cannot write PDF " + path);
    doc_ = std::make_unique<Document>();
    doc_->pattern = pattern;
    doc_->path = path;
    doc_->per_job = pdf_pattern_per_job(pattern);
    doc_->first = job;
  }
  job_ = job;
  job_bytes_.clear();
}

void PdfPrinter::write(std::string_view bytes) { job_bytes_.append(bytes); }

void PdfPrinter::end_job() {
  if (!doc_) return;
  Engine& e = *engine_;
  Document& d = *doc_;
  const std::vector<PrintedPage> pages = lay_out(job_bytes_, job_.page_eject, e.paper.lines);
  job_bytes_.clear();
  try {
    for (const PrintedPage& sheet : pages) {
      HPDF_Page page = HPDF_AddPage(e.doc);
      HPDF_Page_SetSize(page, e.paper.size, HPDF_PAGE_PORTRAIT);
      auto font = [&](int f) {
        HPDF_Font& made = d.fonts[static_cast<size_t>(f)];
        if (made == nullptr) {
          made = HPDF_GetFont(e.doc, e.font_name.c_str(), kEncodings[f]);
          if (e.char_width == 0 && made != nullptr) {
            e.char_width =
                static_cast<HPDF_REAL>(HPDF_Font_GetUnicodeWidth(made, 'M')) * kFontSize / 1000;
            e.left = (e.paper.width - e.char_width * kColumns) / 2;
          }
        }
        return made;
      };
      font(0);
      PdfPageText text(page,
                       {e.left, e.paper.height - kMarginTopBottom - kFontSize * 0.8f, e.char_width,
                        e.leading, kFontSize},
                       d.contents.emplace_back());
      int current = 0;
      text.font(font(0));
      std::string run;
      for (size_t row = 0; row < sheet.size(); ++row) {
        const PrintedLine& line = sheet[row];
        auto show = [&](size_t column, int f) {
          if (run.empty()) return;
          text.font(font(f));
          current = f;
          text.show(static_cast<int>(row), static_cast<int>(column), run);
          run.clear();
        };
        size_t start = 0;
        int run_font = current;
        bool one_font = true;  // as most lines are: one run, in the font in use
        for (const char c : line.text) {
          const unsigned char b = static_cast<unsigned char>(c);
          if (b != ' ' && e.font_of[b] != run_font) {
            one_font = false;
            break;
          }
        }
        if (one_font) {
          run.resize(line.text.size());
          for (size_t col = 0; col < line.text.size(); ++col) {
            run[col] = e.code_of[static_cast<unsigned char>(line.text[col])];
          }
        }
        for (size_t col = 0; !one_font && col < line.text.size(); ++col) {
          const unsigned char b = static_cast<unsigned char>(line.text[col]);
          const int f = b == ' ' ? run_font : e.font_of[b];
          if (f != run_font) {
            show(start, run_font);
            start = col;
            run_font = f;
          }
          if (run.empty()) start = col;
          run += e.code_of[b];
        }
        while (!run.empty() && run.back() == ' ') run.pop_back();
        show(start, run_font);
        for (const PrintedLine::Overstrike& o : line.over) {
          const unsigned char b = static_cast<unsigned char>(o.byte);
          run = std::string(1, e.code_of[b]);
          show(static_cast<size_t>(o.column), e.font_of[b]);
        }
      }
      if (!text.end()) {
        e.check("Cannot write PDF " + d.path);
        throw RuntimeError("Cannot write PDF " + d.path + ": out of memory");
      }
      ++d.pages;
    }
    e.check("Cannot write PDF " + d.path);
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
  if (d->pages == 0) HPDF_AddPage(e.doc);  // a PDF holds at least one page
  const std::string title = pdf_doc_text(
      d->jobs == 1 ? to_unicode(d->first.name, e.chars) + U" " + to_unicode(d->first.shown_date, e.chars)
                   : U"Patient ledgers " + to_unicode(d->first.shown_date, e.chars));
  HPDF_SetInfoAttr(e.doc, HPDF_INFO_TITLE, title.c_str());
  HPDF_SetInfoAttr(e.doc, HPDF_INFO_CREATOR, "KXPL");
  for (HPDF_Font font : d->fonts) {
    if (font == nullptr) continue;
    if (!e.programs->embed(font)) {
      e.check("Cannot write PDF " + d->path);
      throw RuntimeError("Cannot write PDF " + d->path + ": the font cannot be embedded");
    }
    break;
  }
  // The document goes to the stream of the library's document object, when
  // it has one, and the object frees it with the document.
  e.saved.clear();
  if (e.doc->stream == nullptr) {
    e.doc->stream = HPDF_CallbackWriter_New(e.doc->mmgr, append_saved, &e.saved);
    if (e.doc->stream == nullptr) throw RuntimeError("Cannot write PDF " + d->path + ": out of memory");
  }
  HPDF_SaveToStream(e.doc);
  e.check("Cannot write PDF " + d->path);
  replace_file(d->path, e.saved, "Cannot write PDF");
}

}  // namespace kx
