#pragma once
// Dates MMDDYY with a two-digit year, and aging.

#include <string>
#include <string_view>

#include "frame/program.h"

namespace kx {

double date_key(Program& p, std::string_view date);           // YYMMDD, statement 190
std::string display_form(Program& p, std::string_view date);  // MM/DD/YY, statement 192
int day_of_year(std::string_view date);
int day_count(std::string_view from, std::string_view to);
std::string span_end_date(Program& p, std::string_view start, double days);  // 233, 234
// Adds amount to the aging bucket chosen by the days from the date to today (field 1).
void place_in_bucket(Program& p, std::string_view date, double amount);

}  // namespace kx
