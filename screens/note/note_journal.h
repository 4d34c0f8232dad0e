#pragma once
// The note journal: when the runtime has one (KX_JOURNAL), every ledger-note
// change appends one JSON line, before the lock is given back:
//   {"time":"2026-12-23T21:40:05+0100","workstation":"1","patient":12,
//    "old":["line 1","line 2"],"new":["line 1","line 2"]}
// Texts are the practice's bytes, each written as the character of the same
// number (\u00XX from 128 up), so every byte survives and the line is valid
// JSON whatever the code page.

#include <string>
#include <string_view>

#include "screens/program.h"

namespace kx {

// One journal line (no line end). A change that could not be written carries
// "not_saved" with the reason, after "new".
// Pure; throws nothing.
std::string journal_line(std::string_view time, std::string_view workstation, double patient,
                         const std::string (&old_lines)[2], const std::string (&new_lines)[2],
                         std::string_view not_saved = {});

// Why the journal asked for cannot be used ("" when it can, or none is asked
// for): "The note journal cannot be used: PATH is a FIFO, not a regular
// file". Looked at before the lock is taken, so that nothing waits on it and
// no note changes unjournalled. Throws nothing.
std::string journal_refusal(Program& p);

// Journals the change of patient's note from the old lines to those now in
// p.note. A journal that cannot be written is reported on the screen and at
// the end of the run; the note change stands.
// Does nothing when the runtime wants no journal. Reads p.note's lines and
// context field 15; the failure message stands at row 22 for a pause (sets
// p.cur). Throws no RuntimeError; EndRequested from the pause.
void journal_note_change(Program& p, double patient, const std::string& old_line1,
                         const std::string& old_line2);

// After a change whose write failed: the lines typed (now in p.note) are
// kept in the journal, marked not saved with the reason, and in a report on
// stderr at the end of the run, so that what the operator typed is not lost.
// Reads p.note's lines and context field 15. Throws nothing.
void keep_unsaved_note_change(Program& p, double patient, const std::string& old_line1,
                              const std::string& old_line2, const std::string& why);

}  // namespace kx
