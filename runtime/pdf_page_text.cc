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

PdfPageText::PdfPageText(HPDF_Page page, const PdfTextGrid& grid) : page_(page), grid_(grid) {
  out_.reserve(8192);  // a page of a ledger takes less
  HPDF_Page_BeginText(page_);
  HPDF_Page_SetTextLeading(page_, grid_.leading);
}

void PdfPageText::font(HPDF_Font font) {
  if (font == font_) return;
  flush();
  HPDF_Page_SetFontAndSize(page_, font, grid_.font_size);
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

void PdfPageText::flush() {
  if (out_.empty()) return;
  auto* attr = static_cast<HPDF_PageAttr>(page_->attr);
  HPDF_Stream_Write(attr->stream, reinterpret_cast<const HPDF_BYTE*>(out_.data()),
                    static_cast<HPDF_UINT>(out_.size()));
  out_.clear();
}

void PdfPageText::end() {
  flush();
  HPDF_Page_EndText(page_);
}

}  // namespace kx
