#pragma once
// Patient search by the beginning of a name.

#include <string>
#include <string_view>

#include "screens/program.h"

namespace kx {

// Returns a patient number text (possibly followed by letters the operator
// typed) or "" when no patient was chosen.
// Needs the patient file set open. The name index first (CONTROL and the
// group file, statements 1290-1322; a failure there only ends that part), then
// the master records above the indexed count (631-637), up to 13 matches a
// page; more than one shows the choice list and asks. Changes p.search and
// p.cur. The one match's patient number, the answer typed, or "" (none found,
// after patient_not_found; "X"; no number on a page not full). Throws
// RuntimeError when PMAS cannot be read in the master scan.
std::string patient_search(Program& p, const std::string& typed_name);

// "Sorry, Patient" + text + "does not exist" at row 10, column 21, then a
// 3-unit pause.
// Clears from row 3 and sets p.cur; throws EndRequested from the pause.
void patient_not_found(Program& p, std::string_view text);

}  // namespace kx
