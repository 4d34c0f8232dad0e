#pragma once
// The two-line ledger note (PMAS2, PTNOTES) and the statement-sent note (UPS).

#include "screens/program.h"

namespace kx {

// Loads the statement-sent note of patient number `patient` into p.note.statement_note.
// "Statement sent MM/DD/YY" from UPS record patient + 1, or "" when UPS was
// absent at start, the record holds no date or cannot be read (statements
// 1502, 1503, 1505; UPS kept open in p.lookups.ups). Throws nothing.
void load_statement_note(Program& p, double patient);
// Loads the note of the notes patient (and first its statement-sent note).
// The notes patient is the family member last loaded when
// p.totals.family_flag is 1, else the patient of p.frame.current_record; he
// goes to p.frame.lookup_number. Sets all of p.note: the PMAS2 text
// (statements 1471-1474, PMAS2 kept open in p.lookups.pmas2), its note link,
// and the lines from PTNOTES (1477-1481; an error there keeps what was read).
// Outside a change ("CH" in p.frame.action), a practice without PTNOTES at
// start has only its statement note read. Throws RuntimeError when PMAS2
// cannot be read, or at a change when its presence cannot be told.
void load_ledger_note(Program& p);
// The "CH" action: under the lock, the note screen and the write.
// Returns at once when the lock is not won. Loads the note, shows it under
// the identification line and asks both lines ("DEL" first empties both, an
// empty answer keeps a line); when anything was typed, writes and journals
// it. The lock is given back on every way out, the failing statement kept.
// Changes p.note, p.frame (lookup_number, last_key, notes_file_present) and
// p.cur. Throws RuntimeError of the lock and the note's files, EndRequested.
void change_ledger_note(Program& p);
// Writes p.note for the patient of p.frame.current_record: PTNOTES opened or
// created (statement 1445, p.frame.notes_file_present set), records for
// missing links allocated past every record a note link names, the header,
// then the lines (1458); then the note link into his PMAS2 text (1459, 1462).
// p.note's links and pmas2_text then hold what was written. Throws
// RuntimeError "Damaged notes header: ..." for an implausible next free
// record, "No note record left in ..." past record 999999, and on any file
// error; PTNOTES may then be written while PMAS2 is not.
void write_ledger_note(Program& p);

}  // namespace kx
