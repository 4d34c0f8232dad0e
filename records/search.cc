// Placeholder until this operation is built.
#include "records/search.h"

namespace kx {

std::string patient_search(Program&, const std::string&) { return ""; }
void patient_not_found(Program&, std::string_view) {}

}  // namespace kx
