#include "screens/menus/search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "records/layouts.h"
#include "records/master_reader.h"
#include "runtime/values/charset.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"

namespace kx {
namespace {

using test::index_line;
using test::KeysExhausted;
using test::patient;
using Patients = std::vector<kxdata::Patient>;

// The name as the first 20 characters of its master text hold it.
std::string name_field(std::string name) {
  name.resize(layout::pmas::kName.length, ' ');
  return name;
}

class SearchTest : public test::ProgramTest {
 protected:
  std::string d() const { return dir.path() + "/"; }

  // Writes the practice with the name index given and sets the header values
  // the open file set would hold.
  void practice(const Patients& patients, kxdata::NameIndex index = test::no_name_index(),
                int middle = 1) {
    kxdata::Practice pr = test::practice_of(patients, middle);
    pr.name_index = std::move(index);
    test::write_practice(d(), pr);
    p.files.middle_number = static_cast<int16_t>(middle);
    p.files.patient_end = static_cast<double>(patients.size() + 2);
  }

  // Runs the search with the keys given; on KeysExhausted (the search waits at
  // its prompt) returns "<waiting>".
  std::string search(const std::string& name, const std::string& keys = "") {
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

TEST_F(SearchTest, FourteenMasterMatchesFillOnePageThenTheFourteenthIsReturned) {
  Patients patients;
  for (int k = 0; k < 14; ++k) patients.push_back(patient(letter_name("SMITH", k), k % 2 ? 12 : 3));
  patients.push_back(patient("SMYTHE, ZED"));
  practice(patients);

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
  Patients patients;
  std::vector<std::string> lines;
  for (int k = 0; k < 14; ++k) {
    patients.push_back(patient(letter_name("JONES", k)));
    lines.push_back(index_line(letter_name("JONES", k) + " (index)", 3, k + 1));
    if (k == 6) lines.push_back(index_line("JOHNSON, AL", 3, 99));
  }
  practice(patients, {true, 14, {{"JK", lines}}});

  EXPECT_EQ(search("JONES"), "<waiting>");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(5, 30, "JONES, A (index)")) << s.dump();
  EXPECT_TRUE(s.has(17, 18, " 3-1-13")) << s.dump();
  EXPECT_EQ(search("JONES", "\r"), "14");
}

TEST_F(SearchTest, TwelveIndexAndThreeMasterMatches) {
  // Patients 1-20 are indexed; 21-23 are SMITHs above the indexed count.
  Patients patients;
  std::vector<std::string> lines;
  for (int k = 0; k < 20; ++k) {
    patients.push_back(patient(k < 12 ? letter_name("SMITH", k) : letter_name("SAUL", k)));
    lines.push_back(index_line(name_field(patients.back().name) + "  IDX", 3, k + 1));
  }
  for (int k = 0; k < 3; ++k) patients.push_back(patient(letter_name("SMITH", 20 + k), 4, "123191"));
  practice(patients, {true, 20, {{"S", lines}}});

  EXPECT_EQ(search("SMITH"), "<waiting>");
  {
    test::Screen s(rt.console);
    EXPECT_TRUE(s.has(5, 30, "SMITH, A              IDX")) << s.dump();
    EXPECT_TRUE(s.has(16, 30, "SMITH, L              IDX")) << s.dump();
    EXPECT_TRUE(s.has(17, 18, " 4-1-21")) << s.dump();
    EXPECT_TRUE(s.has(17, 30, "SMITH, U              12/31/91")) << s.dump();
  }
  rt.console.clear();
  EXPECT_EQ(search("SMITH", "\r"), "<waiting>");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(5, 18, " 4-1-22")) << s.dump();
  EXPECT_TRUE(s.has(6, 18, " 4-1-23")) << s.dump();
  EXPECT_EQ(s.row(7), "");
  EXPECT_EQ(s.row(8), "    Enter the Number of the correct patient:");
}

TEST_F(SearchTest, AnswersToTheChoiceList) {
  Patients patients;
  for (int k = 0; k < 14; ++k) patients.push_back(patient(letter_name("SMITH", k)));
  patients.push_back(patient("SMALL, A"));
  patients.push_back(patient("SMALL, B"));
  practice(patients);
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
  practice({patient("DOE, JOHN"), patient("DOW, JANE"), patient("DOE, JILL")});
  EXPECT_EQ(search("DOW"), "2");
  EXPECT_EQ(rt.keys_left(), 0u);
  EXPECT_EQ(search("DOE, JI"), "3");
}

TEST_F(SearchTest, NamesWithoutAGroupOrInTheLowerCaseGroup) {
  // Patients 1 and 2 indexed, 3 and 4 above the count.
  practice({patient("0ABLE, INDEXED"), patient("smith, indexed"), patient("0ABLE, MASTER"),
            patient(" BLANK, MASTER")},
           {true, 2, {{"WXYZ", {index_line("smith, indexed", 3, 2)}}}});
  // A digit or a blank first uses no group: only patients above the indexed count.
  EXPECT_EQ(search("0AB"), "3");
  EXPECT_EQ(search(" BL"), "4");
  // A lower-case letter is looked for in WXYZ.
  EXPECT_EQ(search("smi"), "2");
}

// Names match without regard to case, both sides folded in the code page
// (CP437: 0x81 is u-umlaut, 0x9A U-umlaut). The index is read in the group of
// the folded first letter and then in WXYZ, where names beginning with a
// lower-case letter are filed.
TEST_F(SearchTest, NamesMatchWithoutRegardToCase) {
  const Charsets cp437 = make_charsets("CP437", "", "");
  p.con.set_charsets(&cp437);
  // Patients 1 to 3 indexed, 4 to 6 above the count.
  practice({patient("CARTER, INDEXED"), patient("carter, lower"), patient("M\x9ALLER, INDEXED"),
            patient("McCARTHY, MASTER"), patient("m\x81ller, master"), patient("CARSON, MASTER")},
           {true, 3,
            {{"C", {index_line("CARTER, INDEXED", 3, 1)}},
             {"M", {index_line("M\x9ALLER, INDEXED", 3, 3)}},
             {"WXYZ", {index_line("carter, lower", 3, 2)}}}});
  struct Case {
    const char* typed;
    std::vector<std::string> listed;  // list texts, in order
  } cases[] = {
      {"car", {"CARTER, INDEXED", "carter, lower", "CARSON, MASTER"}},
      {"CARTER", {"CARTER, INDEXED", "carter, lower"}},
      {"m\x81l", {"M\x9ALLER, INDEXED", "m\x81ller, master"}},
      {"mcc", {"McCARTHY, MASTER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string result = search(c.typed, c.listed.size() > 1 ? "X\r" : "");
    if (c.listed.size() == 1) {
      EXPECT_EQ(result, "4");
      continue;
    }
    EXPECT_EQ(result, "");
    ASSERT_EQ(p.search.count, static_cast<int>(c.listed.size()));
    for (size_t k = 0; k < c.listed.size(); ++k) {
      EXPECT_EQ(p.search.text[k + 1].substr(0, c.listed[k].size()), c.listed[k]);
    }
  }
}

TEST_F(SearchTest, ASecondGroupResumesOnTheNextPage) {
  // Twelve CARTERs in C and two in WXYZ: the page ends after the first of WXYZ.
  Patients patients;
  std::vector<std::string> c_lines, lower_lines;
  for (int k = 0; k < 14; ++k) {
    const std::string name = k < 12 ? letter_name("CARTER", k) : letter_name("carter", k);
    patients.push_back(patient(name));
    (k < 12 ? c_lines : lower_lines).push_back(index_line(name, 3, k + 1));
  }
  practice(patients, {true, 14, {{"C", c_lines}, {"WXYZ", lower_lines}}});
  EXPECT_EQ(search("Carter", "\r"), "14");  // the second page: its one entry at once
  EXPECT_EQ(rt.keys_left(), 0u);
}

TEST_F(SearchTest, MissingControlScansEveryMasterRecordAndNoGroupFile) {
  // Were the group file read, its line for patient 2 would make a second entry.
  practice({patient("ADAMS, A"), patient("BAKER, B")},
           {false, 0, {{"A", {index_line("ADAMS, A", 3, 2)}}}});
  EXPECT_EQ(search("ADAMS"), "1");
}

TEST_F(SearchTest, EveryPatientIndexedReadsNoMasterRecord) {
  // PMAS holds only its header: any master read would fail with a runtime error.
  practice({}, {true, 5000, {{"G", {index_line("GREEN, ANN", 7, 4711)}}}});
  p.files.patient_end = 5002;
  EXPECT_EQ(search("GREEN"), "4711");
  EXPECT_EQ(search("GRAY"), "");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(10, 21, "Sorry, Patient  GRAY  does not exist")) << s.dump();
}

TEST_F(SearchTest, NoMatchShowsTheMessageAndPausesThreeUnits) {
  practice({patient("DOE, JOHN")});
  p.ctx[ctx::kDelayFactor] = 5;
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
  practice({patient("DOE, JOHN")});
  p.files.patient_end = 4;  // the end mark names a record the file does not hold
  EXPECT_THROW(search("ZED"), RuntimeError);
  EXPECT_EQ(p.frame.statement, 631);
}

// ---- The block reader -------------------------------------------------------

TEST(MasterBlockReader, SeesRecordsAppendedAfterItsBlockWasRead) {
  test::TempDir dir;
  test::FakeRuntime rt(dir.path());
  const std::string path = dir.file("PMAS");
  test::write_practice(dir.path(), test::practice_of({patient("ONE"), patient("TWO")}));
  MasterBlockReader reader(rt, path, 210, 8);
  EXPECT_EQ(reader.text(2).substr(0, 3), "ONE");
  EXPECT_EQ(reader.text(3).substr(0, 3), "TWO");
  EXPECT_EQ(reader.reads(), 1u);

  // Another workstation appends patient 3.
  RecordFile other = RecordFile::open(rt, path, 210);
  std::string three = as_string(other.read(3, "s").at(0));
  layout::put(three, layout::pmas::kName, "THREE");
  other.write(4, "s", {three});
  EXPECT_EQ(reader.text(4).substr(0, 5), "THREE");
  EXPECT_EQ(reader.reads(), 2u);

  EXPECT_THROW(reader.text(5), RuntimeError);
  EXPECT_THROW(reader.text(0), RuntimeError);
}

TEST(MasterBlockReader, OneReadPerBlock) {
  test::TempDir dir;
  test::FakeRuntime rt(dir.path());
  Patients patients;
  for (int k = 0; k < 20; ++k) patients.push_back(patient("P" + std::to_string(k)));
  test::write_practice(dir.path(), test::practice_of(patients));
  MasterBlockReader reader(rt, dir.file("PMAS"), 210, 8);
  for (double n = 2; n <= 21; ++n) EXPECT_EQ(reader.text(n).substr(0, 20), name_field(patients[n - 2].name));
  EXPECT_EQ(reader.reads(), 3u);  // records 2-9, 10-17, 18-21
}

TEST(MasterBlockReader, StringRunningPastTheRecordIsAnError) {
  test::TempDir dir;
  test::FakeRuntime rt(dir.path());
  const std::string path = dir.file("PMAS");
  std::string bad(210, 'x');
  bad[0] = static_cast<char>(250);
  test::write_text_file(path, std::string(210, '\0') + bad);
  MasterBlockReader reader(rt, path, 210);
  EXPECT_THROW(reader.text(2), RuntimeError);
}

}  // namespace
}  // namespace kx
