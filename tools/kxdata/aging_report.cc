// kxdata aging: its options, and the report as a table, as CSV and as JSON.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "ledger/data_forms.h"
#include "runtime/values/charset.h"
#include "runtime/printers/export_forms.h"
#include "runtime/settings.h"
#include "runtime/values/text.h"
#include "tools/kxdata/aging.h"
#include "tools/kxdata/check.h"

namespace kxdata {

namespace {

// Turns the command line into aging options, has the practice aged, and writes the one resulting
// report in one of three forms. cmd_aging parses first, then locates the practice, then calls
// age_accounts, so a usage error is answered before a file is looked for. The writers only read
// the report: filtering, ordering and totals are already done, and they share small helpers for
// amounts, numbers and dates. The listed accounts drive the rows and totals, while the counts of
// reconciled accounts come from every account read, so the two can differ under a filter.
constexpr int kTableWidth = 80;

// Cents with two decimals; with thousands separators for the table.
std::string amount(int64_t c, bool separators = false) {
  // Starts at the decimal point, three characters from the end, and steps left by three, inserting
  // a comma while more than three digits remain. The sign is not counted as a digit: -12345.00
  // becomes -12,345.00, but -123.45 stays as it is instead of becoming -,123.45.
  std::string text = cents_text(c);
  if (separators) {
    const size_t digits_from = c < 0 ? 1 : 0;
    for (size_t at = text.size() - 3; at > digits_from + 3; at -= 3) text.insert(at - 3, ",");
  }
  return text;
}

void append_number(long n, std::string& out) {
  // Room for the longest 64-bit value, 20 characters with its sign. to_chars writes no terminating
  // zero, so the end comes from r.ptr.
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, n);
  out.append(text, r.ptr);
}

// Characters of UTF-8 text (not its bytes), and its first n characters.
size_t characters(const std::string& s) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so each character counts once at
  // its lead byte: a two-byte accented letter adds 1.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}
std::string first_characters(const std::string& s, size_t n) {
  size_t k = 0, seen = 0;
  for (; k < s.size(); ++k) {
    // Stops at the lead byte of character n + 1, not right after the lead byte of character n, so
    // the last character kept has all its bytes. Text of n characters or fewer comes back whole.
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80 && seen++ == n) break;
  }
  return s.substr(0, k);
}
std::string padded(const std::string& s, size_t width, bool right) {
  const size_t n = characters(s);
  // Text already at or over the width is returned uncut; a caller that needs a limit cuts it with
  // first_characters first.
  if (n >= width) return s;
  const std::string blanks(width - n, ' ');
  return right ? blanks + s : s + blanks;
}

std::string iso(const std::string& mmddyy, const AgingReport& r) { return kx::iso_date(mmddyy, r.pivot); }

// The order here must match the order in which write_aging_csv appends its cells, for account rows
// and the total row alike; nothing else ties the names to the values.
const char* kCsvColumns[] = {"row", "patient", "account", "name", "doctor", "family", "members",
                             "current", "31-60", "61-90", "91-120", "over 120",
                             "unapplied credit", "balance", "statement sent", "last payment",
                             "reconciled"};

}  // namespace

// Works in two passes: all figures are first turned into text, since the column widths depend on
// the longest of them, and only then is a line written. An empty list still gives the headings and
// a total row.
void write_aging_table(const AgingReport& r, bool wide, std::ostream& out) {
  std::vector<std::string> heads = {"Current", "31-60", "61-90", "91-120", "Over 120", "Balance"};
  if (wide) heads.insert(heads.end(), {"Credit", "Statement", "Last pmt"});
  // Each row's figures as shown, the totals last.
  std::vector<std::vector<std::string>> cells;
  // The order must be that of the headings: balance directly after the buckets, and credit and the
  // dates only when wide. Every row thus has as many cells as there are headings, which the
  // indexing of widths by cell relies on.
  auto figures = [&](const std::array<int64_t, 5>& b, int64_t credit, int64_t balance,
                     const std::string& sent, const std::string& paid) {
    std::vector<std::string> f;
    for (int64_t v : b) f.push_back(amount(v, true));
    f.push_back(amount(balance, true));
    if (wide) f.insert(f.end(), {amount(credit, true), kx::shown_date(sent), kx::shown_date(paid)});
    return f;
  };
  for (const AgingAccount& a : r.accounts)
    cells.push_back(figures(a.buckets, a.credit, a.balance, a.statement_sent, a.last_payment));
  // Being last, the totals leave cells[k] matching r.accounts[k] and are reached with
  // cells.back().
  cells.push_back(figures(r.buckets, r.credit, r.balance, "", ""));

  std::vector<size_t> widths;
  for (const std::string& h : heads) widths.push_back(h.size());
  for (const auto& row : cells)
    for (size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], row[k].size());
  size_t account_width = 7;
  for (const AgingAccount& a : r.accounts) account_width = std::max(account_width, a.account.size());
  size_t used = account_width;
  // The extra 1 is the blank that line() puts before each figure.
  for (size_t w : widths) used += w + 1;
  // The name takes what the amounts leave of the line; amounts are never cut.
  // --wide gives up the 80 columns for a name of at least 16.
  const size_t least = wide ? 16 : 4;
  // With every column at its heading's width, the narrow table uses 7 + 44 = 51, which leaves 28
  // for the name. At 76 used, 76 + 1 + 4 passes 80, so the name gets 4 and the line runs to 81.
  // Comparing the sum before subtracting matters because the values are unsigned: a used width
  // over 79 would wrap to a huge name width.
  const size_t name_width = used + 1 + least <= kTableWidth ? kTableWidth - used - 1 : least;

  out << "Accounts receivable aged to " << kx::shown_date(r.date) << " (" << iso(r.date, r)
      << "), " << r.accounts.size() << " accounts\n";
  auto line = [&](const std::string& account, const std::string& name,
                  const std::vector<std::string>& f) {
    // The name is cut before it is padded, as padded never shortens; both count characters, so
    // accented names keep the columns aligned.
    std::string text = padded(account, account_width, false) + " " +
                       padded(first_characters(name, name_width), name_width, false);
    for (size_t k = 0; k < f.size(); ++k) text += " " + padded(f[k], widths[k], true);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << "\n";
  };
  line("Account", "Name", heads);
  for (size_t k = 0; k < r.accounts.size(); ++k) line(r.accounts[k].account, r.accounts[k].name, cells[k]);
  line("TOTAL", std::to_string(r.accounts.size()) + " accounts", cells.back());
  // Both counts cover every account read, so they can exceed the number of rows above, and an
  // account named below need not be among those rows.
  out << r.checked - static_cast<long>(r.mismatched.size()) << " of " << r.checked
      << " accounts reconcile\n";
  for (const AgingAccount& a : r.mismatched)
    out << "DOES NOT RECONCILE " << a.account << ": " << a.mismatch << "\n";
}

void write_aging_csv(const AgingReport& r, std::ostream& out) {
  std::string text;
  text.reserve(128 * (r.accounts.size() + 2));  // about a row's length
  kx::append_csv_row(std::vector<std::string>(std::begin(kCsvColumns), std::end(kCsvColumns)), text);
  // The figures from the buckets on, each cell after a comma.
  auto figures = [&](const std::array<int64_t, 5>& buckets, int64_t credit, int64_t balance) {
    // Starts with a comma because both callers stop right after the members cell without one.
    for (int64_t b : buckets) {
      text += ',';
      append_cents(b, text);
    }
    text += ',';
    append_cents(credit, text);
    text += ',';
    append_cents(balance, text);
  };
  for (const AgingAccount& a : r.accounts) {
    text += "account,";
    kx::append_csv_cell(kx::string_form(a.patient), text);
    text += ',';
    kx::append_csv_cell(a.account, text);
    text += ',';
    kx::append_csv_cell(kx::csv_text(a.name), text);
    text += ',';
    append_number(a.doctor, text);
    text += a.family ? ",yes," : ",no,";
    append_number(a.members, text);
    figures(a.buckets, a.credit, a.balance);
    text += ',';
    kx::append_iso_date(a.statement_sent, r.pivot, text);
    text += ',';
    kx::append_iso_date(a.last_payment, r.pivot, text);
    text += a.mismatch.empty() ? ",yes\r\n" : ",no\r\n";
  }
  // The empty cells keep the total row at the 17 columns of the header: patient and account are
  // blank, the name cell holds the count, then doctor, family and members are blank.
  text += "total,,,";
  append_number(static_cast<long>(r.accounts.size()), text);
  text += " accounts,,,";
  figures(r.buckets, r.credit, r.balance);
  // Looks at all accounts read, so the total can say no while every row listed says yes.
  text += r.mismatched.empty() ? ",,,yes\r\n" : ",,,no\r\n";
  out << text;
}

void write_aging_json(const AgingReport& r, std::ostream& out) {
  auto buckets = [](const std::array<int64_t, 5>& b, std::string& s) {
    s += '{';
    for (size_t k = 0; k < 5; ++k) {
      if (k) s += ',';
      kx::append_json_string(kx::kBucketLabels[k], s);
      s += ':';
      append_cents(b[k], s);
    }
    s += '}';
  };
  auto date = [&](const std::string& mmddyy, std::string& s) {
    const size_t at = s.size();
    s += '"';
    // The opening quote is already written when the date turns out to be missing; it is then
    // replaced, giving a bare null instead of an empty string. This relies on append_iso_date
    // adding nothing when it returns false.
    if (kx::append_iso_date(mmddyy, r.pivot, s)) s += '"';
    else s.replace(at, 1, "null");
  };
  std::string s = "{\"date\":";
  date(r.date, s);
  s += ",\"accounts\":[";
  for (size_t k = 0; k < r.accounts.size(); ++k) {
    const AgingAccount& a = r.accounts[k];
    s += k ? ",\n  " : "\n  ";
    s += "{\"patient\":";
    s += kx::string_form(a.patient);
    s += ",\"account\":";
    kx::append_json_string(a.account, s);
    s += ",\"name\":";
    kx::append_json_string(a.name, s);
    s += ",\"doctor\":";
    append_number(a.doctor, s);
    s += a.family ? ",\"family\":true" : ",\"family\":false";
    s += ",\"members\":";
    append_number(a.members, s);
    s += ",\"aging\":";
    buckets(a.buckets, s);
    s += ",\"unapplied_credit\":";
    append_cents(a.credit, s);
    s += ",\"balance\":";
    append_cents(a.balance, s);
    s += ",\"statement_sent\":";
    date(a.statement_sent, s);
    s += ",\"last_payment\":";
    date(a.last_payment, s);
    s += ",\"reconciled\":";
    s += a.mismatch.empty() ? "true" : "false";
    s += '}';
  }
  s += "],\n \"totals\":{\"accounts\":" + std::to_string(r.accounts.size()) + ",\"aging\":";
  buckets(r.buckets, s);
  // amount is called without separators here: a comma inside a number would break the JSON.
  s += ",\"unapplied_credit\":" + amount(r.credit) + ",\"balance\":" + amount(r.balance) + "},\n";
  s += " \"checked\":" + std::to_string(r.checked) +
       ",\"reconciled\":" + std::to_string(r.checked - static_cast<long>(r.mismatched.size())) +
       ",\"mismatches\":[";
  for (size_t k = 0; k < r.mismatched.size(); ++k) {
    if (k) s += ',';
    s += "{\"account\":";
    kx::append_json_string(r.mismatched[k].account, s);
    s += ",\"reason\":";
    kx::append_json_string(r.mismatched[k].mismatch, s);
    s += '}';
  }
  s += "]}\n";
  out << s;
}

int cmd_aging(const std::vector<std::string>& a, const std::string& code_page, std::ostream& out,
              std::ostream& err) {
  static const char* kUsage =
      "aging takes [--date MMDDYY] [--min-balance AMOUNT] [--over 0|30|60|90|120] [--doctor N]\n"
      "  [--order oldest|balance|account|name] [--all] [--wide | --csv | --json] DIR";
  auto usage = [&](const std::string& why) {
    err << "kxdata: " << why << "\n" << "kxdata: " << kUsage << "\n";
    return 2;
  };
  AgingOptions o;
  enum { kTable, kWide, kCsv, kJson } form = kTable;
  std::string dir;
  try {
    // Must come before the arguments are read, since --date is checked with this pivot. A bad
    // setting is answered as a usage error.
    o.pivot = kx::century_pivot_from(kx::settings_from_environment().century_pivot,
                                     "KX_CENTURY_PIVOT");
  } catch (const std::exception& e) {
    return usage(e.what());
  }
  o.code_page = code_page;
  for (size_t k = 0; k < a.size(); ++k) {
    const std::string& opt = a[k];
    const bool has_value = k + 1 < a.size();
    char* end = nullptr;
    if (opt == "--date") {
      if (!has_value || kx::iso_date(a[k + 1], o.pivot).empty()) return usage("--date takes MMDDYY");
      o.date = a[++k];
    } else if (opt == "--min-balance") {
      const double v = has_value ? std::strtod(a[k + 1].c_str(), &end) : 0;
      // The order of the tests matters: without a value, end is still null and must not be read.
      // The test for an empty argument is needed because strtod stops at once on "" and leaves
      // *end at zero, as if a number had been read in full.
      if (!has_value || *end || a[k + 1].empty() || !kx::shown_cents(v))
        return usage("--min-balance takes an amount");
      o.min_balance = *kx::shown_cents(v);
      ++k;
    } else if (opt == "--over") {
      const long v = has_value ? std::strtol(a[k + 1].c_str(), &end, 10) : -1;
      if (!has_value || *end || (v != 0 && v != 30 && v != 60 && v != 90 && v != 120))
        return usage("--over takes 0, 30, 60, 90 or 120");
      o.over_days = static_cast<int>(v);
      ++k;
    } else if (opt == "--doctor") {
      const long v = has_value ? std::strtol(a[k + 1].c_str(), &end, 10) : 0;
      if (!has_value || *end || v < 1 || v > 99) return usage("--doctor takes a doctor number");
      o.doctor = static_cast<int>(v);
      ++k;
    } else if (opt == "--order") {
      // A missing value becomes "", which matches no order and so ends in the usage message.
      const std::string v = has_value ? a[++k] : "";
      if (v == "oldest") o.order = AgingOrder::kOldest;
      else if (v == "balance") o.order = AgingOrder::kBalance;
      else if (v == "account") o.order = AgingOrder::kAccount;
      else if (v == "name") o.order = AgingOrder::kName;
      else return usage("--order takes oldest, balance, account or name");
    } else if (opt == "--all") {
      o.all = true;
    } else if (opt == "--wide" || opt == "--csv" || opt == "--json") {
      // The three forms share one variable, so the last one given wins.
      form = opt == "--wide" ? kWide : opt == "--csv" ? kCsv : kJson;
    } else if (dir.empty() && opt.rfind("--", 0) != 0) {
      // Only the first argument without a leading -- is taken; a second one falls through to the
      // unknown option message.
      dir = opt;
    } else {
      return usage("unknown option " + opt);
    }
  }
  if (dir.empty()) return usage("aging takes DIR");
  CheckReport located;
  const PracticeDirs dirs = locate_practice(dir, located);
  if (located.failed()) {
    // Only the failures are printed. A warning, such as a folder without a context file, neither
    // stops the command nor shows.
    for (const CheckLine& l : located.lines)
      if (l.status == Status::kFail) err << "kxdata: " << l.reason << "\n";
    return 1;
  }
  // The report is complete before a writer runs, so an exception from here passes to the caller
  // with nothing yet on out.
  const AgingReport report = age_accounts(dirs, o);
  if (form == kCsv) write_aging_csv(report, out);
  else if (form == kJson) write_aging_json(report, out);
  else write_aging_table(report, form == kWide, out);
  // Written for every form, and on err so that CSV or JSON on out stays parseable. The CSV rows
  // say only yes or no, so with --csv the reason appears only here.
  for (const AgingAccount& m : report.mismatched)
    err << "kxdata: account " << m.account << " does not reconcile: " << m.mismatch << "\n";
  return report.mismatched.empty() ? 0 : 1;
}

}  // namespace kxdata
