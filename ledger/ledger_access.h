#pragma once
// What the ledger engine works on: the records' view (the host's files, the
// context, the statement number, the patient files and the loaded patient)
// and the engine's own state. The program passes its own parts
// (screens/program.h makes one from the Program); the engine never gets the
// terminal, the printer or the end of the run.

#include <string>

#include "ledger/ledger_state.h"
#include "records/records_access.h"

namespace kx {

// A view, as RecordsAccess is: a const one still changes what it refers to.
struct LedgerAccess : RecordsAccess {
  const double& current_record;     // PMAS record of the patient in work (patient + 1)
  double& lookup_number;            // the spare value of the record read last, for the error report
  const std::string& payer_suffix;  // carried by payment types 4 and 10
  CurrentTransaction& tx;
  LedgerTotals& totals;
  LedgerNote& note;                 // the member's note, as the walk's load_note leaves it
};

}  // namespace kx
