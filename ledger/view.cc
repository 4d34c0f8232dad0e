// Placeholder until this operation is built.
#include "ledger/view.h"

namespace kx {

void view_ledger(Program&) {}
void ledger_line(Program&) {}
void load_family_member(Program&) {}

}  // namespace kx
