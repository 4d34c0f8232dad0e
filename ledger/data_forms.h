#pragma once
// The ledger of an account as data: the rows of the CSV form and the JSON
// document (docs/export.md describes both as the interface they are). Texts
// are converted from the practice's code page to UTF-8, amounts written with
// exactly two decimals, dates as the ledger shows them and in ISO 8601 with
// the century of the pivot.

#include <array>
#include <string>
#include <string_view>

#include "ledger/ledger_data.h"
#include "runtime/values/charset.h"
#include "runtime/printers/export_forms.h"

namespace kx {

struct DataContext {
  CenturyPivot pivot;
  const ByteForms* utf8 = nullptr;  // code page -> UTF-8; unset: texts as stored
  std::string ledger;               // the patient number the ledger is printed for ("57")
  std::string working_date;         // MMDDYY (context field 1)
};


// The CSV form's header row, CR LF ended.
std::string ledger_csv_header();
// Appends the account's rows: one per ledger line, then the labelled rows.
void append_ledger_csv(const LedgerData& data, const DataContext& context, std::string& out);

// The account's CSV rows written as its walk gives them, each straight into
// out: under a date range the period row at the account's start, a row per
// line, each member's total and note rows at his end, the account's labelled
// rows at its end. The same rows as append_ledger_csv of the account read
// whole. The context outlives the writer.
class LedgerCsvRows {
 public:
  LedgerCsvRows(const DataContext& context, const LedgerSelection& selection, std::string& out);
  // The member whose lines follow; the first one started is the account's.
  void start_member(double patient, std::string_view account, std::string_view name);
  void line(const DataLineView& line);
  // The member's balance (under a range his total), then each note line.
  void member_total(double balance);
  void note(std::string_view line);
  // The account's total and, when the medium shows it, the aging, the
  // unapplied credit and the statement sent (MMDDYY, "" none).
  void end_account(double total, const AgingBuckets& aging, double unapplied_credit,
                   bool aging_shown, std::string_view statement_sent);

 private:
  // The cells before a row's kind and after it, up to the member's name.
  void row_start(std::string_view kind, const std::string& whose);
  // A row with only its amount, of the member or the account.
  void amount_row(std::string_view kind, const std::string& whose, double amount);

  const DataContext& c_;
  LedgerSelection selection_;
  std::string& out_;
  bool started_ = false;
  std::string ledger_;   // the ledger cell as written
  std::string account_;  // patient,account,member cells of the account's patient
  std::string member_;   // the same of the member whose lines are written
  std::string line_start_;  // a line row's cells up to its date
};
// Appends the account's JSON document (no line end after it).
void append_ledger_json(const LedgerData& data, const DataContext& context, std::string& out);

// Pieces the aging report shares.
// The text in UTF-8.
std::string utf8_text(std::string_view text, const DataContext& context);
// A date (MMDDYY) as a JSON string in ISO 8601, or null when it is none.
void append_json_date(std::string_view mmddyy, const DataContext& context, std::string& out);
// "current", "31-60", "61-90", "91-120", "over 120" with their amounts as a
// JSON object.
void append_json_aging(const AgingBuckets& aging, std::string& out);
// The five buckets' labels, youngest first, and the buckets in that order.
inline constexpr const char* kBucketLabels[5] = {"current", "31-60", "61-90", "91-120", "over 120"};
inline std::array<double, 5> buckets_in_order(const AgingBuckets& a) {
  return {a.current, a.d31_60, a.d61_90, a.d91_120, a.over120};
}
// MM/DD/YY as the ledger shows a date; "" for none.
std::string shown_date(std::string_view mmddyy);

}  // namespace kx
