#pragma once
// Patient search by the beginning of a name.

#include <string>
#include <string_view>

#include "frame/program.h"

namespace kx {

// Returns a patient number text (possibly followed by letters the operator
// typed) or "" when no patient was chosen.
std::string patient_search(Program& p, const std::string& typed_name);

// "Sorry, Patient" + text + "does not exist" at row 10, column 21, then a
// 3-unit pause.
void patient_not_found(Program& p, std::string_view text);

}  // namespace kx
