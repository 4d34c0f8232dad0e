/*
 * Pins down the exact text that exported values take: amounts in two decimals, dates in ISO form,
 * the setting that picks the century, and CSV rows. Amounts are checked twice, against a fixed
 * table and against append_masked, so the export and the mask must round alike.
 */
#include "runtime/printers/export_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/values/mask.h"

namespace kx {
namespace {

// The double nearest 2.675 lies just below it, yet 2.68 is wanted, so cutting or rounding the
// binary value as it stands is not enough. An amount that rounds to zero loses its minus sign:
// -0.001 gives 0.00.
TEST(ExactAmount, TwoDecimalsRoundedAsTheLedgerRounds) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.30"},   {19.999999999, "20.00"}, {-20, "-20.00"},  {0, "0.00"},
      {-0.001, "0.00"},      {2.675, "2.68"},         {-2.675, "-2.68"}, {1234567.5, "1234567.50"},
      {0.005, "0.01"},       {1e15, "1000000000000000.00"},       {-0.01, "-0.01"},
      {-999999999999.99, "-999999999999.99"},
  };
  for (const Case& c : cases) EXPECT_EQ(exact_amount(c.value), c.text) << c.value;
  EXPECT_EQ(exact_amount(-HUGE_VAL), "-Inf");
}

TEST(ExactAmount, AsTheLedgerMaskWritesIt) {
  // Amounts held exactly in cents and those next to them, small and large,
  // against the mask the ledger rounds with.
  auto masked = [](double v) {
    std::string text;
    const MaskItem item(v);
    append_masked(text, "################.##", std::span<const MaskItem>(&item, 1));
    // The mask pads on the left, exact_amount does not, so the blanks go before comparing.
    return text.substr(text.find_first_not_of(' '));
  };
  std::vector<double> values;
  for (long cents = -2000; cents <= 2000; cents += 7) {
    const double v = static_cast<double>(cents) / 100;
    // Each amount brings its two neighbouring doubles and the half cent above: 2 cents gives 0.02
    // twice nudged, and 0.025.
    values.insert(values.end(), {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300), v + 0.005});
  }
  for (double big : {999999999999.99, 1e12 - 0.01, 1e12, 1e12 + 0.01, 123456789012.345, 4294967296.01})
    values.insert(values.end(), {big, -big});
  for (double v : values) {
    const std::string text = masked(v);
    EXPECT_EQ(exact_amount(v), text) << v;
    int64_t cents = 0;
    for (char c : text)
      if (c >= '0' && c <= '9') cents = cents * 10 + (c - '0');
    // shown_cents must agree with the rounded text, not the raw value: "-20.00" has the digits
    // 2000, so -2000.
    EXPECT_EQ(shown_cents(v), text[0] == '-' ? -cents : cents) << v;
  }
  std::string out = "x";
  append_exact_amount(-0.004, out);
  append_exact_amount(12.5, out);
  EXPECT_EQ(out, "x0.0012.50");
}

// Two-digit years below the pivot fall in the 2000s, the rest in the 1900s: with 70, 69 is 2069
// and 70 is 1970. A malformed or impossible date gives an empty text.
TEST(IsoDate, CenturyByThePivot) {
  struct Case {
    const char* mmddyy;
    int pivot;
    const char* iso;
  } cases[] = {
      {"123126", 70, "2026-12-31"}, {"010170", 70, "1970-01-01"}, {"123169", 70, "2069-12-31"},
      {"022900", 70, "2000-02-29"}, {"022932", 70, "2032-02-29"},
      {"022931", 70, ""},           {"133126", 70, ""},           {"000126", 70, ""},
      {"12312", 70, ""},            {"12-3-1", 70, ""},           {"010199", 100, "2099-01-01"},
  };
  for (const Case& c : cases) EXPECT_EQ(iso_date(c.mmddyy, {c.pivot}), c.iso) << c.mmddyy;
  // 1900 was no leap year: with every year in the 1900s, 02/29/00 is no day.
  EXPECT_EQ(iso_date("022900", {0}), "");
}

TEST(CenturyPivot, FromASetting) {
  EXPECT_EQ(century_pivot_from("", "KX_CENTURY_PIVOT").pivot, 70);
  EXPECT_EQ(century_pivot_from("50", "KX_CENTURY_PIVOT").pivot, 50);
  for (const char* bad : {"x", "101", "-1", "5 ", "1e1"}) {
    try {
      century_pivot_from(bad, "KX_CENTURY_PIVOT");
      ADD_FAILURE() << bad;
    } catch (const RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("KX_CENTURY_PIVOT"), std::string::npos);
    }
  }
}

// The row writer leaves -20.00 as it is; the apostrophe comes from csv_text, which looks at the
// first character, so "1=1" and " =x" stay unchanged.
TEST(Csv, QuotesWhatMustBeQuotedAndGuardsFormulas) {
  std::string out;
  append_csv_row({"6", "SMITH, JOHN", "say \"hi\"", "two\nlines", "", "-20.00"}, out);
  append_csv_row({"plain"}, out);
  EXPECT_EQ(out, "6,\"SMITH, JOHN\",\"say \"\"hi\"\"\",\"two\nlines\",,-20.00\r\nplain\r\n");
  EXPECT_EQ(csv_text("=HYPERLINK(\"x\")"), "'=HYPERLINK(\"x\")");
  for (const char* t : {"+1", "-INTERNAL", "@SUM(A1)"}) EXPECT_EQ(csv_text(t), std::string("'") + t);
  for (const char* t : {"OFFICE VISIT", "", "1=1", " =x"}) EXPECT_EQ(csv_text(t), t);
}

}  // namespace
}  // namespace kx
