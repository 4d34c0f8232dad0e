#pragma once
// The date, payment and doctor selections.

#include "screens/program.h"
#include "ledger/readers.h"

namespace kx {

// Asks until the operator confirms a range or declines dates. Sets p.sel.range
// (0 when not by date), first, last and period (date keys; records statements
// 192 and 190 before the date conversions) and payments_excluded; sets p.cur. Throws
// what line_input throws.
void ask_date_selections(Program& p);
// The date selections first; then, unless p.sel.doctors is 1, asks for a
// doctor until one from 1 to p.sel.doctors is confirmed or the answer is
// empty. Sets p.sel.doctor_filter (0 for none). Throws RuntimeError when
// DOCTORS (record 4n - 3) cannot be read, statements 473 to 475.
void ask_doctor_selection(Program& p);
// The date and payment selections as the ledger walk takes them. Pure.
LedgerSelection ledger_selection(const Selections& sel);

}  // namespace kx
