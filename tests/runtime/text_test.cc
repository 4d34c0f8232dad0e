/*
 * Checks the conversions between numbers and text, the substring and search functions, and the
 * conversions of a Value. The functions are tolerant: text that is no number gives 0, numbers out
 * of range are clamped, and positions outside a string give a shorter or empty result. Positions
 * in strings count from 1, which leaves 0 free to mean "not found".
 */
#include "runtime/values/text.h"

#include <gtest/gtest.h>

#include <limits>

#include "runtime/values/value.h"

namespace kx {
namespace {

// Reading stops at the first character that cannot continue the number, so "12 34" is 12. D marks
// an exponent as E does, and an exponent without digits is ignored: "3E+" is 3.
TEST(NumericValue, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"57P", 57},     {"abc", 0},     {"", 0},         {" -3", -3},    {".5", 0.5},
      {"  12.25", 12.25}, {"+7", 7},   {"1E3", 1000},   {"2.5D2", 250}, {"1e-2", 0.01},
      {"3E", 3},       {"3E+", 3},     {"-", 0},        {".", 0},       {"-.25x", -0.25},
      {"000123", 123}, {"12 34", 12},  {"1.5.5", 1.5},  {"\t4", 4},     {"1E999", std::numeric_limits<double>::infinity()},
      {"1E-999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(numeric_value(c.text), c.want) << '"' << c.text << '"';
}

// The fraction is cut toward zero, not rounded: -2.9 gives -2. NaN has no nearest integer and
// gives 0.
TEST(Integers, DropTheFractionAndClamp) {
  struct Case {
    double in;
    int16_t want;
  } cases[] = {{2.9, 2},         {-2.9, -2},          {32767, 32767},
               {32768, 32767},   {-32768, -32768},    {-40000, -32768},
               {1e300, 32767},   {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(to_int16(c.in), c.want) << c.in;
  EXPECT_EQ(to_int32(123456.7), 123456);
  EXPECT_EQ(to_int32(-5e12), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(to_int32(5e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(to_int32(std::numeric_limits<double>::quiet_NaN()), 0);
}

// The item form adds a blank after the number, and one before it where a minus sign would stand.
// Size alone does not decide on an exponent: 1e15 gets one, the larger 1234567890123456 does not.
TEST(StringForm, NumbersAsText) {
  struct Case {
    double in;
    const char* form;
    const char* item;
  } cases[] = {
      {2, "2", " 2 "},
      {-2, "-2", "-2 "},
      {0, "0", " 0 "},
      {-0.0, "0", " 0 "},
      {0.5, "0.5", " 0.5 "},
      {-0.25, "-0.25", "-0.25 "},
      {12.5, "12.5", " 12.5 "},
      {0.1 + 0.2, "0.30000000000000004", " 0.30000000000000004 "},
      {1234.56, "1234.56", " 1234.56 "},
      {123456789, "123456789", " 123456789 "},
      {999999999999999, "999999999999999", " 999999999999999 "},
      {1e15, "1E+15", " 1E+15 "},
      {0.00001, "1E-05", " 1E-05 "},
      {0.0001, "0.0001", " 0.0001 "},
      {1234567890123456, "1234567890123456", " 1234567890123456 "},
      {-1.5e300, "-1.5E+300", "-1.5E+300 "},
      {32767, "32767", " 32767 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_form(c.in), c.form) << c.in;
    EXPECT_EQ(number_item(c.in), c.item) << c.in;
    // The text must hold enough digits to give the same double back, hence all 17 for 0.1 + 0.2.
    // Negative zero passes because it compares equal to 0.
    EXPECT_EQ(numeric_value(string_form(c.in)), c.in) << c.in;
  }
}

TEST(Substrings, AreOneBasedAndTolerant) {
  EXPECT_EQ(mid("ABCDEF", 2, 3), "BCD");
  EXPECT_EQ(mid("ABCDEF", 4), "DEF");
  EXPECT_EQ(mid("ABCDEF", 5, 10), "EF");
  EXPECT_EQ(mid("ABCDEF", 7, 1), "");
  EXPECT_EQ(mid("ABCDEF", 0, 2), "AB");
  // A start below 1 counts as 1 and does not use up the length: -3 with length 2 still gives two
  // characters.
  EXPECT_EQ(mid("ABCDEF", -3, 2), "AB");
  EXPECT_EQ(mid("ABCDEF", 2, 0), "");
  EXPECT_EQ(left("ABC", 2), "AB");
  EXPECT_EQ(left("ABC", 9), "ABC");
  EXPECT_EQ(left("ABC", -1), "");
  EXPECT_EQ(right("ABCDE", 2), "DE");
  EXPECT_EQ(right("ABC", 9), "ABC");
  EXPECT_EQ(right("ABC", 0), "");
}

TEST(Instr, FindsFromAStart) {
  EXPECT_EQ(instr("PP,AC,NP,", "AC"), 4);
  EXPECT_EQ(instr("PP,AC,NP,", ","), 3);
  EXPECT_EQ(instr("PP,AC,NP,", ",", 4), 6);
  EXPECT_EQ(instr("PP,AC,NP,", "ZZ"), 0);
  EXPECT_EQ(instr("ABC", "A", 0), 1);
  EXPECT_EQ(instr("ABC", "A", 50), 0);
  EXPECT_EQ(instr("", "A"), 0);
  // An empty text is found right where the search starts.
  EXPECT_EQ(instr("ABC", "", 2), 2);
  EXPECT_EQ(instr("ABC", "BCD"), 0);
}

TEST(VisibleText, ControlCharactersInCaretNotation) {
  EXPECT_EQ(visible_text("Bad name \x1b[2J\a\b\f in PMAS"), "Bad name ^[[2J^G^H^L in PMAS");
  // The length is given because the leading zero byte would otherwise end the string. The caret
  // form flips bit 0x40: 0x1f becomes '_', 0x7f becomes '?'.
  EXPECT_EQ(visible_text(std::string("\0\x1f\x7f", 3)), "^@^_^?");
  EXPECT_EQ(visible_text("plain text, \x80\xe9 code page"), "plain text, \x80\xe9 code page");
}

TEST(Padding, RepeatAndZeroPadded) {
  EXPECT_EQ(repeat('-', 3), "---");
  EXPECT_EQ(repeat('x', -1), "");
  EXPECT_EQ(zero_padded(123, 6), "000123");
  EXPECT_EQ(zero_padded(123.9, 6), "000123");
  // The width is a minimum, so longer numbers are not cut. A minus sign counts toward it: -5 in 3
  // gives "-05".
  EXPECT_EQ(zero_padded(1234567, 6), "1234567");
  EXPECT_EQ(zero_padded(0, 2), "00");
  EXPECT_EQ(zero_padded(-5, 3), "-05");
}

TEST(ValueConversions, FollowTheFieldType) {
  EXPECT_EQ(as_string(Value{std::string("AB")}), "AB");
  EXPECT_EQ(as_string(Value{int16_t{-7}}), "-7");
  EXPECT_EQ(as_string(Value{12.5}), "12.5");
  EXPECT_EQ(as_real(Value{std::string(" 42X")}), 42);
  EXPECT_EQ(as_real(Value{int16_t{9}}), 9);
  EXPECT_EQ(as_int(Value{std::string("99999")}), 32767);
  EXPECT_EQ(as_int(Value{-3.7}), -3);
  EXPECT_EQ(as_int(Value{int16_t{-32768}}), -32768);
}

}  // namespace
}  // namespace kx
