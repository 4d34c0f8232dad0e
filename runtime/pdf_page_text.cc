#include "runtime/pdf_page_text.h"

#include <hpdf_font.h>
#include <hpdf_pages.h>
#include <hpdf_utils.h>

#include <array>

namespace kx {

namespace {

// The characters the library writes in octal in a string (its own rule).
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 256; ++c) {
    escaped[static_cast<size_t>(c)] = c < 0x20 || c > 0x7E;
  }
  for (const char c : std::string_view("\\%#/()<>[]{}")) escaped[static_cast<unsigned char>(c)] = true;
  return escaped;
}();

}  // namespace

PdfPageText::PdfPageText(HPDF_Page page, const PdfTextGrid& grid, PdfPageContent& content)
    : page_(page), grid_(grid), content_(content), out_(content.bytes) {
  out_.reserve(4096);  // a page of a ledger takes less
  out_ += "BT\012";
  number(grid_.leading);
  out_ += " TL\012";
}

void PdfPageText::font(HPDF_Font font) {
  if (font == font_) return;
  // The page's resources list the font under this name.
  const char* name = font != nullptr ? HPDF_Page_GetLocalFontName(page_, font) : nullptr;
  if (name == nullptr) {
    failed_ = true;
    return;
  }
  out_ += '/';
  out_ += name;
  out_ += ' ';
  number(grid_.font_size);
  out_ += " Tf\012";
  font_ = font;
}

void PdfPageText::number(HPDF_REAL value) {
  char text[HPDF_REAL_LEN + 1];
  const char* end = HPDF_FToA(text, value, text + HPDF_REAL_LEN);
  out_.append(text, static_cast<size_t>(end - text));
}

void PdfPageText::show(int row, int column, std::string_view codes) {
  if (codes.empty() || font_ == nullptr) return;
  const bool next_line = placed_ && row == line_row_ + 1 && column == line_column_;
  if (!next_line) {
    const HPDF_REAL x = grid_.left + grid_.char_width * static_cast<HPDF_REAL>(column);
    const HPDF_REAL y = grid_.top - grid_.leading * static_cast<HPDF_REAL>(row);
    number(x - line_x_);
    out_ += ' ';
    number(y - line_y_);
    out_ += " Td\012";
    line_x_ = x;
    line_y_ = y;
  } else {
    line_y_ -= grid_.leading;
  }
  line_row_ = row;
  line_column_ = column;
  placed_ = true;

  // A code the font has not shown yet is measured, as the library measures
  // shown text: the font notes it, for its widths and the glyphs embedded.
  const HPDF_BYTE* used = static_cast<HPDF_FontAttr>(font_->attr)->used;
  const size_t start = out_.size();
  out_.resize(start + 4 * codes.size() + 5);
  char* at = out_.data() + start;
  *at++ = '(';
  for (const char c : codes) {
    const auto b = static_cast<unsigned char>(c);
    if (used[b] == 0) HPDF_Font_TextWidth(font_, &b, 1);
    if (kEscaped[b]) {
      *at++ = '\\';
      *at++ = static_cast<char>('0' + (b >> 6));
      *at++ = static_cast<char>('0' + ((b >> 3) & 7));
      *at++ = static_cast<char>('0' + (b & 7));
    } else {
      *at++ = c;
    }
  }
  out_.resize(static_cast<size_t>(at - out_.data()));
  out_ += next_line ? ") '\012" : ") Tj\012";
}

bool PdfPageText::end() {
  out_ += "ET\012";
  content_.source.bytes = &content_.bytes;
  auto* attr = static_cast<HPDF_PageAttr>(page_->attr);
  if (failed_ || !read_stream_from(attr->contents, content_.source)) return false;
  attr->stream = attr->contents->stream;
  return true;
}

}  // namespace kx
