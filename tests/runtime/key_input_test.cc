// The keyboard timings on a test clock: bytes arrive at set times, waits move
// the clock on instead of sleeping.
#include "runtime/terminal/key_input.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace kx {
namespace {

// Bytes that arrive at given times. A wait for bytes moves the clock to the
// arrival, or by the whole timeout when nothing arrives within it.
class ScriptedBytes : public KeyInput::Source {
 public:
  void arrive(int64_t at_ms, std::string bytes) { arrivals_.push_back({at_ms, std::move(bytes)}); }

  KeyInput::Fill fill(std::string& in, int timeout_ms) override {
    ++fills;
    const bool comes = !arrivals_.empty() &&
                       (timeout_ms < 0 || arrivals_.front().at_ms <= clock + timeout_ms);
    if (!comes) {
      if (timeout_ms < 0) return KeyInput::Fill::kEnd;
      clock += timeout_ms;
      return KeyInput::Fill::kTimeout;
    }
    if (arrivals_.front().at_ms > clock) clock = arrivals_.front().at_ms;
    in += arrivals_.front().bytes;
    arrivals_.pop_front();
    return KeyInput::Fill::kData;
  }
  int64_t now_ms() override { return clock; }
  void refused_character() override { ++refused; }

  int64_t clock = 0;
  int fills = 0;
  int refused = 0;

 private:
  struct Arrival {
    int64_t at_ms;
    std::string bytes;
  };
  std::deque<Arrival> arrivals_;
};

// The built-in table has F1 as ESC O P.
class KeyInputTest : public ::testing::Test {
 protected:
  std::vector<int> keys(size_t n) {
    std::vector<int> got;
    int code = 0;
    while (got.size() < n && input.wait_key(code)) got.push_back(code);
    return got;
  }
  ScriptedBytes bytes;
  KeyInput input{bytes, builtin_key_table()};
};

TEST_F(KeyInputTest, RestOfASequenceWithinTheEscTimerMakesTheExtendedKey) {
  bytes.arrive(0, "\x1b");
  bytes.arrive(KeyInput::kEscTimeoutMs - 1, "OP");
  EXPECT_EQ(keys(2), (std::vector<int>{0, 59}));
  EXPECT_EQ(bytes.clock, KeyInput::kEscTimeoutMs - 1);
}

TEST_F(KeyInputTest, LoneEscIsTheEscKeyOnceTheTimerRunsOut) {
  bytes.arrive(0, "\x1b");
  bytes.arrive(KeyInput::kEscTimeoutMs + 1, "OP");
  EXPECT_EQ(keys(3), (std::vector<int>{27, 'O', 'P'}));
}

TEST_F(KeyInputTest, TimerRunsFromTheLastByteReceived) {
  // ESC [ 2 1 ~ (F10) with each byte just within the timer of the one before.
  const int gap = KeyInput::kEscTimeoutMs - 1;
  bytes.arrive(0, "\x1b");
  bytes.arrive(gap, "[");
  bytes.arrive(2 * gap, "2");
  bytes.arrive(3 * gap, "1");
  bytes.arrive(4 * gap, "~");
  EXPECT_EQ(keys(2), (std::vector<int>{0, 68}));
}

TEST_F(KeyInputTest, IncompleteSequenceWhenTheTimerRunsOutIsDropped) {
  bytes.arrive(0, "\x1b[2");
  bytes.arrive(KeyInput::kEscTimeoutMs + 1, "x");
  EXPECT_EQ(keys(1), (std::vector<int>{'x'}));
}

TEST_F(KeyInputTest, NoKeyWaitingTakesNoTimeAndEndOfInputEndsTheWait) {
  EXPECT_FALSE(input.key_waiting());
  EXPECT_EQ(bytes.clock, 0);
  int code = 0;
  EXPECT_FALSE(input.wait_key(code));
}

TEST_F(KeyInputTest, KeyWaitingDoesNotWaitForAKeyNotYetTyped) {
  bytes.arrive(10, "a");
  EXPECT_FALSE(input.key_waiting());
  EXPECT_EQ(bytes.clock, 0);
  bytes.clock = 10;
  EXPECT_TRUE(input.key_waiting());
  EXPECT_EQ(keys(1), (std::vector<int>{'a'}));
}

// A pending ESC counts: the check gives it the rest of its timer, so the key
// read next is Esc, or the extended key whose sequence completes.
TEST_F(KeyInputTest, KeyWaitingWithAPendingEscSettlesIt) {
  struct Case {
    const char* name;
    int64_t rest_at;  // when "OP" follows; -1 never
    std::vector<int> codes;
  } cases[] = {
      {"lone Esc", -1, {27}},
      {"Esc then the rest of F1 just in time", KeyInput::kEscTimeoutMs - 1, {0, 59}},
      {"Esc then the rest too late", KeyInput::kEscTimeoutMs + 1, {27, 'O', 'P'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBytes b;
    KeyInput in(b, builtin_key_table());
    b.arrive(0, "\x1b");
    if (c.rest_at >= 0) b.arrive(c.rest_at, "OP");
    EXPECT_TRUE(in.key_waiting());
    EXPECT_LE(b.clock, KeyInput::kEscTimeoutMs);  // never longer than the timer
    std::vector<int> got;
    int code = 0;
    while (got.size() < c.codes.size() && in.wait_key(code)) got.push_back(code);
    EXPECT_EQ(got, c.codes);
  }
}

TEST_F(KeyInputTest, BrokenSequenceWithNothingAfterItIsNoKey) {
  bytes.arrive(0, "\x1b[2");
  EXPECT_FALSE(input.key_waiting());
  EXPECT_LE(bytes.clock, KeyInput::kEscTimeoutMs);
}

TEST_F(KeyInputTest, CursorReportWithinTheWaitKeepsKeysTypedMeanwhile) {
  bytes.arrive(5, "x\x1b");
  bytes.arrive(10, "OP\x1b[5;10R");
  bytes.arrive(20, "y");
  EXPECT_EQ(input.cursor_report(200), 4 * 256 + 9);
  EXPECT_EQ(keys(4), (std::vector<int>{'x', 0, 59, 'y'}));
}

TEST_F(KeyInputTest, CursorReportTimesOutAndALateOneIsNoKey) {
  struct Case {
    int64_t at;
    int position;
  } cases[] = {{199, 2 * 256 + 3}, {201, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    ScriptedBytes b;
    KeyInput in(b, builtin_key_table());
    b.arrive(c.at, "\x1b[3;4R");
    b.arrive(c.at + 1, "k");
    EXPECT_EQ(in.cursor_report(200), c.position);
    int code = 0;
    ASSERT_TRUE(in.wait_key(code));
    EXPECT_EQ(code, 'k');  // a late report is dropped whole, not taken as keys
  }
}

TEST_F(KeyInputTest, CursorReportLimitsAreCapped) {
  bytes.arrive(0, "\x1b[999;999R");
  EXPECT_EQ(input.cursor_report(200), 127 * 256 + 255);
}

// Typed UTF-8 characters arrive as their code-page byte, a byte at a time or
// all at once; a character the code page lacks is refused and the source told.
TEST_F(KeyInputTest, TypedCharactersGatheredIntoCodePageBytes) {
  const TypedForms cp437("CP437", "UTF-8");
  input.use_typed_forms(&cp437);
  bytes.arrive(0, "\xC3");
  bytes.arrive(5, "\xA9" "A");
  bytes.arrive(10, "\xE2\x82\xAC" "B\x1bOP");
  EXPECT_EQ(keys(5), (std::vector<int>{0x82, 'A', 'B', 0, 59}));
  EXPECT_EQ(bytes.refused, 1);
}

TEST_F(KeyInputTest, HalfACharacterIsNoKeyWaiting) {
  const TypedForms cp437("CP437", "UTF-8");
  input.use_typed_forms(&cp437);
  bytes.arrive(0, "\xC3");
  EXPECT_FALSE(input.key_waiting());
  bytes.clock = 1;
  bytes.arrive(1, "\x9C");
  EXPECT_TRUE(input.key_waiting());
  EXPECT_EQ(keys(1), (std::vector<int>{0x9A}));
}

}  // namespace
}  // namespace kx
