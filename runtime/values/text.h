#pragma once
// Texts and numbers as the program's language has them: 1-based substrings,
// the numeric value of a text, the string form and the print-list form of a number.

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Numeric value of a text: leading blanks skipped, then an optional sign,
// digits, fraction and exponent; 0 when there is none ("57P" is 57, "abc" is 0).
double numeric_value(std::string_view text);

// Real to 16-bit integer: drops the fraction, clamps to -32768..32767
// (never a crash). NaN gives 0.
int16_t to_int16(double value);

// Real to integer dropping the fraction, clamped to the 32-bit range
// (record numbers).
int32_t to_int32(double value);

// String form: no leading blank; whole numbers without a point (from 1E15 on in
// the exponent form when that is shorter: "1E+15"); others in the shortest
// round-trip form with a leading 0 ("0.5", "-0.25", "12.5", "1E-05"). Never "-0".
// numeric_value reads every string form back to the same number.
std::string string_form(double value);

// Print-list number item: a blank in the sign place for a non-negative number
// ("-" otherwise), the digits of the string form, then one blank: 2 -> " 2 ".
std::string number_item(double value);

// Substring from 1-based position start, at most len characters (len < 0: to
// the end). Positions past the end give "", a start below 1 counts as 1.
std::string mid(std::string_view s, int start, int len = -1);
std::string left(std::string_view s, int n);
std::string right(std::string_view s, int n);

// Position (1-based) of needle in hay at or after start; 0 when absent.
int instr(std::string_view hay, std::string_view needle, int start = 1);

// The text with its control characters made visible, as a terminal's caret
// notation: ESC is "^[", BEL "^G", DEL "^?". For error texts that may carry
// bytes of a damaged record, so that they can never clear or garble the report.
std::string visible_text(std::string_view text);

// The text with the ASCII letters a-z made A-Z, as menu choices, action
// letters and yes/no answers are taken; every other byte unchanged.
std::string upper_ascii(std::string_view text);

// n copies of c.
std::string repeat(char c, int n);

// Digits of a whole number with leading zeros to the given width ("000123").
std::string zero_padded(double value, int width);

}  // namespace kx
