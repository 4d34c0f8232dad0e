#include "runtime/terminal/keys.h"

#include "runtime/terminal/terminfo.h"

namespace kx {

namespace {

constexpr char kEsc = '\x1b';

// True for a CSI parameter (0x30-0x3F) or intermediate (0x20-0x2F) byte.
bool csi_middle(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool csi_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

KeyDecode complete(std::vector<int> codes, size_t consumed) {
  return {KeyDecode::kComplete, std::move(codes), consumed};
}
KeyDecode partial() { return {KeyDecode::kPartial, {}, 0}; }
KeyDecode dropped(size_t consumed) { return {KeyDecode::kNotAKey, {}, consumed}; }

// OSC (ESC ]), DCS (ESC P) and APC (ESC _) introduce a string that runs to
// BEL or ST (ESC \): window titles, colour and clipboard replies, terminal
// identification.
bool string_introducer(char c) { return c == ']' || c == 'P' || c == '_'; }

// Length of the string sequence at the front of bytes (ESC, its introducer,
// the payload, the terminator), or 0 when it is not complete yet. An ESC that
// does not start ST ends the string before it: it begins the next sequence.
// 8-bit C1 controls are not looked for: bytes 128-255 are characters here.
size_t string_length(std::string_view bytes) {
  for (size_t i = 2; i < bytes.size(); ++i) {
    if (bytes[i] == '\a') return i + 1;
    if (bytes[i] != kEsc) continue;
    if (i + 1 == bytes.size()) return 0;
    return bytes[i + 1] == '\\' ? i + 2 : i;
  }
  return 0;
}

// An xterm mouse report, ESC [ M and three bytes (button, column, row), sent
// when a mouse mode was left on; the three bytes may be anything.
constexpr size_t kMouseReportLength = 6;

// Length of the escape sequence at the front of bytes (bytes[0] is ESC and
// bytes holds at least two bytes) by its structure, or 0 when it is not
// complete yet.
size_t structural_length(std::string_view bytes) {
  const unsigned char b1 = static_cast<unsigned char>(bytes[1]);
  if (b1 == 'O') return bytes.size() >= 3 ? 3 : 0;  // SS3 and one byte
  if (string_introducer(bytes[1])) return string_length(bytes);
  if (b1 != '[') return 2;                          // ESC and one byte
  if (bytes.size() < 3) return 0;
  if (bytes[2] == '[') return bytes.size() >= 4 ? 4 : 0;  // Linux console ESC [ [ x
  if (bytes[2] == 'M') return bytes.size() >= kMouseReportLength ? kMouseReportLength : 0;
  for (size_t i = 2; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (csi_final(c)) return i + 1;
    // A byte that cannot be part of a CSI ends the malformed sequence before it.
    if (!csi_middle(c)) return i;
  }
  return 0;
}

KeyDecode decode_escape(const KeyTable& table, std::string_view bytes, bool timer_expired) {
  // A table sequence at the front: the longest one wins, the first of equals.
  const KeySequence* best = nullptr;
  bool may_grow = false;
  for (const KeySequence& k : table) {
    if (bytes.size() >= k.bytes.size()) {
      if (bytes.substr(0, k.bytes.size()) == k.bytes &&
          (best == nullptr || k.bytes.size() > best->bytes.size())) {
        best = &k;
      }
    } else if (std::string_view(k.bytes).substr(0, bytes.size()) == bytes) {
      may_grow = true;
    }
  }
  if (best != nullptr) return complete({0, best->second}, best->bytes.size());
  if (bytes.size() == 1) return timer_expired ? complete({27}, 1) : partial();
  if (bytes[1] == kEsc) return complete({27}, 1);
  if (may_grow && !timer_expired) return partial();
  const size_t n = structural_length(bytes);
  if (n > 0) return dropped(n);
  return timer_expired ? dropped(bytes.size()) : partial();
}

void add(KeyTable& t, std::string bytes, int second) { t.push_back({std::move(bytes), second}); }

}  // namespace

KeyTable builtin_key_table() {
  using namespace key;
  KeyTable t;
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  // F1-F4: xterm (SS3 P..S), VT220 and rxvt (CSI 11~..14~), Linux console (CSI [ A..).
  for (int i = 0; i < 4; ++i) {
    add(t, ss3 + static_cast<char>('P' + i), kF1 + i);
    add(t, csi + std::to_string(11 + i) + "~", kF1 + i);
  }
  for (int i = 0; i < 5; ++i) add(t, csi + "[" + static_cast<char>('A' + i), kF1 + i);
  // F5-F10: CSI 15~, 17~ .. 21~ in all three.
  const int f5_to_f10[] = {15, 17, 18, 19, 20, 21};
  for (int i = 0; i < 6; ++i) add(t, csi + std::to_string(f5_to_f10[i]) + "~", kF1 + 4 + i);
  // Cursor keys in normal (CSI) and application (SS3) mode.
  const struct {
    char final;
    int second;
  } cursor[] = {{'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd}};
  for (const auto& c : cursor) {
    add(t, csi + c.final, c.second);
    add(t, ss3 + c.final, c.second);
  }
  // The editing keypad: VT220 numbers, rxvt's Home 7~ and End 8~.
  const struct {
    int number;
    int second;
  } keypad[] = {{1, kHome}, {7, kHome}, {4, kEnd}, {8, kEnd}, {2, kIns},
                {3, kDel},  {5, kPgUp}, {6, kPgDn}};
  for (const auto& k : keypad) add(t, csi + std::to_string(k.number) + "~", k.second);
  return t;
}

KeyTable terminfo_key_table() {
  using namespace key;
  static const struct {
    const char* cap;
    int second;
  } caps[] = {{"kf1", kF1},       {"kf2", kF1 + 1},  {"kf3", kF1 + 2},  {"kf4", kF1 + 3},
              {"kf5", kF1 + 4},   {"kf6", kF1 + 5},  {"kf7", kF1 + 6},  {"kf8", kF1 + 7},
              {"kf9", kF1 + 8},   {"kf10", kF1 + 9}, {"khome", kHome},  {"kcuu1", kUp},
              {"kpp", kPgUp},     {"kcub1", kLeft},  {"kcuf1", kRight}, {"kend", kEnd},
              {"kcud1", kDown},   {"knp", kPgDn},    {"kich1", kIns},   {"kdch1", kDel}};
  KeyTable t;
  for (const auto& c : caps) {
    std::string s = terminfo_string(c.cap);
    if (s.size() >= 2 && s[0] == kEsc) add(t, std::move(s), c.second);
  }
  return t;
}

KeyTable default_key_table() {
  KeyTable t = terminfo_key_table();
  KeyTable b = builtin_key_table();
  t.insert(t.end(), b.begin(), b.end());
  return t;
}

KeyDecode decode_key(const KeyTable& table, std::string_view bytes, bool timer_expired) {
  if (bytes.empty()) return partial();
  const unsigned char c = static_cast<unsigned char>(bytes[0]);
  switch (c) {
    case 0x1b:
      return decode_escape(table, bytes, timer_expired);
    case 127:
      return complete({8}, 1);
    case '\n':
      return complete({13}, 1);
    case 0:
      return complete({0, key::kNul}, 1);
    default:
      return complete({c}, 1);
  }
}

}  // namespace kx
