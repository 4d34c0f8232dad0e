#pragma once
// The printed ledger.

#include "frame/program.h"

namespace kx {

void print_ledger(Program& p);
void prepare_printer(Program& p);
void check_abort(Program& p);
void count_line(Program& p);

}  // namespace kx
