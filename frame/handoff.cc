/*
 * Turns a list of typed values into the text of a hand-off file and back, one value a line.
 * Writing converts the first 50 values to their field types and encodes them; reading checks the
 * size, then has parse_handoff hold each line against its type letter and throw at the first
 * misfit. HandoffForm offers both directions to the runtime through one shared object without
 * state.
 */
#include "frame/handoff.h"

#include <cmath>

#include "runtime/values/error.h"
#include "runtime/files/seq_codec.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with an optional point (at least one digit), an optional exponent.
bool is_number(std::string_view s) {
  // i moves over each part in turn and must end at the end of the text: "-1.5E+3" passes, "."
  // lacks a digit, "1E" lacks exponent digits, and "12x" stops at 2 of 3.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

}  // namespace

std::vector<Value> parse_handoff(std::string_view text, std::string_view fields,
                                 const std::string& path) {
  auto refuse = [&](const std::string& why) -> RuntimeError {
    return RuntimeError("Not a hand-off file: " + path + " (" + why + ")");
  };
  std::vector<Value> values;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline still counts; pos then passes the end and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // handoff_text ends lines with CR LF, and trim_blanks leaves a CR in place, which would make
    // every item fail its check.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Also keeps the index into fields below in range.
    if (values.size() == fields.size()) {
      if (!trim_blanks(line).empty()) {
        throw refuse("more than " + std::to_string(fields.size()) + " values");
      }
      continue;
    }
    const std::string number = std::to_string(values.size() + 1);
    // A blank line among the values is not skipped: it fails as a number or as a quoted string.
    const std::string_view item = trim_blanks(line);
    const char type = fields[values.size()];
    if (type == 'i' || type == 'r') {
      if (!is_number(item)) throw refuse("line " + number + " is not a number");
      // An exponent past the range of a real gives infinity, which no later
      // hand-off could write back as a number.
      const double value = numeric_value(item);
      if (!std::isfinite(value)) throw refuse("line " + number + " is a number out of range");
      values.push_back(as_type(type, value));
    } else {
      // The size test keeps a lone quote from serving as both ends. Blanks inside the quotes
      // survive, so " 1" keeps its blank.
      if (item.size() < 2 || item.front() != '"' || item.back() != '"' ||
          item.substr(1, item.size() - 2).find('"') != std::string_view::npos) {
        throw refuse("line " + number + " is not a quoted string");
      }
      values.push_back(std::string(item.substr(1, item.size() - 2)));
    }
  }
  if (values.size() < fields.size()) {
    throw refuse(std::to_string(values.size()) + " values, " + std::to_string(fields.size()) +
                 " needed");
  }
  return values;
}

std::string handoff_text(const std::vector<Value>& fields) {
  // Values past the 50th are ignored, not refused.
  if (fields.size() < kHandoffFields) {
    throw RuntimeError(std::to_string(fields.size()) + " fields given, 50 needed");
  }
  std::string text;
  for (int i = 0; i < kHandoffFields; ++i) {
    const std::string_view type = kHandoffFieldTypes.substr(i, 1);
    text += encode_items(type, {as_type(type[0], fields[i])});
    text += "\r\n";
  }
  return text;
}

std::vector<Value> read_handoff_text(std::string text, const std::string& name) {
  if (text.size() > kMaxHandoffBytes) {
    throw RuntimeError("Not a hand-off file: " + name + " (larger than one can be)");
  }
  return parse_handoff(text, kHandoffFieldTypes, name);
}

namespace {

class HandoffForm : public HandoffCodec {
 public:
  size_t fields() const override { return kHandoffFields; }
  size_t max_bytes() const override { return kMaxHandoffBytes; }
  std::string encode(const std::vector<Value>& values) const override {
    return handoff_text(values);
  }
  std::vector<Value> decode(std::string bytes, const std::string& name) const override {
    return read_handoff_text(std::move(bytes), name);
  }
};

}  // namespace

const HandoffCodec& handoff_form() {
  // Built at the first call and kept until the program exits, so the returned reference stays
  // valid.
  static const HandoffForm form;
  return form;
}

}  // namespace kx
