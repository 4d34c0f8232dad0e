#include "runtime/terminal/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using Kind = KeyDecode::Kind;

struct Case {
  std::string bytes;
  bool timer_expired;
  Kind kind;
  std::vector<int> codes;
  size_t consumed;
};

std::string esc(std::string rest) { return "\x1b" + rest; }

TEST(DecodeKey, OneKeyAtTheFront) {
  const KeyTable table = builtin_key_table();
  const Case cases[] = {
      // Ordinary bytes are their own codes; DEL, LF and NUL are translated.
      {"a", false, Kind::kComplete, {'a'}, 1},
      {"\r", false, Kind::kComplete, {13}, 1},
      {"\n", false, Kind::kComplete, {13}, 1},
      {"\x7f", false, Kind::kComplete, {8}, 1},
      {"\b", false, Kind::kComplete, {8}, 1},
      {std::string(1, '\0'), false, Kind::kComplete, {0, 3}, 1},
      {"\x01", false, Kind::kComplete, {1}, 1},
      {"\x03", false, Kind::kComplete, {3}, 1},
      {"\xe9", false, Kind::kComplete, {0xe9}, 1},
      {"\xff", false, Kind::kComplete, {255}, 1},
      // F1 in the xterm, VT220 and Linux console forms.
      {esc("OP"), false, Kind::kComplete, {0, 59}, 3},
      {esc("[11~"), false, Kind::kComplete, {0, 59}, 5},
      {esc("[[A"), false, Kind::kComplete, {0, 59}, 4},
      {esc("OS"), false, Kind::kComplete, {0, 62}, 3},
      {esc("[14~"), false, Kind::kComplete, {0, 62}, 5},
      {esc("[[E"), false, Kind::kComplete, {0, 63}, 4},
      {esc("[15~"), false, Kind::kComplete, {0, 63}, 5},
      {esc("[17~"), false, Kind::kComplete, {0, 64}, 5},
      {esc("[18~"), false, Kind::kComplete, {0, 65}, 5},
      {esc("[19~"), false, Kind::kComplete, {0, 66}, 5},
      {esc("[20~"), false, Kind::kComplete, {0, 67}, 5},
      {esc("[21~"), false, Kind::kComplete, {0, 68}, 5},
      // Cursor and editing keys.
      {esc("[A"), false, Kind::kComplete, {0, 72}, 3},
      {esc("OA"), false, Kind::kComplete, {0, 72}, 3},
      {esc("[B"), false, Kind::kComplete, {0, 80}, 3},
      {esc("[C"), false, Kind::kComplete, {0, 77}, 3},
      {esc("OD"), false, Kind::kComplete, {0, 75}, 3},
      {esc("[H"), false, Kind::kComplete, {0, 71}, 3},
      {esc("[1~"), false, Kind::kComplete, {0, 71}, 4},
      {esc("[7~"), false, Kind::kComplete, {0, 71}, 4},
      {esc("OF"), false, Kind::kComplete, {0, 79}, 3},
      {esc("[4~"), false, Kind::kComplete, {0, 79}, 4},
      {esc("[5~"), false, Kind::kComplete, {0, 73}, 4},
      {esc("[6~"), false, Kind::kComplete, {0, 81}, 4},
      {esc("[2~"), false, Kind::kComplete, {0, 82}, 4},
      {esc("[3~"), false, Kind::kComplete, {0, 83}, 4},
      // Partial sequences wait before the timer fires.
      {esc(""), false, Kind::kPartial, {}, 0},
      {esc("O"), false, Kind::kPartial, {}, 0},
      {esc("["), false, Kind::kPartial, {}, 0},
      {esc("[1"), false, Kind::kPartial, {}, 0},
      {esc("[15"), false, Kind::kPartial, {}, 0},
      {esc("[["), false, Kind::kPartial, {}, 0},
      {esc("[1;2"), false, Kind::kPartial, {}, 0},
      {"", false, Kind::kPartial, {}, 0},
      // After the timer: a lone ESC is the Esc key, an incomplete sequence is dropped.
      {esc(""), true, Kind::kComplete, {27}, 1},
      {esc("O"), true, Kind::kNotAKey, {}, 2},
      {esc("[1"), true, Kind::kNotAKey, {}, 3},
      {esc("[1;2"), true, Kind::kNotAKey, {}, 5},
      // A complete table sequence needs no timer.
      {esc("OP"), true, Kind::kComplete, {0, 59}, 3},
      // ESC ESC: the first one is the Esc key at once.
      {esc("\x1b"), false, Kind::kComplete, {27}, 1},
      // Unknown sequences are dropped whole.
      {esc("[1;2P"), false, Kind::kNotAKey, {}, 6},   // Shift+F1
      {esc("[1;5A"), false, Kind::kNotAKey, {}, 6},   // Ctrl+Up
      {esc("[23~"), false, Kind::kNotAKey, {}, 5},    // F11
      {esc("[?25h"), false, Kind::kNotAKey, {}, 6},
      {esc("[[Z"), false, Kind::kNotAKey, {}, 4},
      {esc("OM"), false, Kind::kNotAKey, {}, 3},      // keypad Enter, SS3 and one byte
      {esc("x"), false, Kind::kNotAKey, {}, 2},       // Alt+x
      {esc("[12;40R"), false, Kind::kNotAKey, {}, 8}, // a late cursor report
      // A malformed CSI ends before the byte that cannot belong to it.
      {esc("[1\r"), false, Kind::kNotAKey, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + (c.timer_expired ? " after the timer" : ""));
    const KeyDecode d = decode_key(table, c.bytes, c.timer_expired);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.codes, c.codes);
    EXPECT_EQ(d.consumed, c.consumed);
  }
}

// Terminal replies and reports that are no keys: OSC, DCS and APC strings and
// mouse reports are dropped whole, the payload with them.
TEST(DecodeKey, StringsAndMouseReportsAreDroppedWhole) {
  const KeyTable table = builtin_key_table();
  const std::string st = esc("\\");
  const Case cases[] = {
      // OSC ended by BEL or ST; DCS and APC likewise.
      {esc("]0;title\a"), false, Kind::kNotAKey, {}, 10},
      {esc("]0;title") + st, false, Kind::kNotAKey, {}, 11},
      {esc("]11;rgb:0000/0000/0000\a") + "x", false, Kind::kNotAKey, {}, 24},
      {esc("P1$r0m") + st, false, Kind::kNotAKey, {}, 9},
      {esc("P>|xterm(372)\a"), false, Kind::kNotAKey, {}, 15},
      {esc("_Gi=1;OK") + st + "a", false, Kind::kNotAKey, {}, 11},
      {esc("]\a"), false, Kind::kNotAKey, {}, 3},
      // Line ends and other controls inside a string are payload.
      {esc("]2;a\r\nb\x7f\a"), false, Kind::kNotAKey, {}, 10},
      // An ESC that is not ST ends the string before it and starts the next sequence.
      {esc("]0;ti") + esc("OP"), false, Kind::kNotAKey, {}, 6},
      {esc("]0;ti") + esc(esc("")), false, Kind::kNotAKey, {}, 6},
      // Unfinished strings wait for the rest, and are dropped whole after the timer.
      {esc("]"), false, Kind::kPartial, {}, 0},
      {esc("]0;title"), false, Kind::kPartial, {}, 0},
      {esc("]0;title") + esc(""), false, Kind::kPartial, {}, 0},
      {esc("P1$r"), false, Kind::kPartial, {}, 0},
      {esc("_G"), false, Kind::kPartial, {}, 0},
      {esc("]"), true, Kind::kNotAKey, {}, 2},
      {esc("]0;title"), true, Kind::kNotAKey, {}, 9},
      {esc("]0;title") + esc(""), true, Kind::kNotAKey, {}, 10},
      {esc("P1$r"), true, Kind::kNotAKey, {}, 5},
      // A complete string needs no timer.
      {esc("]0;t\a"), true, Kind::kNotAKey, {}, 6},
      // Mouse reports: ESC [ M and three bytes of any value, the SGR form
      // ESC [ < b;x;y M or m, the urxvt form ESC [ b;x;y M.
      {esc("[M !!"), false, Kind::kNotAKey, {}, 6},
      {esc("[M#\xff\xff") + "a", false, Kind::kNotAKey, {}, 6},
      {esc("[M`\r\x1b"), false, Kind::kNotAKey, {}, 6},
      {esc("[<0;12;5M"), false, Kind::kNotAKey, {}, 10},
      {esc("[<0;12;5m") + "b", false, Kind::kNotAKey, {}, 10},
      {esc("[32;12;5M"), false, Kind::kNotAKey, {}, 10},
      {esc("[M"), false, Kind::kPartial, {}, 0},
      {esc("[M "), false, Kind::kPartial, {}, 0},
      {esc("[M !"), false, Kind::kPartial, {}, 0},
      {esc("[<0;12"), false, Kind::kPartial, {}, 0},
      {esc("[M"), true, Kind::kNotAKey, {}, 3},
      {esc("[M !"), true, Kind::kNotAKey, {}, 5},
      {esc("[<0;12"), true, Kind::kNotAKey, {}, 7},
      // 8-bit C1 codes are characters of the code page (É, ¢, £, ¥, ƒ), not controls.
      {"\x90" "1$r", false, Kind::kComplete, {0x90}, 1},
      {"\x9b", false, Kind::kComplete, {0x9b}, 1},
      {"\x9c", false, Kind::kComplete, {0x9c}, 1},
      {"\x9d" "0;t", false, Kind::kComplete, {0x9d}, 1},
      {"\x9f", false, Kind::kComplete, {0x9f}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + (c.timer_expired ? " after the timer" : ""));
    const KeyDecode d = decode_key(table, c.bytes, c.timer_expired);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.codes, c.codes);
    EXPECT_EQ(d.consumed, c.consumed);
  }
}

// Decodes a whole burst the way the runtime does: key after key from the front,
// with the timer taken as expired only when nothing more is coming.
std::vector<int> decode_all(const KeyTable& table, std::string bytes) {
  std::vector<int> codes;
  while (!bytes.empty()) {
    KeyDecode d = decode_key(table, bytes, false);
    if (d.kind == Kind::kPartial) d = decode_key(table, bytes, true);
    codes.insert(codes.end(), d.codes.begin(), d.codes.end());
    bytes.erase(0, d.consumed);
  }
  return codes;
}

TEST(DecodeKey, PastedTextInOneReadGivesEveryKey) {
  const KeyTable table = builtin_key_table();
  EXPECT_EQ(decode_all(table, "Smith, J\r"),
            (std::vector<int>{'S', 'm', 'i', 't', 'h', ',', ' ', 'J', 13}));
  EXPECT_EQ(decode_all(table, "57" + esc("OP") + "x" + esc("[21~") + esc("[A") + "\n"),
            (std::vector<int>{'5', '7', 0, 59, 'x', 0, 68, 0, 72, 13}));
  // Unknown sequences between keys vanish without taking a neighbour along.
  EXPECT_EQ(decode_all(table, "a" + esc("[1;2P") + "b" + esc("[23~") + "c"),
            (std::vector<int>{'a', 'b', 'c'}));
  // Two Esc presses; a key and a trailing lone Esc.
  EXPECT_EQ(decode_all(table, esc(esc(""))), (std::vector<int>{27, 27}));
  EXPECT_EQ(decode_all(table, "X" + esc("")), (std::vector<int>{'X', 27}));
  // A title reply and mouse reports among typed keys leave only the keys.
  EXPECT_EQ(decode_all(table, "a" + esc("]0;title\a") + "b" + esc("]2;x") + esc("\\") + "c"),
            (std::vector<int>{'a', 'b', 'c'}));
  EXPECT_EQ(decode_all(table, "1" + esc("[M !!") + esc("[M#!!") + "2" + esc("[<0;3;4M") + "\r"),
            (std::vector<int>{'1', '2', 13}));
  // A string cut short by a key sequence keeps the key.
  EXPECT_EQ(decode_all(table, esc("P1$r") + esc("OP") + "z"), (std::vector<int>{0, 59, 'z'}));
}

TEST(DecodeKey, TableSequencesWinAndTheFirstOfEqualsIsTaken) {
  KeyTable table{{esc("[P"), 59}, {esc("[11~"), 60}};  // as a terminfo entry might say
  const KeyTable builtin = builtin_key_table();
  table.insert(table.end(), builtin.begin(), builtin.end());
  EXPECT_EQ(decode_key(table, esc("[P"), false).codes, (std::vector<int>{0, 59}));
  EXPECT_EQ(decode_key(table, esc("[11~"), false).codes, (std::vector<int>{0, 60}));
  // Without the entry, CSI P is an unknown sequence.
  EXPECT_EQ(decode_key(builtin, esc("[P"), false).kind, Kind::kNotAKey);
}

TEST(DecodeKey, TerminfoEntriesStartWithEsc) {
  for (const KeySequence& k : terminfo_key_table()) {
    ASSERT_GE(k.bytes.size(), 2u);
    EXPECT_EQ(k.bytes[0], '\x1b');
  }
}

}  // namespace
}  // namespace kx
