#pragma once
// The one program state. Every operation is a free function over Program&.

#include "records/context.h"
#include "frame/frame_state.h"
#include "records/statement.h"
#include "ledger/ledger_state.h"
#include "screens/printing/printing_state.h"
#include "records/records_state.h"
#include "runtime/terminal/console.h"
#include "runtime/runtime.h"

namespace kx {

// What the contracts of the headers take for granted: every step that writes
// to the screen or the printer may throw RuntimeError when the terminal or the
// print destination cannot be written, and every key wait and pause may throw
// EndRequested while ending is deferred. A contract names the rest.
struct Program {
  explicit Program(Runtime& runtime) : rt(runtime), con(runtime) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Runtime& rt;
  Console con;
  ContextRecord ctx;
  Frame frame;
  Cursor cur;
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
  PatientLock lock;
  Batch batch;

  // Records the statement number of the step about to run; an error report
  // shows the number recorded last. Reads nothing, throws nothing.
  void statement(Statement s) { frame.statement = s.number; }
};

// Keeps the statement number recorded when it is made and puts it back when it
// goes, on every way out: for a step that runs other steps (each recording its
// own numbers) on the way of an error whose report must name the failed step.
class StatementScope {
 public:
  explicit StatementScope(Program& p) : frame_(p.frame), kept_(p.frame.statement) {}
  ~StatementScope() { frame_.statement = kept_; }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;

 private:
  Frame& frame_;
  int kept_;
};

}  // namespace kx
