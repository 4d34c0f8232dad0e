// A note change is seen whole: a reader on another workstation, during the
// change or after the changing process was killed at any of its writes, reads
// both old lines or both new ones; the next workstation to hold the lock
// leaves what that reader saw standing.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "screens/note/ledger_note.h"
#include "records/note_records.h"
#include "runtime/values/error.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using Values = std::vector<Value>;
using Lines = std::pair<std::string, std::string>;

const Lines kOld{"OLD ONE", "OLD TWO"};
const Lines kNew{"CHANGED ONE", "CHANGED TWO"};

// Patient 1's note before the change, and the PTNOTES records around it.
struct Practice {
  const char* name;
  std::string link;       // patient 1's note link
  double next_free;       // the header
  std::vector<Values> records;  // records 2 on: "sr" first records, "si" second ones
};

std::string pmas2_text(const std::string& link) {
  return "ABCDEFGHIJKLMN" + link + "abcdefghijklmnopqrstuv";
}

void write_practice(const test::TempDir& dir, const Practice& pr) {
  test::damaged(dir).write_records("PMAS2", 50, "s",
                          {{pmas2_text(pr.link)}, {pmas2_text("000003")}});
  test::damaged(dir).write_records("PTNOTES", 100, "r", {{pr.next_free}});
  test::FakeRuntime rt(dir.path());
  RecordFile f = RecordFile::open(rt, dir.file("PTNOTES"), 100);
  for (size_t k = 0; k < pr.records.size(); ++k) {
    const Values& v = pr.records[k];
    f.write(static_cast<double>(k + 2), std::holds_alternative<double>(v[1]) ? "sr" : "si", v);
  }
  test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("0")}});
}

void set_station(Program& p, const std::string& dir, const std::string& id, const char* action) {
  test::set_test_context(p.ctx, dir);
  p.ctx[ctx::kWorkstations] = 2;
  p.ctx[ctx::kWorkstationId] = id;
  p.frame.note_index_present = true;
  p.frame.notes_file_present = true;
  p.frame.action = action;
  p.frame.current_record = 2;  // patient 1
}

// Another workstation's view of patient 1's note, kept open between looks.
class Reader {
 public:
  explicit Reader(const std::string& dir) : rt_(dir), p_(rt_) { set_station(p_, dir, "2", "VU"); }
  Lines look() {
    load_ledger_note(p_);
    return {p_.note.line1, p_.note.line2};
  }

 private:
  test::FakeRuntime rt_;
  Program p_;
};

// Runs workstation 1's change, killed after `kill_after` writes (-1: never).
// Every look of the reader after each write goes to `seen`. The writes it made.
int change(const std::string& dir, int kill_after, Reader& reader, std::vector<Lines>& seen) {
  test::FakeRuntime rt(dir);
  Program p(rt);
  set_station(p, dir, "1", "CH");
  rt.type(kNew.first + "\r" + kNew.second + "\r");
  rt.killed_after_writes = kill_after;
  rt.after_write = [&](int) { seen.push_back(reader.look()); };
  try {
    change_ledger_note(p);
  } catch (const test::Killed&) {
  }
  return rt.writes;
}

std::string describe(const Lines& l) { return "\"" + l.first + "\" / \"" + l.second + "\""; }

TEST(NoteChangeWhole, EveryKillAndEveryReadSeesAllOldOrAllNew) {
  const Practice practices[] = {
      // Both records reused, neighbours: one write.
      {"neighbours", "000002", 4, {{kOld.first, 3.0}, {kOld.second, int16_t{0}}}},
      // Both reused, apart (patient 2's note between them): the pending record.
      {"apart", "000002", 6,
       {{kOld.first, 5.0}, {"P2 ONE", 4.0}, {"P2 TWO", int16_t{0}}, {kOld.second, int16_t{0}}}},
      // Apart, the second before the first.
      {"apart, second first", "000005", 6,
       {{kOld.second, int16_t{0}}, {"P2 ONE", 4.0}, {"P2 TWO", int16_t{0}}, {kOld.first, 2.0}}},
      // One line before: the second record is new.
      {"second new", "000002", 5, {{kOld.first, 0.0}, {"P2 ONE", 4.0}, {"P2 TWO", int16_t{0}}}},
      // No note before: both new, linked from PMAS2 last.
      {"new note", "000000", 5, {{"P2 ONE", 3.0}, {"P2 TWO", int16_t{0}}, {"", 0.0}}},
  };
  for (const Practice& pr : practices) {
    SCOPED_TRACE(pr.name);
    const Lines before =
        std::string(pr.name) == "second new" ? Lines{kOld.first, ""}
        : std::string(pr.name) == "new note" ? Lines{"", ""}
                                             : kOld;
    // The whole change, to count its writes.
    int writes = 0;
    {
      test::TempDir dir;
      write_practice(dir, pr);
      Reader reader(dir.path());
      ASSERT_EQ(reader.look(), before);
      std::vector<Lines> seen;
      writes = change(dir.path(), -1, reader, seen);
      EXPECT_EQ(reader.look(), kNew);
      for (const Lines& l : seen) EXPECT_TRUE(l == before || l == kNew) << describe(l);
    }
    for (int kill = 0; kill < writes; ++kill) {
      SCOPED_TRACE("killed after write " + std::to_string(kill));
      test::TempDir dir;
      write_practice(dir, pr);
      Reader reader(dir.path());
      std::vector<Lines> seen;
      change(dir.path(), kill, reader, seen);
      for (const Lines& l : seen) EXPECT_TRUE(l == before || l == kNew) << describe(l);
      const Lines after_kill = reader.look();
      EXPECT_TRUE(after_kill == before || after_kill == kNew) << describe(after_kill);
      // Once a reader saw the new note, it stays.
      if (!seen.empty() && seen.back() == kNew) {
        EXPECT_EQ(after_kill, kNew);
      }

      // The lock freed by hand; the next holder types nothing.
      test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("0")}});
      test::FakeRuntime rt(dir.path());
      Program next(rt);
      set_station(next, dir.path(), "3", "CH");
      rt.type("\r\r");
      change_ledger_note(next);
      EXPECT_EQ(reader.look(), after_kill);
      EXPECT_EQ(Reader(dir.path()).look(), after_kill);  // a reader that opens everything afresh
    }
  }
}

// The pending record survives only whole: one cut short or damaged is no
// change at all.
TEST(NoteChangeWhole, APendingRecordThatFailsItsCheckIsNoChange) {
  const PendingNote n{7, 1, 12, 2, 5, "CHANGED ONE", "CHANGED TWO"};
  std::string bytes = encode_pending_note(n);
  ASSERT_EQ(bytes.size(), 256u);
  const std::optional<PendingNote> back = decode_pending_note(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->line2, "CHANGED TWO");
  EXPECT_EQ(back->second, 5);
  for (size_t at : {size_t{0}, size_t{9}, size_t{45}, size_t{60}}) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    EXPECT_FALSE(decode_pending_note(damaged).has_value()) << at;
  }
  EXPECT_FALSE(decode_pending_note(std::string(256, '\0').replace(0, 40, bytes.substr(0, 40))));
}

}  // namespace
}  // namespace kx
