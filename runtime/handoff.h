#pragma once
// The text of a hand-off file: context fields 1 to 50, one item a line, in the
// sequential file form (strings quoted, numbers as their string form).

#include <string>
#include <vector>

#include "runtime/value.h"

namespace kx {

inline constexpr int kHandoffFields = 50;

// The file text for fields 1-50 (values converted to each field's type).
// Throws RuntimeError when fewer than 50 fields are given or a string holds a
// double quote.
std::string handoff_text(const std::vector<Value>& fields);

// The 50 values of a hand-off file text, each of its field's type. name is used
// in error texts. Throws RuntimeError when the text holds fewer items.
std::vector<Value> read_handoff_text(std::string text, const std::string& name);

}  // namespace kx
