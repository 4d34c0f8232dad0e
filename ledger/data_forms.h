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
#include "runtime/charset.h"
#include "runtime/export_forms.h"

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
