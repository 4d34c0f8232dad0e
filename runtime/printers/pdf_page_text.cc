/*
 * Turns a laid-out sheet into glyphs with their positions, clusters and UTF-8 text, and gives them
 * to cairo in one call. The three lists are emptied for each sheet and grow together, one glyph
 * and one cluster per character.
 */
#include "runtime/printers/pdf_page_text.h"

namespace kx {

void PdfPageText::add(const PdfTextGrid& grid, size_t row, size_t column, unsigned char byte) {
  const std::string& text = font_.text(byte);
  glyphs_.push_back({font_.glyph(byte), grid.left + grid.char_width * static_cast<double>(column),
                     grid.top + grid.leading * static_cast<double>(row)});
  // The length is in bytes, not characters: a two-byte "é" gives {2, 1}. cairo refuses clusters
  // that do not add up to the whole text and all glyphs.
  clusters_.push_back({static_cast<int>(text.size()), 1});
  text_ += text;
}

void PdfPageText::draw(cairo_t* cr, const PdfTextGrid& grid, const PrintedPage& sheet) {
  glyphs_.clear();
  clusters_.clear();
  text_.clear();
  for (size_t row = 0; row < sheet.size(); ++row) {
    const PrintedLine& line = sheet[row];
    const size_t end = line.text.find_last_not_of(' ');
    for (size_t col = 0; end != std::string::npos && col <= end; ++col) {
      add(grid, row, col, static_cast<unsigned char>(line.text[col]));
    }
    for (const PrintedLine::Overstrike& o : line.over) {
      add(grid, row, static_cast<size_t>(o.column), static_cast<unsigned char>(o.byte));
    }
  }
  if (glyphs_.empty()) return;
  cairo_show_text_glyphs(cr, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                         static_cast<int>(glyphs_.size()), clusters_.data(),
                         static_cast<int>(clusters_.size()), static_cast<cairo_text_cluster_flags_t>(0));
}

}  // namespace kx
