/*
 * Feeds captured bytes to a libvterm terminal once, in the constructor, and then answers questions
 * about the resulting cells. Both constructors go through start, which creates the terminal that
 * the destructor frees. Text queries build on at, which turns cells into single bytes or UTF-8
 * according to utf8_; row, has and dump rest on it.
 */
#include "tests/support/screen.h"

extern "C" {
#include <vterm.h>
}

namespace kx::test {

namespace {

void append_utf8(std::string& out, uint32_t ch) {
  // The ranges choose one to four bytes, six bits in each continuation byte: U+00E9 becomes C3 A9.
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | ch >> 6));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | ch >> 12));
    out.push_back(static_cast<char>(0x80 | (ch >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | ch >> 18));
    out.push_back(static_cast<char>(0x80 | (ch >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

}  // namespace

Screen::Screen(std::string_view bytes, int rows, int cols) : rows_(rows), cols_(cols) {
  start(bytes, false);
}

Screen::Screen(Utf8, std::string_view bytes, int rows, int cols) : rows_(rows), cols_(cols) {
  start(bytes, true);
}

bool Screen::has(int r, int c, std::string_view text) const {
  int columns = 0;
  for (char ch : text) {
    // Counts columns, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are passed
    // over, so a two-byte letter counts once.
    if (!utf8_ || (static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++columns;
  }
  // at stops at the right edge, so a text that would run past it compares unequal.
  return at(r, c, columns) == text;
}

void Screen::start(std::string_view bytes, bool utf8) {
  utf8_ = utf8;
  vt_ = vterm_new(rows_, cols_);
  // Set before any input is written, since it decides how the bytes are decoded.
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  VTermScreen* screen = vterm_obtain_screen(vt_);
  // libvterm needs this reset before its screen is used; the 1 asks for a hard reset.
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

Screen::~Screen() { vterm_free(vt_); }

std::string Screen::at(int r, int c, int len) const {
  std::string out;
  VTermScreen* screen = vterm_obtain_screen(vt_);
  for (int i = 0; i < len; ++i) {
    VTermPos pos{r, c + i};
    if (c + i >= cols_) break;
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, pos, &cell);
    // Only the cell's first code point is taken, so combining marks are left out. An untouched
    // cell holds 0 and reads as a blank.
    uint32_t ch = cell.chars[0];
    if (utf8_) {
      append_utf8(out, ch == 0 ? ' ' : ch);
    } else {
      // A byte screen can return only codes below 256; others, such as line-drawing characters,
      // show as "?".
      out.push_back(ch == 0 ? ' ' : (ch < 256 ? static_cast<char>(ch) : '?'));
    }
  }
  return out;
}

std::string Screen::row(int r) const {
  std::string s = at(r, 0, cols_);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool Screen::reverse(int r, int c) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(vterm_obtain_screen(vt_), VTermPos{r, c}, &cell);
  return cell.attrs.reverse;
}

int Screen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int Screen::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

std::string Screen::dump() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    // Pads row numbers below 10 so that the bars line up.
    out += (r < 10 ? " " : "") + std::to_string(r) + "|" + row(r) + "\n";
  }
  return out;
}

}  // namespace kx::test
