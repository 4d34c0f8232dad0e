#pragma once
// The two-line ledger note (PMAS2, PTNOTES) and the statement-sent note (UPS).

#include "frame/program.h"

namespace kx {

// Loads the statement-sent note of patient number `patient` into p.note.statement_note.
void load_statement_note(Program& p, double patient);
// Loads the note of the notes patient (and first its statement-sent note).
void load_ledger_note(Program& p);
// The "CH" action: under the lock, the note screen and the write.
void change_ledger_note(Program& p);
void write_ledger_note(Program& p);

}  // namespace kx
