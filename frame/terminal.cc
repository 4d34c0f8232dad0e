#include "frame/terminal.h"

#include <algorithm>
#include <string>

#include "frame/statements.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

// Characters 7 to 16 of a "NOCEOS" field: the clear-to-end-of-line sequence.
constexpr std::string_view kNoClearToEnd = "NOCEOS";
constexpr int kLastPromptRow = 22;

}  // namespace

std::string cursor_sequence(const ContextRecord& c, int row, int col) {
  if (c[ctx::kCursorLeadIn] == "ANSI") {
    return "\x1b[" + string_form(row + c[ctx::kRowOffset]) + ";" +
           string_form(col + c[ctx::kColumnOffset]) + "f";
  }
  // Field 32 always goes with the first coordinate and field 33 with the
  // second; field 37 = 1 sends the row first.
  const int first = c[ctx::kRowFirst] == 1 ? row : col;
  const int second = c[ctx::kRowFirst] == 1 ? col : row;
  std::string seq = c[ctx::kCursorLeadIn];
  seq += static_cast<char>(static_cast<unsigned char>(first + c[ctx::kColumnOffset]));
  seq += static_cast<char>(static_cast<unsigned char>(second + c[ctx::kRowOffset]));
  return seq;
}

void move_cursor(Session& p) {
  p.con.control(cursor_sequence(p.ctx, p.cur.row, p.cur.col));
  if (!p.con.printer_mode()) p.con.shadow().move(p.cur.row, p.cur.col);
  // The terminal's cursor now stands at this column: tabs on the line count from it.
  p.con.set_screen_column(p.cur.col);
}

void clear_screen(Session& p) {
  p.con.control(p.ctx[ctx::kClearScreen]);
  if (!p.con.printer_mode()) p.con.shadow().clear();
  p.con.end_line();
}

void clear_to_end_of_screen(Session& p) {
  const std::string& f = p.ctx[ctx::kClearToEnd];
  if (f.compare(0, kNoClearToEnd.size(), kNoClearToEnd) == 0) {
    // The terminal cannot clear to the end of the screen: clear line by line
    // down to row 23, without a line end on row 23 so that the screen never scrolls.
    const std::string clear_line = mid(f, 7, 10);
    for (int row = p.cur.row; row <= kLastPromptRow; ++row) {
      p.statement(stmt::kClearRow);
      p.con.control(clear_line);
      if (!p.con.printer_mode()) p.con.shadow().clear_to_end_of_line();
      p.con.end_line();
    }
    p.statement(stmt::kClearLastRow);
    p.con.control(clear_line);
    if (!p.con.printer_mode()) p.con.shadow().clear_to_end_of_line();
  } else {
    p.con.control(f);
    if (!p.con.printer_mode()) p.con.shadow().clear_to_end_of_screen();
    p.con.end_line();
  }
}

void clear_from(Session& p) {
  move_cursor(p);
  clear_to_end_of_screen(p);
}

void clear_from_and_return(Session& p) {
  move_cursor(p);
  clear_to_end_of_screen(p);
  move_cursor(p);
}

void highlight_on(Session& p) {
  p.con.control(p.ctx[ctx::kHighlightOn]);
  if (!p.con.printer_mode()) p.con.shadow().set_highlight(true);
}

void highlight_off(Session& p) {
  p.con.control(p.ctx[ctx::kHighlightOff]);
  if (!p.con.printer_mode()) p.con.shadow().set_highlight(false);
  p.con.end_line();
}

void printer_column(Session& p) { p.con.tab(p.cur.col + p.cur.paper_margin + 1); }

void move_to(Session& p, int row, int col) {
  p.cur.row = static_cast<int16_t>(row);
  p.cur.col = static_cast<int16_t>(col);
  move_cursor(p);
}

void clear_from(Session& p, int row, int col) {
  p.cur.row = static_cast<int16_t>(row);
  p.cur.col = static_cast<int16_t>(col);
  clear_from(p);
}

void clear_from_and_return(Session& p, int row, int col) {
  p.cur.row = static_cast<int16_t>(row);
  p.cur.col = static_cast<int16_t>(col);
  clear_from_and_return(p);
}

void column_tab(Session& p, int tab_column) {
  p.cur.col = static_cast<int16_t>(tab_column - 1);
  printer_column(p);
}

int column_position(const Session& p, int tab_column) {
  return tab_column - 1 + p.cur.paper_margin;
}

void print_cut_before(Session& p, std::string_view text, int end) {
  const int room = end - p.con.position();
  if (room > 0) p.con.print(text.substr(0, static_cast<size_t>(room)));
}

void column_tab(Session& p, Console::Line& line, int tab_column) {
  p.cur.col = static_cast<int16_t>(tab_column - 1);
  line.tab(p.cur.col + p.cur.paper_margin + 1);
}

void print_cut_before(Console::Line& line, std::string_view text, int end) {
  const int room = end - line.position();
  if (room > 0) line.print(text.substr(0, static_cast<size_t>(room)));
}

void print_cut_before(Console::Line& line, std::initializer_list<std::string_view> pieces, int end) {
  size_t room = static_cast<size_t>(std::max(0, end - line.position()));
  for (std::string_view piece : pieces) {
    if (room == 0) return;
    const std::string_view part = piece.substr(0, room);
    line.print(part);
    room -= part.size();
  }
}

void print_cut_before(Session& p, std::initializer_list<std::string_view> pieces, int end) {
  // The room is that of the whole text, counted in bytes as the text is cut.
  size_t room = static_cast<size_t>(std::max(0, end - p.con.position()));
  for (std::string_view piece : pieces) {
    if (room == 0) return;
    const std::string_view part = piece.substr(0, room);
    p.con.print(part);
    room -= part.size();
  }
}

}  // namespace kx
