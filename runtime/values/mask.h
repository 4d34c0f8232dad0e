#pragma once
// Masked numbers ("formatted print"): the masks the ledgers print with.

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kx {

using MaskArg = std::variant<double, std::string>;

// Formats the arguments through the mask, left to right, each argument taking
// the next field of the mask; literal characters between fields stand as they
// are. Fields:
//   '#' a digit position, '.' the point, ',' left of the point groups the digits
//   by thousands and counts as a position, "$$" two positions with a floating
//   "$" just before the first digit, '&' a whole string.
// A minus sign takes the position before the number (before the "$"); one digit
// is always shown before the point; rounding is half away from zero and a value
// that rounds to zero has no minus sign; a number too wide for its field is
// printed whole after a "%". When the arguments outrun the fields the mask
// starts again from its beginning; output stops at the first field left
// without an argument.
// Throws RuntimeError when a string is given to a numeric field or a number to '&'.
std::string format_masked(std::string_view mask, const std::vector<MaskArg>& args);

// An argument that refers to its text instead of holding it.
struct MaskItem {
  MaskItem(double v) : number(v) {}
  MaskItem(std::string_view t) : text(t), is_text(true) {}
  MaskItem(const char* t) : text(t), is_text(true) {}
  MaskItem(const std::string& t) : text(t), is_text(true) {}
  double number = 0;
  std::string_view text;
  bool is_text = false;
};

// format_masked appending to out: nothing is allocated once out has room.
void append_masked(std::string& out, std::string_view mask, std::span<const MaskItem> args);

// The same text written to the buffer [at, end): returns the end of the text,
// or nullptr when it does not fit (the buffer then holds any bytes). Throws
// as format_masked does; allocates only for a number that is not an exact
// amount of at most three decimals.
char* write_masked(char* at, char* end, std::string_view mask, std::span<const MaskItem> args);

}  // namespace kx
