// A note change on a network folder, whose client keeps pages of the files
// from earlier reads and writes: what is read under the lock comes from the
// file server, and every write is flushed before the lock is given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screens/note/ledger_note.h"
#include "runtime/files/files.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using Values = std::vector<Value>;

class ServerReadsTest : public test::ProgramTest {
 protected:
  ServerReadsTest() {
    p.ctx[ctx::kWorkstations] = 2;
    p.ctx[ctx::kWorkstationId] = "1";
    p.frame.current_record = 2;  // patient 1
    p.frame.note_index_present = true;
    p.frame.notes_file_present = true;
    p.frame.action = "CH";
    lock("0");
    test::damaged(dir).write_records("PMAS2", 50, "s",
                            {{std::string("ABCDEFGHIJKLMN000002abcdefghijklmnopqrstuv")}});
    notes("OLD ONE", "OLD TWO");
    // This workstation's client holds the files as they are now.
    for (const char* name : {"DRGLOCK", "PMAS2", "PTNOTES"}) rt.keep_client_copy(file(name));
  }
  // What another workstation writes.
  void lock(const std::string& holder) {
    test::damaged(dir).write_records("DRGLOCK", 10, "s", {{holder}});
  }
  void notes(const std::string& one, const std::string& two) {
    test::damaged(dir).write_records("PTNOTES", 100, "r", {{4.0}});
    RecordFile f = RecordFile::open(rt, file("PTNOTES"), 100);
    f.write(2, "sr", {one, 3.0});
    f.write(3, "si", {two, int16_t{0}});
  }
  std::string note(double record) const {
    return as_string(test::read_record(file("PTNOTES"), 100, "s", record).at(0));
  }
};

TEST_F(ServerReadsTest, TheLockAndTheNoteAreReadFromTheServer) {
  // Another workstation holds the lock: its id is on the server, not in the
  // copy this client keeps.
  lock("7");
  change_ledger_note(p);  // no keys typed: the note screen must not come
  EXPECT_EQ(screen().row(22), "UNSUCCESSFUL ACCESS TO PATIENT FILES.") << screen().dump();

  // It saves its note and gives the lock back.
  notes("NEW ONE", "NEW TWO");
  lock("0");
  rt.file_events.clear();
  rt.type("MINE\r\r");
  change_ledger_note(p);
  EXPECT_EQ(screen().row(10), "    NEW ONE") << screen().dump();
  EXPECT_EQ(screen().row(11), "    NEW TWO");
  EXPECT_EQ(note(2), "MINE");
  EXPECT_EQ(note(3), "NEW TWO");  // the second line as the server had it, not the copy's

  // Each file written under the lock is flushed after its last write and
  // before record 1 of DRGLOCK is set free.
  const std::vector<std::string>& e = rt.file_events;
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.front(), "write DRGLOCK");
  EXPECT_EQ(e.at(1), "flush DRGLOCK");  // the id is on the server before the step lock goes
  EXPECT_EQ(e.back(), "flush DRGLOCK");
  const auto given_back = std::find(e.rbegin(), e.rend(), "write DRGLOCK").base() - 1;
  for (const std::string name : {"PTNOTES", "PMAS2"}) {
    SCOPED_TRACE(name);
    const auto last_write = std::find(e.rbegin(), e.rend(), "write " + name).base() - 1;
    const auto flushed = std::find(last_write, e.end(), "flush " + name);
    EXPECT_LT(last_write, flushed);
    EXPECT_LT(flushed, given_back);
  }
}

}  // namespace
}  // namespace kx
