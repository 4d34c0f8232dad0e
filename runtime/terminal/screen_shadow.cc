/*
 * Replays printed text and cursor or clearing commands on a grid of cells. text and line_end share
 * down for line feeds and scrolling, and col_ may rest at kCols while a wrap is pending.
 */
#include "runtime/terminal/screen_shadow.h"

#include <algorithm>

namespace kx {

void ScreenShadow::down() {
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  // On the last row the cursor stays and the cells scroll: row 1 moves to row 0 and the last row
  // turns blank.
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_[kRows - 1].fill(Cell{});
}

void ScreenShadow::text(std::string_view bytes) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\b') {
      // A pending wrap counts as the last column, so col_ 80 goes to 78.
      col_ = std::max(0, std::min(col_, kCols - 1) - 1);
    } else if (b == '\r') {
      col_ = 0;
    } else if (b == '\n') {
      down();
    } else if (b >= 32) {
      if (col_ >= kCols) {
        col_ = 0;
        down();
      }
      cells_[row_][col_] = Cell{c, highlight_};
      ++col_;
    }
  }
}

void ScreenShadow::line_end() {
  col_ = 0;
  down();
}

void ScreenShadow::move(int row, int col) {
  row_ = std::clamp(row, 0, kRows - 1);
  col_ = std::clamp(col, 0, kCols - 1);
}

void ScreenShadow::set_column(int col) { col_ = std::clamp(col, 0, kCols - 1); }

void ScreenShadow::clear() {
  for (auto& r : cells_) r.fill(Cell{});
}

void ScreenShadow::clear_to_end_of_screen() {
  clear_to_end_of_line();
  for (int r = row_ + 1; r < kRows; ++r) cells_[r].fill(Cell{});
}

void ScreenShadow::clear_to_end_of_line() {
  // col() turns a pending wrap into column 79, so that cell is cleared too.
  for (int c = col(); c < kCols; ++c) cells_[row_][c] = Cell{};
}

}  // namespace kx
