#pragma once
// The printed ledger as data, for a destination that takes it (csv:, json:).

#include "frame/program.h"
#include "runtime/print_job.h"

namespace kx {

// The ledger of the patient in p.patient (and the members he heads) that the
// printed ledger would print under the selections in p.sel, in `form` (kCsv
// or kJson), as one printer job described by `job`. The account is walked
// whole first, so a damaged chain or record stops it before the printer is
// on and no part of its data is written. Statements 1130 printer on, 1131
// when the write failed, 1132 printer off, and the walk's. Changes what
// print_ledger says the walk changes. Throws RuntimeError of the walk and the
// printer, after leaving printer mode.
void print_ledger_as_data(Program& p, PrintForm form, PrintJob job);

}  // namespace kx
