// The ledger note: PMAS2 record n (patient n) carries at characters 15-20 the
// PTNOTES record of the note's first line; that record links to the second.
// PTNOTES record 1 holds the next free record. New records are allocated past
// every record a patient's link names (records/note_links.h). The
// statement-sent note comes from UPS record patient + 1.
#include "screens/note/ledger_note.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/line_input.h"
#include "frame/terminal.h"
#include "screens/header.h"
#include "records/file_path.h"
#include "records/layouts.h"
#include "frame/lock.h"
#include "screens/note/note_checks.h"
#include "screens/note/note_journal.h"
#include "records/note_links.h"
#include "records/note_records.h"
#include "records/statements.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"
#include "runtime/values/value.h"

namespace kx {

namespace {

constexpr int kNoteRow = 7;
constexpr int kNoteTab = 5;
constexpr int16_t kAnswerLength = -70;
constexpr const char* kDeleteAnswer = "DEL";
// How far past the end of PTNOTES (or past the highest note link) its next
// free record may lie: records allocated by changes that ended before writing
// them.
constexpr double kFreeSlack = 100;

// The patient whose note is loaded: the family member last loaded once the
// ledger has moved on to a member, otherwise the current patient.
double notes_patient(const Program& p) {
  return p.totals.family_flag == 1 ? p.patient.member_patient
                                   : layout::pmas::patient_of(p.frame.current_record);
}

double current_patient(const Program& p) {
  return layout::pmas::patient_of(p.frame.current_record);
}

}  // namespace

void load_statement_note(Program& p, double patient) {
  p.note.statement_note.clear();
  if (!p.frame.statement_file_present) return;
  std::string date(layout::ups::kNoDate);
  try {
    p.statement(stmt::kOpenUps);
    RecordFile& ups =
        p.lookups.ups.open(p.rt, file_path(p.ctx, layout::kUps), layout::kUps.reclen);
    p.statement(stmt::kReadUps);
    FieldView text;
    ups.read_fields(layout::ups::record_of(patient), layout::ups::kFields, &text);
    if (text.text.size() == layout::kDateLength) date.assign(text.text);
    p.statement(stmt::kCloseUps);
  } catch (const RuntimeError&) {
    // No record (or no readable file): no statement was sent.
  }
  if (date == layout::ups::kNoDate) return;
  // MM/DD/YY from the six characters of the date, into the note's own room.
  const std::string_view d = date;
  std::string& note = p.note.statement_note;
  note.assign("Statement sent ");
  note.append(d.substr(0, 2)).append("/").append(d.substr(2, 2)).append("/").append(d.substr(4, 2));
}

void load_ledger_note(Program& p) {
  const double patient = notes_patient(p);
  p.frame.lookup_number = patient;
  load_statement_note(p, patient);

  LedgerNote& n = p.note;
  n.line1.clear();
  n.line2.clear();
  n.note_link = 0;
  n.second_link = 0;

  n.pmas2_text.clear();
  const std::string pmas2_path = file_path(p.ctx, layout::kPmas2);
  // A patient added after PMAS2 was last extended (or a practice without PMAS2)
  // has no note: the ledger is still shown, and a change writes the record.
  // A change, which writes the PMAS2 text back, takes a failure to look for
  // PMAS2 as an error, never as "no PMAS2".
  const bool change = p.frame.action == "CH";
  RecordFile* pmas2 = nullptr;
  if (change && p.rt.file_present(pmas2_path)) {
    p.statement(stmt::kOpenPmas2);
    pmas2 = &p.lookups.pmas2.open(p.rt, pmas2_path, layout::kPmas2.reclen);
  } else if (!change && p.frame.notes_file_present) {
    // One look at the path says both that PMAS2 is there and whether the
    // kept handle is still its file.
    const int before = p.frame.statement;
    p.statement(stmt::kOpenPmas2);
    pmas2 = p.lookups.pmas2.open_existing(p.rt, pmas2_path, layout::kPmas2.reclen);
    if (pmas2 == nullptr) p.frame.statement = before;  // no PMAS2: nothing was opened
  }
  if (pmas2 != nullptr) {
    // Under the lock (a change) the record is read from the file server: a
    // network client's cache may hold what another workstation overwrote.
    ReadsFromServer fresh(*pmas2, change);
    p.statement(stmt::kReadPmas2);
    const uint64_t records = change ? pmas2->record_count() : p.lookups.pmas2.record_count();
    if (patient >= 1 && patient <= static_cast<double>(records)) {
      n.pmas2_text.assign(pmas2->read_text(patient));
    }
    p.statement(stmt::kTakeNoteLink);
    n.note_link = note_link_of(n.pmas2_text);
  }
  if (n.note_link == 0) return;

  // A link past the end of PTNOTES (or a missing file) keeps what was read so far.
  try {
    p.statement(stmt::kOpenNotes);
    RecordFile& notes =
        p.lookups.ptnotes.open(p.rt, file_path(p.ctx, layout::kPtnotes), layout::kPtnotes.reclen);
    ReadsFromServer fresh(notes, change);
    p.statement(stmt::kReadFirstNote);
    const std::vector<Value> first = notes.read(n.note_link, layout::ptnotes::kFirstFields);
    n.line1 = as_string(first.at(0));
    n.second_link = as_real(first.at(1));
    if (n.second_link > 0) {
      p.statement(stmt::kReadSecondNote);
      read_note_pair(p.rt, notes, p.lookups.note_pending, file_path(p.ctx, layout::kNotePending),
                     n.note_link, n.second_link, n.line1, n.line2);
    }
    p.statement(stmt::kCloseNotes);  // PTNOTES stays open for the next ledger
  } catch (const RuntimeError&) {
  }
}

void change_ledger_note(Program& p) {
  p.rt.look_afresh();
  // Told before anything is typed, and before the lock is taken.
  if (!note_change_may_start(p)) return;
  if (!take_lock(p)) return;
  try {
    // PMAS2, read for the note screen and written after it, is never read or
    // written through a link planted in its place: refused before the screen.
    const std::string pmas2_path = file_path(p.ctx, layout::kPmas2);
    p.statement(stmt::kOpenPmas2);
    if (p.rt.file_present(pmas2_path)) p.rt.open_file(pmas2_path, FileMode::kOpen);
    // A change another workstation left half done is completed first.
    p.statement(stmt::kWriteNotes);
    settle_pending_note(p.rt, file_path(p.ctx, layout::kPtnotes),
                        file_path(p.ctx, layout::kNotePending));
    load_ledger_note(p);
    const std::string old_line1 = p.note.line1, old_line2 = p.note.line2;

    show_identification_line(p);
    move_to(p, kNoteRow, 0);
    p.con.print("Ledger Note:");
    p.con.end_line();
    p.con.end_line();
    p.con.end_line();
    p.con.tab(kNoteTab);
    p.con.print(p.note.line1);
    p.con.end_line();
    p.con.tab(kNoteTab);
    p.con.print(p.note.line2);
    p.con.end_line();
    p.con.end_line();

    p.con.print("1) ");
    const std::string first = line_input(p, " ", kAnswerLength);
    std::string second;
    if (first == kDeleteAnswer) {
      p.note.line1.clear();
      p.note.line2.clear();
    } else {
      if (!first.empty()) p.note.line1 = first;
      p.con.print("2) ");
      second = line_input(p, " ", kAnswerLength);
      if (!second.empty()) p.note.line2 = second;
    }
    // Nothing typed: nothing is written, neither PTNOTES nor PMAS2.
    if (!(first + second).empty()) {
      try {
        write_ledger_note(p);
      } catch (const RuntimeError& e) {
        // The error goes on to the trap; what was typed is kept first.
        StatementScope keep(p);
        keep_unsaved_note_change(p, current_patient(p), old_line1, old_line2, e.what());
        throw;
      }
      journal_note_change(p, current_patient(p), old_line1, old_line2);
    }
  } catch (...) {
    // An error goes on to the program's trap, an end (a signal, the end of the
    // input) ends the program; either way the lock must not stay behind naming
    // this workstation. The report keeps the failing statement.
    StatementScope keep(p);
    give_lock_back_on_the_way_out(p);
    throw;
  }
  give_lock_back(p);
}

void write_ledger_note(Program& p) {
  LedgerNote& n = p.note;
  const std::string notes_path = file_path(p.ctx, layout::kPtnotes);

  // PMAS2 is opened before anything is written: one that cannot be opened for
  // writing (a link planted in its place) stops the change with nothing written.
  p.statement(stmt::kWritePmas2);
  RecordFile pmas2 =
      RecordFile::open(p.rt, file_path(p.ctx, layout::kPmas2), layout::kPmas2.reclen);

  p.statement(stmt::kWriteNotes);
  // Opened as it is, or created when missing, never emptied: a failure to
  // open is an error, whatever another workstation did meanwhile. A file
  // without a whole record (just created) is a new notes file.
  RecordFile notes = RecordFile::open_or_create(p.rt, notes_path, layout::kPtnotes.reclen);
  notes.read_from_server(true);  // the lock is held: the header and size as the server has them
  p.frame.notes_file_present = true;
  const double records = static_cast<double>(notes.record_count());
  double next_free = layout::ptnotes::kFirstFree;
  if (records > 0) next_free = as_real(notes.read(1, layout::ptnotes::kHeaderFields).at(0));
  // A link that names no note record of the file (the header, a record past
  // its end, no whole number) has no records to reuse: the note gets new ones,
  // so that a damaged link never writes over the header or far past the end.
  auto names_note = [&](double link) {
    return link >= layout::ptnotes::kFirstFree && link <= records && link == std::trunc(link);
  };
  if (!names_note(n.note_link)) n.note_link = 0;
  if (!names_note(n.second_link)) n.second_link = 0;
  const int wanted = (n.note_link == 0 ? 1 : 0) + (n.second_link == 0 && !n.line2.empty() ? 1 : 0);
  if (wanted > 0) {
    // Records are allocated at the end of the file and past every record a
    // note link names: a link left from a lost or older PTNOTES must never
    // come to name another patient's note.
    const HighestNoteLink highest =
        highest_note_link(p.rt, file_path(p.ctx, layout::kPmas2), notes_path);
    // The next free record lies past the last record, and further only by the
    // records of a change cut short. Any other number would write over a note
    // or far past the end.
    if (!(next_free >= layout::ptnotes::kFirstFree && next_free > records &&
          next_free <= std::max(records, highest.record) + kFreeSlack &&
          next_free == std::trunc(next_free))) {
      throw RuntimeError("Damaged notes header: next free record " + string_form(next_free) +
                         " in " + notes_path + ", which holds " + string_form(records) +
                         " records");
    }
    next_free = std::max(next_free, highest.record + 1);
    if (next_free + wanted - 1 > kLastNoteRecord) {
      std::string why = "No note record left in " + notes_path +
                        ": a new one would be record " + string_form(next_free + wanted - 1) +
                        ", past the six digits of a note link";
      if (highest.patient > 0) {
        why += " (the note link of patient " + string_form(highest.patient) + " names record " +
               string_form(highest.record) + ")";
      }
      throw RuntimeError(why);
    }
  }
  const bool second_is_new = n.second_link == 0 && !n.line2.empty();
  if (n.note_link == 0) n.note_link = next_free++;
  if (second_is_new) n.second_link = next_free++;

  // The header first: a record allocated but never written wastes a record,
  // never one another patient's note lives in. Then both lines as one state:
  // a new note is only seen once PMAS2 links to it (below).
  notes.write(1, layout::ptnotes::kHeaderFields, {next_free});
  write_note_records(p.rt, notes, file_path(p.ctx, layout::kNotePending), current_patient(p),
                     n.note_link, n.second_link, n.line1, n.line2, second_is_new);
  p.statement(stmt::kCloseWrittenNotes);
  notes.flush();  // on the server before the lock is given back
  notes.close();

  // Characters 1-14 and 21 on stay as read; a text shorter than the 42
  // characters the programs that add patients write is filled with blanks
  // first, so that the link always lands at characters 15-20.
  std::string text = n.pmas2_text;
  if (text.size() < layout::pmas2::kTextLength) text.resize(layout::pmas2::kTextLength, ' ');
  layout::put(text, layout::pmas2::kNoteLink, zero_padded(n.note_link, layout::kLinkDigits));

  p.statement(stmt::kWritePmas2);
  pmas2.write(current_patient(p), layout::kTextFields, {text});
  p.statement(stmt::kCloseWrittenPmas2);
  pmas2.flush();
  pmas2.close();
  n.pmas2_text = text;
}

}  // namespace kx
