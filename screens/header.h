#pragma once
// The patient header: identification lines, screen ledger header, paper header.

#include "screens/program.h"

namespace kx {

// Each draws at the active output and reads p.patient, p.files.middle_number
// and p.frame.current_record (the patient number); they change p.cur and the
// console only and throw only what an output write throws.
// show_identification_line: clears from row 2, then on row 1 "Patient # ",
// the account number highlighted, and the M.R. number.
// show_ledger_header: the screen ledger header, rows 1 to 10.
// print_page_header: on paper at the print position; also reads context
// field 1 (the date, statement 192) and p.sel.range and period.
// print_insurance_block: the two insurance lines, cut to their columns.
void show_identification_line(Program& p);
void show_ledger_header(Program& p);
void print_page_header(Program& p);  // exactly 16 lines
void print_insurance_block(Program& p);

}  // namespace kx
