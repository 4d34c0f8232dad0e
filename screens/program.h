#pragma once
// The one program state. Every operation is a free function over it: the
// screens' over the whole Program, each lower layer's over the part it works
// on (a Session for the frame, a LedgerAccess for the ledger engine, a
// RecordsAccess for the records), which the Program gives of itself.

#include "frame/session.h"
#include "ledger/ledger_access.h"
#include "records/records_access.h"
#include "screens/printing_state.h"
#include "screens/screens_state.h"

namespace kx {

struct Program : Session {
  explicit Program(Runtime& runtime) : Session(runtime) {}

  PatientFileSet files;
  PatientInfo patient;
  LookupCache lookups;
  SearchState search;
  CurrentTransaction tx;
  LedgerTotals totals;
  Paging paging;
  Selections sel;
  Printing print;
  LedgerNote note;
  Batch batch;

  // The records' and the ledger engine's views of this state: a Program is
  // passed where a function of those layers asks for one.
  operator RecordsAccess() { return {rt, ctx, frame.statement, files, patient, lookups}; }
  operator LedgerAccess() {
    return {RecordsAccess(*this), frame.current_record, frame.lookup_number, frame.payer_suffix,
            tx, totals, note};
  }
};

}  // namespace kx
