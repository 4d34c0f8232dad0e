#pragma once
// Runtime errors and the ways a run ends.

#include <stdexcept>
#include <string>

namespace kx {

// A failing runtime service throws this, carrying the error text the operator
// sees (it names what failed: the file, the record number). Statement numbers
// are not part of it: the program records them on Program before each step.
class RuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by the runtime's key wait and pause when the program is to end (a
// SIGHUP, SIGTERM, SIGINT or SIGQUIT, or the end of the keyboard input) while
// ending is deferred (Runtime::defer_ending). Not a RuntimeError: no trap of
// the program reports it. Whoever holds what must be given back catches it,
// gives it back, and lifts the deferral, which ends the program.
struct EndRequested {};

// Thrown by the fake runtime's end_program so that tests can watch the end of a
// run. The real runtime never throws it: it exits.
struct ProgramEnded {
  int code = 0;
};

}  // namespace kx
