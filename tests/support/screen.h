#pragma once
// The operator's view of captured terminal output: the bytes rendered by a real
// terminal emulator (libvterm) into 24 rows of 80 columns.

#include <string>
#include <string_view>

struct VTerm;

namespace kx::test {

class Screen {
 public:
  explicit Screen(std::string_view bytes, int rows = 24, int cols = 80);
  // The bytes as a UTF-8 terminal reads them: cells and texts are UTF-8.
  struct Utf8 {};
  Screen(Utf8, std::string_view bytes, int rows = 24, int cols = 80);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The text of row r (from 0), trailing blanks removed.
  std::string row(int r) const;
  // len characters from row r, column c (both from 0), blanks kept.
  std::string at(int r, int c, int len) const;
  // True when the text stands at row r, column c (a UTF-8 character is one
  // column on a UTF-8 screen).
  bool has(int r, int c, std::string_view text) const;
  bool reverse(int r, int c) const;  // cell drawn highlighted (reverse video)
  int cursor_row() const;
  int cursor_col() const;
  // Every row, numbered, for failure messages.
  std::string dump() const;

 private:
  void start(std::string_view bytes, bool utf8);
  VTerm* vt_;
  int rows_, cols_;
  bool utf8_ = false;
};

}  // namespace kx::test
