/*
 * Converts a Value to the wanted type by testing which alternative it holds, leaving the parsing,
 * clamping and number formatting to text.h.
 */
#include "runtime/values/value.h"

#include "runtime/values/text.h"

namespace kx {

std::string as_string(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int16_t>(&v)) return string_form(*i);
  return string_form(std::get<double>(v));
}

double as_real(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return numeric_value(*s);
  if (const auto* i = std::get_if<int16_t>(&v)) return *i;
  return std::get<double>(v);
}

int16_t as_int(const Value& v) {
  if (const auto* i = std::get_if<int16_t>(&v)) return *i;
  // Text and reals share this path: "40000" reads as 40000 and clamps to 32767, "abc" gives 0.
  return to_int16(as_real(v));
}

Value as_type(char type, const Value& v) {
  switch (type) {
    case 'i':
      return as_int(v);
    case 'r':
      return as_real(v);
    default:
      return as_string(v);
  }
}

}  // namespace kx
