#include "runtime/values/mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/values/error.h"

namespace kx {
namespace {

TEST(Mask, OneNumber) {
  struct Case {
    const char* mask;
    double value;
    const char* want;
  } cases[] = {
      {"$$###,###.##", 1234.5, "   $1,234.50"},
      {"$$###,###.##", -20, "     -$20.00"},
      {"$$###,###.##", 0, "       $0.00"},
      {"######.##", -20, "   -20.00"},
      {"###,###.##", 137.5, "    137.50"},
      {"##", 7, " 7"},
      {"$$###,###.##", 0.5, "       $0.50"},
      {"$$###,###.##", 123456.78, " $123,456.78"},
      {"$$###,###.##", -123456.78, "-$123,456.78"},
      {"$$###,###.##", 1234567.5, "%$1,234,567.50"},
      {"$$###,###.##", -0.004, "       $0.00"},
      {"######.##", -0.001, "     0.00"},
      {"######.##", 0.125, "     0.13"},
      {"######.##", -0.125, "    -0.13"},
      {"######.##", 2.675, "     2.68"},
      {"######.##", 1.005, "     1.01"},
      {"######.##", 999999.995, "%1000000.00"},
      {"##", 99.5, "%100"},
      {"##", -7, "-7"},
      {"##", -17, "%-17"},
      // From 1E15 on a number too wide shows its string form: no line runs over.
      {"$$###,###.##", 1e308, "%1E+308"},
      {"$$###,###.##", -1e308, "%-1E+308"},
      {"######.##", 1e15, "%1E+15"},
      {"######.##", 999999999999999.9, "%999999999999999.90"},
      {"######.##", 1234567890123456, "%1234567890123456"},
      {"Balance $$###,###.## due", 2.5e20, "Balance %2.5E+20 due"},
      {"##", 0, " 0"},
      {"##", 2.5, " 3"},
      {"###,###.##", 1000, "  1,000.00"},
      {"###,###.##", -999.999, " -1,000.00"},
      {"#.##", 0.07, "0.07"},
      {".##", 0.5, ".50"},
      {"UNAPPLIED CREDIT:   $$###,###.##", 45, "UNAPPLIED CREDIT:         $45.00"},
      {"Total ##.", 5, "Total  5."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_masked(c.mask, {c.value}), c.want) << c.mask << " " << c.value;
  }
}

TEST(Mask, StringsAndSeveralFields) {
  using A = std::vector<MaskArg>;
  struct Case {
    const char* mask;
    A args;
    const char* want;
  } cases[] = {
      {"&", A{std::string("Smith, John")}, "Smith, John"},
      {"& $$###,###.## &", A{std::string("|"), 12.5, std::string("|")}, "|       $12.50 |"},
      {"&     $$###,###.##", A{std::string("Balance:"), -3.1}, "Balance:           -$3.10"},
      {"&$$###,###.##", A{std::string("X"), 7.0}, "X       $7.00"},
      {"######.## ###,###.## &", A{-20.0, 1234.5, std::string("*")}, "   -20.00   1,234.50 *"},
      // Output stops at the first field left without an argument.
      {"######.## ###,###.## &", A{5.0}, "     5.00 "},
      // Arguments beyond the fields start the mask again.
      {"##", A{1.0, 2.0, 3.0}, " 1 2 3"},
      {"[##]", A{1.0, 2.0}, "[ 1][ 2]"},
      {"no fields", A{}, "no fields"},
      // A comma or point that does not go on into the field stands as it is.
      {"##, ##.", A{1.0, 2.0}, " 1,  2."},
      {"$##", A{5.0}, "$ 5"},
      {"Mr. &", A{std::string("Jones")}, "Mr. Jones"},
      {"& &", A{std::string("a"), std::string("b"), std::string("c")}, "a bc "},
  };
  for (const auto& c : cases) EXPECT_EQ(format_masked(c.mask, c.args), c.want) << c.mask;
}

// A mask is known by its text alone: new text in the same storage, and many
// other masks used in between, never bring back an earlier mask's fields.
TEST(Mask, EachUseFollowsTheMaskText) {
  std::string mask = "##.#";
  EXPECT_EQ(format_masked(mask, {5.0}), " 5.0");
  mask = "#.##";  // same length, same storage
  EXPECT_EQ(format_masked(mask, {5.0}), "5.00");
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 1; k <= 200; ++k) {
      const int width = k % 7 + 1;
      const std::string text = std::string(static_cast<size_t>(width), '#') + "x" + std::to_string(k);
      EXPECT_EQ(format_masked(text, {5.0}), std::string(static_cast<size_t>(width - 1), ' ') + "5x" + std::to_string(k))
          << text;
    }
  }
}

// Into a buffer the text is the same, exact amounts and the slow forms alike
// (padding, "%", the exponent form, NaN); a buffer one byte short gives
// nothing and leaves the rest of memory alone.
TEST(Mask, WrittenIntoABufferAsFormatted) {
  struct Case {
    const char* mask;
    std::vector<MaskItem> items;
  } cases[] = {
      {"######.## ###,###.## &", {-20.0, 1234.5, "o"}},
      {"$$###,###.##", {1234567.5}},
      {"######.##", {2.675}},
      {"######.##", {1e300}},
      {"##.####", {0.00005}},
      {"###", {std::nan("")}},
      {"& x", {""}},
  };
  for (const Case& c : cases) {
    std::vector<MaskArg> args;
    for (const MaskItem& item : c.items) {
      if (item.is_text) args.emplace_back(std::string(item.text));
      else args.emplace_back(item.number);
    }
    const std::string want = format_masked(c.mask, args);
    std::vector<char> buf(want.size() + 1, '?');
    char* end = write_masked(buf.data(), buf.data() + want.size(), c.mask, c.items);
    ASSERT_NE(end, nullptr) << c.mask;
    EXPECT_EQ(std::string(buf.data(), end), want) << c.mask;
    EXPECT_EQ(buf.back(), '?') << c.mask;
    EXPECT_EQ(write_masked(buf.data(), buf.data() + want.size() - 1, c.mask, c.items), nullptr) << c.mask;
    EXPECT_EQ(buf.back(), '?') << c.mask;
  }
  char room[8];
  const MaskItem text[] = {"7"};
  EXPECT_THROW(write_masked(room, room + 8, "##", text), RuntimeError);
}

TEST(Mask, TypeMismatchIsAnError) {
  EXPECT_THROW(format_masked("##", {std::string("7")}), RuntimeError);
  EXPECT_THROW(format_masked("&", {7.0}), RuntimeError);
  EXPECT_THROW(format_masked("no fields", {7.0}), RuntimeError);
}

}  // namespace
}  // namespace kx
