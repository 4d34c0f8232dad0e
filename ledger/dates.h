#pragma once
// Dates MMDDYY with a two-digit year, and aging.
//
// The conversions are pure: they read only their arguments, change nothing and
// never fail. The statement numbers of the date steps (ledger/statements.h:
// kDateKey, kDisplayForm, kSpanEndDate) are recorded by the step that calls them.

#include <string>
#include <string_view>

#include "ledger/ledger_access.h"

namespace kx {

// date_key: characters 5-6 and 1-4 of MMDDYY read as the number YYMMDD (a
// shorter or damaged date gives what numeric_value makes of what is there).
// display_form: characters 1-2, 3-4 and 5-6 joined by "/" ("//" for "").
// Both throw nothing.
double date_key(std::string_view date);           // YYMMDD
std::string display_form(std::string_view date);  // MM/DD/YY
// The same written to form, which holds 8 bytes; the text is a view of form.
std::string_view display_form(std::string_view date, char (&form)[8]);
// Month and day of MMDDYY counted from January 1, with the leap rule of the
// last two characters (a year divisible by 4, 00 included). Month and day are
// not checked. Pure; throws nothing.
int day_of_year(std::string_view date);
// Days from one MMDDYY date to another; within one year negative when to lies
// before from. When to's year is below from's, to counts as lying in the
// year after from's (no century). Pure; throws nothing.
int day_count(std::string_view from, std::string_view to);
// The MMDDYY of the last day of a span of days days (from 1) starting at start,
// crossing months and years (the year taken modulo 100). Throws nothing.
std::string span_end_date(std::string_view start, double days);
// Adds amount to the aging bucket chosen by the days from the date to today (field 1).
// More than 120, 90, 60 or 30 days go to over 120, 91-120, 61-90 or 31-60;
// the rest (a date after today included) to current. Reads context field 1 and
// the first six characters of date; changes that one bucket of p.totals.
// Throws nothing.
void place_in_bucket(const LedgerAccess& p, std::string_view date, double amount);

}  // namespace kx
