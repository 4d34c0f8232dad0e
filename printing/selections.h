#pragma once
// The date, payment and doctor selections.

#include "frame/program.h"

namespace kx {

void ask_date_selections(Program& p);
void ask_doctor_selection(Program& p);

}  // namespace kx
