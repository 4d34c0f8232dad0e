/*
 * Checks encode_record and decode_record against literal bytes, by round trips and by exact error
 * texts, then leading_string on its own. A text is stored as one length byte and its bytes, an
 * integer as two bytes with the low one first, a real as the eight bytes of a double, low byte
 * first. Fields follow each other without padding, and zero bytes fill the record up to its
 * length. Both directions take the same field list, one letter per field, so a record means
 * something only together with the list that wrote it.
 */
#include "runtime/files/record_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "runtime/values/error.h"

namespace kx {
namespace {

using Values = std::vector<Value>;

// Takes ints so that 0xfe or 0xff can stand in the braces without a narrowing error. Appending one
// char at a time also keeps zero bytes, at which a string literal converted to std::string would
// end.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

TEST(RecordCodec, ByteLayoutOfEachFieldType) {
  struct Case {
    const char* fields;
    Values values;
    size_t reclen;
    // The whole record with its zero fill, so the comparison also proves the length. "si" with "X"
    // and 3 in 6 bytes gives 1 'X', then 3 0, then two fill bytes.
    std::string want;
  } cases[] = {
      {"s", {std::string("AB")}, 4, bytes({2, 'A', 'B', 0})},
      {"c", {std::string("")}, 2, bytes({0, 0})},
      {"i", {int16_t{1}}, 2, bytes({1, 0})},
      {"i", {int16_t{-2}}, 3, bytes({0xfe, 0xff, 0})},
      {"i", {int16_t{0x1234}}, 2, bytes({0x34, 0x12})},
      {"r", {1.0}, 8, bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
      {"r", {-2.5}, 9, bytes({0, 0, 0, 0, 0, 0, 0x04, 0xc0, 0})},
      {"si", {std::string("X"), int16_t{3}}, 6, bytes({1, 'X', 3, 0, 0, 0})},
      // Values are converted to the field's type.
      {"i", {std::string("70000")}, 2, bytes({0xff, 0x7f})},
      {"i", {-3.9}, 2, bytes({0xfd, 0xff})},
      {"s", {12.5}, 5, bytes({4, '1', '2', '.', '5'})},
      {"r", {int16_t{1}}, 8, bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
  };
  // The converted values show the rules: "70000" is clamped to 32767, bytes ff 7f, and -3.9 loses
  // its fraction to become -3, bytes fd ff.
  for (const auto& c : cases) {
    EXPECT_EQ(encode_record(c.fields, c.values, c.reclen), c.want) << c.fields;
  }
}

// 255 is the largest count one length byte can hold, so 256 is the smallest record length that
// takes this text.
TEST(RecordCodec, StringOf255Bytes) {
  std::string s(255, 'x');
  std::string rec = encode_record("s", {s}, 256);
  // char may be signed; without the cast the byte would compare as -1.
  EXPECT_EQ(static_cast<unsigned char>(rec[0]), 255);
  EXPECT_EQ(std::get<std::string>(decode_record("s", rec)[0]), s);
}

// Sample values for a field type, different for every position.
Value sample(char type, size_t k) {
  // k is cast to int before the sign is applied, since negating a size_t would wrap. For odd k of
  // 33 or more the product no longer fits 16 bits and the outer cast wraps it: 37 gives -37000,
  // which becomes 28536. The round trip needs just some int16_t, so this does no harm. Texts are
  // empty at positions divisible by 3.
  switch (type) {
    case 'i':
      return static_cast<int16_t>(k % 2 ? -static_cast<int>(k) * 1000 : static_cast<int>(k) * 7);
    case 'r':
      return k % 2 ? -1234.56 - static_cast<double>(k) : 0.1 * static_cast<double>(k);
    default:
      return std::string(k % 3 ? "Field " + std::to_string(k) : "");
  }
}

TEST(RecordCodec, EveryFieldListRoundTrips) {
  const char* lists[] = {
      "sssiiiiisssssissssssssisssiiissiisssiiiiiiiiiiiiirr",
      "sssiiiiisssssissssssssisssiiissiisssiiiiiiiiiiiiirrs",
      "s", "iirrrr", "sisrrsi", "ssr", "sssrsrrsi", "sriiiirs", "sr", "si", "r",
  };
  for (std::string_view fields : lists) {
    Values values;
    for (size_t k = 0; k < fields.size(); ++k) values.push_back(sample(fields[k], k));
    // 1024 leaves ample room: a sample takes at most 9 bytes ("Field 50" and its length byte), and
    // the longest list has 52 fields. The decoder gets the fill as well and must ignore it.
    std::string rec = encode_record(fields, values, 1024);
    ASSERT_EQ(rec.size(), 1024u);
    EXPECT_EQ(decode_record(fields, rec), values) << fields;
  }
}

TEST(RecordCodec, RealsKeepEveryBit) {
  for (double d : {0.1, -0.0, 1e300, 5e-324, 1234567.89}) {
    EXPECT_EQ(std::get<double>(decode_record("r", encode_record("r", {d}, 8))[0]), d);
  }
  // A NaN never equals itself, so it cannot go through the comparison in the loop above.
  double nan = std::get<double>(decode_record("r", encode_record("r", {std::nan("")}, 8))[0]);
  EXPECT_TRUE(std::isnan(nan));
}

// Compares the complete message. A call that returns normally is recorded as a failure, and an
// exception of another type is not caught here.
void expect_error(const std::function<void()>& f, const std::string& want) {
  try {
    f();
    ADD_FAILURE() << "no error, wanted: " << want;
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.what(), want);
  }
}

TEST(RecordCodec, Errors) {
  // One byte short: 1 + 3 for the text and 8 for the real make 12.
  expect_error([] { encode_record("sr", {std::string("ABC"), 1.0}, 11); },
               "Fields do not fit the record: they need 12 bytes, the record length is 11");
  // The record length would do for both fields, 2 + 257 bytes, so it is the limit on the text that
  // fails.
  expect_error([] { encode_record("ss", {std::string("A"), std::string(256, 'x')}, 400); },
               "String too long in field 2: 256 bytes, at most 255");
  expect_error([] { encode_record("si", {std::string("A")}, 10); },
               "Field list \"si\" has 2 fields, 1 values given");
  expect_error([] { encode_record("sx", {std::string("A"), 1.0}, 10); },
               "Bad field type 'x' in field list \"sx\"");
  // The first zero byte is a complete empty text, so decoding gets as far as the unknown letter.
  expect_error([] { decode_record("sq", bytes({0, 0})); },
               "Bad field type 'q' in field list \"sq\"");
  // Field numbers count from 1. The integer takes two bytes, then the length byte promises 5 with
  // two left.
  expect_error([] { decode_record("is", bytes({1, 0, 5, 'A', 'B'})); },
               "Field 2 runs past the end of the record (5 bytes)");
  expect_error([] { decode_record("ir", bytes({1, 0, 0, 0})); },
               "Field 2 runs past the end of the record (4 bytes)");
  expect_error([] { decode_record("ri", bytes({0, 0, 0, 0, 0, 0, 0, 0, 1})); },
               "Field 2 runs past the end of the record (9 bytes)");
  expect_error([] { decode_record("s", ""); }, "Field 1 runs past the end of the record (0 bytes)");
}

// The first string field of a record, as the lookups and the master reader take it.
TEST(RecordCodecTest, LeadingStringIsTheTextItsLengthByteCounts) {
  const struct {
    std::string record;
    std::optional<std::string> text;
  } cases[] = {
      {bytes({3, 'A', 'B', 'C', 0, 0}), "ABC"},    // the rest of the record is not text
      {bytes({0, 'A'}), ""},                       // an empty text
      {bytes({2, 'A', 'B'}), "AB"},                // exactly to the end
      {bytes({3, 'A', 'B'}), std::nullopt},        // the length runs past the record
      {"", std::nullopt},                          // no length byte
      {std::string(1, '\xff') + std::string(255, 'x'), std::string(255, 'x')},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> got = leading_string(c.record);
    // Must be an ASSERT: it ends the test on a mismatch, so *c.text below is never taken from an
    // empty optional.
    ASSERT_EQ(got.has_value(), c.text.has_value()) << c.record.size() << " bytes";
    if (got) {
      EXPECT_EQ(std::string(*got), *c.text);
    }
  }
}

}  // namespace
}  // namespace kx
