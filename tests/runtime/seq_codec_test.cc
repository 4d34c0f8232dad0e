/*
 * Checks the text form of values: encode_items writes them as one line of items separated by
 * commas, without a line end, and ItemReader takes them back by type letter. Texts are written in
 * quotes, numbers bare. A reader keeps one position that its item and line reads advance, so the
 * expectations on a reader depend on their order.
 */
#include "runtime/files/seq_codec.h"

#include <gtest/gtest.h>

#include <functional>

#include "runtime/values/error.h"

namespace kx {
namespace {

using Values = std::vector<Value>;

void expect_error(const std::function<void()>& f, const std::string& want) {
  try {
    f();
    ADD_FAILURE() << "no error, wanted: " << want;
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.what(), want);
  }
}

// Integers are clamped ("99999" becomes 32767), and negative zero loses its sign. A number of 15
// digits is written in full, while 1e15 gets an exponent.
TEST(SeqCodec, EncodesOneLine) {
  struct Case {
    const char* fields;
    Values values;
    const char* want;
  } cases[] = {
      {"s", {std::string("A, B")}, "\"A, B\""},
      {"c", {std::string("")}, "\"\""},
      {"i", {int16_t{-12}}, "-12"},
      {"i", {std::string("99999")}, "32767"},
      {"r", {12.5}, "12.5"},
      {"r", {0.1}, "0.1"},
      {"r", {-0.0}, "0"},
      {"r", {123456789012345.0}, "123456789012345"},
      {"r", {1e15}, "1E+15"},
      {"sir", {std::string("X"), int16_t{3}, -0.25}, "\"X\",3,-0.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_items(c.fields, c.values), c.want) << c.fields;
}

TEST(SeqCodec, WriteErrors) {
  // A quote inside the text would end the item early when read back, so writing refuses it.
  expect_error([] { encode_items("s", {std::string("say \"hi\"")}); },
               "Cannot write item 1: a text holding a double quote");
  expect_error([] { encode_items("si", {std::string("A")}); },
               "Field list \"si\" has 2 items, 1 values given");
}

TEST(SeqCodec, ReadsItems) {
  // Blanks around an unquoted item are dropped, and so is what follows a closing quote up to the
  // comma. Two commas in a row enclose an empty text. A line end separates items like a comma, and
  // the empty line before 7 is skipped rather than read as an item.
  ItemReader r("\"A, B\",  12 ,-0.25\r\n  plain text , \"x\" junk,,\n\n7\n", "LIST");
  EXPECT_EQ(r.read_item('s'), Value{std::string("A, B")});
  EXPECT_EQ(r.read_item('i'), Value{int16_t{12}});
  EXPECT_EQ(r.read_item('r'), Value{-0.25});
  EXPECT_EQ(r.read_item('s'), Value{std::string("plain text")});
  EXPECT_EQ(r.read_item('s'), Value{std::string("x")});
  EXPECT_EQ(r.read_item('s'), Value{std::string("")});
  EXPECT_FALSE(r.at_end());
  EXPECT_EQ(r.read_item('r'), Value{7.0});
  EXPECT_TRUE(r.at_end());
  expect_error([&] { r.read_item('s'); }, "Input past end of file LIST");
}

TEST(SeqCodec, NumberItemsAreNumericValues) {
  // A number item never fails on its text: "57P" gives 57, "abc" gives 0, 99999 is clamped, and
  // quotes around a number do not matter.
  ItemReader r("57P,abc,99999,\"12\"", "F");
  EXPECT_EQ(r.read_items("rrii"),
            (Values{57.0, 0.0, int16_t{32767}, int16_t{12}}));
}

TEST(SeqCodec, WrittenLinesReadBack) {
  const char* lists[] = {"sssiiiiisssssissssssssisssiiissiisssiiiiiiiiiiiiirr", "sisrrsi", "r"};
  for (std::string_view fields : lists) {
    Values values;
    for (size_t k = 0; k < fields.size(); ++k) {
      switch (fields[k]) {
        case 's':
          // The blanks at the ends and the comma survive only because the text is written in
          // quotes.
          values.emplace_back(std::in_place_type<std::string>, k % 2 ? "" : " a, b ");
          break;
        case 'i':
          values.emplace_back(static_cast<int16_t>(-300 * static_cast<int>(k)));
          break;
        default:
          values.emplace_back(0.1 * static_cast<double>(k) - 1);
      }
    }
    // Two equal lines, so that the second read shows the first one stopped in the right place.
    std::string text = encode_items(fields, values) + "\r\n" + encode_items(fields, values) + "\r\n";
    ItemReader r(text, "F");
    EXPECT_EQ(r.read_items(fields), values) << fields;
    EXPECT_EQ(r.read_items(fields), values) << fields;
    EXPECT_TRUE(r.at_end());
  }
}

TEST(SeqCodec, OneValuePerLine) {
  ItemReader r("\"123192\"\r\n5\r\n\"\"\r\n1.5\r\n", "TMPV1");
  EXPECT_EQ(r.read_items("sisr"), (Values{std::string("123192"), int16_t{5}, std::string(""), 1.5}));
}

TEST(SeqCodec, ReadsLines) {
  // read_line does not split at commas, keeps an empty line as "", takes both kinds of line end
  // and accepts a last line without one.
  ItemReader r("first, line\r\n\r\nthird\nlast", "IDX");
  EXPECT_EQ(r.read_line(), "first, line");
  EXPECT_EQ(r.read_line(), "");
  EXPECT_EQ(r.read_line(), "third");
  EXPECT_FALSE(r.at_end());
  EXPECT_EQ(r.read_line(), "last");
  EXPECT_TRUE(r.at_end());
  expect_error([&] { r.read_line(); }, "Input past end of file IDX");
}

TEST(SeqCodec, ReadErrors) {
  ItemReader r("\"never closed\r\n", "NOTES");
  expect_error([&] { r.read_item('s'); }, "Unterminated quoted item in NOTES");
  ItemReader empty("", "EMPTY");
  EXPECT_TRUE(empty.at_end());
  expect_error([&] { empty.read_item('r'); }, "Input past end of file EMPTY");
  // Blanks, line ends and a final 0x1A byte hold no item, so the reader is at its end before the
  // first read.
  ItemReader blanks(" \r\n \x1a", "BL");
  EXPECT_TRUE(blanks.at_end());
  expect_error([&] { blanks.read_item('s'); }, "Input past end of file BL");
}

}  // namespace
}  // namespace kx
