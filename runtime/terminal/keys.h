#pragma once
// Key decoding: the bytes a terminal sends become PC key codes. Ordinary bytes
// are their own codes; an extended key (function and cursor keys) is 0 and
// then its second code. Function and cursor keys are found in a table of known
// escape sequences (built-in xterm, VT220 and Linux console forms, plus the
// terminal's terminfo entry). The decoder is a pure function; the caller keeps
// the timer that tells a lone ESC from the start of a sequence.

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// PC second codes of the extended keys.
namespace key {
inline constexpr int kF1 = 59;  // F1..F10 are 59..68
inline constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
inline constexpr int kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
// Second code of a NUL byte (Ctrl+@, Ctrl+2, Ctrl+Space).
inline constexpr int kNul = 3;
}  // namespace key

struct KeySequence {
  std::string bytes;  // what the terminal sends; starts with ESC
  int second = 0;     // the PC second code
};

// Known sequences in order of preference: where two entries send the same
// bytes, the first one wins.
using KeyTable = std::vector<KeySequence>;

// The built-in forms: xterm (ESC O P, ESC [ 15 ~), VT220 (ESC [ 11 ~), Linux
// console (ESC [ [ A) and the cursor keys in normal and application modes.
KeyTable builtin_key_table();

// The key capabilities of the terminal's terminfo entry ($TERM): kf1..kf10,
// khome, kcuu1, kpp, kcub1, kcuf1, kend, kcud1, knp, kich1, kdch1. Only
// sequences starting with ESC are taken (a terminal whose Delete sends DEL
// keeps DEL as Backspace). Empty when there is no usable entry.
KeyTable terminfo_key_table();

// The terminfo entries followed by the built-in ones.
KeyTable default_key_table();

struct KeyDecode {
  enum Kind {
    kComplete,  // codes holds the key: {c}, or {0, second} for an extended key
    kPartial,   // the bytes may start a sequence: wait for more or for the timer
    kNotAKey,   // an unrecognised escape sequence: drop `consumed` bytes
  };
  Kind kind = kPartial;
  std::vector<int> codes;
  size_t consumed = 0;  // bytes used from the front (0 when partial)
};

// Decodes the first key at the front of `bytes` (the bytes received and not
// yet decoded). timer_expired: no further byte came within the ESC timeout
// since the last one, so a pending prefix is taken as it stands: a lone ESC is
// the Esc key (27), an incomplete escape sequence is dropped whole.
// Rules: DEL (127) gives 8, LF gives 13, NUL gives 0 then 3, ESC ESC gives 27
// for the first ESC; a table sequence gives 0 then its second code; any other
// escape sequence is dropped whole (CSI up to its final byte 0x40-0x7E, an
// xterm mouse report ESC [ M and three bytes, an OSC, DCS or APC string
// ESC ] / ESC P / ESC _ up to BEL or ESC \, SS3 and one byte, ESC and one
// byte); every other byte is its own code (128-255 included, so 8-bit C1
// controls are characters). Empty bytes are partial.
KeyDecode decode_key(const KeyTable& table, std::string_view bytes, bool timer_expired);

}  // namespace kx
