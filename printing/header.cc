// Placeholder until this operation is built.
#include "printing/header.h"

namespace kx {

void show_identification_line(Program&) {}
void show_ledger_header(Program&) {}
void print_page_header(Program&) {}
void print_insurance_block(Program&) {}

}  // namespace kx
