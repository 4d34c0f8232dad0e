#pragma once
// The printed ledger as data, for a destination that takes it (csv:, json:).

#include <string>

#include "screens/program.h"
#include "runtime/print_job.h"

namespace kx {

// The ledger of the patient in p.patient (and the members he heads) that the
// printed ledger would print under the selections in p.sel, in `form` (kCsv
// or kJson): the bytes of its one printer job, and in job the CSV header row
// a file starts with. The account is walked whole here (the CSV rows
// written as the walk goes, into the bytes given back), so a damaged chain or
// record stops it before the printer is on and no part of its data is
// written. Changes what print_ledger says the walk changes. Throws
// RuntimeError of the walk.
std::string ledger_as_data(Program& p, PrintForm form, PrintJob& job);

}  // namespace kx
