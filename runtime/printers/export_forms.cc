/*
 * Writes amounts, dates and text in the exact forms that CSV and JSON output need. The append
 * functions add to the caller's string, and the string-returning amount and date functions wrap
 * them. Amounts held exactly in cents take a short path through held_cents, which exact_cents_text
 * and shown_cents share; other finite amounts below 10^15 are rounded by the mask.
 */
#include "runtime/printers/export_forms.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/values/error.h"
#include "runtime/values/mask.h"
#include "runtime/values/text.h"

namespace kx {

std::string exact_amount(double value) {
  std::string text;
  append_exact_amount(value, text);
  return text;
}

void append_exact_amount(double value, std::string& out) {
  if (!std::isfinite(value)) {
    out += string_form(value);
    return;
  }
  if (std::fabs(value) >= 1e15) {
    // Past what the masks round (no amount of a practice comes near it).
    char text[400];
    // The largest double has 309 whole digits, so with sign, point and cents it fits the 400
    // characters and the result needs no error check.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    out.append(text, r.ptr);
    return;
  }
  char text[kExactCentsRoom];
  // Zero means the amount is not held exactly in cents; nothing has been appended yet and the mask
  // does the rounding.
  if (const size_t n = exact_cents_text(value, text)) {
    out.append(text, n);
    return;
  }
  // Sixteen digit positions hold every amount below 10^15; the mask's
  // leading blanks are taken off again in place.
  const size_t at = out.size();
  const MaskItem item(value);
  append_masked(out, "################.##", std::span<const MaskItem>(&item, 1));
  // The search starts at the old end of out, so blanks the caller had already written stay.
  const size_t digits = out.find_first_not_of(' ', at);
  out.erase(at, (digits == std::string::npos ? out.size() : digits) - at);
}

namespace {

// The cents of an amount (0 or more) below 10^12 that is held exactly in
// cents; nothing for any other.
std::optional<uint64_t> held_cents(double a) {
  // Written as a negation so that NaN is turned away too.
  if (!(a < 1e12)) return std::nullopt;
  // Adding a half rounds to the nearest cent: 0.29 * 100 is slightly under 29 in binary, and plain
  // truncation would give 28.
  const auto cents = static_cast<uint64_t>(a * 100 + 0.5);
  // Dividing back must give the same double. 0.29 passes with 29 cents; 1.005 gives 100 cents,
  // which is 1.00, and is refused.
  if (static_cast<double>(cents) / 100 != a) return std::nullopt;
  return cents;
}

}  // namespace

// Returns the length written, with no terminating null, or 0 when the amount does not qualify.
// text must have room for kExactCentsRoom characters. For -1234.5 the cents are 123450, giving
// "-1234.50" and 8.
size_t exact_cents_text(double value, char* text) {
  // Its digits, as the mask writes an amount it holds exactly: at the most a
  // sign, twelve whole digits and the cents.
  const std::optional<uint64_t> cents = held_cents(std::fabs(value));
  if (!cents) return 0;
  char* at = text;
  if (value < 0 && *cents != 0) *at++ = '-';
  at = std::to_chars(at, text + kExactCentsRoom - 3, *cents / 100).ptr;
  const auto c = static_cast<unsigned>(*cents % 100);
  *at++ = '.';
  *at++ = static_cast<char>('0' + c / 10);
  *at++ = static_cast<char>('0' + c % 10);
  return static_cast<size_t>(at - text);
}

// Empty text keeps the default pivot. Pivot 0 puts all two-digit years in 19xx, 100 puts them all
// in 20xx.
CenturyPivot century_pivot_from(std::string_view text, std::string_view setting) {
  CenturyPivot c;
  if (text.empty()) return c;
  int v = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses trailing characters, as in "30x", which from_chars would otherwise
  // accept as 30.
  if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > 100) {
    throw RuntimeError(std::string(setting) + " must be a whole number from 0 to 100 (two-digit " +
                       "years below it are 20xx), not \"" + std::string(text) + "\"");
  }
  c.pivot = v;
  return c;
}

namespace {

// Does no checking: the caller must already know that both positions exist and hold digits.
int two_digits(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// An invalid date gives an empty string.
std::string iso_date(std::string_view mmddyy, CenturyPivot pivot) {
  std::string out;
  append_iso_date(mmddyy, pivot, out);
  return out;
}

// On false, out is left as it was.
bool append_iso_date(std::string_view mmddyy, CenturyPivot pivot, std::string& out) {
  char text[10];
  if (!iso_date_text(mmddyy, pivot, text)) return false;
  out.append(text, sizeof text);
  return true;
}

// Writes exactly ten characters without a terminating null, and nothing when it returns false.
// "022900" with pivot 50 is 2000, a leap year, and gives "2000-02-29"; with pivot 0 it is 1900 and
// is refused.
bool iso_date_text(std::string_view mmddyy, CenturyPivot pivot, char* text) {
  if (mmddyy.size() != 6) return false;
  for (char c : mmddyy) {
    if (c < '0' || c > '9') return false;
  }
  const int month = two_digits(mmddyy, 0), day = two_digits(mmddyy, 2), yy = two_digits(mmddyy, 4);
  const int year = (yy < pivot.pivot ? 2000 : 1900) + yy;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked first because it indexes kDays below.
  if (month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0)) return false;
  const char iso[10] = {static_cast<char>('0' + year / 1000),
                        static_cast<char>('0' + year / 100 % 10),
                        mmddyy[4], mmddyy[5], '-', mmddyy[0], mmddyy[1], '-', mmddyy[2], mmddyy[3]};
  std::memcpy(text, iso, sizeof iso);
  return true;
}

void append_csv_row(const std::vector<std::string>& cells, std::string& out) {
  std::vector<std::string_view> views(cells.begin(), cells.end());
  append_csv_row(std::span<const std::string_view>(views), out);
}

void append_csv_row(std::span<const std::string_view> cells, std::string& out) {
  for (size_t k = 0; k < cells.size(); ++k) {
    if (k) out += ',';
    append_csv_cell(cells[k], out);
  }
  out += "\r\n";
}

// A cell with a comma, quote or line break is wrapped in quotes and its inner quotes doubled, so
// a"b becomes "a""b". Other cells are copied unchanged.
void append_csv_cell(std::string_view cell, std::string& out) {
  // One pass over the cell (find_first_of would search the four for each byte).
  bool quoted = false;
  for (char ch : cell) {
    if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') {
      quoted = true;
      break;
    }
  }
  if (!quoted) {
    out.append(cell);
    return;
  }
  out += '"';
  for (char ch : cell) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

// Spreadsheets may take a cell with such a first character as a formula; the apostrophe makes it
// text. It would also turn "-5" into "'-5", so amounts should not pass through here.
std::string csv_text(std::string_view text) {
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
    return "'" + std::string(text);
  }
  return std::string(text);
}

void append_json_string(std::string_view utf8, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : utf8) {
    // Where char is signed, bytes from 0x80 up would be negative and be taken for control
    // characters. They are copied as they stand, so the input must already be UTF-8.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

std::optional<int64_t> shown_cents(double value) {
  // Below this limit the cents stay under 10^17, well within int64_t.
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) return std::nullopt;
  if (const std::optional<uint64_t> cents = held_cents(std::fabs(value))) {
    const auto c = static_cast<int64_t>(*cents);
    return value < 0 ? -c : c;
  }
  // Reading the digits back from the written text makes the cents agree with what exact_amount
  // shows: "1234.57" gives 123457, the point being skipped.
  const std::string text = exact_amount(value);
  int64_t cents = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') cents = cents * 10 + (c - '0');
  }
  return text[0] == '-' ? -cents : cents;
}

}  // namespace kx
