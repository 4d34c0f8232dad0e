// The number forms: the string form of any real reads back to the same number,
// has no leading blank and is never "-0"; the print-list item is sign place,
// string form, blank; the conversions to integers, the zero-padded digits, the
// numeric value of any text and the substring functions never fail.

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/values/text.h"
#include "runtime/values/value.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using kx::fuzz::check;

void forms_of(double v) {
  const std::string s = kx::string_form(v);
  check(!s.empty() && s[0] != ' ', "a string form has no leading blank");
  check(s != "-0", "never -0");
  if (std::isfinite(v)) {
    check(kx::numeric_value(s) == v, "the string form reads back to the same number");
    check(kx::as_real(kx::Value(s)) == v, "as a value too");
  }
  const std::string item = kx::number_item(v);
  if (std::isfinite(v)) {
    check(item == (s[0] == '-' ? s : " " + s) + " ", "the print-list item");
  }
  kx::to_int16(v);
  kx::to_int32(v);
  kx::as_int(kx::Value(v));
  kx::as_string(kx::Value(v));
  for (int width : {0, 1, 6, 12}) kx::zero_padded(v, width);
}

}  // namespace

// Input: the first 8 bytes are a real; the whole input is also a text, and its
// bytes 8 and 9 give start and length for the substring functions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (size >= 8) {
    double v;
    std::memcpy(&v, data, 8);
    forms_of(v);
  }
  const double n = kx::numeric_value(text);
  forms_of(n);
  kx::as_int(kx::Value(std::string(text)));
  const int start = size > 8 ? static_cast<int8_t>(data[8]) : 1;
  const int len = size > 9 ? static_cast<int8_t>(data[9]) : -1;
  const std::string m = kx::mid(text, start, len);
  check(m.size() <= text.size(), "mid is part of the text");
  kx::left(text, start);
  kx::right(text, len);
  kx::instr(text, text.substr(0, size / 4), start);
  kx::repeat('x', len);
  return 0;
}
