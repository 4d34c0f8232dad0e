#pragma once
// The hand-off file's form: one value per line, CR LF (LF alone accepted), a
// string in double quotes, a number as its digits.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace kx {

// The most bytes a hand-off file can hold: 50 values of at most 255 characters.
inline constexpr size_t kMaxHandoffBytes = 64 * 1024;

// Reads a hand-off file's text strictly: exactly one value per line, typed by
// fields (one letter a line), nothing after the last but blank lines. Anything
// else is not a hand-off file: RuntimeError naming the file and the line.
std::vector<Value> parse_handoff(std::string_view text, std::string_view fields,
                                 const std::string& path);

}  // namespace kx
