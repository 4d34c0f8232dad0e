// The form of the hand-off file: one typed value a line, read strictly.

#include "frame/handoff.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/values/error.h"

namespace kx {
namespace {

using Values = std::vector<Value>;

// Returns "" when the text is accepted, so a refused case that parses by mistake fails on the
// comparison with its expected message.
std::string error_of(std::string_view text, std::string_view fields) {
  try {
    parse_handoff(text, fields, "TMPH1");
  } catch (const RuntimeError& e) {
    return e.what();
  }
  return "";
}

TEST(HandoffForm, OneTypedValueALine) {
  // The letters give the type expected on each line: 's' a quoted string, 'i' an int16_t, 'r' a
  // double.
  EXPECT_EQ(parse_handoff("\"123192\"\r\n7\r\n-2.5\r\n", "sir", "TMPH1"),
            (Values{std::string("123192"), int16_t{7}, -2.5}));
  // LF alone, blanks around a value, blank lines after the last, an exponent.
  EXPECT_EQ(parse_handoff(" \"\" \n 1E+15\n\r\n\n", "sr", "TMPH1"), (Values{std::string(""), 1e15}));
  struct Case {
    const char* text;
    const char* why;
  } refused[] = {
      {"\"a\"\r\n", "1 values, 2 needed"},
      {"", "0 values, 2 needed"},
      {"a\r\n1\r\n", "line 1 is not a quoted string"},
      {"\"a\"b\"\r\n1\r\n", "line 1 is not a quoted string"},
      {"\"a\",\"b\"\r\n1\r\n", "line 1 is not a quoted string"},
      {"\"a\"\r\n1/tcp\r\n", "line 2 is not a number"},
      {"\"a\"\r\n\r\n", "line 2 is not a number"},
      {"\"a\"\r\n1,2\r\n", "line 2 is not a number"},
      {"\"a\"\r\n9E999\r\n", "line 2 is a number out of range"},
      {"\"a\"\r\n1\r\n\"c\"\r\n", "more than 2 values"},
  };
  // Each text is read against two fields, a string and an integer. Line numbers in the messages
  // count from 1, and a blank line where a value is due is an error, although blank lines after
  // the last value are accepted.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(c.text, "si"), std::string("Not a hand-off file: TMPH1 (") + c.why + ")");
  }
}

TEST(HandoffForm, TheCodecOfTheRuntimeIsTheForm) {
  const HandoffCodec& form = handoff_form();
  EXPECT_EQ(form.fields(), 50u);
  ContextRecord ctx;
  ctx[ctx::kWorkingDate] = "123192";
  ctx[ctx::kWorkstations] = 2;
  ctx[ctx::kDelayFactor] = 2.5;
  const std::string bytes = form.encode(ctx.values(1, ctx::kHandedFields));
  // Ten bytes are the first line whole: two quotes, six digits, CR and LF.
  EXPECT_EQ(bytes.substr(0, 10), "\"123192\"\r\n");
  EXPECT_EQ(form.decode(bytes, "TMPH1"), ctx.values(1, ctx::kHandedFields));
  // One value short of the 50 fields: encode refuses a partial record instead of writing it.
  EXPECT_THROW(form.encode(ctx.values(1, 49)), RuntimeError);
  try {
    // The size has to be checked before the lines are parsed; otherwise these bare line ends would
    // be reported as missing values.
    form.decode(std::string(form.max_bytes() + 1, '\n'), "TMPH1");
    ADD_FAILURE() << "a file larger than the form must be refused";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "Not a hand-off file: TMPH1 (larger than one can be)");
  }
}

}  // namespace
}  // namespace kx
