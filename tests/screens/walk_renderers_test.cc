// The screen ledger, the printed ledger and the account's walk agree line for
// line on a family account under a date range with the payments left out: the
// same transactions in the same order, each with the walk's running balance,
// mark and doctor, on every page the screen shows (a page read again
// included).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "ledger/dates.h"
#include "screens/ledger/view.h"
#include "ledger/walk.h"
#include "screens/printing/printed_ledger.h"
#include "screens/selections.h"
#include "records/file_set.h"
#include "records/patient_info.h"
#include "tests/screens/print_fixture.h"

namespace kx::test {
namespace {

// A ledger line as a renderer drew it, taken apart at its columns (the paper's
// margin removed).
struct Drawn {
  std::string date, span_end, code, description;
  double amount = 0, balance = 0;
  char mark = ' ';
  std::string doctor;
};

bool is_date(const std::string& row) {
  return row.size() >= 8 && row[2] == '/' && row[5] == '/' && std::isdigit(row[0] & 0xff);
}

// The ledger lines among rows: a row starting with a date is a line, or the
// first row of a span whose second row follows.
std::vector<Drawn> drawn_lines(const std::vector<std::string>& rows) {
  std::vector<Drawn> lines;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (!is_date(rows[k])) continue;
    Drawn d;
    d.date = rows[k].substr(0, 8);
    std::string rest = rows[k];
    if (cut(rows[k], 8, 3) == " - ") {
      d.span_end = cut(rows[k], 11, 8);
      rest = k + 1 < rows.size() ? rows[++k] : "";
    }
    d.code = trimmed(cut(rest, 11, 11));
    d.description = trimmed(cut(rest, 22, 29));  // the units stand at column 51
    d.amount = std::stod(cut(rest, 55, 9));
    std::string balance = cut(rest, 65, 10);
    std::erase(balance, ',');
    d.balance = std::stod(balance);
    d.mark = rest.size() > 76 ? rest[76] : ' ';
    d.doctor = trimmed(cut(rest, 77, 3));
    lines.push_back(d);
  }
  return lines;
}

double cents(double v) { return std::round(v * 100) / 100; }

// A line of the walk, kept past the walk's next read.
struct Walked {
  explicit Walked(const LedgerLine& l)
      : line(l), date(l.date), code(l.code), description(l.description) {}
  LedgerLine line;
  std::string date, code, description;
};

class WalkRenderersTest : public PrintTest {
 protected:
  WalkRenderersTest() {
    p.frame.page_capacity = 1190;
    // December 1992, payments left out.
    p.sel.range = 1;
    p.sel.first = 921201;
    p.sel.last = 921231;
    p.sel.payments_excluded = 1;
    p.sel.period = "12/01/92 - 12/31/92";

    // ANN heads BOB and CAL. Each has transactions outside the range or
    // payments; ANN's lines fill her first page exactly with a span and go on.
    std::vector<kxdata::Patient> specs = {
        {.name = "HEAD, ANN",
         .transactions = {charge("110192", 50), charge("120192", 10, 0), payment("120292", 5),
                 charge("120392", 20, 5), charge("120492", 30, -1), charge("120592", 15, 0),
                 rvs_charge("120692", 2),
                 charge("120792", 40, 0), payment("120892", 100), charge("121092", 12.5, 0),
                 charge("121192", 7.25, 0)},
         .family_link = 3},
        {.name = "KID, BOB", .family_link = 4, .head_link = 2},
        {.name = "KID, CAL",
         .transactions = {charge("113092", 9), charge("123192", 1.5, 0), charge("010193", 3)},
         .head_link = 2},
    };
    for (int k = 1; k <= 16; ++k)
      specs[1].transactions.push_back(charge("12" + zero_padded(k + 10, 2) + "92", k, 0));
    specs[1].transactions.push_back(payment("121592", 20));
    kxdata::Practice pr = practice_of(specs);
    std::vector<kxdata::Transaction>& ann = pr.patients[0].transactions;
    ann[5].days = 3;         // 12/05/92 - 12/07/92
    ann[7].doctor = 2;       // another doctor's charge shows his number
    ann[8].file = kxdata::Transaction::kTransrc2;  // a payment posted with the charges
    ann[8].payment = true;
    ann[8].type = 2;
    test::write_practice(dir.path(), pr);
  }

  // The account's lines as the walk gives them.
  std::vector<Walked> walked(LedgerMedium medium) {
    load_account(2);
    std::vector<Walked> lines;
    LedgerWalk walk(p, {.medium = medium, .selection = ledger_selection(p.sel)});
    for (;;) {
      walk.start_member();
      while (const LedgerLine* line = walk.next()) lines.emplace_back(*line);
      walk.end_member();
      if (!walk.more_members()) break;
      walk.next_member();
    }
    walk.end_account();
    close_patient_file_set(p);
    return lines;
  }

  // The screen when the view asks for the key after these.
  Screen viewed(const std::string& keys) {
    load_account(2);
    rt.console.clear();
    rt.type(keys);
    EXPECT_THROW(view_ledger(p), KeysExhausted);
    close_patient_file_set(p);
    return screen_of(rt);
  }

  static std::vector<std::string> ledger_rows(const Screen& s) {
    std::vector<std::string> rows;
    for (int r = 11; r <= 18; ++r) rows.push_back(s.row(r));
    return rows;
  }

  static void expect_same(const std::vector<Drawn>& drawn, const std::vector<Walked>& walked,
                          const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(drawn.size(), walked.size());
    for (size_t k = 0; k < drawn.size(); ++k) {
      SCOPED_TRACE("line " + std::to_string(k + 1));
      const LedgerLine& w = walked[k].line;
      EXPECT_EQ(drawn[k].date, display_form(walked[k].date));
      EXPECT_EQ(drawn[k].span_end, w.span_end.empty() ? "" : display_form(w.span_end));
      EXPECT_EQ(drawn[k].code, trimmed(walked[k].code));
      EXPECT_EQ(drawn[k].description, trimmed(walked[k].description));
      EXPECT_EQ(drawn[k].amount, cents(w.amount));
      EXPECT_EQ(drawn[k].balance, cents(w.running_balance));
      EXPECT_EQ(drawn[k].mark, w.open_mark);
      EXPECT_EQ(drawn[k].doctor, w.doctor_shown ? std::to_string(w.doctor) : "");
    }
  }
};

TEST_F(WalkRenderersTest, ScreenPaperAndWalkGiveTheSameLines) {
  // The walk, on either medium: December's charges of the three members in
  // chain order, the running balance going on from member to member.
  const std::vector<Walked> lines = walked(LedgerMedium::kPaper);
  std::vector<double> balances;
  for (const Walked& l : lines) balances.push_back(l.line.running_balance);
  EXPECT_EQ(balances, (std::vector<double>{10, 30, 60, 75, 100, 140, 152.5, 159.75,  // ANN
                                           160.75, 162.75, 165.75, 169.75, 174.75, 180.75,
                                           187.75, 195.75, 204.75, 214.75, 225.75, 237.75,
                                           250.75, 264.75, 279.75, 295.75,  // BOB
                                           297.25}));                       // CAL
  const std::vector<Walked> on_screen = walked(LedgerMedium::kScreen);
  ASSERT_EQ(on_screen.size(), lines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(on_screen[k].line.running_balance, lines[k].line.running_balance) << k;
    EXPECT_EQ(on_screen[k].line.open_mark, lines[k].line.open_mark) << k;
  }

  // Paper: every line once.
  p.print.prepared = true;
  load_account(2);
  print_ledger(p);
  close_patient_file_set(p);
  std::vector<std::string> rows;
  for (const std::string& line : body_of(rt.printed))
    rows.push_back(line.empty() ? line : line.substr(1));
  expect_same(drawn_lines(rows), lines, "paper");

  // Screen: ANN's two pages, page 1 again and page 2 again (read from the
  // page's stored start); BOB's first, his third by its number (the second
  // read unseen), the second again, the third again; CAL's one.
  struct Page {
    std::string keys;
    std::string member;  // the label on row 10, "" for the head
    size_t first, count; // the walk's lines the page shows
  } pages[] = {
      {"", "", 0, 6},                       // the span takes two rows
      {"\r", "", 6, 2},
      {"\r1\r", "", 0, 6},
      {"\r1\r\r", "", 6, 2},
      {"\r1\r\r\r", "BOB KID 1-1-2", 8, 7},
      {"\r1\r\r\r3\r", "BOB KID 1-1-2", 22, 2},
      {"\r1\r\r\r3\r-\r", "BOB KID 1-1-2", 15, 7},
      {"\r1\r\r\r3\r-\r\r", "BOB KID 1-1-2", 22, 2},
      {"\r1\r\r\r3\r-\r\r\r", "CAL KID 1-1-3", 24, 1},
  };
  for (const Page& page : pages) {
    const Screen s = viewed(page.keys);
    const std::string where = "screen after \"" + page.keys + "\"";
    if (!page.member.empty()) {
      EXPECT_TRUE(s.has(10, 19, " Ledger for: " + page.member)) << s.dump();
    }
    expect_same(drawn_lines(ledger_rows(s)),
                std::vector<Walked>(lines.begin() + static_cast<long>(page.first),
                                        lines.begin() + static_cast<long>(page.first + page.count)),
                where);
  }
}

}  // namespace
}  // namespace kx::test
