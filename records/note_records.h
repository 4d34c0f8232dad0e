#pragma once
// A note's two PTNOTES records, read and written so that no reader and no
// process killed on the way ever sees one line new and the other old.
//
// Records that are neighbours are read with one read and written with one
// positioned write. A note's records are rewritten in place (the suite's
// other programs rely on it), so two records that lie apart cannot be
// written at once: the change goes through the pending record (NOTEPEND in
// the notes folder) first. It holds the patient, both record numbers and
// both new lines, and says "in progress" while the records are written in
// place; it is flushed to the disk before them, and marked done once they
// are flushed. A reader that finds it in progress for the note it read takes
// the lines from it; one that finds it changed while it read reads again.
// The next workstation to hold the lock completes a change left in progress
// (its process killed, the machine stopped).

#include <optional>
#include <string>
#include <string_view>

#include "runtime/files/cached_file.h"
#include "runtime/files/files.h"
#include "runtime/runtime.h"

namespace kx {

// What the pending record holds.
struct PendingNote {
  double sequence = 0;
  double state = 0;  // layout::note_pending::kInProgress or kDone
  double patient = 0;
  double first = 0, second = 0;
  std::string line1, line2;
};

// The record's bytes, with the check over the fields before it.
// Throws RuntimeError when a line does not fit.
std::string encode_pending_note(const PendingNote& n);
// The record back; nothing when it does not decode or its check fails (a
// record cut short by a machine that stopped while writing it).
std::optional<PendingNote> decode_pending_note(std::string_view record);

// The note of records first and second (second 0: no second line), written
// into notes. second_is_new: the second record was just allocated (nothing
// links to it yet), so writing it before the first, which links to it, is
// enough. The writes, in place, as one state: neighbours with one write, a
// new second record before the first, two records apart through the pending
// record at pending_path. Throws RuntimeError on any file error.
void write_note_records(FileHost& rt, RecordFile& notes, const std::string& pending_path,
                        double patient, double first, double second, const std::string& line1,
                        const std::string& line2, bool second_is_new);

// Reads the note's lines from one state of the file, line1 and second as
// already read from record first: line1 may be read again, second stays.
// Throws RuntimeError when record second cannot be read (line1 then holds
// what was read of the first).
void read_note_pair(FileHost& rt, RecordFile& notes, CachedRecordFile& pending,
                    const std::string& pending_path, double first, double second,
                    std::string& line1, std::string& line2);

// Under the lock: a change left in progress in the pending record is
// completed (its records written, flushed, the record marked done); one whose
// pending record was cut short never wrote a note record and is only marked
// done. Does nothing when there is no pending record. Throws RuntimeError on
// a file error.
void settle_pending_note(FileHost& rt, const std::string& notes_path,
                         const std::string& pending_path);

}  // namespace kx
