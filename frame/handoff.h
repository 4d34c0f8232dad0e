#pragma once
// The form of a hand-off file: context fields 1 to 50, one item a line, in
// the sequential file form (strings quoted, numbers as their string form).
// The runtime moves the bytes (Runtime::hand_off and take_handoff); this is
// what they hold, given to it as its HandoffCodec.

#include <string>
#include <string_view>
#include <vector>

#include "records/context.h"
#include "runtime/processes/handoff_codec.h"
#include "runtime/values/value.h"

namespace kx {

inline constexpr int kHandoffFields = 50;
// The type of each of the 50 fields: "s" string, "i" 16-bit integer, "r" real;
// those of context fields 1 to 50.
inline constexpr std::string_view kHandoffFieldTypes = kContextFields.substr(0, kHandoffFields);
// The most bytes a hand-off file can hold: 50 values of at most 255 characters.
inline constexpr size_t kMaxHandoffBytes = 64 * 1024;

// The file text for fields 1-50 (values converted to each field's type).
// Throws RuntimeError when fewer than 50 fields are given or a string holds a
// double quote.
std::string handoff_text(const std::vector<Value>& fields);

// The 50 values of a hand-off file text, each of its field's type, read
// strictly by parse_handoff. name is used in error texts; a text of more than
// kMaxHandoffBytes is refused.
std::vector<Value> read_handoff_text(std::string text, const std::string& name);

// Reads a hand-off file's text strictly: exactly one value per line, typed by
// fields (one letter a line), nothing after the last but blank lines. Anything
// else is not a hand-off file: RuntimeError naming the file and the line.
std::vector<Value> parse_handoff(std::string_view text, std::string_view fields,
                                 const std::string& path);

// The form as the runtime's codec.
const HandoffCodec& handoff_form();

}  // namespace kx
