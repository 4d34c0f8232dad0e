#include "runtime/terminal/console.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/values/copy_bytes.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

bool is_move_back(char c) { return c == '\b' || c == '\r'; }

// Whether any of the eight bytes of x is below 14 (a backspace and a carriage
// return are).
bool has_low(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  return ((x - kOnes * 14) & ~x & kHighs) != 0;
}

uint64_t word_at(const char* at) {
  uint64_t x;
  std::memcpy(&x, at, 8);
  return x;
}

// Whether text holds a backspace or a carriage return. The text is first
// looked through eight bytes at a time for any byte below 14, the last eight
// bytes overlapping the word before; a short text is gathered into one word,
// filled up with blanks.
inline bool moves_back(std::string_view text) {
  const size_t n = text.size();
  const char* d = text.data();
  bool low = false;
  if (n >= 8) {
    low = has_low(word_at(d + n - 8));
    for (size_t i = 0; i + 8 < n && !low; i += 8) low = has_low(word_at(d + i));
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, d, 4);
    std::memcpy(&tail, d + n - 4, 4);
    low = has_low(head | static_cast<uint64_t>(tail) << 32);
  } else {
    uint64_t x = 0x2020202020202020ull;
    for (size_t k = 0; k < n; ++k) {
      x = (x << 8) | static_cast<unsigned char>(d[k]);
    }
    low = has_low(x);
  }
  if (!low) return false;
  for (char c : text)
    if (is_move_back(c)) return true;
  return false;
}

}  // namespace

void Console::emit(std::string_view bytes) {
  if (printer_) {
    put_printer(bytes);
  } else {
    rt_.write_console(bytes);
  }
}

void Console::put_printer(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > kLineRoom - printer_line_size_) {
    flush_printer();
    if (bytes.size() > kLineRoom) {
      write_printer(bytes);
      return;
    }
  }
  copy_bytes(printer_line_ + printer_line_size_, bytes.data(), bytes.size());
  printer_line_size_ += bytes.size();
}

void Console::flush_printer() {
  if (printer_line_size_ == 0) return;
  const std::string_view line(printer_line_, printer_line_size_);
  printer_line_size_ = 0;  // a failed write is not tried again
  write_printer(line);
}

void Console::write_printer(std::string_view bytes) {
  try {
    rt_.write_printer(bytes);
  } catch (...) {
    printer_failed_ = true;
    throw;
  }
}

bool Console::plain_printer() const {
  return printer_ && (charsets_ == nullptr || charsets_->printer_out.unchanged());
}

void Console::emit_text(std::string_view text) {
  const ByteForms* forms = nullptr;
  if (charsets_ != nullptr) forms = printer_ ? &charsets_->printer_out : &charsets_->screen_out;
  if (forms == nullptr || forms->unchanged()) {
    emit(text);
    return;
  }
  converted_.clear();
  forms->convert(text, converted_);
  emit(converted_);
}

void Console::repaint_control(std::string_view bytes) {
  if (!bytes.empty()) rt_.write_console(bytes);
}

void Console::repaint_text(std::string_view text) {
  if (charsets_ == nullptr || charsets_->screen_out.unchanged()) {
    rt_.write_console(text);
    return;
  }
  rt_.write_console(charsets_->screen_out.convert(text));
}

namespace {

// The print position after text printed from position pos.
int position_after(int pos, std::string_view text) {
  if (!moves_back(text)) return pos + static_cast<int>(text.size());
  for (char c : text) {
    if (c == '\b') {
      if (pos > 0) --pos;
    } else if (c == '\r') {
      pos = 0;
    } else {
      ++pos;
    }
  }
  return pos;
}

}  // namespace

void Console::print(std::string_view text) {
  if (text.empty()) return;
  emit_text(text);
  if (!printer_) shadow_.text(text);
  int& pos = printer_ ? printer_pos_ : screen_pos_;
  pos = position_after(pos, text);
}

void Console::print_to(std::string_view text, int pos) {
  emit_text(text);
  if (!printer_) shadow_.text(text);
  (printer_ ? printer_pos_ : screen_pos_) = pos;
}

bool Console::Line::room_for(size_t n) {
  if (n <= kLineRoom - con_.composed_size_) return true;
  flush();
  return n <= kLineRoom;
}

void Console::Line::print(std::string_view text) {
  const size_t n = text.size();
  if (n > kLineRoom - con_.composed_size_ && !room_for(n)) {
    con_.print(text);
    pos_ = con_.position();
    return;
  }
  copy_bytes(con_.composed_ + con_.composed_size_, text.data(), n);
  con_.composed_size_ += n;
  pos_ = moves_back(text) ? position_after(pos_, text) : pos_ + static_cast<int>(n);
}

void Console::Line::tab(int column) {
  const int target = column < 1 ? 0 : column - 1;
  if (pos_ > target || !room_for(static_cast<size_t>(target - pos_))) {
    flush();
    con_.tab(column);
    pos_ = con_.position();
    return;
  }
  const size_t n = static_cast<size_t>(target - pos_);
  char* to = con_.composed_ + con_.composed_size_;
  if (n + 32 <= kLineRoom - con_.composed_size_) {
    // Thirty-two blanks at a time; the last store may run past the blanks
    // into the room that follows.
    static constexpr char kBlanks[] = "                                ";
    static_assert(sizeof kBlanks == 33);
    for (size_t k = 0; k < n; k += 32) std::memcpy(to + k, kBlanks, 32);
  } else {
    std::memset(to, ' ', n);
  }
  con_.composed_size_ += n;
  pos_ = target;
}

void Console::Line::print_masked(std::string_view mask, std::initializer_list<MaskItem> args) {
  const std::span<const MaskItem> items(args.begin(), args.size());
  // Written straight after the composed text where it fits there, which is
  // what printing it would do.
  char* from = con_.composed_ + con_.composed_size_;
  if (char* end = write_masked(from, con_.composed_ + kLineRoom, mask, items)) {
    const std::string_view text(from, static_cast<size_t>(end - from));
    con_.composed_size_ += text.size();
    pos_ = position_after(pos_, text);
    return;
  }
  con_.masked_.clear();
  append_masked(con_.masked_, mask, items);
  print(con_.masked_);
}

void Console::Line::flush() {
  if (con_.composed_size_ == 0) return;
  const std::string_view text(con_.composed_, con_.composed_size_);
  con_.composed_size_ = 0;  // printed once, even when the print fails
  con_.print_to(text, pos_);
}

void Console::Line::end_line() {
  Console& c = con_;
  if (c.plain_printer() && c.printer_line_size_ == 0 && c.composed_size_ + 2 <= kLineRoom) {
    // The line with its end goes to the runtime as it stands, in the one
    // write the console would make of it.
    c.composed_[c.composed_size_++] = '\r';
    c.composed_[c.composed_size_++] = '\n';
    const std::string_view text(c.composed_, c.composed_size_);
    c.composed_size_ = 0;
    c.printer_pos_ = pos_;
    c.write_printer(text);
    c.printer_pos_ = 0;
    pos_ = 0;
    return;
  }
  flush();
  c.end_line();
  pos_ = 0;
}

void Console::control(std::string_view bytes) {
  if (bytes.empty()) return;
  emit(bytes);
  if (printer_) flush_printer();
}

void Console::end_line() {
  emit("\r\n");
  if (printer_) {
    flush_printer();
  } else {
    shadow_.line_end();
  }
  (printer_ ? printer_pos_ : screen_pos_) = 0;
}

void Console::blanks_to(int target) {
  static constexpr std::string_view kBlanks = "                                                                ";
  int& pos = printer_ ? printer_pos_ : screen_pos_;
  if (pos >= target) return;
  if (printer_ && (charsets_ == nullptr || charsets_->printer_out.unchanged())) {
    const size_t n = static_cast<size_t>(target - pos);
    if (n > kLineRoom - printer_line_size_) flush_printer();
    while (pos < target) {
      const size_t run = std::min(static_cast<size_t>(target - pos), kLineRoom - printer_line_size_);
      std::memset(printer_line_ + printer_line_size_, ' ', run);
      printer_line_size_ += run;
      pos += static_cast<int>(run);
      if (pos < target) flush_printer();
    }
    return;
  }
  while (pos < target) {
    const std::string_view run =
        kBlanks.substr(0, std::min(kBlanks.size(), static_cast<size_t>(target - pos)));
    emit_text(run);
    if (!printer_) shadow_.text(run);
    pos += static_cast<int>(run.size());
  }
}

void Console::tab(int column) {
  int target = column < 1 ? 0 : column - 1;
  if (position() > target) end_line();
  blanks_to(target);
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

void Console::printer_on(const PrintJob& job) {
  printer_failed_ = false;
  printer_line_size_ = 0;
  rt_.printer_on(job);
  printer_ = true;
}

void Console::printer_off() {
  // Screen mode comes back even when the spooler reports a failure, and the
  // job ends even when its last bytes cannot be written.
  try {
    flush_printer();
  } catch (...) {
    printer_ = false;
    rt_.printer_off();
    throw;
  }
  printer_ = false;
  rt_.printer_off();
}

}  // namespace kx
