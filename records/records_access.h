#pragma once
// What the practice's records layer works on: the host's files, the context
// (the folders of the files), the statement number for the error report, and
// the records' own state. The program passes its own parts (screens/program.h
// makes one from the Program); a records function never gets the terminal,
// the printer or the end of the run.

#include "records/context.h"
#include "records/records_state.h"
#include "records/statement.h"
#include "runtime/runtime.h"

namespace kx {

// A view: its members refer to state kept elsewhere, so even a const view
// changes what it refers to. Copying it copies the references.
struct RecordsAccess {
  FileHost& host;
  const ContextRecord& ctx;
  int& statement_number;  // the number an error report shows
  PatientFileSet& files;
  PatientInfo& patient;
  LookupCache& lookups;

  // Records the statement number of the step about to run. Throws nothing.
  void statement(Statement s) const { statement_number = s.number; }
};

}  // namespace kx
