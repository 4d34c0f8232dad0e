#pragma once
// How values are written in the data exports (CSV and JSON): exact amounts,
// dates with their century, and CSV cells a spreadsheet takes as text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// An amount with exactly two decimals, rounded half away from zero from its
// shortest decimal text as the ledger's masks round it: 0.1 + 0.2 is "0.30",
// -20 is "-20.00", and an amount that rounds to zero has no minus sign. Not
// finite: "NaN", "Inf" or "-Inf" (damaged data; kxdata check reports it).
std::string exact_amount(double value);
// Appends exact_amount(value) to out.
void append_exact_amount(double value, std::string& out);
// exact_amount of an amount held exactly in cents below 10^12 (nearly every
// one) written to text, which holds kExactCentsRoom bytes: its length, or 0
// (nothing written) for any other amount.
inline constexpr size_t kExactCentsRoom = 20;
size_t exact_cents_text(double value, char* text);

// Two-digit years below `pivot` are 20xx, the others 19xx.
struct CenturyPivot {
  int pivot = 70;  // 00-69: 2000-2069; 70-99: 1970-1999
};

// The pivot from a setting's text: a whole number 0 to 100 ("" keeps the
// default). Throws RuntimeError naming the setting otherwise.
CenturyPivot century_pivot_from(std::string_view text, std::string_view setting);

// "MMDDYY" as ISO 8601, "YYYY-MM-DD", with the century by the pivot. Empty when
// the text is not six digits naming a day of the calendar.
std::string iso_date(std::string_view mmddyy, CenturyPivot pivot);
// Appends iso_date(mmddyy, pivot) to out; false (nothing appended) when it is empty.
bool append_iso_date(std::string_view mmddyy, CenturyPivot pivot, std::string& out);
// The same written to text (10 bytes).
bool iso_date_text(std::string_view mmddyy, CenturyPivot pivot, char* text);

// Appends one CSV record (RFC 4180): cells separated by commas, ended by CR LF.
// A cell holding a comma, a double quote, CR or LF is quoted, with its quotes
// doubled.
void append_csv_row(const std::vector<std::string>& cells, std::string& out);
void append_csv_row(std::span<const std::string_view> cells, std::string& out);
// Appends one cell of a record, quoted as append_csv_row quotes it (no comma
// before it, no line end after it).
void append_csv_cell(std::string_view cell, std::string& out);

// A text cell as a spreadsheet must show it: one that begins with "=", "+",
// "-" or "@" gets a leading apostrophe, so that it is never run as a formula.
// Amounts are not texts and are written as they are.
std::string csv_text(std::string_view text);

// Appends text (UTF-8) as a JSON string: quoted, with '"', '\\' and every
// control character escaped.
void append_json_string(std::string_view utf8, std::string& out);

// An amount in whole cents as exact_amount shows it (19.999 is 2000); nothing
// for an amount that is not finite or lies beyond 10^15.
std::optional<int64_t> shown_cents(double value);

}  // namespace kx
