// The ledger as data: exact amounts in both forms, texts in UTF-8 that a
// spreadsheet keeps as texts, the labelled rows, and what a date range leaves
// out.
#include "ledger/data_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace kx {
namespace {

// Sample ledger of one member with two charges and a payment. The amounts are ones a double cannot
// hold exactly: 0.1 + 0.2 - 0.3 leaves about 5.6e-17 instead of 0. It is returned by value, so a
// test may change its copy freely.
LedgerData sample() {
  LedgerData d;
  DataMember m;
  m.patient = 45;
  m.account = "1-1-45";
  // A hex escape takes in every hex digit that follows it. These two end correctly because R and L
  // are not hex digits; a name with A to F next would need a split literal.
  m.name = "J\x99RG M\x9ALLER";  // CP437: JÖRG MÜLLER
  DataLine a;
  a.date = "112226";
  a.code = "99213";
  a.description = "=HYPERLINK(\"x\")";
  a.units = 1;
  a.amount = 0.1;
  a.running_balance = 0.1;
  a.open_mark = 'o';
  a.doctor = 1;
  // The copy keeps the date, code, units, open mark and doctor of the first charge.
  DataLine b = a;
  b.description = "LAB, \"FAST\"";
  b.amount = 0.2;
  b.running_balance = 0.1 + 0.2;
  // Units, doctor and open mark stay at their defaults here, which the forms give as empty cells
  // and, for the doctor in JSON, as null.
  DataLine pay;
  pay.date = "120226";
  pay.code = "PMT";
  pay.description = "-Check";
  pay.amount = -0.3;
  pay.running_balance = 0.1 + 0.2 - 0.3;
  pay.payment_type = 1;
  m.lines = {a, b, pay};
  m.balance = 0.1 + 0.2 - 0.3;
  m.note = {"+Call first"};
  d.members = {m};
  d.total = m.balance;
  d.aging.current = 0.1 + 0.2;
  d.aging.over120 = -0.3;
  d.unapplied_credit = 0.3;
  d.statement_sent = "120126";
  return d;
}

// The context keeps only a pointer to the conversion table, so the caller's ByteForms must outlive
// it. A temporary passed here would leave the pointer dangling.
DataContext context_with(const ByteForms& utf8) {
  return {.pivot = {}, .utf8 = &utf8, .ledger = "45", .working_date = "122226"};
}

TEST(DataForms, JsonAmountsAreExactTwoPlaceNumbers) {
  const ByteForms utf8("CP437", "UTF-8");
  std::string out;
  append_ledger_json(sample(), context_with(utf8), out);
  // 0.1 + 0.2 is written as 0.30, never 0.30000000000000004.
  EXPECT_NE(out.find("\"balance\":0.30,"), std::string::npos) << out;
  EXPECT_NE(out.find("\"current\":0.30,"), std::string::npos) << out;
  EXPECT_NE(out.find("\"amount\":-0.30,"), std::string::npos) << out;
  // Catches rounding tails wherever they occur. It works only while no text, date or number of the
  // sample holds four zeros in a row.
  EXPECT_EQ(out.find("0000"), std::string::npos) << out;
  // parse throws on malformed text, so this step also proves the hand-formatted amounts leave
  // valid JSON.
  const nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["name"], "JÖRG MÜLLER");
  EXPECT_EQ(j["date"], "2026-12-22");
  EXPECT_EQ(j["members"][0]["lines"][0]["description"], "=HYPERLINK(\"x\")");  // JSON keeps text as it is
  EXPECT_EQ(j["members"][0]["lines"][2]["kind"], "payment");
  EXPECT_TRUE(j["members"][0]["lines"][2]["doctor"].is_null());
  EXPECT_EQ(j["members"][0]["note"][0], "+Call first");
  EXPECT_EQ(j["statement_sent"], "2026-12-01");
  EXPECT_EQ(j["unapplied_credit"].get<double>(), 0.3);
  EXPECT_TRUE(j["period"].is_null());
}

TEST(DataForms, CsvRowsAreLinesThenLabelledRows) {
  const ByteForms utf8("CP437", "UTF-8");
  std::string out;
  append_ledger_csv(sample(), context_with(utf8), out);
  // Comparing the whole text fixes row order, line ends and the 16 columns together. Summary rows
  // put their figure under amount and leave balance empty; the note goes under description. The
  // guarding apostrophe goes inside the quotes, and inner quotes are doubled.
  EXPECT_EQ(out,
            "45,line,45,1-1-45,JÖRG MÜLLER,11/22/26,2026-11-22,,,99213,\"'=HYPERLINK(\"\"x\"\")\",1,0.10,0.10,o,1\r\n"
            "45,line,45,1-1-45,JÖRG MÜLLER,11/22/26,2026-11-22,,,99213,\"LAB, \"\"FAST\"\"\",1,0.20,0.30,o,1\r\n"
            "45,line,45,1-1-45,JÖRG MÜLLER,12/02/26,2026-12-02,,,PMT,'-Check,,-0.30,0.00,,\r\n"
            "45,member balance,45,1-1-45,JÖRG MÜLLER,,,,,,,,0.00,,,\r\n"
            "45,note,45,1-1-45,JÖRG MÜLLER,,,,,,'+Call first,,,,,\r\n"
            "45,account balance,45,1-1-45,JÖRG MÜLLER,,,,,,,,0.00,,,\r\n"
            "45,current,45,1-1-45,JÖRG MÜLLER,,,,,,,,0.30,,,\r\n"
            "45,31-60,45,1-1-45,JÖRG MÜLLER,,,,,,,,0.00,,,\r\n"
            "45,61-90,45,1-1-45,JÖRG MÜLLER,,,,,,,,0.00,,,\r\n"
            "45,91-120,45,1-1-45,JÖRG MÜLLER,,,,,,,,0.00,,,\r\n"
            "45,over 120,45,1-1-45,JÖRG MÜLLER,,,,,,,,-0.30,,,\r\n"
            "45,unapplied credit,45,1-1-45,JÖRG MÜLLER,,,,,,,,0.30,,,\r\n"
            "45,statement sent,45,1-1-45,JÖRG MÜLLER,12/01/26,2026-12-01,,,,,,,,,\r\n");
  // The header comes from its own function and is absent from the rows above, so whoever writes a
  // file must put it first.
  EXPECT_EQ(ledger_csv_header(),
            "ledger,row,patient,account,member,date,iso_date,end_date,iso_end_date,code,description,"
            "units,amount,balance,open,doctor\r\n");
}

TEST(DataForms, UnderADateRangeThePeriodAndTotalsOnly) {
  const ByteForms utf8("CP437", "UTF-8");
  LedgerData d = sample();
  // The bounds are yymmdd numbers: 261101 is 2026-11-01.
  d.selection = {.range = true, .first = 261101, .last = 261231, .payments_excluded = true};
  // This flag is set by hand beside the range, so the nulls and absent rows below rest on both
  // together.
  d.aging_shown = false;
  std::string csv;
  append_ledger_csv(d, context_with(utf8), csv);
  // rfind with position 0 can match only at the start, so the period row must come first.
  EXPECT_EQ(csv.rfind("45,period,45,1-1-45,JÖRG MÜLLER,11/01/26,2026-11-01,12/31/26,2026-12-31,,payments left out,", 0), 0u)
      << csv;
  EXPECT_NE(csv.find(",member total,"), std::string::npos);
  EXPECT_NE(csv.find(",account total,"), std::string::npos);
  // The commas on both sides make each search match a whole cell.
  for (const char* absent : {",current,", ",unapplied credit,", ",statement sent,", ",member balance,"})
    EXPECT_EQ(csv.find(absent), std::string::npos) << absent;
  std::string json;
  append_ledger_json(d, context_with(utf8), json);
  const nlohmann::json j = nlohmann::json::parse(json);
  EXPECT_EQ(j["period"]["from"], "2026-11-01");
  EXPECT_EQ(j["period"]["payments"], false);
  EXPECT_TRUE(j["aging"].is_null());
  EXPECT_TRUE(j["unapplied_credit"].is_null());
  EXPECT_TRUE(j["statement_sent"].is_null());
}

TEST(DataForms, TheCenturyPivotDecidesTheIsoYear) {
  const ByteForms utf8("CP437", "UTF-8");
  LedgerData d = sample();
  // Year 70 falls on different sides of the two pivots: 1970 under the default one, 2070 once the
  // pivot is 80.
  d.members[0].lines[0].date = "010170";
  DataContext c = context_with(utf8);
  std::string out;
  append_ledger_csv(d, c, out);
  EXPECT_NE(out.find("01/01/70,1970-01-01"), std::string::npos);
  c.pivot.pivot = 80;
  // The function appends, so without this the second search would also run over the first result.
  out.clear();
  append_ledger_csv(d, c, out);
  EXPECT_NE(out.find("01/01/70,2070-01-01"), std::string::npos);
}

TEST(DataForms, CsvLineCellsOfUnusualValues) {
  // Each line's cells from its date to its doctor, as the row gives them.
  const ByteForms utf8("CP437", "UTF-8");
  // Fields a case leaves out keep their defaults. Dates are cut by position, so 1122 shows as
  // 11/22/ with no ISO date. The amount 1e13 + 0.125 is exact in a double and its half cent rounds
  // up to .13, while -0.001 becomes 0.00 without a sign.
  struct Case {
    const char* what;
    DataLine line;
    const char* cells;
  } cases[] = {
      {"a span", {.date = "120526", .span_end = "120726", .code = "99213", .description = "VISIT",
                  .units = 3, .amount = 45, .running_balance = 45, .doctor = 12},
       "12/05/26,2026-12-05,12/07/26,2026-12-07,99213,VISIT,3,45.00,45.00,,12"},
      {"damaged dates", {.date = "1122", .span_end = "1231269", .code = "X", .description = "Y"},
       "11/22/,,12/31/26,,X,Y,,0.00,0.00,,"},
      {"dates too short for a month and a day", {.date = "12", .span_end = "1", .code = "X", .description = "Y"},
       "12//,,1//,,X,Y,,0.00,0.00,,"},
      {"no day of the calendar", {.date = "023026", .code = "X", .description = "Y"},
       "02/30/26,,,,X,Y,,0.00,0.00,,"},
      {"amounts the cents do not hold",
       {.date = "120126", .code = "X", .description = "Y", .amount = 19.999,
        .running_balance = 1e13 + 0.125},
       "12/01/26,2026-12-01,,,X,Y,,20.00,10000000000000.13,,"},
      {"amounts not finite",
       {.date = "120126", .code = "X", .description = "Y", .amount = NAN, .running_balance = -INFINITY},
       "12/01/26,2026-12-01,,,X,Y,,NaN,-Inf,,"},
      {"texts to convert, quote or guard",
       {.date = "120126", .code = "@\x81", .description = "\x94l, \"x\"", .amount = -0.001},
       "12/01/26,2026-12-01,,,'@ü,\"öl, \"\"x\"\"\",,0.00,0.00,,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LedgerData d;
    DataMember m;
    m.patient = 7;
    m.account = "1-1-7";
    m.name = "DOE";
    m.lines = {c.line};
    d.members = {m};
    std::string out;
    append_ledger_csv(d, context_with(utf8), out);
    const std::string start = "45,line,7,1-1-7,DOE,";
    // Must stop the test on failure, since the substr below throws if the text is shorter than the
    // prefix.
    ASSERT_EQ(out.rfind(start, 0), 0u) << out;
    // Cuts at the first line end, which leaves out the balance and aging rows that follow.
    EXPECT_EQ(out.substr(start.size(), out.find("\r\n") - start.size()), c.cells);
  }
}

}  // namespace
}  // namespace kx
