#include "ledger/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixture.h"

namespace kx::test {
namespace {

class DatesTest : public ProgramTest {};

TEST_F(DatesTest, DateKeyIsYymmddAndIgnoresTheSpanDays) {
  struct Case {
    const char* date;
    double key;
  } cases[] = {{"092292", 920922}, {"092292005", 920922}, {"010100", 101},
               {"123199", 991231}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(date_key(c.date), c.key);
  }
}

TEST_F(DatesTest, DisplayFormSlashesTheCharacters) {
  EXPECT_EQ(display_form("092292"), "09/22/92");
  EXPECT_EQ(display_form("092292005"), "09/22/92");
  EXPECT_EQ(display_form("0922"), "09/22/");
}

TEST_F(DatesTest, DayOfYearFollowsTheLeapRuleOnTheTwoDigitYear) {
  struct Case {
    const char* date;
    int day;
  } cases[] = {{"010192", 1},   {"013192", 31},  {"030192", 61},
               {"030193", 60},  {"123100", 366}, {"123199", 365},
               {"022900", 60},  {"123192", 366}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(day_of_year(c.date), c.day);
  }
}

TEST_F(DatesTest, DayCountAcrossYearsAndBackwards) {
  struct Case {
    const char* from;
    const char* to;
    int days;
  } cases[] = {
      {"120191", "010592", 35},   // consecutive years
      {"010592", "010192", -4},   // same year, earlier
      {"122899", "010300", 6},    // 99 to 00 counts as consecutive
      {"010190", "010192", 730},  // whole year 91 in between
      {"010189", "010193", 1461}, // 90, 91 and leap 92 in between
      {"123192", "123192", 0},
      // A lower two-digit year that is not 00 after 99 still counts as if it
      // lay in the year after the first: 365 - 1 + 1.
      {"010195", "010190", 365},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(day_count(c.from, c.to), c.days);
  }
}

TEST_F(DatesTest, SpanEndDateIsTheLastDayOfTheSpan) {
  struct Case {
    const char* start;
    double days;
    const char* end;
  } cases[] = {
      {"013092", 3, "020192"}, {"022892", 2, "022992"}, {"022893", 2, "030193"},
      {"123199", 2, "010100"}, {"091592", 1, "091592"}, {"090192", 0, "090092"},
      {"043092", 2, "050192"}, {"123192", 32, "013193"}, {"010192", 366, "123192"},
      {"022800", 2, "022900"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " + " + std::to_string(c.days));
    EXPECT_EQ(span_end_date(c.start, c.days), c.end);
  }
}

TEST_F(DatesTest, BucketsByAgeAgainstTodayFromTheContext) {
  ASSERT_EQ(p.ctx[ctx::kWorkingDate], "123192");
  struct Case {
    const char* date;
    double LedgerTotals::*bucket;
  } cases[] = {
      {"120192", &LedgerTotals::current},  // 30 days
      {"113092", &LedgerTotals::d31_60},   // 31
      {"110192", &LedgerTotals::d31_60},   // 60
      {"103192", &LedgerTotals::d61_90},   // 61
      {"100292", &LedgerTotals::d61_90},   // 90
      {"100192", &LedgerTotals::d91_120},  // 91
      {"090292", &LedgerTotals::d91_120},  // 120
      {"090192", &LedgerTotals::over120},  // 121
      {"123192", &LedgerTotals::current},  // today
      // A date in a later two-digit year counts as lying before today's
      // following year: 730 days.
      {"010193", &LedgerTotals::over120},
      {"092292005", &LedgerTotals::d91_120},  // a span ages by its first day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    p.totals = LedgerTotals{};
    place_in_bucket(p, c.date, 25);
    EXPECT_EQ(p.totals.*c.bucket, 25);
    EXPECT_EQ(p.totals.current + p.totals.d31_60 + p.totals.d61_90 + p.totals.d91_120 +
                  p.totals.over120,
              25);
  }
  // A date in the future of the same year is current.
  p.ctx[ctx::kWorkingDate] = "060192";
  p.totals = LedgerTotals{};
  place_in_bucket(p, "120192", 10);
  EXPECT_EQ(p.totals.current, 10);
}

}  // namespace
}  // namespace kx::test
