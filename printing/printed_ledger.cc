// Placeholder until this operation is built.
#include "printing/printed_ledger.h"

namespace kx {

void print_ledger(Program&) {}
void prepare_printer(Program&) {}
void check_abort(Program&) {}
void count_line(Program&) {}

}  // namespace kx
