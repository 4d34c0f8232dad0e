#pragma once
// The PTNOTES records that patients' note links name. New note records are
// allocated past all of them, so that a link left over from a lost or older
// PTNOTES never comes to name another patient's note.

#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace kx {

// The highest record a note link holds: six digits.
inline constexpr double kLastNoteRecord = 999999;

// The note link of a PMAS2 text (characters 15-20): the PTNOTES record of the
// patient's first note record, 0 when it names none.
// The whole part of the field's numeric value when 1 or more. Pure; throws
// nothing.
double note_link_of(std::string_view pmas2_text);

// record is 0 or a record from 1 to kLastNoteRecord.
struct HighestNoteLink {
  double record = 0;   // 0 when no link names a record
  double patient = 0;  // whose link it is
};

// The highest PTNOTES record that a patient's note can reach: every note link
// in PMAS2 and, where the link names a record of PTNOTES, the second-record
// link held there. Left out are links past kLastNoteRecord (no allocation
// reaches them) and PMAS2 records that do not decode (their patients' notes
// cannot be loaded). No PMAS2 means no links; any other failure throws.
// Reads through the host's files only, from the file server (it runs under the
// lock). Throws RuntimeError when PMAS2, or PTNOTES
// with links to check, is there but cannot be read.
HighestNoteLink highest_note_link(FileHost& rt, const std::string& pmas2_path,
                                  const std::string& notes_path);

}  // namespace kx
