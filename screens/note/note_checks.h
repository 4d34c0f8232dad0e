#pragma once
// What is looked at before a ledger-note change takes the patient-file lock,
// so that the operator learns of a change that cannot be made before typing
// it. The checks run in order; the first that finds a reason stops the change
// with a notice of two lines on rows 22 and 23, the rows of every notice on
// the way to and from the note lines. A new check is a function of the
// NoteCheck form added to the list in note_checks.cc.

#include <optional>
#include <string>

#include "screens/program.h"

namespace kx {

// A reason not to go on: two lines for the screen (each cut to 79
// characters) and a line for stderr at the end of the run ("KXPL: ..."; none
// when empty).
struct NoteNotice {
  std::string first;
  std::string second;
  std::string report;
};

// One check: the notice that stops the change, or nothing.
// A check reads what it needs through p and p.rt, draws nothing and takes
// no lock; it throws nothing it does not mean as an error of the run.
using NoteCheck = std::optional<NoteNotice> (*)(Program& p);

// Runs the checks in order. True when none stopped the change; otherwise the
// first notice is shown (show_note_notice) and the later checks are not run.
// Throws EndRequested from the pause.
bool note_change_may_start(Program& p);

// Rows 22 and 23 cleared and the notice written there, then four pause units;
// the report goes to stderr at the end of the run. Sets p.cur. Throws
// EndRequested from the pause.
void show_note_notice(Program& p, const NoteNotice& notice);

// The context file of a standalone start must hold the id it is named by
// (TMPV2 holding 2): a copied context file holding another workstation's id
// would take that workstation's lock as its own, and give it back.
std::optional<NoteNotice> context_file_names_this_workstation(Program& p);
// The files the change writes must be writable by this user: PMAS2 and
// PTNOTES (its folder when it is missing) and, shared by several
// workstations, DRGLOCK and the marker DUMY<id>.
std::optional<NoteNotice> note_files_writable(Program& p);
// The journal of KX_JOURNAL, when one is set, must be a regular file once
// links are followed: a FIFO would keep the change waiting in its open with
// the lock held, a folder or a link to nothing could take no entry.
std::optional<NoteNotice> journal_usable(Program& p);

}  // namespace kx
