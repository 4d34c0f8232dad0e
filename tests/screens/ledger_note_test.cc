/*
 * Checks how a patient's two-line ledger note and the "statement sent" message are loaded, and how
 * a note is changed. A six-digit link in the patient's PMAS2 record leads to the first line in
 * PTNOTES, whose own link leads to the second. The tests build these files directly, run the load
 * or change with queued answers, then read the records back to see that only the intended ones
 * changed. Flags in the program's frame say which files exist, so they have to agree with what a
 * test has written.
 */
#include "screens/note/ledger_note.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/error.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using Values = std::vector<Value>;

// The 42 characters the programs that add patients write: the note link at 15-20.
const std::string kPmas2Text = "ABCDEFGHIJKLMN000000abcdefghijklmnopqrstuv";

class NoteTest : public test::ProgramTest {
 protected:
  NoteTest() {
    p.frame.current_record = 2;  // patient 1
    p.frame.note_index_present = true;
    p.frame.action = "CH";
  }
  // PMAS2 records for patients 1..n.
  void write_pmas2(const std::vector<std::string>& texts) {
    std::vector<Values> records;
    for (const std::string& t : texts) records.push_back({t});
    test::damaged(dir).write_records("PMAS2", 50, "s", records);
  }
  std::string pmas2(double patient) const {
    return as_string(test::read_record(file("PMAS2"), 50, "s", patient).at(0));
  }
  Values notes(double record, std::string_view fields) const {
    return test::read_record(file("PTNOTES"), 100, fields, record);
  }
  // The header holds the number of the next free record: 3 when only record 2 is in use, 4 when
  // records 2 and 3 are. It has to match the records given, because a change allocates from it.
  void write_notes(const std::vector<Values>& header_and_records) {
    // Record 1 "r"; the rest alternate first ("sr") and second ("si") records.
    test::damaged(dir).write_records("PTNOTES", 100, "r", {header_and_records.front()});
    RecordFile f = RecordFile::open(rt, file("PTNOTES"), 100);
    for (size_t k = 1; k < header_and_records.size(); ++k) {
      const Values& v = header_and_records[k];
      // The type of the link picks the layout: a double makes a first-line record, an int16_t a
      // second-line one. A test must therefore write 0.0 or int16_t{0} as fits the record.
      f.write(static_cast<double>(k + 1), std::holds_alternative<double>(v[1]) ? "sr" : "si", v);
    }
    p.frame.notes_file_present = true;
  }
};

TEST_F(NoteTest, StatementSentNote) {
  struct Case {
    // Only six characters that are not all zeros make a message: 031592 is month, day and year.
    // Five or seven characters give none.
    std::string stored, note;
  } cases[] = {
      {"031592", "Statement sent 03/15/92"},
      {"000000", ""},
      {"", ""},
      {"03159", ""},
      {"0315922", ""},
  };
  p.frame.statement_file_present = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Patient 1 reads record 2.
    test::damaged(dir).write_records("UPS", 35, "s", {{std::string("123192")}, {c.stored}});
    load_statement_note(p, 1);
    EXPECT_EQ(p.note.statement_note, c.note);
  }
  // The file holds two records, so the load for patient 5 finds nothing, and the result must be
  // empty rather than an error.
  load_statement_note(p, 5);  // beyond the end: no date, no message
  EXPECT_EQ(p.note.statement_note, "");
  p.frame.statement_file_present = false;  // no UPS at start
  load_statement_note(p, 0);
  EXPECT_EQ(p.note.statement_note, "");
}

TEST_F(NoteTest, LoadsBothLinesOfTheNotesPatient) {
  write_pmas2({kPmas2Text, "ABCDEFGHIJKLMN000002abcdefghijklmnopqrstuv"});
  write_notes({{4.0}, {std::string("Call before 5"), 3.0}, {std::string("-internal"), int16_t{0}}});
  p.frame.action = "VU";
  // The family member last loaded (patient 2) is the notes patient.
  p.totals.family_flag = 1;
  p.patient.member_patient = 2;
  load_ledger_note(p);
  EXPECT_EQ(p.note.line1, "Call before 5");
  EXPECT_EQ(p.note.line2, "-internal");
  EXPECT_EQ(p.note.note_link, 2);
  EXPECT_EQ(p.note.second_link, 3);
  EXPECT_EQ(p.frame.lookup_number, 2);

  // Back to patient 1, whose link is 000000. The lines loaded for patient 2 must be emptied, or
  // they would show as this patient's.
  p.totals.family_flag = 0;  // patient 1 has no note
  load_ledger_note(p);
  EXPECT_EQ(p.note.line1, "");
  EXPECT_EQ(p.note.note_link, 0);
  EXPECT_EQ(p.frame.lookup_number, 1);
}

// PTNOTES ends at record 2, so link 9 leads nowhere. The lines stay empty, but note_link still
// holds the 9 that was read.
TEST_F(NoteTest, NoteLinkPastTheEndLoadsAnEmptyNote) {
  write_pmas2({"ABCDEFGHIJKLMN000009abcdefghijklmnopqrstuv"});
  write_notes({{3.0}, {std::string("other"), 0.0}});
  p.frame.action = "VU";
  load_ledger_note(p);
  EXPECT_EQ(p.note.line1, "");
  EXPECT_EQ(p.note.line2, "");
  EXPECT_EQ(p.note.note_link, 9);
}

TEST_F(NoteTest, WithoutNotesFileAViewReadsNoPmas2) {
  p.frame.action = "VU";  // PMAS2 is missing too: reading it would be an error
  load_ledger_note(p);
  EXPECT_EQ(p.note.line1, "");
}

TEST_F(NoteTest, PatientBeyondTheEndOfPmas2HasNoNoteAndGetsOneWritten) {
  write_pmas2({kPmas2Text});
  write_notes({{3.0}, {std::string("patient 1"), 0.0}});
  p.frame.current_record = 4;  // patient 3: PMAS2 holds only patient 1
  p.frame.action = "VU";
  load_ledger_note(p);
  EXPECT_EQ(p.note.line1, "");
  EXPECT_EQ(p.note.note_link, 0);

  p.frame.action = "CH";
  rt.type("New patient\r\r");
  change_ledger_note(p);
  EXPECT_EQ(pmas2(1), kPmas2Text);
  EXPECT_EQ(pmas2(2), "");  // the record between is zero bytes
  // The new text is built to the full 42 characters: 14 blanks, the link and 22 blanks. The link
  // is 3 because the header gave record 3 as the next free one.
  EXPECT_EQ(pmas2(3), std::string(14, ' ') + "000003" + std::string(22, ' '));
  EXPECT_EQ(notes(3, "sr"), (Values{std::string("New patient"), 0.0}));
}

// PTNOTES does not exist yet. The change creates it with its header, puts the lines in records 2
// and 3, links them and leaves 4 as the next free record. In PMAS2 only the six link digits
// change; the text on both sides is kept.
TEST_F(NoteTest, FirstNoteOfANewInstallation) {
  write_pmas2({kPmas2Text});
  rt.type("Owes since May\rPays Fridays\r");
  change_ledger_note(p);

  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(7, 0, "Ledger Note:")) << s.dump();
  EXPECT_TRUE(s.has(13, 0, "1)  Owes since May")) << s.dump();
  EXPECT_TRUE(s.has(14, 0, "2)  Pays Fridays")) << s.dump();

  EXPECT_TRUE(p.frame.notes_file_present);
  EXPECT_EQ(notes(1, "r"), (Values{4.0}));
  EXPECT_EQ(notes(2, "sr"), (Values{std::string("Owes since May"), 3.0}));
  EXPECT_EQ(notes(3, "si"), (Values{std::string("Pays Fridays"), int16_t{0}}));
  EXPECT_EQ(pmas2(1), "ABCDEFGHIJKLMN000002abcdefghijklmnopqrstuv");
}

// An empty second answer allocates nothing, so the first line's link stays 0 and the next free
// record is 3. The three stored characters are padded to 14 so that the link falls at positions 15
// to 20.
TEST_F(NoteTest, FirstLineOnlyTakesOneRecordAndShortPmas2IsFilled) {
  write_pmas2({"ABC"});
  rt.type("One line\r\r");
  change_ledger_note(p);
  EXPECT_EQ(notes(1, "r"), (Values{3.0}));
  EXPECT_EQ(notes(2, "sr"), (Values{std::string("One line"), 0.0}));
  EXPECT_EQ(pmas2(1), "ABC" + std::string(11, ' ') + "000002" + std::string(22, ' '));
}

TEST_F(NoteTest, ExistingNoteIsShownAndOnlyTheTypedLineChanges) {
  write_pmas2({"ABCDEFGHIJKLMN000002abcdefghijklmnopqrstuv"});
  write_notes({{3.0}, {std::string("Old first"), 0.0}});
  // An empty answer keeps the stored line. The second line had no record, so it takes 3 from the
  // header, record 2 is linked to it and the header moves on to 4.
  rt.type("\rNew second\r");
  change_ledger_note(p);

  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(10, 4, "Old first")) << s.dump();
  EXPECT_EQ(s.row(11), "");
  // Line 1 kept, a second record allocated for line 2.
  EXPECT_EQ(notes(1, "r"), (Values{4.0}));
  EXPECT_EQ(notes(2, "sr"), (Values{std::string("Old first"), 3.0}));
  EXPECT_EQ(notes(3, "si"), (Values{std::string("New second"), int16_t{0}}));
  EXPECT_EQ(pmas2(1), "ABCDEFGHIJKLMN000002abcdefghijklmnopqrstuv");
}

TEST_F(NoteTest, TwoEmptyAnswersWriteNothing) {
  write_pmas2({kPmas2Text});
  const std::string before = test::read_text_file(file("PMAS2"));
  rt.type("\r\r");
  change_ledger_note(p);
  EXPECT_FALSE(rt.file_exists("PTNOTES"));
  EXPECT_EQ(test::read_text_file(file("PMAS2")), before);
}

// The texts are emptied but the links and the header stay, so both records still belong to this
// patient and can be filled again without new ones.
TEST_F(NoteTest, DelEmptiesBothLinesWithoutAllocating) {
  write_pmas2({"ABCDEFGHIJKLMN000002abcdefghijklmnopqrstuv"});
  write_notes({{4.0}, {std::string("first"), 3.0}, {std::string("second"), int16_t{0}}});
  rt.type("DEL\r");  // no second answer is read
  change_ledger_note(p);
  EXPECT_EQ(rt.keys_left(), 0u);
  EXPECT_EQ(test::Screen(rt.console).row(14), "");
  EXPECT_EQ(notes(1, "r"), (Values{4.0}));
  EXPECT_EQ(notes(2, "sr"), (Values{std::string(""), 3.0}));
  EXPECT_EQ(notes(3, "si"), (Values{std::string(""), int16_t{0}}));
}

TEST_F(NoteTest, NoScreenWithoutTheLock) {
  // With two workstations a change needs the lock. The record holds "9" here, which counts as
  // taken; "0" is free.
  p.ctx[ctx::kWorkstations] = 2;
  test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("9")}});
  write_pmas2({kPmas2Text});
  change_ledger_note(p);  // no keys: the note screen would ask for them
  EXPECT_EQ(rt.console.find("Ledger Note:"), std::string::npos);
  EXPECT_FALSE(rt.file_exists("PTNOTES"));
}

TEST_F(NoteTest, ChangeUnderTheLockGivesItBackEvenOnAnError) {
  p.ctx[ctx::kWorkstations] = 2;
  test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("0")}});
  write_pmas2({kPmas2Text});
  rt.type("x\r\r");
  change_ledger_note(p);
  EXPECT_EQ(as_string(test::read_record(file("DRGLOCK"), 10, "s", 1).at(0)), "0");

  // The first change succeeded and gave the lock back, so the second gets it again and fails only
  // afterwards. The lock must read "0" once more although the error left the function early, or
  // the other workstation would be shut out.
  rt.remove_file("PMAS2");  // writing the patient's record back fails
  rt.type("y\r\r");
  EXPECT_THROW(change_ledger_note(p), RuntimeError);
  EXPECT_EQ(p.frame.statement, 1459);
  EXPECT_EQ(as_string(test::read_record(file("DRGLOCK"), 10, "s", 1).at(0)), "0");
}

}  // namespace
}  // namespace kx
