// The built program in a pseudo-terminal printing the demonstration practice
// to the data destinations (csv:, json:): the rows read back with a CSV
// reader match the printed ledger's lines one for one, every byte is UTF-8, a
// spreadsheet program reads the file, and a folder that cannot be written is
// an error naming the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/demo_test.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/pty.h"

namespace kx::test {
namespace {

// Has the built program print ledgers to CSV and JSON destinations and checks the files it leaves.
// For the batch test the same answers are also given to an in-process run that collects the plain
// text jobs. read_csv turns the export into rows, printed_lines cuts the paper lines into the same
// four values, and the two are compared ledger by ledger in order. The other tests cover
// destinations that cannot be written and a round trip through LibreOffice. The exported and the
// text run must get identical answers, or the comparison means nothing.
const std::string kKxpl = std::string(KX_BINARY_DIR) + "/KXPL";

using Row = std::vector<std::string>;

// RFC 4180 as a reader takes it: quoted cells with doubled quotes, CR LF
// ends (LF alone too, as a spreadsheet writes them).
std::vector<Row> read_csv(const std::string& text) {
  // Works through the text one character at a time, with quoted as the only state that changes the
  // meaning of a character. Inside quotes commas and line ends are ordinary text, so a cell may
  // span lines.
  std::vector<Row> rows;
  Row row;
  std::string cell;
  bool quoted = false, any = false;
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quoted) {
      // A doubled quote must be tried before the closing one: "a""b" in the file gives the cell
      // a"b. With the order reversed, the first of the pair would end the quoted part.
      if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
        cell += '"';
        ++k;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(cell);
      cell.clear();
    } else if (c == '\n' || (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) {
      row.push_back(cell);
      rows.push_back(row);
      row.clear();
      cell.clear();
      // Steps over the LF of a CR LF pair, which would otherwise be read as a second, empty row.
      if (c == '\r') ++k;
    } else {
      cell += c;
    }
  }
  // Keeps a last row that has no line end. After a final line end both are empty, so no extra row
  // is added.
  if (!cell.empty() || !row.empty()) {
    row.push_back(cell);
    rows.push_back(row);
  }
  (void)any;
  return rows;
}

bool valid_utf8(const std::string& s) {
  for (size_t k = 0; k < s.size();) {
    const auto c = static_cast<unsigned char>(s[k]);
    // The leading bits of the first byte give the length of the sequence, and 0 marks a byte that
    // cannot start one. For Ü, the bytes C3 9C, C3 >> 5 is 6 and so the length is 2, then 9C >> 6
    // is 2 as a following byte requires. A Latin-1 Ü before an L, DC 4C, fails because 4C >> 6 is
    // 1.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Also refuses a sequence cut off by the end of the text, before the loop below reads its
    // bytes.
    if (n == 0 || k + n > s.size()) return false;
    for (size_t j = 1; j < n; ++j)
      if ((static_cast<unsigned char>(s[k + j]) >> 6) != 2) return false;
    k += n;
  }
  return true;
}

// Empty parts between two ends are kept, but nothing is added after a final end: "a\r\n\r\nb\r\n"
// gives "a", "" and "b". The end must not be empty, since the search moves forward by its length.
std::vector<std::string> split(const std::string& text, const std::string& end) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size())
    parts.push_back(text.substr(from, at - from));
  if (from < text.size()) parts.push_back(text.substr(from));
  return parts;
}

// A printed ledger line taken apart at its paper columns (margin 1): date,
// code, amount and balance as the paper shows them.
struct Printed {
  std::string date, code, amount, balance;
  bool operator==(const Printed&) const = default;
};

// Works in two passes: the first cleans the rows, the second picks out those that begin with a
// date. The cleaning must be complete first, because a line with a date range takes values from
// the row after it.
std::vector<Printed> printed_lines(const std::string& job) {
  std::vector<Printed> lines;
  std::vector<std::string> rows;
  for (std::string row : split(job, "\r\n")) {
    // Page ejects and a leading carriage return take up no column on paper. They go before the
    // margin character is cut off, or the columns below would be off by one.
    std::erase(row, '\f');
    if (!row.empty() && row[0] == '\r') row.erase(0, 1);
    rows.push_back(row.empty() ? row : row.substr(1));
  }
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::string& r = rows[k];
    // Headings, rules and totals are passed over because they do not start with a date such as
    // 12/10/26.
    if (r.size() < 8 || r[2] != '/' || r[5] != '/' || !std::isdigit(r[0] & 0xff)) continue;
    Printed p;
    p.date = r.substr(0, 8);
    std::string rest = r;
    // A " - " after the date means a range whose code and amounts stand on the next row. Advancing
    // k uses that row up, so it is not taken for a line of its own.
    if (cut(r, 8, 3) == " - ") rest = k + 1 < rows.size() ? rows[++k] : "";
    p.code = trimmed(cut(rest, 11, 11));
    p.amount = trimmed(cut(rest, 55, 9));
    p.balance = trimmed(cut(rest, 65, 10));
    // std::stod stops at a comma, so "1,234.50" would be read as 1.
    std::erase(p.balance, ',');
    lines.push_back(p);
  }
  return lines;
}

class ExportE2eTest : public test::EndToEndTest {
 protected:
  // What the text destination receives for the same answers: each job and
  // the patient it is for.
  std::vector<std::pair<std::string, std::string>> text_jobs(const std::string& keys) {
    // Runs in the same directory as the built program, so both read the same practice. Job k and
    // description k belong together.
    FakeRuntime rt(dir.path());
    run_in_process(rt, keys);
    std::vector<std::pair<std::string, std::string>> jobs;
    for (size_t k = 0; k < rt.print_jobs.size(); ++k)
      jobs.emplace_back(rt.job_descriptions[k].patient, rt.print_jobs[k]);
    return jobs;
  }

  void run_program(const std::string& printer,
                   const std::vector<std::pair<std::string, std::string>>& answers,
                   std::vector<std::pair<std::string, std::string>> env = {}) {
    env.emplace_back("KX_PRINTER", printer);
    // Variables that the shell running the tests may have set are removed, since they could change
    // the bytes or dates the program writes.
    Pty pty({.program = kKxpl,
             .args = {"1"},
             .env = env,
             .unset = {"KX_CHARSET", "KX_CENTURY_PIVOT", "KX_PRINTER_CHARSET"},
             .dir = dir.path()});
    for (const auto& [prompt, keys] : answers) answer(pty, prompt, keys);
    ASSERT_TRUE(pty.wait_exit().has_value()) << pty.screen().dump();
    // The Pty ends with this method, so the screen is kept for the caller's failure message.
    last_screen_ = pty.screen().dump();
  }

  // A range batch of patients 1 to 47, December 2026 only, payments left out.
  const std::vector<std::pair<std::string, std::string>> range_batch_ = {
      {"Please enter your choice: ", "RA\r"},
      {"Enter FIRST patient number: ", "1\r"},
      {"Enter LAST patient number:  ", "47\r"},
      {"Do you wish to print charges by date? ", "Y\r"},
      {"Enter FIRST date: ", "110126\r"},
      {"Enter LAST date:  ", "123126\r"},
      {"Is this the correct range of dates? ", "Y\r"},
      {"payments? ", "N\r"},
      {"Do you wish to print by Doctor? ", "\r"},
      {"(X to Exit):  ", "\r"},
      {"Please enter your choice: ", "\r"}};
  // The same keys as range_batch_ in one string, down to the three bare RETURNs at the end. A
  // change to one must be made in the other. The dates run from November 1 to December 31, 2026,
  // as the period row is expected to say.
  const std::string range_keys_ = "RA\r1\r47\rY\r110126\r123126\rY\rN\r\r\r\r";
  std::string last_screen_;
};

TEST_F(ExportE2eTest, ACsvBatchUnderADateRangeHoldsThePrintedLinesOneForOne) {
  run_program("csv:ledgers.csv", range_batch_);
  const std::string text = read_text_file(dir.file("ledgers.csv"));
  ASSERT_FALSE(text.empty()) << last_screen_;
  EXPECT_TRUE(valid_utf8(text));
  EXPECT_NE(text.find("JÖRG MÜLLER"), std::string::npos);
  const std::vector<Row> rows = read_csv(text);
  ASSERT_GT(rows.size(), 1u);
  const Row& header = rows[0];
  EXPECT_EQ(header, (Row{"ledger", "row", "patient", "account", "member", "date", "iso_date",
                         "end_date", "iso_end_date", "code", "description", "units", "amount",
                         "balance", "open", "doctor"}));
  // Stops the test at a row of the wrong length, because the checks below index the columns
  // directly.
  for (const Row& r : rows) ASSERT_EQ(r.size(), header.size());

  const auto jobs = text_jobs(range_keys_);
  ASSERT_GT(jobs.size(), 40u);
  std::vector<std::string> ledgers, exported_ledgers;
  for (const auto& job : jobs) ledgers.push_back(job.first);
  // Consecutive rows of one ledger are reduced to a single entry. A ledger whose rows were split
  // up would appear twice, so this checks grouping as well as order.
  for (size_t k = 1; k < rows.size(); ++k)
    if (exported_ledgers.empty() || exported_ledgers.back() != rows[k][0]) exported_ledgers.push_back(rows[k][0]);
  EXPECT_EQ(exported_ledgers, ledgers);
  size_t lines_seen = 0;
  for (const auto& [ledger, job] : jobs) {
    std::vector<Printed> exported;
    bool period = false;
    for (const Row& r : rows) {
      if (r[0] != ledger) continue;
      if (r[1] == "period") period = r[6] == "2026-11-01" && r[8] == "2026-12-31" && r[10] == "payments left out";
      EXPECT_NE(r[1], "current") << "no aging under a date range";
      if (r[1] != "line") continue;
      EXPECT_NE(r[9], "PMT") << "payments were left out";
      exported.push_back({r[5], r[9], r[12], r[13]});
    }
    EXPECT_TRUE(period) << "ledger " << ledger;
    const std::vector<Printed> printed = printed_lines(job);
    // The counts must agree before the loop indexes both lists.
    ASSERT_EQ(exported.size(), printed.size()) << "ledger " << ledger;
    for (size_t n = 0; n < printed.size(); ++n) {
      EXPECT_EQ(exported[n].date, printed[n].date) << ledger << " line " << n;
      EXPECT_EQ(exported[n].code, printed[n].code) << ledger << " line " << n;
      // Amounts are compared as numbers, so a difference in the way they are written, such as 45
      // and 45.00, does not count.
      EXPECT_EQ(std::stod(exported[n].amount), std::stod(printed[n].amount)) << ledger;
      EXPECT_EQ(std::stod(exported[n].balance), std::stod(printed[n].balance)) << ledger;
    }
    lines_seen += printed.size();
  }
  // Two empty lists would match for every ledger, so the total shows that real lines were
  // compared.
  EXPECT_GT(lines_seen, 20u) << "the range is meant to hold lines of many ledgers";
  // The family ledger of patient 1 holds its three members.
  std::vector<std::string> members;
  for (const Row& r : rows)
    if (r[0] == "1" && r[1] == "member total") members.push_back(r[4]);
  EXPECT_EQ(members, (std::vector<std::string>{"ROBERT ANDERSON", "MARY ANDERSON", "TIMMY ANDERSON"}));
}

TEST_F(ExportE2eTest, AFolderThatCannotBeWrittenIsAnErrorNamingTheFileAndLeavesNoFile) {
  // "locked" is a file where the pattern wants a folder: no one, root
  // included, can write into it. "gone" is no folder at all.
  write_text_file(dir.file("locked"), "not a folder\n");
  // Made before the names are listed, so it belongs to the state that must be unchanged
  // afterwards. It must also still be empty.
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0777), 0);
  const std::vector<std::string> before = names_in(dir.path());
  for (const std::string file : {"locked/1.csv", "gone/all.json"}) {
    SCOPED_TRACE(file);
    // The pattern's %p becomes the patient number, so for patient 1 the message has to name
    // locked/1.csv and not the pattern.
    const std::string printer = file[0] == 'l' ? "csv:locked/%p.csv" : "json:gone/all.json";
    Pty pty({.program = kKxpl,
             .args = {"1"},
             .env = {{"KX_PRINTER", printer}},
             .unset = {"KX_CHARSET"},
             .dir = dir.path()});
    size_t seen = 0;
    test::answer(pty, seen, "Please enter your choice: ", "1P\r");
    test::answer(pty, seen, "(X to Exit):  ", "\r");
    ASSERT_TRUE(pty.wait_for("Cannot write " + std::string(file[0] == 'l' ? "CSV " : "JSON ") + file, seen))
        << pty.screen().dump();
    // Ends the program at its error message. The directory is compared with its earlier listing
    // afterwards.
    pty.hang_up();
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_TRUE(names_in(dir.file("out")).empty());
  }
}

// A real spreadsheet reads the export: LibreOffice converts it to a
// spreadsheet file and back. The amounts are numbers there, the accented name
// is intact, and a description that begins with "=" is text, never a formula.
TEST_F(ExportE2eTest, ASpreadsheetReadsTheCsvExport) {
  if (command_output("command -v soffice").empty())
    GTEST_SKIP() << "soffice is not installed (Debian libreoffice-calc-nogui): the spreadsheet test is skipped";
  const nlohmann::json practice = {
      {"context", {{"working_date", kDemoDate}}},
      {"doctors", {"DR ONE"}},
      {"patients",
       {{{"id", "m"},
         {"name", "MÜLLER, JÖRG"},
         {"transactions",
          {{{"file", "TRANSRC2"}, {"date", "121026"}, {"code", "99213"}, {"description", "=SUM(A1:A9)"},
            {"amount", 1234.5}},
           {{"file", "PAYMENTS"}, {"date", "121526"}, {"amount", 0.3}, {"type", 1}}}}}}}};
  write_text_file(dir.file("sheet.json"), practice.dump());
  // Builds a one-patient practice in the folder "sheet", where the program then runs and leaves
  // ledger.csv.
  ASSERT_EQ(std::system(("cd " + dir.path() + " && " + std::string(KX_BINARY_DIR) +
                         "/tools/kxdata/kxdata build sheet.json sheet >/dev/null")
                            .c_str()),
            0);
  Pty pty({.program = kKxpl,
           .args = {"1"},
           .env = {{"KX_PRINTER", "csv:ledger.csv"}},
           .unset = {"KX_CHARSET", "KX_CENTURY_PIVOT"},
           .dir = dir.file("sheet")});
  size_t seen = 0;
  for (const auto& [prompt, keys] : std::vector<std::pair<std::string, std::string>>{
           {"Please enter your choice: ", "1P\r"},
           {"(X to Exit):  ", "\r"},
           {"Enter Patient Name or Number: ", "\r"},
           {"Please enter your choice: ", "\r"}})
    test::answer(pty, seen, prompt, keys);
  ASSERT_TRUE(pty.wait_exit().has_value());
  const std::string sheet = dir.file("sheet");
  ASSERT_FALSE(read_text_file(sheet + "/ledger.csv").empty());

  // Its own profile, so that it neither needs nor touches a user's; a first
  // start sets the profile up, which takes a while.
  const std::string soffice = "cd " + sheet + " && timeout 300 soffice -env:UserInstallation=file://" +
                              sheet + "/profile --headless ";
  ASSERT_EQ(std::system((soffice + "--infilter=CSV:44,34,76,1 --convert-to fods ledger.csv >/dev/null 2>&1").c_str()), 0);
  const std::string fods = read_text_file(sheet + "/ledger.fods");
  ASSERT_FALSE(fods.empty());
  EXPECT_NE(fods.find("office:value-type=\"float\" office:value=\"1234.5\""), std::string::npos);
  // The payment was entered as 0.3 and is exported with a minus sign. The float type shows that
  // the spreadsheet took the cell as a number and not as text.
  EXPECT_NE(fods.find("office:value-type=\"float\" office:value=\"-0.3\""), std::string::npos);
  EXPECT_NE(fods.find("<text:p>JÖRG MÜLLER</text:p>"), std::string::npos);
  // The export puts an apostrophe before the "=", which appears as &apos; in the XML.
  EXPECT_NE(fods.find("<text:p>&apos;=SUM(A1:A9)</text:p>"), std::string::npos);
  EXPECT_EQ(fods.find("table:formula"), std::string::npos) << "no cell became a formula";

  // Converts the spreadsheet file back into a folder of its own, so the program's ledger.csv is
  // not overwritten.
  ASSERT_EQ(std::system((soffice + "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir back "
                                   "ledger.fods >/dev/null 2>&1").c_str()),
            0);
  const std::vector<Row> rows = read_csv(read_text_file(sheet + "/back/ledger.csv"));
  // The header and two transaction rows must be there before rows[1] and rows[2] are read.
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1][4], "JÖRG MÜLLER");
  EXPECT_EQ(rows[1][10], "'=SUM(A1:A9)");
  EXPECT_EQ(std::stod(rows[1][12]), 1234.5);
  // Exact comparison works here because the text -0.3 and the literal are both converted to the
  // same nearest double.
  EXPECT_EQ(std::stod(rows[2][12]), -0.3);
  EXPECT_EQ(rows[2][9], "PMT");
}

}  // namespace
}  // namespace kx::test
