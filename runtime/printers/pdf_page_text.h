#pragma once
// The text of one printed sheet on a PDF page: every character in its cell of
// a fixed grid of columns and rows, shown with cairo as glyphs of the PDF
// font together with the characters they stand for, so that a reader finds
// the text and copies it as the code page's characters.

#include <cairo.h>

#include <string>
#include <vector>

#include "runtime/printers/pdf_font.h"
#include "runtime/printers/pdf_layout.h"

namespace kx {

class PdfPageText {
 public:
  explicit PdfPageText(const PdfFont& font) : font_(font) {}

  // Shows the sheet's characters, those struck over included, on the current
  // page of cr; blanks at the end of a line are left out. The state of cr
  // tells of a failure.
  void draw(cairo_t* cr, const PdfTextGrid& grid, const PrintedPage& sheet);

 private:
  void add(const PdfTextGrid& grid, size_t row, size_t column, unsigned char byte);

  const PdfFont& font_;
  // One page's glyphs, their text and one cluster (a glyph and its text) each;
  // kept from page to page to spare the allocations.
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string text_;
};

}  // namespace kx
