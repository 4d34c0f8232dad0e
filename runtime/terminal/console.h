#pragma once
// Console output: print lists with their print position, tabs, line ends,
// masked numbers, and printer mode. Keeps one print position for the screen and
// one for the printer. Printed text is converted from the practice's code page
// for the terminal or the printer when the run's character sets say so
// (runtime/values/charset.h); control bytes never are.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/values/charset.h"
#include "runtime/values/mask.h"
#include "runtime/terminal/screen_shadow.h"
#include "runtime/runtime.h"

namespace kx {

class Console {
 public:
  explicit Console(Runtime& rt) : rt_(rt) {}

  // The character sets text is converted with; the object must outlive the
  // console. Unset: every byte goes out unchanged.
  void set_charsets(const Charsets* charsets) { charsets_ = charsets; }
  // The character sets set, or nothing.
  const Charsets* charsets() const { return charsets_; }

  // Printable text at the print position of the active output. Each byte moves
  // the position one column on; a backspace moves it back one (never below
  // column 0) and a carriage return to column 0.
  void print(std::string_view text);
  // Terminal control bytes (cursor addressing, clearing, highlight): written
  // unchanged, the print position does not move.
  void control(std::string_view bytes);
  // The line end: CR LF. The print position returns to column 0.
  void end_line();
  // Tab to a column counted from 1 (tab column 1 is the first column): blanks up
  // to it, or the line end first when the print position is already past it.
  void tab(int column);
  // A print-list number item: " 2 ", "-2 ".
  void print_number(double value);
  // Formatted print through a mask (runtime/values/mask.h).
  void print_masked(std::string_view mask, const std::vector<MaskArg>& args);
  // The same without allocating: the arguments refer to their texts.
  void print_masked(std::string_view mask, std::initializer_list<MaskItem> args);

  // A line composed piece by piece and printed in one call: the same bytes,
  // print positions and screen shadow as printing and tabbing each piece on the
  // console (text moves the position by the rules of print). A tab that needs a
  // line end first prints what was composed and tabs on the console. Nothing
  // else may print on the console while a Line composes; end_line or flush
  // prints what is left.
  class Line {
   public:
    explicit Line(Console& con) : con_(con), pos_(con.position()) { con.composed_size_ = 0; }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    // The print position the composed text has reached.
    int position() const { return pos_; }
    void print(std::string_view text);
    void tab(int column);
    void print_masked(std::string_view mask, std::initializer_list<MaskItem> args);
    // Prints what was composed.
    void flush();
    // Prints what was composed, then the line end.
    void end_line();

   private:
    // Room in the composed text for n more bytes, printing it first if need be.
    bool room_for(size_t n);
    Console& con_;
    int pos_;
  };

  void printer_on(const PrintJob& job = PrintJob{});
  void printer_off();
  void end_print_run() { rt_.end_print_run(); }
  // Bytes of the ledger as data (CSV, JSON) to the printer, unchanged and in
  // order, at printer off at the latest; printer mode only. A failure is kept
  // as printer_failed says.
  void write_data(std::string_view bytes) {
    flush_printer();
    write_printer(bytes);
  }
  bool printer_mode() const { return printer_; }
  // A write to the printer failed since the last printer_on.
  bool printer_failed() const { return printer_failed_; }

  // 0-based column of the active output's print position.
  int position() const { return printer_ ? printer_pos_ : screen_pos_; }
  // Cursor addressing placed the screen cursor at this 0-based column.
  void set_screen_column(int column) {
    screen_pos_ = column;
    shadow_.set_column(column);
  }

  // The shadow of the screen: printed text and line ends in screen mode keep
  // it; the terminal-control layer tells it what its sequences do.
  ScreenShadow& shadow() { return shadow_; }
  // Repainting: bytes straight to the screen, in printer mode too, touching
  // neither the print positions nor the shadow (text converted as printed text is).
  void repaint_control(std::string_view bytes);
  void repaint_text(std::string_view text);

 private:
  void emit(std::string_view bytes);
  void emit_text(std::string_view text);
  // Hands the printer bytes gathered since the last call to the runtime.
  void flush_printer();
  // bytes to the runtime's printer; a failure is kept in printer_failed_.
  void write_printer(std::string_view bytes);
  // Printer mode, with printed text going out unchanged.
  bool plain_printer() const;
  // Blanks of the active output up to 0-based column target.
  void blanks_to(int target);
  Runtime& rt_;
  const Charsets* charsets_ = nullptr;
  std::string converted_;  // reused for converted text
  ScreenShadow shadow_;
  bool printer_ = false;
  bool printer_failed_ = false;
  int screen_pos_ = 0;
  int printer_pos_ = 0;
  std::string masked_;  // the text of the last masked print, kept for its room
  // Printer bytes of the line being printed: they go to the runtime at the
  // line end, with control bytes, and at printer off, in one write each (and
  // when a line outgrows the room).
  void put_printer(std::string_view bytes);
  static constexpr size_t kLineRoom = 4096;
  char printer_line_[kLineRoom];
  size_t printer_line_size_ = 0;
  // The text a Line composes.
  char composed_[kLineRoom];
  size_t composed_size_ = 0;
  // print of text that leaves the print position at pos.
  void print_to(std::string_view text, int pos);
};

}  // namespace kx
