#pragma once
// One value of a record field, a sequential item or a context field.

#include <cstdint>
#include <string>
#include <variant>

namespace kx {

// Field list letters: 's' string, 'c' literal string (written like 's'),
// 'i' 16-bit integer, 'r' 8-byte real.
using Value = std::variant<std::string, int16_t, double>;

// Conversions used by the codecs: a string read where a number is expected is
// its numeric value; a number read where a string is expected is its string form.
std::string as_string(const Value& v);
double as_real(const Value& v);
int16_t as_int(const Value& v);
// The value converted to the type of a field-list letter (i, r; anything else a string).
Value as_type(char type, const Value& v);

}  // namespace kx
