// What the ledger engine cannot reach. Compiled by the tests alone, once for
// each value of KX_REACH: 0 must compile (the engine's own calls); every other
// value makes one call of a kind the engine never makes and must not compile.

#include "ledger/ledger_access.h"
#include "ledger/totals.h"
#include "screens/header.h"

namespace kx {

void reach(const LedgerAccess& p) {
  reset_ledger_totals(p);
#if KX_REACH == 1
  p.host.end_program(1);  // the end of the run
#elif KX_REACH == 2
  Console con(p.host);  // the console
#elif KX_REACH == 3
  p.host.write_console("x");  // the terminal
#elif KX_REACH == 4
  show_ledger_header(p);  // a screen
#endif
}

}  // namespace kx
