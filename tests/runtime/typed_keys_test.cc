#include "runtime/terminal/typed_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace kx {
namespace {

// Feeds each byte as one decoded key; the codes that came out, and "!" for
// each refused character.
std::string typed(const TypedKeys& start, std::string_view bytes) {
  TypedKeys keys = start;
  std::deque<int> out;
  std::string shown;
  for (char c : bytes) {
    if (!keys.take({static_cast<unsigned char>(c)}, out)) shown += "!";
    for (int code : out) shown += static_cast<char>(code);
    out.clear();
  }
  return shown;
}

TEST(TypedKeys, Utf8CharactersBecomeCodePageBytes) {
  const TypedForms cp437("CP437", "UTF-8");
  const TypedForms latin1("ISO-8859-1", "UTF-8");
  struct Case {
    const TypedForms* forms;
    const char* bytes;
    const char* codes;
  } cases[] = {
      {&cp437, "Caf\xC3\xA9", "Caf\x82"},
      {&cp437, "M\xC3\x9C", "M\x9A"},
      {&cp437, "\xE2\x82\xAC", "!"},          // the euro sign: not in CP437
      {&cp437, "\xE2\x94\x80", "\xC4"},       // a box-drawing line, three bytes
      {&cp437, "\xC3" "A", "A"},              // cut short by another key
      {&cp437, "\xC3\xC3\xA9", "\x82"},       // a new lead byte starts afresh
      {&cp437, "\xA9" "B", "B"},              // a stray continuation byte
      {&cp437, "\xF0\x9F\x98\x80", "!"},      // four bytes, not in CP437
      {&latin1, "\xC3\xA9\xC2\x85", "\xE9!"}, // U+0085 is only a control code there
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typed(TypedKeys(c.forms), c.bytes), c.codes) << c.bytes;
  }
}

TEST(TypedKeys, PartialCharacterIsHeldAndOtherKeysPass) {
  const TypedForms cp437("CP437", "UTF-8");
  TypedKeys keys(&cp437);
  std::deque<int> out;
  EXPECT_TRUE(keys.take({0xC3}, out));
  EXPECT_TRUE(keys.pending());
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(keys.take({0, 59}, out));  // F1 in the middle: the half character goes
  EXPECT_FALSE(keys.pending());
  EXPECT_EQ(out, (std::deque<int>{0, 59}));
}

TEST(TypedKeys, RawAndOneByteTerminals) {
  EXPECT_EQ(typed(TypedKeys(), "Caf\xC3\xA9"), "Caf\xC3\xA9");
  const TypedForms raw;
  EXPECT_EQ(typed(TypedKeys(&raw), "\x82"), "\x82");
  // A Latin-1 terminal on a CP437 practice: one byte, one character.
  const TypedForms latin1_terminal("CP437", "ISO-8859-1");
  EXPECT_EQ(typed(TypedKeys(&latin1_terminal), "\xE9\xA4"), "\x82!");
}

}  // namespace
}  // namespace kx
