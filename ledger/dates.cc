// Dates MMDDYY with a two-digit year: keys, display forms, day arithmetic and
// the aging buckets. No century is ever added.
#include "ledger/dates.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/values/text.h"

namespace kx {
namespace {

// Characters start..start+len-1 (from 1) of a date, as mid gives them.
std::string_view part(std::string_view date, int start, int len) {
  const size_t from = static_cast<size_t>(start - 1);
  return from >= date.size() ? std::string_view() : date.substr(from, static_cast<size_t>(len));
}

// The whole value of text: one or two digits are read directly (as
// numeric_value reads them), anything else through numeric_value.
int whole_value(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() == 2 && digit(text[0]) && digit(text[1])) return (text[0] - '0') * 10 + (text[1] - '0');
  if (text.size() == 1 && digit(text[0])) return text[0] - '0';
  return static_cast<int>(to_int32(numeric_value(text)));
}

// Whole numeric value of 1-based characters start..start+len-1 of a date.
int field_value(std::string_view date, int start, int len) { return whole_value(part(date, start, len)); }

// A two-digit year is a leap year when it divides by 4 (00 included).
bool leap(int year) { return year % 4 == 0; }

int year_length(int year) { return leap(year) ? 366 : 365; }

int last_two_value(std::string_view date) {
  return whole_value(date.size() <= 2 ? date : date.substr(date.size() - 2));
}

// Two digits with a leading zero where needed; other values as they are.
std::string two_digits(int v) {
  if (v >= 0 && v < 10) return "0" + std::to_string(v);
  return std::to_string(v);
}

}  // namespace

double date_key(std::string_view date) {
  // Year, month and day: at most six characters, gathered on the stack.
  char key[6];
  const std::string_view year = part(date, 5, 2), month_day = part(date, 1, 4);
  std::copy(year.begin(), year.end(), key);
  std::copy(month_day.begin(), month_day.end(), key + year.size());
  return numeric_value(std::string_view(key, year.size() + month_day.size()));
}

std::string_view display_form(std::string_view date, char (&form)[8]) {
  if (date.size() >= 6) {
    // The usual date of six characters or more: its first six, three pairs.
    const char slashed[8] = {date[0], date[1], '/', date[2], date[3], '/', date[4], date[5]};
    std::copy_n(slashed, 8, form);
    return std::string_view(form, 8);
  }
  size_t k = 0;
  for (const std::string_view piece : {part(date, 1, 2), part(date, 3, 2), part(date, 5, 2)}) {
    if (k > 0) form[k++] = '/';
    for (char c : piece) form[k++] = c;
  }
  return std::string_view(form, k);
}

std::string display_form(std::string_view date) {
  // At most eight characters, gathered on the stack and set in one step.
  char form[8];
  return std::string(display_form(date, form));
}

int day_of_year(std::string_view date) {
  const int month = field_value(date, 1, 2);
  const int day = field_value(date, 3, 2);
  const int year = last_two_value(date);
  if (month <= 1) return day;
  // Days of the months before: a table within the year; a month past 12
  // counts the whole year and 31 days for each month beyond it.
  static constexpr int kBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int leap_day = leap(year) ? 1 : 0;
  if (month <= 12) return day + kBefore[month] + (month > 2 ? leap_day : 0);
  return day + 365 + leap_day + 31 * (month - 13);
}

int day_count(std::string_view from, std::string_view to) {
  const int year_a = last_two_value(from);
  const int year_b = last_two_value(to);
  if (year_a == year_b) return day_of_year(to) - day_of_year(from);
  int days = 0;
  // Whole years strictly between; nothing when the second year is lower.
  if (year_b - year_a != 1)
    for (int y = year_a + 1; y <= year_b - 1; ++y) days += year_length(y);
  return days + year_length(year_a) - day_of_year(from) + day_of_year(to);
}

std::string span_end_date(std::string_view start, double days) {
  int month = field_value(start, 1, 2);
  const int day = field_value(start, 3, 2);
  int year = field_value(start, 5, 2);
  double x = (days - 1) + day;
  while (x > 28) {
    if (month == 2 && year % 4 != 0) x -= 28;
    else if (month == 2 && x > 29) x -= 29;
    else if ((month == 4 || month == 6 || month == 9 || month == 11) && x > 30) x -= 30;
    else if (month != 2 && x > 31) x -= 31;
    else break;
    if (++month == 13) {
      month = 1;
      ++year;
    }
  }
  if (year >= 100) year %= 100;
  return two_digits(month) + two_digits(static_cast<int>(std::trunc(x))) + two_digits(year);
}

void place_in_bucket(const LedgerAccess& p, std::string_view date, double amount) {
  const int days = day_count(date.substr(0, 6), p.ctx[ctx::kWorkingDate]);
  LedgerTotals& t = p.totals;
  if (days > 120) t.over120 += amount;
  else if (days > 90) t.d91_120 += amount;
  else if (days > 60) t.d61_90 += amount;
  else if (days > 30) t.d31_60 += amount;
  else t.current += amount;
}

}  // namespace kx
