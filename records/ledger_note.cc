// Placeholder until this operation is built.
#include "records/ledger_note.h"

namespace kx {

void load_statement_note(Program&, double) {}
void load_ledger_note(Program&) {}
void change_ledger_note(Program&) {}
void write_ledger_note(Program&) {}

}  // namespace kx
