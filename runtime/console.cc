/*
 * Sends text to the screen or the printer, whichever mode is on, and keeps a separate column count
 * for each so that tab can line up output. Text, numbers, masked values and padding go through
 * print, which moves the count; control writes its bytes without counting them.
 */
#include "runtime/console.h"

#include <algorithm>

#include "runtime/text.h"

namespace kx {

void Console::emit(std::string_view bytes) {
  if (printer_) {
    rt_.write_printer(bytes);
  } else {
    rt_.write_console(bytes);
  }
}

void Console::print(std::string_view text) {
  if (text.empty()) return;
  emit(text);
  int& pos = printer_ ? printer_pos_ : screen_pos_;
  // Printed texts are short: one pass looks for both moving bytes.
  bool plain = true;
  for (char c : text) {
    if (c == '\b' || c == '\r') {
      plain = false;
      break;
    }
  }
  if (plain) {
    pos += static_cast<int>(text.size());
    return;
  }
  // A backspace at column 0 leaves the count at 0; "AB\bC" from there counts 1, 2, 1, 2.
  for (char c : text) {
    if (c == '\b') {
      if (pos > 0) --pos;
    } else if (c == '\r') {
      pos = 0;
    } else {
      ++pos;
    }
  }
}

void Console::control(std::string_view bytes) {
  if (!bytes.empty()) emit(bytes);
}

void Console::end_line() {
  emit("\r\n");
  (printer_ ? printer_pos_ : screen_pos_) = 0;
}

// Columns count from 1, positions from 0: at position 5, tab(19) aims at 18 and prints 13 blanks.
// A position already past the target starts a new line first.
void Console::tab(int column) {
  int target = column < 1 ? 0 : column - 1;
  if (position() > target) end_line();
  static constexpr std::string_view kBlanks = "                                                                ";
  while (position() < target) {
    print(kBlanks.substr(0, std::min(kBlanks.size(), static_cast<size_t>(target - position()))));
  }
}

void Console::print_number(double value) { print(number_item(value)); }

void Console::print_masked(std::string_view mask, const std::vector<MaskArg>& args) {
  print(format_masked(mask, args));
}

void Console::print_masked(std::string_view mask, std::initializer_list<MaskItem> args) {
  masked_.clear();
  append_masked(masked_, mask, std::span<const MaskItem>(args.begin(), args.size()));
  print(masked_);
}

void Console::printer_on() {
  rt_.printer_on();
  // Set after the call, so a throw there leaves output on the screen.
  printer_ = true;
}

void Console::printer_off() {
  // Screen mode comes back even when the spooler reports a failure.
  printer_ = false;
  rt_.printer_off();
}

}  // namespace kx
