/*
 * Bytes move a cursor of row and column over the paper: control codes only shift it, while
 * characters are stored in the line under it, or among that line's overstrikes where another
 * character already stands. A sheet is begun only when something needs it, so two ejects in a row
 * add nothing. The grid function then gives the place of those rows and columns in points.
 */
#include "runtime/printers/pdf_layout.h"

namespace kx {

namespace {

constexpr double kMarginTopBottom = 18;  // points: a quarter inch
constexpr int kColumns = 82;

class Paper {
 public:
  explicit Paper(int lines_per_page) : lines_per_page_(lines_per_page < 1 ? 1 : lines_per_page) {}

  void eject() {
    open_ = false;
    row_ = 0;
    column_ = 0;
  }
  // The sheet is begun first, so a line feed right after an eject already counts as paper. With 66
  // lines, the feed on row 65 closes the sheet, and the next character lands on row 0 of a new
  // one.
  void line_feed() {
    sheet();
    column_ = 0;
    if (++row_ >= lines_per_page_) {  // the paper runs on to the next sheet
      open_ = false;
      row_ = 0;
    }
  }
  void carriage_return() { column_ = 0; }
  void backspace() {
    if (column_ > 0) --column_;
  }
  // Column 3 goes to 8, and column 8 to 16. Nothing is stored, so a tab alone begins no sheet.
  void tab() { column_ = (column_ / 8 + 1) * 8; }
  void put(char byte) {
    sheet();
    PrintedPage& page = pages.back();
    if (page.size() <= static_cast<size_t>(row_)) page.resize(static_cast<size_t>(row_) + 1);
    PrintedLine& line = page[static_cast<size_t>(row_)];
    // The column moves on even for a blank, which takes up its cell without lengthening the text.
    const size_t at = static_cast<size_t>(column_++);
    if (byte == ' ') return;
    if (line.text.size() <= at) line.text.resize(at + 1, ' ');
    if (line.text[at] == ' ') {
      line.text[at] = byte;
    } else if (line.text[at] != byte) {
      // The same character struck twice in one cell is kept once; only a different one is added.
      line.over.push_back({static_cast<int>(at), byte});
    }
  }
  // Prints characters of 32 and above (no backspace or other control code).
  void put_run(std::string_view run) {
    sheet();
    PrintedPage& page = pages.back();
    if (page.size() <= static_cast<size_t>(row_)) page.resize(static_cast<size_t>(row_) + 1);
    std::string& text = page[static_cast<size_t>(row_)].text;
    const auto at = static_cast<size_t>(column_);
    if (text.size() > at) {  // over what the line holds: struck over, character by character
      for (const char c : run) put(c);
      return;
    }
    column_ += static_cast<int>(run.size());
    const size_t end = run.find_last_not_of(' ');
    if (end == std::string_view::npos) return;  // blanks leave no mark
    // The text ends at or before this column, so this only pads: "AB" with the cursor at column 5
    // gets three blanks before the run.
    text.resize(at, ' ');
    text.append(run.substr(0, end + 1));
  }
  std::vector<PrintedPage> pages;

 private:
  void sheet() {
    if (open_) return;
    pages.emplace_back();
    open_ = true;
  }
  int lines_per_page_;
  bool open_ = false;  // a sheet is begun: pages.back()
  int row_ = 0;
  int column_ = 0;
};

// The cast matters where char is signed: bytes of 128 and above would be negative and pass for
// control codes.
bool printable(char c) { return static_cast<unsigned char>(c) >= 32 && c != 127; }

}  // namespace

std::vector<PrintedPage> lay_out(std::string_view bytes, std::string_view page_eject,
                                 int lines_per_page) {
  Paper paper(lines_per_page);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Tested before the single codes, so that an eject sequence is taken whole.
    if (!page_eject.empty() && bytes[i] == page_eject[0] &&
        bytes.substr(i, page_eject.size()) == page_eject) {
      paper.eject();
      i += page_eject.size() - 1;
      continue;
    }
    const char c = bytes[i];
    switch (c) {
      case '\f': paper.eject(); break;
      case '\n': paper.line_feed(); break;
      case '\r': paper.carriage_return(); break;
      case '\b': paper.backspace(); break;
      case '\t': paper.tab(); break;
      default:
        if (printable(c)) {
          size_t end = i + 1;
          // A run stops at the first byte of the eject sequence, so that the main loop can test
          // for it there. If it is no eject, a new run begins with that byte.
          while (end < bytes.size() && printable(bytes[end]) &&
                 (page_eject.empty() || bytes[end] != page_eject[0])) {
            ++end;
          }
          paper.put_run(bytes.substr(i, end - i));
          i = end - 1;
        }
        break;
    }
  }
  // Lines that end the sheet without text are not kept.
  for (PrintedPage& page : paper.pages) {
    while (!page.empty() && page.back().text.empty() && page.back().over.empty()) page.pop_back();
  }
  return std::move(paper.pages);
}

PdfTextGrid pdf_text_grid(double width, double height, int lines, double char_width) {
  // With a width of 612 and columns of 6 points, left is (612 - 492) / 2 = 60; with a height of
  // 792 and 66 lines, a row is 756 / 66, about 11.45 points.
  return {(width - char_width * kColumns) / 2, kMarginTopBottom + kPdfFontSize * 0.8, char_width,
          (height - 2 * kMarginTopBottom) / (lines < 1 ? 1 : lines)};
}

}  // namespace kx
