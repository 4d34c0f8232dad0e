#pragma once
// The shadow of the 24 x 80 screen the program has drawn: every cell's
// character (a code-page byte) and highlight, the cursor and the highlight in
// force. The console keeps it from the text it prints; the terminal-control
// layer tells it what its sequences do (cursor addressing, clearing,
// highlight). It follows an ANSI terminal with automatic margins: a character
// written in the last column leaves the cursor there until the next one wraps
// to the next line, and a line end on the last row scrolls.

#include <array>
#include <string_view>

namespace kx {

class ScreenShadow {
 public:
  static constexpr int kRows = 24;
  static constexpr int kCols = 80;

  // Printed bytes at the cursor: a backspace moves back one column, a carriage
  // return to column 0, a line feed one row down; other codes below 32 change
  // nothing on the screen.
  void text(std::string_view bytes);
  // CR LF.
  void line_end();
  void move(int row, int col);
  void set_column(int col);
  void clear();                   // every cell; the cursor stays
  void clear_to_end_of_screen();  // from the cursor
  void clear_to_end_of_line();    // from the cursor
  void set_highlight(bool on) { highlight_ = on; }

  char at(int row, int col) const { return cells_[row][col].ch; }
  bool highlighted(int row, int col) const { return cells_[row][col].highlight; }
  int row() const { return row_; }
  int col() const { return col_ < kCols ? col_ : kCols - 1; }
  bool highlight() const { return highlight_; }

 private:
  struct Cell {
    char ch = ' ';
    bool highlight = false;
  };
  void down();
  std::array<std::array<Cell, kCols>, kRows> cells_{};
  int row_ = 0;
  int col_ = 0;  // kCols: after the last column, the wrap pending
  bool highlight_ = false;
};

}  // namespace kx
