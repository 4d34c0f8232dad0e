/*
 * Writes a note's one or two records and reads them back so that both lines come from the same
 * change. Neighbouring records travel in one read or write, a newly allocated second record goes
 * in before the first that links to it, and two existing records that lie apart go through the
 * pending record. There the order is fixed: mark in progress, flush, write the notes, flush, mark
 * done, flush. Readers compare the pending record before and after their own reads, and settling
 * replays a change still marked in progress. Writing and settling both expect the caller to hold
 * the lock.
 */
#include "records/note_records.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/record_codec.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

namespace L = layout;
namespace N = layout::note_pending;

constexpr size_t kNoteLength = L::kPtnotes.reclen;
constexpr size_t kPendingLength = L::kNotePending.reclen;
constexpr int kReadTries = 3;

// FNV-1a over the record's bytes.
double check_of(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    // Unsigned arithmetic wraps modulo 2^32, as the hash requires.
    h *= 16777619u;
  }
  // A double holds every 32-bit value exactly, so the check can later be compared with plain
  // equality.
  return static_cast<double>(h);
}

// The record's values; the check last when one is given.
std::vector<Value> values_of(const PendingNote& n, const std::optional<double>& check) {
  // The order must match the field lists: five numbers, the two lines, then the check. Without a
  // check the seven values suit kCheckedFields; with it the eight suit kFields.
  std::vector<Value> v;
  v.reserve(N::kFields.size());
  for (double d : {n.sequence, n.state, n.patient, n.first, n.second}) v.emplace_back(d);
  v.emplace_back(n.line1);
  v.emplace_back(n.line2);
  if (check) v.emplace_back(*check);
  return v;
}

// Encodes the fields without the check and hashes those bytes. Writing and decoding both come
// through here, so equal values give equal checks.
double check_of(const PendingNote& n) {
  return check_of(encode_record(N::kCheckedFields, values_of(n, std::nullopt), kPendingLength));
}

// An encoding failure is thrown again with the record number and path in front, since the codec is
// given neither.
std::string first_record(double n, const std::string& line1, double second,
                         const std::string& path) {
  try {
    return encode_record(L::ptnotes::kFirstFields, {line1, second}, kNoteLength);
  } catch (const RuntimeError& e) {
    throw RuntimeError("Record " + string_form(n) + " of " + path + ": " + e.what());
  }
}

std::string second_record(double n, const std::string& line2, const std::string& path) {
  try {
    return encode_record(L::ptnotes::kSecondFields, {line2, int16_t{0}}, kNoteLength);
  } catch (const RuntimeError& e) {
    throw RuntimeError("Record " + string_form(n) + " of " + path + ": " + e.what());
  }
}

// Both records in place, as one state when they are neighbours.
void write_in_place(RecordFile& notes, double first, double second, const std::string& a,
                    const std::string& b) {
  // The lower record's bytes must come first in the run. With first 7 and second 8, a + b is
  // written at 7; with first 8 and second 7, b + a is written at 7.
  if (second == first + 1) {
    notes.write_run(first, a + b);
  } else if (second == first - 1) {
    notes.write_run(second, b + a);
  } else {
    notes.write_run(first, a);
    notes.write_run(second, b);
  }
}

// Record 1 of the pending file as it stands ("" when there is none).
std::string pending_bytes(FileHost& rt, CachedRecordFile& pending, const std::string& path) {
  RecordFile* f = pending.open_existing(rt, path, kPendingLength);
  if (f == nullptr) return "";
  return std::string(f->read_run(1, 1));
}

// A pending change that names records which PTNOTES holds (never the header).
bool plausible(const PendingNote& n, double records) {
  // Record 1 is refused, as are numbers past the end and fractions such as 5.5, which differs from
  // its whole part 5.
  auto names_note = [&](double r) { return r >= 2 && r <= records && r == std::trunc(r); };
  return names_note(n.first) && names_note(n.second) && n.first != n.second;
}

}  // namespace

std::string encode_pending_note(const PendingNote& n) {
  return encode_record(N::kFields, values_of(n, check_of(n)), kPendingLength);
}

std::optional<PendingNote> decode_pending_note(std::string_view record) {
  if (record.size() != kPendingLength) return std::nullopt;
  try {
    const std::vector<Value> v = decode_record(N::kFields, record);
    PendingNote n{as_real(v[0]), as_real(v[1]), as_real(v[2]),  as_real(v[3]),
                  as_real(v[4]), as_string(v[5]), as_string(v[6])};
    // Bytes can decode cleanly and still be a mix of two writes; the recomputed check tells them
    // apart.
    if (check_of(n) != as_real(v[7])) {
      return std::nullopt;
    }
    return n;
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

void write_note_records(FileHost& rt, RecordFile& notes, const std::string& pending_path,
                        double patient, double first, double second, const std::string& line1,
                        const std::string& line2, bool second_is_new) {
  // Both records are encoded before either is written, so a line that does not fit throws while
  // the file is still untouched.
  const std::string a = first_record(first, line1, second, notes.path());
  if (second <= 0) {
    notes.write_run(first, a);
    return;
  }
  const std::string b = second_record(second, line2, notes.path());
  if (std::abs(second - first) == 1) {
    write_in_place(notes, first, second, a, b);
    return;
  }
  if (second_is_new) {
    // Nothing links to the new record until the first record is written.
    notes.write_run(second, b);
    notes.write_run(first, a);
    return;
  }
  RecordFile pending = RecordFile::open_or_create(rt, pending_path, kPendingLength);
  pending.read_from_server(true);  // under the lock: as the file server holds it
  // Counts on from the last readable change, or starts at 1 when there is none. The new number
  // makes the record's bytes differ even if the same lines are saved again, which is what a
  // reader's comparison depends on.
  double sequence = 0;
  if (const std::string_view now = pending.read_run(1, 1); !now.empty()) {
    if (const std::optional<PendingNote> was = decode_pending_note(now)) sequence = was->sequence;
  }
  PendingNote change{sequence + 1, N::kInProgress, patient, first, second, line1, line2};
  pending.write_run(1, encode_pending_note(change));
  pending.flush();
  write_in_place(notes, first, second, a, b);
  // The notes must be on disk before the done mark, or a stop in between could leave a
  // half-written pair that nobody completes.
  notes.flush();
  change.state = N::kDone;
  pending.write_run(1, encode_pending_note(change));
  pending.flush();  // on the server before the lock is given back
}

void read_note_pair(FileHost& rt, RecordFile& notes, CachedRecordFile& pending,
                    const std::string& pending_path, double first, double second,
                    std::string& line1, std::string& line2) {
  if (std::abs(second - first) == 1) {
    // Neighbours: one read gives both, as one write wrote them.
    const double low = std::min(first, second);
    const std::string_view run = notes.read_run(low, 2);
    // A shorter run means the file ends before the higher record; the separate reads below then
    // handle it.
    if (run.size() == 2 * kNoteLength) {
      const std::string_view a = run.substr(first == low ? 0 : kNoteLength, kNoteLength);
      const std::string_view b = run.substr(first == low ? kNoteLength : 0, kNoteLength);
      const std::vector<Value> f = decode_record(L::ptnotes::kFirstFields, a);
      // The pair is taken only if the first record still links to this second one.
      if (as_real(f.at(1)) == second) {
        const std::vector<Value> s = decode_record(L::ptnotes::kSecondFields, b);
        line1 = as_string(f.at(0));
        line2 = as_string(s.at(0));
        return;
      }
    }
  }
  // Apart: read between two looks at the pending record.
  for (int tries = 1;; ++tries) {
    const std::string before = pending_bytes(rt, pending, pending_path);
    line1 = as_string(notes.read(first, L::ptnotes::kFirstFields).at(0));
    line2 = as_string(notes.read(second, L::ptnotes::kSecondFields).at(0));
    const std::string after = pending_bytes(rt, pending, pending_path);
    const std::optional<PendingNote> change = decode_pending_note(after);
    // The pending lines win whatever the two reads returned, since those may have fallen on either
    // side of the writes.
    if (change && change->state == N::kInProgress && change->first == first &&
        change->second == second) {
      line1 = change->line1;  // what the records hold once the change is done
      line2 = change->line2;
      return;
    }
    // Equal bytes mean no pending change began or finished between the two looks. After the third
    // try the lines last read are kept, even if the record changed again.
    if (before == after || tries == kReadTries) return;
  }
}

void settle_pending_note(FileHost& rt, const std::string& notes_path,
                         const std::string& pending_path) {
  if (!rt.file_present(pending_path)) return;
  RecordFile pending = RecordFile::open(rt, pending_path, kPendingLength);
  pending.read_from_server(true);  // under the lock: as the file server holds it
  const std::string record(pending.read_run(1, 1));
  if (record.empty()) return;
  std::optional<PendingNote> change = decode_pending_note(record);
  if (change && change->state == N::kDone) return;
  if (change) {
    RecordFile notes = RecordFile::open(rt, notes_path, kNoteLength);
    notes.read_from_server(true);
    // A change naming impossible records is not written, but is still marked done below, so it is
    // not tried again under the next lock.
    if (plausible(*change, static_cast<double>(notes.record_count()))) {
      write_in_place(notes, change->first, change->second,
                     first_record(change->first, change->line1, change->second, notes_path),
                     second_record(change->second, change->line2, notes_path));
      notes.flush();
    }
  } else {
    // Cut short while it was written: the note records were never touched.
    change = PendingNote{};
  }
  // Reached by completed, refused and cut-short changes alike. A cut-short one is replaced by an
  // empty record with sequence 0, so the next change gets number 1.
  change->state = N::kDone;
  pending.write_run(1, encode_pending_note(*change));
  pending.flush();
}

}  // namespace kx
