// The key decoder on any bytes, taken in two ways: the whole input as one
// burst, and byte by byte as a slow line delivers it (a partial sequence waits
// for the next byte; the timer fires only at the end). Every call must make
// progress once the timer fired, and every key must be a valid code.

#include <string>
#include <string_view>

#include "runtime/terminal/keys.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using kx::KeyDecode;
using kx::fuzz::check;

const kx::KeyTable& table() {
  // The built-in forms after entries such as a terminfo entry may give,
  // including ones that overlap a mouse report or a string introducer.
  static const kx::KeyTable t = [] {
    kx::KeyTable k{{"\x1b[M", 59}, {"\x1bP", 60}, {"\x1b[1;2P", 84}, {"\x1b]", 61}};
    const kx::KeyTable b = kx::builtin_key_table();
    k.insert(k.end(), b.begin(), b.end());
    return k;
  }();
  return t;
}

void check_result(const KeyDecode& d, std::string_view bytes) {
  switch (d.kind) {
    case KeyDecode::kPartial:
      check(d.consumed == 0 && d.codes.empty(), "a partial result consumes nothing");
      break;
    case KeyDecode::kNotAKey:
      check(d.consumed >= 1 && d.consumed <= bytes.size(), "a dropped sequence is in the bytes");
      check(d.codes.empty(), "a dropped sequence gives no key");
      break;
    case KeyDecode::kComplete:
      check(d.consumed >= 1 && d.consumed <= bytes.size(), "a key is in the bytes");
      if (d.codes.size() == 2) {
        check(d.codes[0] == 0 && d.codes[1] > 0 && d.codes[1] < 256, "an extended key is 0, code");
      } else {
        check(d.codes.size() == 1 && d.codes[0] > 0 && d.codes[0] < 256, "a key is one code");
      }
      break;
  }
}

// Decodes everything pending, the timer counted as expired only when nothing
// more is coming.
void drain(std::string_view& pending, bool more_coming) {
  while (!pending.empty()) {
    KeyDecode d = kx::decode_key(table(), pending, false);
    check_result(d, pending);
    if (d.kind == KeyDecode::kPartial) {
      if (more_coming) return;
      d = kx::decode_key(table(), pending, true);
      check_result(d, pending);
      check(d.kind != KeyDecode::kPartial, "the timer ends every partial sequence");
    }
    pending.remove_prefix(d.consumed);
  }
}

// A terminal string or a mouse report around any payload is dropped whole:
// none of its bytes becomes a key.
void check_dropped_whole(std::string_view payload) {
  static const kx::KeyTable builtin = kx::builtin_key_table();
  std::string osc = "\x1b]";
  for (char c : payload) {
    if (c != '\a' && c != '\x1b') osc += c;
  }
  osc += payload.size() % 2 ? "\a" : "\x1b\\";
  const KeyDecode d = kx::decode_key(builtin, osc, false);
  check(d.kind == KeyDecode::kNotAKey && d.consumed == osc.size(), "a string is dropped whole");
  if (payload.size() >= 3) {
    const std::string mouse = "\x1b[M" + std::string(payload.substr(0, 3));
    const KeyDecode m = kx::decode_key(builtin, mouse, false);
    check(m.kind == KeyDecode::kNotAKey && m.consumed == 6, "a mouse report is dropped whole");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string_view burst = all;
  drain(burst, false);
  check_dropped_whole(all);
  // Byte by byte: the pending bytes always end where the received ones end.
  size_t start = 0;
  for (size_t end = 1; end <= all.size(); ++end) {
    std::string_view pending = all.substr(start, end - start);
    drain(pending, end < all.size());
    start = end - pending.size();
  }
  return 0;
}
