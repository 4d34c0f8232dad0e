#pragma once
// Dates MMDDYY with a two-digit year, and aging.
//
// The conversions are pure: they read only their arguments, change nothing and
// never fail. The statement numbers of the date steps (ledger/statements.h:
// kDateKey, kDisplayForm, kSpanEndDate) are recorded by the step that calls them.

#include <string>
#include <string_view>

#include "frame/program.h"

namespace kx {

double date_key(std::string_view date);           // YYMMDD
std::string display_form(std::string_view date);  // MM/DD/YY
int day_of_year(std::string_view date);
int day_count(std::string_view from, std::string_view to);
// The last day (MMDDYY) of a span of `days` days starting on `start`.
std::string span_end_date(std::string_view start, double days);
// Adds amount to the aging bucket chosen by the days from the date to today (field 1).
void place_in_bucket(Program& p, std::string_view date, double amount);

}  // namespace kx
