#pragma once
// Terminal control: every cursor and clearing sequence comes from context
// fields 30 to 37. Nothing else in the program writes such sequences.
// Each operation works at (p.cur.row, p.cur.col) and leaves them as it found them.
// On the screen, each also tells the console's screen shadow what it did.

#include <initializer_list>
#include <string>
#include <string_view>

#include "frame/session.h"

namespace kx {

// The addressing sequence of fields 31 to 33 and 37 for a 0-based row and column.
// With "ANSI" in field 31: ESC [ row + field 33 ; col + field 32 f. Pure;
// throws nothing.
std::string cursor_sequence(const ContextRecord& c, int row, int col);

// Each reads the context fields it sends and changes only p.con (print
// position; the shadow, except in printer mode). They throw only what a
// write to the terminal or printer throws.
void move_cursor(Session& p);
void clear_screen(Session& p);
void clear_to_end_of_screen(Session& p);  // statements 280, 283 in the NOCEOS form
void clear_from(Session& p);
void clear_from_and_return(Session& p);
void highlight_on(Session& p);
void highlight_off(Session& p);  // also ends the line
void printer_column(Session& p);  // tab to column p.cur.col + paper margin

// Shorthands for "at row r, column c": set the cursor settings, then the operation.
// These set p.cur.row and p.cur.col and leave them so.
void move_to(Session& p, int row, int col);
void clear_from(Session& p, int row, int col);
void clear_from_and_return(Session& p, int row, int col);
// Tab (print-list, 1-based) through printer column: p.cur.col = column - 1.
void column_tab(Session& p, int tab_column);

// The 0-based print position at which column_tab places tab column c: c - 1
// plus the paper margin.
// Reads only p.cur.paper_margin; throws nothing.
int column_position(const Session& p, int tab_column);
// Prints text cut so that it ends before the 0-based print position end;
// nothing when the print position is already there. An item cut so never runs
// into the next column, where the tab would start a new line.
void print_cut_before(Session& p, std::string_view text, int end);
// The same for the pieces printed one after another as one text.
void print_cut_before(Session& p, std::initializer_list<std::string_view> pieces, int end);
// column_tab and print_cut_before for a line composed on p.con.
void column_tab(Session& p, Console::Line& line, int tab_column);
void print_cut_before(Console::Line& line, std::string_view text, int end);
void print_cut_before(Console::Line& line, std::initializer_list<std::string_view> pieces, int end);

}  // namespace kx
