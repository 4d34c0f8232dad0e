#pragma once
// The state every step that talks to the operator stands on: the host, the
// console, the context record, the frame's values, the cursor settings and
// the patient-file lock. The frame's functions take a Session; the Program
// (screens/program.h) is one, with the state of the layers above.

#include "frame/frame_state.h"
#include "records/context.h"
#include "records/statement.h"
#include "runtime/runtime.h"
#include "runtime/terminal/console.h"

namespace kx {

// What the contracts of the headers take for granted: every step that writes
// to the screen or the printer may throw RuntimeError when the terminal or the
// print destination cannot be written, and every key wait and pause may throw
// EndRequested while ending is deferred. A contract names the rest.
struct Session {
  explicit Session(Runtime& runtime) : rt(runtime), con(runtime) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Runtime& rt;
  Console con;
  ContextRecord ctx;
  Frame frame;
  Cursor cur;
  PatientLock lock;

  // Records the statement number of the step about to run; an error report
  // shows the number recorded last. Reads nothing, throws nothing.
  void statement(Statement s) { frame.statement = s.number; }
};

// Keeps the statement number recorded when it is made and puts it back when it
// goes, on every way out: for a step that runs other steps (each recording its
// own numbers) on the way of an error whose report must name the failed step.
class StatementScope {
 public:
  explicit StatementScope(Session& s) : frame_(s.frame), kept_(s.frame.statement) {}
  ~StatementScope() { frame_.statement = kept_; }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;

 private:
  Frame& frame_;
  int kept_;
};

}  // namespace kx
