#pragma once
// The text format of sequential files: items separated by commas, lines ended
// by CR LF (a reader also accepts LF alone).

#include <string>
#include <string_view>
#include <vector>

#include "runtime/values/value.h"

namespace kx {

// One written line, without its line end: the items joined by commas. Strings
// ('s', 'c') are written in double quotes as they stand; integers as decimal
// digits with "-" when negative; reals in the shortest form that reads back to
// the same value, with no exponent for whole numbers below 1E15.
// Throws RuntimeError for a string holding a double quote.
std::string encode_items(std::string_view fields, const std::vector<Value>& values);

// Reads items and lines from the text of a sequential file.
class ItemReader {
 public:
  // name is used in error texts.
  ItemReader(std::string text, std::string name);

  // Next item as the type letter says ('s': text; 'i', 'r': the numeric value
  // of the item's text). Skips blanks and line ends before the item; a quoted
  // string runs to its closing quote; otherwise the item runs to the next comma
  // or line end, surrounding blanks dropped. The comma or line end after the
  // item is consumed. Throws RuntimeError when reading past the end of the file
  // or for an unterminated quoted item.
  Value read_item(char type);
  std::vector<Value> read_items(std::string_view fields);

  // The whole next line without its line end. Throws RuntimeError at the end.
  std::string read_line();

  // True when nothing but blanks and line ends is left. A Ctrl+Z ends the text.
  bool at_end() const;

 private:
  std::string text_;
  std::string name_;
  size_t pos_ = 0;
};

}  // namespace kx
