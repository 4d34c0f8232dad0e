#pragma once
// The text of one printed sheet as a PDF page's content: one text object, each
// run of characters shown at its row and column of a fixed grid.
//
// The library's own text calls measure and place every run anew and write
// its coordinates each time; here a run that starts the next row at the same
// column moves there with the line leading alone, and the page's content is
// gathered in a string that the page's content stream then reads. The fonts
// are still named through the library and each code a font shows is measured
// with it once, so that the page lists its fonts and each font its widths and
// glyphs as when the library shows text.

#include <hpdf.h>

#include <string>
#include <string_view>

#include "runtime/pdf_string_stream.h"

namespace kx {

struct PdfTextGrid {
  HPDF_REAL left = 0;        // x of column 0
  HPDF_REAL top = 0;         // baseline of row 0
  HPDF_REAL char_width = 0;  // one column
  HPDF_REAL leading = 0;     // one row
  HPDF_REAL font_size = 0;
};

// A page's content, kept until the document is saved.
struct PdfPageContent {
  std::string bytes;
  PdfStringSource source;
};

class PdfPageText {
 public:
  // Begins the page's text object, gathered in content.
  PdfPageText(HPDF_Page page, const PdfTextGrid& grid, PdfPageContent& content);
  PdfPageText(const PdfPageText&) = delete;
  PdfPageText& operator=(const PdfPageText&) = delete;

  // The font of the runs shown from now on.
  void font(HPDF_Font font);
  // Shows codes (bytes of the current font's encoding) from the column of the row on.
  void show(int row, int column, std::string_view codes);
  // Ends the text object; the page is complete and reads its content.
  // False when the library cannot name a font or is out of memory.
  bool end();

 private:
  void number(HPDF_REAL value);

  HPDF_Page page_;
  PdfTextGrid grid_;
  PdfPageContent& content_;
  std::string& out_;  // content_.bytes
  HPDF_Font font_ = nullptr;
  bool failed_ = false;
  // Where the current line of the text object starts.
  HPDF_REAL line_x_ = 0, line_y_ = 0;
  int line_row_ = 0;
  int line_column_ = 0;
  bool placed_ = false;  // a run has been shown
};

}  // namespace kx
