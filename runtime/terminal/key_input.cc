/*
 * Received bytes gather in in_, are decoded from its front into codes_, and leave from there one
 * code at a time. wait_key and key_waiting share next_key, which decodes only while codes_ is
 * empty. cursor_report searches the undecoded bytes instead and cuts the report out, since the
 * decoder would drop it as an unknown sequence.
 */
#include "runtime/terminal/key_input.h"

#include <utility>

namespace kx {

KeyInput::KeyInput(Source& source, KeyTable keys)
    : source_(source), keys_(std::move(keys)), last_byte_ms_(source.now_ms()) {}

KeyInput::Fill KeyInput::fill(int timeout_ms) {
  const Fill f = source_.fill(in_, timeout_ms);
  if (f == Fill::kData) last_byte_ms_ = source_.now_ms();
  return f;
}

bool KeyInput::next_key(bool block) {
  while (codes_.empty()) {
    if (in_.empty()) {
      const Fill f = fill(block ? -1 : 0);
      if (f == Fill::kData) continue;
      return false;
    }
    KeyDecode d = decode_key(keys_, in_, false);
    if (d.kind == KeyDecode::kPartial) {
      // The ESC timer runs from the last byte received. Whether or not a key
      // is being waited for, the rest of the sequence gets the whole timer.
      const int64_t left = kEscTimeoutMs - (source_.now_ms() - last_byte_ms_);
      if (left > 0 && fill(static_cast<int>(left)) == Fill::kData) continue;
      d = decode_key(keys_, in_, true);
    }
    // Once the timer is settled the decode uses at least one byte, so in_ shrinks on each pass
    // that gets here.
    in_.erase(0, d.consumed);
    if (!typed_.take(d.codes, codes_)) source_.refused_character();
  }
  return true;
}

bool KeyInput::wait_key(int& code) {
  if (!next_key(true)) return false;
  code = codes_.front();
  codes_.pop_front();
  return true;
}

bool KeyInput::key_waiting() { return !codes_.empty() || next_key(false); }

bool KeyInput::take_cursor_report(int& position) {
  // ESC [ row ; col R, wherever it stands among typed keys.
  for (size_t i = 0; i + 1 < in_.size(); ++i) {
    if (in_[i] != '\x1b' || in_[i + 1] != '[') continue;
    size_t j = i + 2;
    long n[2] = {0, 0};
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
      const size_t start = j;
      // Five digits at most keep n[k] within 99999; a sixth one fails the check for ';' or 'R'
      // below.
      while (j < in_.size() && in_[j] >= '0' && in_[j] <= '9' && j - start < 5) {
        n[k] = n[k] * 10 + (in_[j] - '0');
        ++j;
      }
      ok = j > start && j < in_.size() && in_[j] == (k == 0 ? ';' : 'R');
      ++j;
    }
    if (!ok) continue;
    in_.erase(i, j - i);
    const long row = n[0] > 0 ? n[0] - 1 : 0, col = n[1] > 0 ? n[1] - 1 : 0;
    // ESC [ 5 ; 10 R becomes row 4, column 9, so 4 * 256 + 9 = 1033.
    position = static_cast<int>((row > 127 ? 127 : row) * 256 + (col > 255 ? 255 : col));
    return true;
  }
  return false;
}

int KeyInput::cursor_report(int timeout_ms) {
  const int64_t deadline = source_.now_ms() + timeout_ms;
  for (;;) {
    int position = 0;
    if (take_cursor_report(position)) return position;
    // The deadline is fixed before the loop, so keys typed meanwhile don't lengthen the wait.
    const int64_t left = deadline - source_.now_ms();
    if (left <= 0 || fill(static_cast<int>(left)) != Fill::kData) return 0;
  }
}

}  // namespace kx
