// New note records: allocated past every record a patient's note link names,
// so that a link left over from a lost or an older PTNOTES never comes to name
// another patient's note; PTNOTES opened or created without being emptied.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screens/menus/menu.h"
#include "screens/note/ledger_note.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"

namespace kx {
namespace {

using Values = std::vector<Value>;

// A PMAS2 text of the 42 characters the programs that add patients write,
// with the note link at 15-20.
std::string pmas2_text(const std::string& link) {
  return "ABCDEFGHIJKLMN" + link + std::string(22, '.');
}

class NoteAllocation : public test::ProgramTest {
 protected:
  NoteAllocation() {
    p.frame.note_index_present = true;
    p.frame.action = "CH";
  }
  // PMAS2 records for patients 1..n, given by their note links.
  void write_links(const std::vector<std::string>& links) {
    std::vector<Values> records;
    for (const std::string& l : links) records.push_back({pmas2_text(l)});
    test::damaged(dir).write_records("PMAS2", 50, "s", records);
  }
  std::string link_of(double patient) const {
    return as_string(test::read_record(file("PMAS2"), 50, "s", patient).at(0)).substr(14, 6);
  }
  // PTNOTES: the header, then records from 2 on (first "sr", second "si").
  void write_notes(double next_free, const std::vector<Values>& records) {
    test::damaged(dir).write_records("PTNOTES", 100, "r", {{next_free}});
    RecordFile f = RecordFile::open(rt, file("PTNOTES"), 100);
    for (size_t k = 0; k < records.size(); ++k) {
      const Values& v = records[k];
      f.write(static_cast<double>(k + 2), std::holds_alternative<double>(v[1]) ? "sr" : "si", v);
    }
    p.frame.notes_file_present = true;
  }
  Values notes(double record, std::string_view fields) const {
    return test::read_record(file("PTNOTES"), 100, fields, record);
  }
  void change_note_of(double patient, const std::string& keys) {
    p.frame.current_record = patient + 1;
    rt.type(keys);
    change_ledger_note(p);
  }
};

// The notes file was lost while PMAS2 kept its links: patient 2's link still
// names record 2. Patient 1's first note must not land there.
TEST_F(NoteAllocation, AfterTheNotesFileWasLostAnotherPatientsLedgerShowsNoForeignNote) {
  test::write_practice(dir.path(), test::practice_of({test::patient("ONE, PATIENT"),
                                                      test::patient("TWO, PATIENT")}));
  write_links({"000000", "000002"});
  p.frame.notes_file_present = false;  // PTNOTES removed

  rt.type("1C\rPRIVATE NOTE OF ONE\r\r");
  rt.type("2V\r");
  EXPECT_THROW(main_menu(p), test::KeysExhausted);  // where the ledger shows the note
  {
    const test::Screen s(rt.console);
    EXPECT_TRUE(s.has(4, 0, "TWO, PATIENT")) << s.dump();
    EXPECT_EQ(s.row(20), "") << s.dump();
    EXPECT_EQ(s.row(21), "");
    EXPECT_TRUE(s.has(22, 0, "Press RETURN to continue:"));
  }
  // Patient 1's ledger shows the note in that place.
  Program again(rt);
  test::set_test_context(again.ctx, dir.path());
  again.frame.note_index_present = true;
  again.frame.notes_file_present = true;
  rt.console.clear();
  rt.type("1V\r");
  EXPECT_THROW(main_menu(again), test::KeysExhausted);
  {
    const test::Screen s(rt.console);
    EXPECT_TRUE(s.has(4, 0, "ONE, PATIENT")) << s.dump();
    EXPECT_EQ(s.row(20), " PRIVATE NOTE OF ONE") << s.dump();
  }
  // A fresh PTNOTES starts past the highest link: patient 2's link lies in
  // a gap of zero bytes, which loads as no note.
  EXPECT_EQ(notes(1, "r"), (Values{4.0}));
  EXPECT_EQ(link_of(1), "000003");
  EXPECT_EQ(link_of(2), "000002");
  EXPECT_EQ(notes(3, "sr"), (Values{std::string("PRIVATE NOTE OF ONE"), 0.0}));
  EXPECT_EQ(notes(2, "sr"), (Values{std::string(""), 0.0}));
}


// Where the new records go. Each case: PMAS2's links for patients 1.., the
// notes file (header and records, or raw bytes), the patient and the keys
// typed; then the links the note gets and the header after. Every record of
// the file that is not the note's stays as it was.
TEST_F(NoteAllocation, NewRecordsLiePastEveryLink) {
  struct Case {
    const char* name;
    std::vector<std::string> links;
    double next_free;
    std::vector<Values> records;
    const char* raw;  // the notes file's bytes instead, when set
    double patient;
    std::string keys;
    double first, second, header;
  } cases[] = {
      {"restored older PTNOTES: its next free lies below PMAS2's links",
       {"000002", "000004", "000006", "000000"}, 4,
       {{std::string("one"), 3.0}, {std::string("one b"), int16_t{0}}}, nullptr,
       4, "NEW\rNEW B\r", 7, 8, 9},
      {"a second link in PTNOTES past its end", {"000002", "000000"}, 4,
       {{std::string("one"), 9.0}, {std::string("x"), int16_t{0}}}, nullptr,
       2, "NEW\r\r", 10, 0, 11},
      {"a second link that is no whole number names the record it reads", {"000002", "000000"}, 4,
       {{std::string("one"), 7.5}, {std::string("x"), int16_t{0}}}, nullptr,
       2, "NEW\r\r", 8, 0, 9},
      {"next free past every link: allocated there", {"000002", "000004", "000000"}, 6,
       {{std::string("a"), 3.0}, {std::string("a2"), int16_t{0}},
        {std::string("b"), 5.0}, {std::string("b2"), int16_t{0}}}, nullptr,
       3, "NEW\r\r", 6, 0, 7},
      {"own first record reused, a second one past the links", {"000002", "000005"}, 4,
       {{std::string("one"), 0.0}, {std::string("x"), int16_t{0}}}, nullptr,
       1, "\rNEW B\r", 2, 6, 7},
      {"a change cut short after its header, far past the end but near the links",
       {"000000", "005000"}, 5002, {}, nullptr, 1, "NEW\r\r", 5002, 0, 5003},
      {"empty PTNOTES: a new file", {"000000", "000005"}, 0, {}, "", 1, "NEW\r\r", 6, 0, 7},
      {"PTNOTES shorter than a record: a new file", {"000000", "000005"}, 0, {},
       "\x01X\x02\x03", 1, "NEW\rNEW B\r", 6, 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.remove_file("PTNOTES");
    write_links(c.links);
    if (c.raw) {
      test::write_text_file(file("PTNOTES"), c.raw);
    } else {
      write_notes(c.next_free, c.records);
    }
    const std::string before = test::read_text_file(file("PTNOTES"));

    change_note_of(c.patient, c.keys);
    EXPECT_EQ(link_of(c.patient), zero_padded(c.first, 6));
    EXPECT_EQ(notes(1, "r"), (Values{c.header}));
    EXPECT_EQ(as_real(notes(c.first, "sr").at(1)), c.second);
    if (c.second > 0) {
      EXPECT_EQ(as_string(notes(c.second, "si").at(0)), "NEW B");
    }
    const std::string after = test::read_text_file(file("PTNOTES"));
    for (size_t r = 2; r * 100 <= before.size(); ++r) {
      if (r == c.first || r == c.second) continue;
      EXPECT_EQ(after.substr((r - 1) * 100, 100), before.substr((r - 1) * 100, 100))
          << "record " << r;
    }
  }
}

// A link of 999999 leaves no record a six-digit link could name: the change
// is refused with an error naming the patient, and nothing is written.
TEST_F(NoteAllocation, NoRecordPastTheLastSixDigitLink) {
  write_links({"000000", "999999"});
  write_notes(3, {{std::string("one"), 0.0}});
  const std::string notes_before = test::read_text_file(file("PTNOTES"));
  const std::string pmas2_before = test::read_text_file(file("PMAS2"));
  try {
    change_note_of(1, "NEW\r\r");
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("No note record left in " + file("PTNOTES")),
              std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("patient 2 names record 999999"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(p.frame.statement, 1445);
  EXPECT_EQ(test::read_text_file(file("PTNOTES")), notes_before);
  EXPECT_EQ(test::read_text_file(file("PMAS2")), pmas2_before);
}

// A host where looking for a file fails (a network share that drops out):
// file_exists says "absent", as a failing stat did; file_present reports the
// error; opening names may fail too.
class FailingLookRuntime : public test::FakeRuntime {
 public:
  using FakeRuntime::FakeRuntime;
  std::string look_fails;  // file name
  std::string open_fails;  // file name
  bool file_exists(const std::string& name) override {
    return name.ends_with("/" + look_fails) ? false : FakeRuntime::file_exists(name);
  }
  bool file_present(const std::string& name) override {
    if (name.ends_with("/" + look_fails)) {
      throw RuntimeError("Cannot look for " + name + ": Input/output error");
    }
    return FakeRuntime::file_present(name);
  }
  std::unique_ptr<File> open_file(const std::string& name, FileMode mode) override {
    if (name.ends_with("/" + open_fails)) {
      throw RuntimeError("Cannot open " + name + ": Input/output error");
    }
    return FakeRuntime::open_file(name, mode);
  }
};

class NoteOnAFailingHost : public NoteAllocation {
 protected:
  NoteOnAFailingHost() : host(dir.path()), q(host) {
    test::set_test_context(q.ctx, dir.path());
    q.frame.note_index_present = true;
    q.frame.notes_file_present = true;
    q.frame.action = "CH";
    q.frame.current_record = 2;  // patient 1
    write_links({"000002", "000003"});
    write_notes(4, {{std::string("one"), 0.0}, {std::string("two"), 0.0}});
  }
  FailingLookRuntime host;
  Program q;
};

TEST_F(NoteOnAFailingHost, NotesFileThatCannotBeLookedForIsKept) {
  host.look_fails = "PTNOTES";  // never consulted: the file is opened as it is
  host.type("CHANGED\r\r");
  change_ledger_note(q);
  EXPECT_EQ(notes(1, "r"), (Values{4.0}));
  EXPECT_EQ(notes(2, "sr"), (Values{std::string("CHANGED"), 0.0}));
  EXPECT_EQ(notes(3, "sr"), (Values{std::string("two"), 0.0}));
}

TEST_F(NoteOnAFailingHost, NotesFileThatCannotBeOpenedIsAnErrorAndNothingIsWritten) {
  const std::string notes_before = test::read_text_file(file("PTNOTES"));
  const std::string pmas2_before = test::read_text_file(file("PMAS2"));
  host.open_fails = "PTNOTES";
  host.type("CHANGED\r\r");
  EXPECT_THROW(change_ledger_note(q), RuntimeError);
  EXPECT_EQ(q.frame.statement, 1445);
  EXPECT_EQ(test::read_text_file(file("PTNOTES")), notes_before);
  EXPECT_EQ(test::read_text_file(file("PMAS2")), pmas2_before);
}

// PMAS2 that cannot be looked for is not "no PMAS2": the change would write
// the patient's record back blank but for the link.
TEST_F(NoteOnAFailingHost, IndexThatCannotBeLookedForIsAnErrorAndNothingIsWritten) {
  const std::string notes_before = test::read_text_file(file("PTNOTES"));
  const std::string pmas2_before = test::read_text_file(file("PMAS2"));
  host.look_fails = "PMAS2";
  host.type("CHANGED\r\r");
  EXPECT_THROW(change_ledger_note(q), RuntimeError);
  EXPECT_EQ(host.console.find("Ledger Note:"), std::string::npos);
  EXPECT_EQ(test::read_text_file(file("PTNOTES")), notes_before);
  EXPECT_EQ(test::read_text_file(file("PMAS2")), pmas2_before);
  // A view still shows the ledger, without the note.
  q.frame.action = "VU";
  load_ledger_note(q);
  EXPECT_EQ(q.note.line1, "");
}

}  // namespace
}  // namespace kx
