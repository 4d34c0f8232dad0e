/*
 * Turns lists of values into comma-separated lines and reads such text back, both steered by a
 * string with one type letter per value. The reader holds the whole text in memory and a single
 * position that its item and line reads share and move forward, so the two kinds of read can be
 * mixed and continue where the last one stopped.
 */
#include "runtime/files/seq_codec.h"

#include "runtime/values/error.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string encode_items(std::string_view fields, const std::vector<Value>& values) {
  // Checked before the loop, so that values[k] exists for every letter; two empty lists pass and
  // give an empty line.
  if (values.size() != fields.size()) {
    throw RuntimeError("Field list \"" + std::string(fields) + "\" has " +
                       std::to_string(fields.size()) + " items, " +
                       std::to_string(values.size()) + " values given");
  }
  std::string line;
  for (size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) line += ',';
    switch (fields[k]) {
      case 's':
      case 'c': {
        std::string s = as_string(values[k]);
        // The reader knows no escape: it ends a quoted item at the next double quote, so a"b would
        // come back as a. Commas and line ends inside the quotes do survive.
        if (s.find('"') != std::string::npos) {
          throw RuntimeError("Cannot write item " + std::to_string(k + 1) +
                             ": a text holding a double quote");
        }
        line += '"' + s + '"';
        break;
      }
      case 'i':
        line += string_form(as_int(values[k]));
        break;
      case 'r':
        line += string_form(as_real(values[k]));
        break;
      default:
        throw RuntimeError("Bad field type '" + std::string(1, fields[k]) + "' in field list \"" +
                           std::string(fields) + "\"");
    }
  }
  return line;
}

ItemReader::ItemReader(std::string text, std::string name)
    : text_(std::move(text)), name_(std::move(name)) {
  // A Ctrl+Z ends a DOS text file: nothing after it is read.
  size_t eof = text_.find('\x1a');
  if (eof != std::string::npos) text_.resize(eof);
}

Value ItemReader::read_item(char type) {
  // Refused before pos_ moves, so a bad letter consumes nothing.
  if (type != 's' && type != 'c' && type != 'i' && type != 'r') {
    throw RuntimeError("Bad field type '" + std::string(1, type) + "' reading " + name_);
  }
  while (pos_ < text_.size() && (is_blank(text_[pos_]) || is_line_end(text_[pos_]))) ++pos_;
  if (pos_ >= text_.size()) throw RuntimeError("Input past end of file " + name_);
  std::string item;
  if (text_[pos_] == '"') {
    size_t close = text_.find('"', pos_ + 1);
    if (close == std::string::npos) {
      throw RuntimeError("Unterminated quoted item in " + name_);
    }
    item = text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    // Anything between the closing quote and the separator is dropped.
    while (pos_ < text_.size() && text_[pos_] != ',' && !is_line_end(text_[pos_])) ++pos_;
  } else {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && !is_line_end(text_[pos_])) ++pos_;
    // Blanks before a separator are trimmed: "12 ,7" gives "12". For "1,,2" the second item starts
    // on its comma and is empty.
    size_t end = pos_;
    while (end > start && is_blank(text_[end - 1])) --end;
    item = text_.substr(start, end - start);
  }
  // The separator after the item: a comma, or one line end (CR LF, LF or CR).
  if (pos_ < text_.size()) {
    if (text_[pos_] == ',') {
      ++pos_;
    } else if (text_[pos_] == '\r') {
      ++pos_;
      // CR LF is taken as one line end; an LF left behind would make a following read_line return
      // an empty line.
      if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    } else if (text_[pos_] == '\n') {
      ++pos_;
    }
  }
  switch (type) {
    case 'i':
      return to_int16(numeric_value(item));
    case 'r':
      return numeric_value(item);
    default:
      return item;
  }
}

std::vector<Value> ItemReader::read_items(std::string_view fields) {
  std::vector<Value> values;
  values.reserve(fields.size());
  // If an item throws, those before it stay consumed.
  for (char f : fields) values.push_back(read_item(f));
  return values;
}

std::string ItemReader::read_line() {
  if (pos_ >= text_.size()) throw RuntimeError("Input past end of file " + name_);
  size_t nl = text_.find('\n', pos_);
  // With "ab\r\ncd" from 0, nl is 3, pos_ becomes 4 and the CR is then dropped, leaving "ab".
  size_t end = nl == std::string::npos ? text_.size() : nl;
  std::string line = text_.substr(pos_, end - pos_);
  pos_ = nl == std::string::npos ? text_.size() : nl + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool ItemReader::at_end() const {
  // Scans with its own index, so blank lines that remain can still be fetched by read_line.
  for (size_t k = pos_; k < text_.size(); ++k) {
    char c = text_[k];
    if (!is_blank(c) && !is_line_end(c)) return false;
  }
  return true;
}

}  // namespace kx
