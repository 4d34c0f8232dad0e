// kxdata aging on the demonstration practice and a generated one: its figures
// are those of the ledger's JSON export and of the screen ledger, account by
// account; an account that does not add up is named, never hidden; the
// options choose and order the accounts; the table keeps 80 columns and its
// amounts whole.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/lifecycle.h"
#include "screens/program.h"
#include "runtime/values/error.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"
#include "tests/support/screen.h"
#include "tests/support/kxdata_run.h"
#include "tools/kxdata/commands.h"

namespace kx {
namespace {

using nlohmann::json;

using Result = test::KxdataResult;

Result kxdata(const std::vector<std::string>& args) { return test::run_kxdata(args); }

// The program run in-process on the practice in dir with these keys, as
// workstation 1, until the keys are used up or it ends.
void run_keys(test::FakeRuntime& rt, const std::string& keys) {
  rt.arg = "1";
  Program p(rt);
  rt.type(keys);
  try {
    start_up(p);
  } catch (const ProgramEnded&) {
  } catch (const test::KeysExhausted&) {
  } catch (const test::HandedOff&) {
  }
}

// "$1,234.50", "-$60.00" as a number.
double money(std::string text) {
  std::erase(text, '$');
  std::erase(text, ',');
  std::erase(text, ' ');
  std::erase(text, '|');
  return std::stod(text);
}

// The figures the screen ledger shows at the end of an account: the balance
// box of the last member (a patient alone) or the family total, the five
// buckets and the unapplied credit line.
struct Shown {
  double balance = 0, credit = 0;
  std::array<double, 5> buckets{};
};

Shown screen_figures(const std::string& dir, double patient) {
  test::FakeRuntime rt(dir);
  const std::string n = std::to_string(static_cast<long>(patient));
  run_keys(rt, n + "V\r" + std::string(60, '\r'));
  const std::string& out = rt.console;
  const size_t totals = out.rfind(std::string(77, '='));
  EXPECT_NE(totals, std::string::npos) << "account " << n;
  Shown s;
  const test::Screen end(out.substr(0, out.find("Press RETURN to continue", totals)));
  const std::string family = end.row(12);
  if (family.find("Total Family Account Balance:") != std::string::npos)
    s.balance = money(family.substr(family.find(':') + 1));
  else {
    // The last balance box: "Balance for NAME", then "|  $AMOUNT |" at column 60.
    const size_t box = out.find('|', out.rfind("Balance for ", totals));
    s.balance = money(out.substr(box + 1, out.find('|', box + 1) - box - 1));
  }
  s.buckets = {money(end.row(15).substr(12, 12)), money(end.row(15).substr(37, 12)),
               money(end.row(15).substr(63, 12)), money(end.row(17).substr(19, 12)),
               money(end.row(17).substr(55, 12))};
  const std::string credit = end.row(20);
  if (credit.rfind("UNAPPLIED CREDIT:", 0) == 0) s.credit = money(credit.substr(17));
  return s;
}

double number(const json& j) { return j.get<double>(); }

// For every account: kxdata aging --json, the JSON export of the "AL" batch
// and (for every stride-th account and every family) the screen ledger give
// the same buckets, credit and balance.
void expect_all_agree(const std::string& dir, size_t stride) {
  const Result aged = kxdata({"aging", "--json", "--all", dir});
  ASSERT_EQ(aged.status, 0) << aged.err;
  const json report = json::parse(aged.out);
  ASSERT_GT(report.at("accounts").size(), 10u);
  EXPECT_EQ(report.at("reconciled"), report.at("checked"));

  test::FakeRuntime rt(dir);
  rt.print_form_given = PrintForm::kJson;
  run_keys(rt, "AL\r\r\r\r\r");
  std::map<double, json> exported;
  for (const std::string& job : rt.print_jobs) {
    const json doc = json::parse(job);
    // A member also printed alone is part of his head's account.
    if (!exported.count(doc.at("ledger").get<double>())) exported[doc.at("ledger").get<double>()] = doc;
  }

  // One row per account: every ledger printed except a member printed again
  // on his own after his family's.
  std::set<double> members;
  for (const auto& [patient, doc] : exported)
    for (size_t m = 1; m < doc.at("members").size(); ++m) members.insert(doc.at("members")[m].at("patient").get<double>());
  EXPECT_EQ(report.at("accounts").size(), exported.size() - members.size());

  size_t k = 0, on_screen = 0;
  for (const json& a : report.at("accounts")) {
    const double patient = a.at("patient").get<double>();
    SCOPED_TRACE("account " + a.at("account").get<std::string>());
    ASSERT_TRUE(exported.count(patient));
    const json& e = exported[patient];
    EXPECT_EQ(e.at("members").size(), a.at("members").get<size_t>());
    EXPECT_EQ(number(e.at("total")), number(a.at("balance")));
    EXPECT_EQ(number(e.at("unapplied_credit")), number(a.at("unapplied_credit")));
    for (const char* b : {"current", "31-60", "61-90", "91-120", "over 120"})
      EXPECT_EQ(number(e.at("aging").at(b)), number(a.at("aging").at(b))) << b;
    if (k++ % stride != 0 && !a.at("family").get<bool>()) continue;
    ++on_screen;
    const Shown s = screen_figures(dir, patient);
    EXPECT_EQ(s.balance, number(a.at("balance")));
    if (number(a.at("unapplied_credit")) > 0.001) {
      EXPECT_EQ(s.credit, number(a.at("unapplied_credit")));
    }
    const char* names[] = {"current", "31-60", "61-90", "91-120", "over 120"};
    for (size_t b = 0; b < 5; ++b) EXPECT_EQ(s.buckets[b], number(a.at("aging").at(names[b]))) << names[b];
  }
  EXPECT_GT(on_screen, 5u);
}

TEST(KxdataAging, TheDemoPracticeAgesAsItsExportAndItsScreensShow) {
  test::TempDir dir;
  test::write_practice(dir.path(), test::demo_practice());
  expect_all_agree(dir.path(), 3);
}

TEST(KxdataAging, AGeneratedPracticeAgesAsItsExportAndItsScreensShow) {
  test::TempDir dir;
  const Result g = kxdata({"generate", "--patients", "400", "--family-share", "0.3", "--seed", "7",
                           "--date", test::kDemoDate, dir.file("g")});
  ASSERT_EQ(g.status, 0) << g.err;
  expect_all_agree(dir.file("g"), 25);
}

// A practice described as kxdata build reads it: each patient's transactions.
json practice(const json& patients) {
  return {{"context", {{"working_date", "122226"}}}, {"doctors", {"DR ONE"}}, {"patients", patients}};
}

std::string built(test::TempDir& dir, const json& description) {
  const std::string path = dir.file("p.json");
  std::ofstream(path) << description.dump();
  const Result b = kxdata({"build", path, dir.file("p")});
  EXPECT_EQ(b.status, 0) << b.err;
  return dir.file("p");
}

json charge(const std::string& date, double amount, double open = 0) {
  return {{"file", "TRANSRC2"}, {"date", date}, {"code", "99213"}, {"description", "VISIT"},
          {"amount", amount}, {"open", open}};
}
json payment(const std::string& date, double amount, int type = 1) {
  return {{"file", "PAYMENTS"}, {"date", date}, {"amount", amount}, {"type", type}};
}

TEST(KxdataAging, AnAccountThatDoesNotAddUpIsNamedInTheReportAndByCheck) {
  // Half cents in two buckets: each shows 0.01, the balance 0.01. Only damaged
  // data (or an engine fault) can do this; it is reported, not smoothed over.
  test::TempDir dir;
  const std::string p = built(dir, practice({{{"id", "a"}, {"name", "ALPHA, ANN"},
                                              {"transactions", {charge("122026", 0.005), charge("060126", 0.005)}}},
                                             {{"id", "b"}, {"name", "BETA, BOB"},
                                              {"transactions", {charge("122026", 10)}}}}));
  const Result table = kxdata({"aging", p});
  EXPECT_EQ(table.status, 1);
  EXPECT_NE(table.out.find("1 of 2 accounts reconcile"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("DOES NOT RECONCILE 1-1-1: buckets add up to 0.02, balance 0.01"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.err.find("account 1-1-1 does not reconcile"), std::string::npos);
  const json j = json::parse(kxdata({"aging", "--json", p}).out);
  EXPECT_EQ(j.at("mismatches").size(), 1u);
  EXPECT_FALSE(j.at("accounts")[0].at("reconciled").get<bool>() &&
               j.at("accounts")[1].at("reconciled").get<bool>());
  const json check = json::parse(kxdata({"check", "--json", p}).out);
  bool failed = false;
  for (const json& l : check.at("lines"))
    if (l.at("check") == "aging")
      failed = l.at("status") == "FAIL" &&
               l.at("reason").get<std::string>().find("1 of 2 accounts reconcile") != std::string::npos;
  EXPECT_TRUE(failed) << check.dump(1);
}

// Amounts no ledger can show (damaged data: here far past 10^15) make no
// figure of their own: the account is named as not adding up, and the
// practice's totals are not a number either; nothing overflows.
TEST(KxdataAging, AnAmountThatIsNoNumberIsNamedAndNothingOverflows) {
  test::TempDir dir;
  const std::string p = built(dir, practice({{{"id", "a"}, {"name", "ALPHA, ANN"},
                                              {"transactions", {charge("122026", 1e300), charge("060126", 1e300)}}},
                                             {{"id", "b"}, {"name", "BETA, BOB"},
                                              {"transactions", {charge("122026", 10)}}}}));
  const Result table = kxdata({"aging", p});
  EXPECT_EQ(table.status, 1);
  EXPECT_NE(table.out.find("1 of 2 accounts reconcile"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("DOES NOT RECONCILE 1-1-1: balance is not a number"), std::string::npos)
      << table.out;
}

TEST(KxdataAging, OptionsChooseAndOrderTheAccounts) {
  test::TempDir dir;
  const std::string p = built(
      dir, practice({
               {{"id", "a"}, {"name", "OLD, OWEN"}, {"transactions", {charge("010126", 20)}}},      // over 120
               {{"id", "b"}, {"name", "NEW, NORA"}, {"transactions", {charge("121526", 500)}}},     // current
               {{"id", "c"}, {"name", "MID, MAX"}, {"transactions", {charge("100526", 80)}}},       // 61-90
               {{"id", "d"}, {"name", "PAID, PAM"},
                {"transactions", {charge("100526", 80, -1), payment("110126", 80)}}},               // all 0
               {{"id", "e"}, {"name", "ADJ, AL"},
                {"transactions", {charge("100526", 80), payment("110126", 30), payment("120126", 5, 11)}}},
           }));
  auto accounts = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"aging", "--csv"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(p);
    const Result r = kxdata(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("account,", 0) == 0) names.push_back(line.substr(line.find(',', 8) + 1).substr(0, 6));
    return names;
  };
  // Oldest first; the account with nothing left is not listed.
  EXPECT_EQ(accounts({}), (std::vector<std::string>{"1-1-1,", "1-1-3,", "1-1-5,", "1-1-2,"}));
  EXPECT_EQ(accounts({"--all", "--order", "account"}),
            (std::vector<std::string>{"1-1-1,", "1-1-2,", "1-1-3,", "1-1-4,", "1-1-5,"}));
  EXPECT_EQ(accounts({"--order", "balance"}), (std::vector<std::string>{"1-1-2,", "1-1-3,", "1-1-5,", "1-1-1,"}));
  EXPECT_EQ(accounts({"--over", "60"}), (std::vector<std::string>{"1-1-1,", "1-1-3,", "1-1-5,"}));
  EXPECT_EQ(accounts({"--over", "120"}), (std::vector<std::string>{"1-1-1,"}));
  EXPECT_EQ(accounts({"--min-balance", "50"}), (std::vector<std::string>{"1-1-3,", "1-1-2,"}));
  EXPECT_EQ(accounts({"--min-balance", "45"}), (std::vector<std::string>{"1-1-3,", "1-1-5,", "1-1-2,"}));
  // A later working date ages everything on.
  EXPECT_EQ(accounts({"--date", "063027", "--over", "120"}),
            (std::vector<std::string>{"1-1-2,", "1-1-3,", "1-1-5,", "1-1-1,"}));

  // The last payment is the latest payment, an adjustment left out.
  const json j = json::parse(kxdata({"aging", "--json", "--order", "account", p}).out);
  EXPECT_EQ(j.at("accounts")[3].at("last_payment"), "2026-11-01");
  EXPECT_EQ(j.at("totals").at("balance").get<double>(), 20 + 500 + 80 + 45);

  EXPECT_EQ(kxdata({"aging", "--over", "45", p}).status, 2);
  EXPECT_EQ(kxdata({"aging", "--date", "023026", p}).status, 2);
  EXPECT_EQ(kxdata({"aging", "--order", "size", p}).status, 2);
}

TEST(KxdataAging, TheTableKeeps80ColumnsAndNeverCutsAnAmount) {
  test::TempDir dir;
  const std::string p = built(
      dir, practice({{{"id", "a"}, {"name", "LONGFAMILYNAME, MAXI"},
                      {"transactions", {charge("121526", 123456.78)}}},
                     {{"id", "b"}, {"name", "MÜLLER, JÖRG"}, {"transactions", {charge("010126", 7.5)}}}}));
  const Result r = kxdata({"aging", p});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string line;
  size_t rows = 0;
  while (std::getline(in, line)) {
    size_t width = 0;
    for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(width, 80u) << line;
    ++rows;
  }
  EXPECT_GE(rows, 5u);
  EXPECT_NE(r.out.find("123,456.78"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("JÖRG MÜLLER"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1-1-1   MAXI LONGFAMILYNAME"), std::string::npos) << r.out;
  const Result wide = kxdata({"aging", "--wide", p});
  EXPECT_NE(wide.out.find("Credit"), std::string::npos);
  EXPECT_NE(wide.out.find("Last pmt"), std::string::npos);
}

}  // namespace
}  // namespace kx
