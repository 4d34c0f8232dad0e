// Placeholder until this operation is built.
#include "printing/selections.h"

namespace kx {

void ask_date_selections(Program&) {}
void ask_doctor_selection(Program&) {}

}  // namespace kx
