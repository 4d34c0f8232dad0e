/*
 * Runs patient_search and patient_not_found against a small practice on disk and judges them by
 * the returned text and the replayed screen. A search case typically writes its files with
 * practice(), adds control and index group files if it needs them, then calls search(). Index
 * lines serve patients up to the count in the control file, master records serve those above it,
 * and matches from both share pages of 13. The MasterBlockReader cases at the end test the
 * block-wise reading of PMAS on its own.
 */
#include "records/search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "records/master_reader.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "tests/support/fixture.h"
#include "tests/support/small_practice.h"

namespace kx {
namespace {

using test::index_line;
using test::KeysExhausted;
using test::master_text;

class SearchTest : public test::ProgramTest {
 protected:
  std::string d() const { return dir.path() + "/"; }

  // Writes the practice and sets the header values the open file set would hold.
  void practice(const std::vector<std::string>& masters, int middle = 1) {
    test::write_practice(d(), masters, middle);
    p.files.middle_number = static_cast<int16_t>(middle);
    // Patient n is stored in record n + 1, behind the header in record 1, and patient_end is the
    // first record number past the last patient. Fourteen masters fill records 2 to 15, so the
    // mark is 16.
    p.files.patient_end = static_cast<double>(masters.size() + 2);
  }

  // Runs the search with the keys given; on KeysExhausted (the search waits at
  // its prompt) returns "<waiting>".
  std::string search(const std::string& name, const std::string& keys = "") {
    // Each call starts a new search at its first page, so the keys must answer every prompt before
    // the page wanted. KeysExhausted abandons the search; the next call does not resume it.
    rt.type(keys);
    try {
      return patient_search(p, name);
    } catch (const KeysExhausted&) {
      return "<waiting>";
    }
  }

  static std::string letter_name(const std::string& last, int k) {
    return last + ", " + std::string(1, static_cast<char>('A' + k));
  }
};

// A page holds 13 entries in rows 5 to 17, so the fourteenth match forces a second page. Even k
// gets 3 and odd k gets 12, which shows the first number padded to two places: " 3-1-1" and
// "12-1-2" both start at column 18.
TEST_F(SearchTest, FourteenMasterMatchesFillOnePageThenTheFourteenthIsReturned) {
  std::vector<std::string> masters;
  for (int k = 0; k < 14; ++k) masters.push_back(master_text(letter_name("SMITH", k), k % 2 ? 12 : 3));
  masters.push_back(master_text("SMYTHE, ZED"));
  practice(masters);

  EXPECT_EQ(search("SMITH"), "<waiting>");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(5, 18, " 3-1-1")) << s.dump();
  EXPECT_TRUE(s.has(5, 30, "SMITH, A              01/02/92")) << s.dump();
  EXPECT_TRUE(s.has(6, 18, "12-1-2")) << s.dump();
  EXPECT_TRUE(s.has(17, 30, "SMITH, M")) << s.dump();
  EXPECT_EQ(s.row(4), "");
  EXPECT_EQ(s.row(18), "");
  EXPECT_EQ(s.row(19), "    Enter the Number of the correct patient:");

  // Enter on the full page: the next page holds only the fourteenth, returned at once.
  EXPECT_EQ(search("SMITH", "\r"), "14");
  EXPECT_EQ(rt.keys_left(), 0u);
}

TEST_F(SearchTest, FourteenIndexMatchesResumeAfterTheThirteenth) {
  std::vector<std::string> masters, lines;
  for (int k = 0; k < 14; ++k) {
    masters.push_back(master_text(letter_name("JONES", k)));
    lines.push_back(index_line(letter_name("JONES", k) + " (index)", 3, k + 1));
    // JOHNSON stands in the same group file after the seventh JONES. It must be passed over
    // without using a row: patient 13 still lands in row 17, which is 5 + 12.
    if (k == 6) lines.push_back(index_line("JOHNSON, AL", 3, 99));
  }
  practice(masters);
  test::write_control(d(), 14);
  test::write_index_group(d(), "JK", lines);

  EXPECT_EQ(search("JONES"), "<waiting>");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(5, 30, "JONES, A (index)")) << s.dump();
  EXPECT_TRUE(s.has(17, 18, " 3-1-13")) << s.dump();
  EXPECT_EQ(search("JONES", "\r"), "14");
}

TEST_F(SearchTest, TwelveIndexAndThreeMasterMatches) {
  // Patients 1-20 are indexed; 21-23 are SMITHs above the indexed count.
  std::vector<std::string> masters, lines;
  for (int k = 0; k < 20; ++k) {
    masters.push_back(master_text(k < 12 ? letter_name("SMITH", k) : letter_name("SAUL", k)));
    lines.push_back(index_line(masters.back().substr(0, 20) + "  IDX", 3, k + 1));
  }
  for (int k = 0; k < 3; ++k) masters.push_back(master_text(letter_name("SMITH", 20 + k), 4, "123191"));
  practice(masters);
  test::write_control(d(), 20);
  test::write_index_group(d(), "S", lines);

  EXPECT_EQ(search("SMITH"), "<waiting>");
  {
    test::Screen s(rt.console);
    EXPECT_TRUE(s.has(5, 30, "SMITH, A              IDX")) << s.dump();
    EXPECT_TRUE(s.has(16, 30, "SMITH, L              IDX")) << s.dump();
    // The twelve index matches take rows 5 to 16, which leaves one row for the first unindexed
    // patient, 21. Patients 22 and 23 go to the next page.
    EXPECT_TRUE(s.has(17, 18, " 4-1-21")) << s.dump();
    EXPECT_TRUE(s.has(17, 30, "SMITH, U              12/31/91")) << s.dump();
  }
  // Without the clear, the replay below would include the first search too. The second search
  // still draws page one before Enter, so an empty row 7 shows that page two removed the old
  // entries.
  rt.console.clear();
  EXPECT_EQ(search("SMITH", "\r"), "<waiting>");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(5, 18, " 4-1-22")) << s.dump();
  EXPECT_TRUE(s.has(6, 18, " 4-1-23")) << s.dump();
  EXPECT_EQ(s.row(7), "");
  EXPECT_EQ(s.row(8), "    Enter the Number of the correct patient:");
}

TEST_F(SearchTest, AnswersToTheChoiceList) {
  std::vector<std::string> masters;
  for (int k = 0; k < 14; ++k) masters.push_back(master_text(letter_name("SMITH", k)));
  masters.push_back(master_text("SMALL, A"));
  masters.push_back(master_text("SMALL, B"));
  practice(masters);
  // SMITH has 14 matches and stops on a full page; SMALL has two and stops on a part-filled one.
  // The two names so reach the prompt in both of its states.
  struct Case {
    const char* name;
    const char* keys;
    const char* result;
  } cases[] = {
      {"SMITH", "X\r", ""},      // "X" on a full page ends the search
      {"SMITH", "9\r", "9"},     // a number is returned as typed, not checked
      {"SMITH", "77V\r", "77V"},
      {"SMALL", "\r", ""},       // Enter on a page that is not full
      {"SMALL", "ABC\r", ""},
      {"SMALL", "x\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.keys);
    EXPECT_EQ(search(c.name, c.keys), c.result);
    EXPECT_EQ(rt.keys_left(), 0u);
  }
}

TEST_F(SearchTest, ExactlyOneMatchIsReturnedWithoutAList) {
  practice({master_text("DOE, JOHN"), master_text("DOW, JANE"), master_text("DOE, JILL")});
  EXPECT_EQ(search("DOW"), "2");
  EXPECT_EQ(rt.keys_left(), 0u);
  EXPECT_EQ(search("DOE, JI"), "3");
}

TEST_F(SearchTest, NamesWithoutAGroupOrInTheLowerCaseGroup) {
  // Patients 1 and 2 indexed, 3 and 4 above the count.
  practice({master_text("0ABLE, INDEXED"), master_text("smith, indexed"), master_text("0ABLE, MASTER"),
            master_text(" BLANK, MASTER")});
  // Patient 1 also begins with 0AB, but lies within the indexed count and has no index line, so
  // the search cannot see it and patient 3 is the single match.
  test::write_control(d(), 2);
  test::write_index_group(d(), "WXYZ", {index_line("smith, indexed", 3, 2)});
  // A digit or a blank first uses no group: only patients above the indexed count.
  EXPECT_EQ(search("0AB"), "3");
  EXPECT_EQ(search(" BL"), "4");
  // A lower-case letter is looked for in WXYZ.
  EXPECT_EQ(search("smi"), "2");
}

TEST_F(SearchTest, MissingControlScansEveryMasterRecordAndNoGroupFile) {
  practice({master_text("ADAMS, A"), master_text("BAKER, B")});
  // Were the group file read, its line for patient 2 would make a second entry.
  test::write_index_group(d(), "A", {index_line("ADAMS, A", 3, 2)});
  EXPECT_EQ(search("ADAMS"), "1");
}

TEST_F(SearchTest, EveryPatientIndexedReadsNoMasterRecord) {
  // PMAS holds only its header: any master read would fail with a runtime error.
  test::write_practice(d(), {});
  // practice() is not used here, since it would derive patient_end from the number of masters
  // written. The mark 5002 is 5000 patients plus 2, which leaves nobody above the indexed count.
  p.files.middle_number = 1;
  p.files.patient_end = 5002;
  test::write_control(d(), 5000);
  test::write_index_group(d(), "G", {index_line("GREEN, ANN", 7, 4711)});
  EXPECT_EQ(search("GREEN"), "4711");
  EXPECT_EQ(search("GRAY"), "");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(10, 21, "Sorry, Patient  GRAY  does not exist")) << s.dump();
}

TEST_F(SearchTest, NoMatchShowsTheMessageAndPausesThreeUnits) {
  practice({master_text("DOE, JOHN")});
  p.ctx.r(50) = 5;
  EXPECT_EQ(search("ZED"), "");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(10, 21, "Sorry, Patient  ZED  does not exist")) << s.dump();
  EXPECT_EQ(s.row(11), "");
  EXPECT_EQ(rt.paused_ms, 15);
}

TEST_F(SearchTest, NotFoundMessageForANumber) {
  patient_not_found(p, "  #-3  ");
  test::Screen s(rt.console);
  EXPECT_EQ(s.row(10), std::string(21, ' ') + "Sorry, Patient  #-3  does not exist");
}

TEST_F(SearchTest, UnreadableMasterRecordReachesTheTrap) {
  practice({master_text("DOE, JOHN")});
  // The one master fills record 2. With the mark at 4 the scan goes on to record 3, where the read
  // fails, and the frame must still hold 631, the statement current at that moment.
  p.files.patient_end = 4;  // the end mark names a record the file does not hold
  EXPECT_THROW(search("ZED"), RuntimeError);
  EXPECT_EQ(p.frame.statement, 631);
}

// ---- The block reader -------------------------------------------------------

TEST(MasterBlockReader, SeesRecordsAppendedAfterItsBlockWasRead) {
  test::TempDir dir;
  test::FakeRuntime rt(dir.path());
  const std::string path = dir.file("PMAS");
  test::write_practice(dir.path() + "/", {master_text("ONE"), master_text("TWO")});
  MasterBlockReader reader(rt, path, 210, 8);
  EXPECT_EQ(reader.text(2).substr(0, 3), "ONE");
  EXPECT_EQ(reader.text(3).substr(0, 3), "TWO");
  EXPECT_EQ(reader.reads(), 1u);

  // Another workstation appends patient 3.
  RecordFile other = RecordFile::open(rt, path, 210);
  other.write(4, "s", {master_text("THREE")});
  // Record 4 falls within the 8-record span of the first block but was not among the bytes read
  // then, so the reader must go back to the file instead of reporting its end.
  EXPECT_EQ(reader.text(4).substr(0, 5), "THREE");
  EXPECT_EQ(reader.reads(), 2u);

  EXPECT_THROW(reader.text(5), RuntimeError);
  EXPECT_THROW(reader.text(0), RuntimeError);
}

TEST(MasterBlockReader, OneReadPerBlock) {
  test::TempDir dir;
  test::FakeRuntime rt(dir.path());
  std::vector<std::string> masters;
  for (int k = 0; k < 20; ++k) masters.push_back(master_text("P" + std::to_string(k)));
  test::write_practice(dir.path() + "/", masters);
  MasterBlockReader reader(rt, dir.file("PMAS"), 210, 8);
  for (double n = 2; n <= 21; ++n) EXPECT_EQ(reader.text(n).substr(0, 20), masters[n - 2].substr(0, 20));
  EXPECT_EQ(reader.reads(), 3u);  // records 2-9, 10-17, 18-21
}

TEST(MasterBlockReader, StringRunningPastTheRecordIsAnError) {
  test::TempDir dir;
  test::FakeRuntime rt(dir.path());
  const std::string path = dir.file("PMAS");
  std::string bad(210, 'x');
  // The first byte gives the string's length. A 210-byte record has room for 209 characters after
  // it, so 250 cannot fit.
  bad[0] = static_cast<char>(250);
  test::write_text_file(path, std::string(210, '\0') + bad);
  MasterBlockReader reader(rt, path, 210);
  EXPECT_THROW(reader.text(2), RuntimeError);
}

}  // namespace
}  // namespace kx
