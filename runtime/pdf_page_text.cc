#include "runtime/pdf_page_text.h"

#include <hpdf_pages.h>
#include <hpdf_utils.h>

namespace kx {

namespace {

// The characters the library writes in octal in a string (its own rule).
bool needs_escape(unsigned char c) {
  return c < 0x20 || c > 0x7E || c == '\\' || c == '%' || c == '#' || c == '/' || c == '(' ||
         c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}';
}

}  // namespace

PdfPageText::PdfPageText(HPDF_Page page, const PdfTextGrid& grid) : page_(page), grid_(grid) {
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
  // Measured, as the library measures shown text: the font notes each code it
  // uses, for its widths and the glyphs embedded.
  HPDF_Font_TextWidth(font_, reinterpret_cast<const HPDF_BYTE*>(codes.data()),
                      static_cast<HPDF_UINT>(codes.size()));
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
  out_ += '(';
  for (const char c : codes) {
    const auto b = static_cast<unsigned char>(c);
    if (needs_escape(b)) {
      out_ += '\\';
      out_ += static_cast<char>('0' + (b >> 6));
      out_ += static_cast<char>('0' + ((b >> 3) & 7));
      out_ += static_cast<char>('0' + (b & 7));
    } else {
      out_ += c;
    }
  }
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
