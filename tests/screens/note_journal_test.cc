/*
 * Checks the record that a note change leaves in the journal, from a single JSON line up to the
 * readable view that kxdata prints from it. Workstation objects over one temporary folder stand
 * for separate machines: each feeds typed keys to change_ledger_note, and the tests then read the
 * journal, the note and the lock record back from disk. The lock record ties the machines
 * together, since it must name the changing workstation while the entry is written and hold "0"
 * afterwards. The failure cases cover a refused write, a journal that is no regular file and an
 * entry cut short by a size limit.
 */
#include "screens/note/note_journal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "screens/note/ledger_note.h"
#include "runtime/files/files.h"
#include "runtime/values/error.h"
#include "tests/support/child.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tools/kxdata/commands.h"

namespace kx::test {
namespace {

// A last piece without a line end still counts as a line, and empty text gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(JournalLine, IsOneJsonObjectWithEveryByteKept) {
  const std::string none[2] = {"", ""};
  const std::string typed[2] = {"Says \"hi\" \\ owes", std::string("M\x81LLER\x1b", 7)};
  EXPECT_EQ(journal_line("2026-03-04T05:06:07+0000", "3", 12, none, typed),
            R"({"time":"2026-03-04T05:06:07+0000","workstation":"3","patient":12,)"
            R"("old":["",""],"new":["Says \"hi\" \\ owes","M\u0081LLER\u001b"]})");
}

// Notes, at each journal line, which workstation held the lock then.
class LockWatchingRuntime : public FakeRuntime {
 public:
  using FakeRuntime::FakeRuntime;
  std::vector<std::string> holders;
  // The lock is read before the base class writes, so the holder is noted even if that write then
  // fails.
  void append_journal(std::string_view line) override {
    holders.push_back(as_string(read_record(path("DRGLOCK"), 10, "s", 1).at(0)));
    FakeRuntime::append_journal(line);
  }
};

// A workstation of the practice in dir: its own runtime and program.
struct Workstation {
  Workstation(const std::string& dir, const std::string& id) : rt(dir), p(rt) {
    set_test_context(p.ctx, dir);
    p.ctx[ctx::kWorkstationId] = id;
    p.ctx[ctx::kWorkstations] = 2;  // shared: the lock is taken
    p.frame.note_index_present = true;
    p.frame.action = "CH";
    rt.journal_file = "notes.journal";
  }
  // Changes patient's note with the keys typed.
  void change(double patient, const std::string& keys) {
    // Master record numbers run one ahead of patient numbers: patient 1 is record 2.
    p.frame.current_record = patient + 1;
    // Looked up afresh for each change, because another workstation may have created PTNOTES
    // since; with an old answer its text would not be found as the "old" lines.
    p.frame.notes_file_present = rt.file_exists("PTNOTES");
    rt.type(keys);
    change_ledger_note(p);
  }
  // The program is built from the runtime, so the runtime has to be declared first: members are
  // constructed in declaration order.
  LockWatchingRuntime rt;
  Program p;
};

class NoteJournalTest : public ::testing::Test {
 protected:
  NoteJournalTest() {
    const std::string text = "ABCDEFGHIJKLMN000000abcdefghijklmnopqrstuv";
    // Two records, because the tests change the notes of patients 1 and 2.
    damaged(dir).write_records("PMAS2", 50, "s", {{text}, {text}});
    // "0" is the free lock; the tests expect to find it again after each change, failed or not.
    damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("0")}});
  }
  std::string lock_holder() const {
    return as_string(read_record(dir.file("DRGLOCK"), 10, "s", 1).at(0));
  }
  TempDir dir;
};

TEST_F(NoteJournalTest, TwoChangesByTwoWorkstationsGiveTwoLinesWithOldAndNewText) {
  Workstation one(dir.path(), "1"), two(dir.path(), "2");
  one.change(1, "Owes since May\rPays Fridays\r");
  // Only the second workstation's clock is moved, so the first entry keeps the fake runtime's own
  // time.
  two.rt.time_text = "2026-03-04T05:10:00+0000";
  // The bare Enter keeps the first line as it stands, which is why "Owes since May" appears in
  // both the old and the new text of the second entry.
  two.change(1, "\rPays Mondays\r");

  const std::vector<std::string> lines = lines_of(read_text_file(dir.file("notes.journal")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"time":"2026-03-04T05:06:07+0000","workstation":"1","patient":1,)"
                      R"("old":["",""],"new":["Owes since May","Pays Fridays"]})");
  EXPECT_EQ(lines[1],
            R"({"time":"2026-03-04T05:10:00+0000","workstation":"2","patient":1,)"
            R"("old":["Owes since May","Pays Fridays"],"new":["Owes since May","Pays Mondays"]})");
  // Each line was written while its workstation still held the lock.
  EXPECT_EQ(one.rt.holders, std::vector<std::string>{"1"});
  // One element in each list also shows that a change appends exactly one entry.
  EXPECT_EQ(two.rt.holders, std::vector<std::string>{"2"});
  EXPECT_EQ(lock_holder(), "0");

  // kxdata shows it readably, all of it or one patient's changes.
  std::ostringstream out, err;
  EXPECT_EQ(kxdata::run_command({"journal", dir.file("notes.journal")}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(),
            "2026-03-04T05:06:07+0000  workstation 1  patient 1\n"
            "  before 1) \n"
            "         2) \n"
            "  after  1) Owes since May\n"
            "         2) Pays Fridays\n"
            "\n"
            "2026-03-04T05:10:00+0000  workstation 2  patient 1\n"
            "  before 1) Owes since May\n"
            "         2) Pays Fridays\n"
            "  after  1) Owes since May\n"
            "         2) Pays Mondays\n");
  // Both entries are for patient 1, so asking for patient 2 prints nothing and still succeeds with
  // 0.
  std::ostringstream none;
  EXPECT_EQ(
      kxdata::run_command({"journal", dir.file("notes.journal"), "--patient", "2"}, none, err), 0);
  EXPECT_EQ(none.str(), "");
}

TEST_F(NoteJournalTest, AJournalThatCannotBeWrittenIsReportedAndTheNoteStands) {
  Workstation one(dir.path(), "1");
  one.rt.journal_fails = true;
  one.change(2, "Call first\r\r");
  // The note is stored under the patient number, here record 2, and stands although the journal
  // write failed after it.
  EXPECT_EQ(read_record(dir.file("PTNOTES"), 100, "sr", 2).at(0), Value(std::string("Call first")));
  EXPECT_EQ(lock_holder(), "0");
  Screen s(one.rt.console);
  EXPECT_TRUE(s.has(22, 0, "NOTE SAVED - THE NOTE JOURNAL WAS NOT WRITTEN:")) << s.dump();
  EXPECT_TRUE(s.has(23, 0, "Cannot write the note journal notes.journal: Permission denied"))
      << s.dump();
  EXPECT_EQ(
      one.rt.end_reports,
      std::vector<std::string>{"KXPL: the note journal was not written for patient 2: "
                               "Cannot write the note journal notes.journal: Permission denied"});
}

TEST_F(NoteJournalTest, NoJournalUnlessOneIsNamed) {
  Workstation one(dir.path(), "1");
  // Undoes the name that the Workstation constructor sets; an empty name turns the journal off.
  one.rt.journal_file.clear();
  one.change(1, "Call first\r\r");
  EXPECT_FALSE(one.rt.file_exists("notes.journal"));
  EXPECT_TRUE(one.rt.holders.empty());
}

// A journal that is no regular file once links are followed (a FIFO would
// keep the program waiting in its open with the lock held) stops the change
// with a notice before the lock is taken: nothing is written. A link to a regular file is
// a journal like any other.
TEST_F(NoteJournalTest, AJournalThatIsNoRegularFileStopsTheChangeBeforeTheLock) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string why;
  };
  const Case cases[] = {
      {"FIFO", [](const std::string& j) { ASSERT_EQ(::mkfifo(j.c_str(), 0660), 0); },
       " is a FIFO, not a regular file"},
      {"folder", [](const std::string& j) { fs::create_directory(j); },
       " is a directory, not a regular file"},
      {"link to nothing",
       [this](const std::string& j) { fs::create_symlink(dir.file("gone/journal"), j); },
       " is a link to nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string journal = dir.file("notes.journal");
    fs::remove(journal);
    c.make(journal);
    // A new workstation for each case starts with an empty console and no end reports, so the
    // count of one report below belongs to this case alone.
    Workstation one(dir.path(), "1");
    one.change(1, "Call first\r\r");
    Screen s(one.rt.console);
    EXPECT_TRUE(s.has(22, 0, "THE NOTE CANNOT BE CHANGED - THE NOTE JOURNAL CANNOT BE USED:"));
    EXPECT_TRUE(s.has(23, 0, one.rt.path("notes.journal") + c.why)) << s.dump();
    ASSERT_EQ(one.rt.end_reports.size(), 1u);
    EXPECT_EQ(one.rt.end_reports[0], "KXPL: the note of patient 1 was not changed: The note "
                                     "journal cannot be used: " +
                                         one.rt.path("notes.journal") + c.why);
    EXPECT_EQ(lock_holder(), "0");
    // Neither file was there before the change, so their absence shows that it stopped before its
    // first write to them.
    EXPECT_FALSE(fs::exists(dir.file("PTNOTES")));
    EXPECT_FALSE(fs::exists(dir.file("DUMY1")));
    // Removes the journal itself, whatever its kind; a link is removed without following it.
    fs::remove_all(journal);
  }
  // Through a link to a regular file: written there.
  write_text_file(dir.file("real.journal"), "");
  fs::create_symlink(dir.file("real.journal"), dir.file("notes.journal"));
  Workstation one(dir.path(), "1");
  one.change(1, "Call first\r\r");
  EXPECT_EQ(lines_of(read_text_file(dir.file("real.journal"))).size(), 1u);
}

// A full disk (here the file-size limit) cuts an entry short: the failure is
// reported, the lock given back, nothing is cut back; the next entry starts
// on a fresh line, and kxdata journal names the damaged line and reads on.
TEST_F(NoteJournalTest, AFullDiskCutsNoEntryBackAndTheNextStartsAFreshLine) {
  const std::string none[2] = {"", ""};
  const std::string some[2] = {"Earlier", "Change"};
  std::string earlier;
  // Each of these entries is 85 bytes with its line end, 6800 in all. That lifts the size limit
  // set below far above the small note files, so that only the journal runs into it.
  for (int k = 0; k < 80; ++k) earlier += journal_line("T0", "9", 2, none, some) + "\n";
  write_text_file(dir.file("notes.journal"), earlier);
  // The limit holds for a whole process and, once its hard value is lowered, cannot ordinarily be
  // raised again, so it is set in a child. With SIGXFSZ ignored, a write past the limit comes back
  // short or failed instead of ending the process. The child reports through its exit code: 9 for
  // no limit set, 2 for a missing notice, 3 for a wrong report.
  const pid_t pid = fork_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{earlier.size() + 40, earlier.size() + 40};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
    Workstation one(dir.path(), "1");
    one.change(1, "Cut short\r\r");
    Screen s(one.rt.console);
    if (!s.has(22, 0, "NOTE SAVED - THE NOTE JOURNAL WAS NOT WRITTEN:")) return 2;
    if (one.rt.end_reports.size() != 1 ||
        one.rt.end_reports[0].find(": only 40 of ") == std::string::npos ||
        one.rt.end_reports[0].find(" bytes written (disk full?)") == std::string::npos)
      return 3;
    return 0;
  });
  EXPECT_EQ(wait_child(pid), 0);
  EXPECT_EQ(lock_holder(), "0");
  // The 40 bytes that fitted are still there: the failed write did not shorten the file.
  EXPECT_EQ(read_text_file(dir.file("notes.journal")).size(), earlier.size() + 40);

  Workstation two(dir.path(), "2");
  two.change(1, "Whole again\r\r");
  const std::vector<std::string> lines = lines_of(read_text_file(dir.file("notes.journal")));
  ASSERT_EQ(lines.size(), 82u);
  EXPECT_EQ(lines[80].size(), 40u);  // the cut entry, as it stands
  EXPECT_EQ(lines[81].rfind("{\"time\"", 0), 0u) << lines[81];
  std::ostringstream out, err;
  // One damaged line makes the exit code 1, although the readable entries are still printed.
  EXPECT_EQ(kxdata::run_command({"journal", dir.file("notes.journal")}, out, err), 1);
  EXPECT_EQ(err.str(), "kxdata: " + dir.file("notes.journal") + " line 81 is not a journal entry\n");
  EXPECT_NE(out.str().find("after  1) Whole again"), std::string::npos);
  size_t entries = 0;
  for (size_t at = 0; (at = out.str().find("  workstation ", at)) != std::string::npos; ++at)
    ++entries;
  // The 80 earlier entries and the new one; the cut entry gives no heading.
  EXPECT_EQ(entries, 81u);
}

TEST(JournalView, DamagedLinesAreNamedAndTheRestShown) {
  TempDir dir;
  const std::string none[2] = {"", ""};
  const std::string typed[2] = {std::string("M\x81LLER", 6), "-internal"};
  write_text_file(dir.file("j"), journal_line("T1", "1", 4, none, typed) + "\nnot json\n" +
                                     journal_line("T2", "2", 5, typed, none) + "\n");
  std::ostringstream out, err;
  EXPECT_EQ(kxdata::run_command({"journal", dir.file("j"), "--patient", "4"}, out, err), 1);
  EXPECT_EQ(out.str(),
            "T1  workstation 1  patient 4\n  before 1) \n         2) \n"
            "  after  1) M\x81LLER\n         2) -internal\n");
  EXPECT_EQ(err.str(), "kxdata: " + dir.file("j") + " line 2 is not a journal entry\n");
}

}  // namespace
}  // namespace kx::test
