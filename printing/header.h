#pragma once
// The patient header: identification lines, screen ledger header, paper header.

#include "frame/program.h"

namespace kx {

void show_identification_line(Program& p);
void show_ledger_header(Program& p);
void print_page_header(Program& p);  // exactly 16 lines
void print_insurance_block(Program& p);

}  // namespace kx
