#pragma once
// Printed bytes laid out on sheets of paper as a line printer prints them,
// and the grid of columns and rows a sheet's characters are placed on.

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One printed line: its text (code-page bytes, blanks where nothing was
// printed) and the characters struck over it, each at its column.
struct PrintedLine {
  std::string text;
  struct Overstrike {
    int column;
    char byte;
  };
  std::vector<Overstrike> over;
};

using PrintedPage = std::vector<PrintedLine>;

// Lays out one job's bytes. The page-eject pair (or a lone form feed) ends the
// sheet; a sheet is begun by the first line feed or character after it, so the
// eject at the end of a ledger leaves no empty sheet. LF moves to the start of
// the next line, CR to the start of the same line, backspace one column back
// and a tab to the next multiple of 8; a character printed where another one
// stands is struck over it, a blank never erases. Past lines_per_page lines the
// paper runs on to the next sheet. Other control codes print nothing.
std::vector<PrintedPage> lay_out(std::string_view bytes, std::string_view page_eject,
                                 int lines_per_page);

inline constexpr double kPdfFontSize = 10;  // points

// The grid of a page, in points from its top left corner.
struct PdfTextGrid {
  double left = 0;        // x of column 0
  double top = 0;         // baseline of row 0
  double char_width = 0;  // one column
  double leading = 0;     // one row
};

// A sheet of width x height points holding lines rows: a quarter inch above
// and below, the rows sharing the rest, and 82 columns (the paper margin, 80
// columns and one to spare) centred across.
PdfTextGrid pdf_text_grid(double width, double height, int lines, double char_width);

}  // namespace kx
