/*
 * Turns amounts, dates and text into forms for CSV and JSON output. Amounts become plain
 * two-decimal text, and shown_cents takes its cents from that same text so that the two agree.
 * iso_date needs a century pivot, which century_pivot_from reads from a setting. The row and JSON
 * writers append to the caller's string and keep what it already holds.
 */
#include "runtime/export_forms.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "runtime/error.h"
#include "runtime/mask.h"
#include "runtime/text.h"

namespace kx {

std::string exact_amount(double value) {
  if (!std::isfinite(value)) return string_form(value);
  if (std::fabs(value) >= 1e15) {
    // Past what the masks round (no amount of a practice comes near it).
    char text[400];
    // The largest double has 309 digits before the point, so the sign, point and two decimals
    // still fit in 400 bytes.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, r.ptr);
  }
  // Sixteen digit positions hold every amount below 10^15.
  std::string text;
  text.reserve(20);
  const MaskItem item(value);
  append_masked(text, "################.##", std::span<const MaskItem>(&item, 1));
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

CenturyPivot century_pivot_from(std::string_view text, std::string_view setting) {
  CenturyPivot c;
  if (text.empty()) return c;
  int v = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "50x";
  // a number too large for int shows in ec.
  if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > 100) {
    throw RuntimeError(std::string(setting) + " must be a whole number from 0 to 100 (two-digit " +
                       "years below it are 20xx), not \"" + std::string(text) + "\"");
  }
  c.pivot = v;
  return c;
}

namespace {

int two_digits(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::string iso_date(std::string_view mmddyy, CenturyPivot pivot) {
  if (mmddyy.size() != 6) return "";
  for (char c : mmddyy) {
    if (c < '0' || c > '9') return "";
  }
  const int month = two_digits(mmddyy, 0), day = two_digits(mmddyy, 2), yy = two_digits(mmddyy, 4);
  // With pivot 50, 49 becomes 2049 and 50 becomes 1950. The century must be settled before the day
  // check: 022900 is valid in 2000 but not in 1900.
  const int year = (yy < pivot.pivot ? 2000 : 1900) + yy;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return "";
  if (day > kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0)) return "";
  char out[11];
  out[0] = static_cast<char>('0' + year / 1000);
  out[1] = static_cast<char>('0' + year / 100 % 10);
  out[2] = mmddyy[4];
  out[3] = mmddyy[5];
  out[4] = '-';
  out[5] = mmddyy[0];
  out[6] = mmddyy[1];
  out[7] = '-';
  out[8] = mmddyy[2];
  out[9] = mmddyy[3];
  out[10] = '\0';
  return std::string(out, 10);
}

void append_csv_row(const std::vector<std::string>& cells, std::string& out) {
  std::vector<std::string_view> views(cells.begin(), cells.end());
  append_csv_row(std::span<const std::string_view>(views), out);
}

void append_csv_row(std::span<const std::string_view> cells, std::string& out) {
  for (size_t k = 0; k < cells.size(); ++k) {
    if (k) out += ',';
    const std::string_view c = cells[k];
    // One pass over the cell (find_first_of would search the four for each byte).
    bool quoted = false;
    for (char ch : c) {
      if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') {
        quoted = true;
        break;
      }
    }
    if (!quoted) {
      out.append(c);
      continue;
    }
    out += '"';
    for (char ch : c) {
      // Quotes inside a quoted cell are doubled: a"b is written as "a""b".
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  out += "\r\n";
}

// Spreadsheets can take these leading characters as the start of a formula; the apostrophe keeps
// the cell text. append_csv_row does not add it, so a cell that needs it must pass through here
// first.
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
    // Where char is signed, bytes from 0x80 up would compare below 0x20 and be escaped; unsigned,
    // they pass through unchanged as UTF-8.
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
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) return std::nullopt;
  const std::string text = exact_amount(value);
  int64_t cents = 0;
  for (char c : text) {
    // Dropping the point gives cents because the text has two decimals: "-12.34" collects 1234 and
    // returns -1234. Below 10^15 the total stays under about 10^17, well inside int64_t.
    if (c >= '0' && c <= '9') cents = cents * 10 + (c - '0');
  }
  return text[0] == '-' ? -cents : cents;
}

}  // namespace kx
