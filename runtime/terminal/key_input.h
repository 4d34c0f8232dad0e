#pragma once
// The keyboard side of a terminal: bytes as they arrive become key codes. Keeps
// the timer that tells a lone ESC from the start of an escape sequence and
// picks the terminal's cursor report out from among typed keys. Bytes and time
// come from a Source, so the timings can be driven by a test clock.

#include <cstdint>
#include <deque>
#include <string>

#include "runtime/terminal/keys.h"
#include "runtime/terminal/typed_keys.h"

namespace kx {

class KeyInput {
 public:
  // A lone ESC is the Esc key once this long passes without a further byte.
  static constexpr int kEscTimeoutMs = 50;

  enum class Fill { kData, kTimeout, kEnd };
  class Source {
   public:
    virtual ~Source() = default;
    // Appends to `in` what arrives within timeout_ms (-1: waits for bytes; 0:
    // takes only what is there). kEnd: no byte will ever come.
    virtual Fill fill(std::string& in, int timeout_ms) = 0;
    // The clock of the timers, in milliseconds; it only moves forward.
    virtual int64_t now_ms() = 0;
    // A typed character the code page lacks was dropped (the bell rings).
    virtual void refused_character() {}
  };

  KeyInput(Source& source, KeyTable keys);

  // Typed characters in the terminal's set become code-page bytes
  // (runtime/terminal/typed_keys.h); unset, every byte is its own code. The forms must
  // outlive this object.
  void use_typed_forms(const TypedForms* forms) { typed_ = TypedKeys(forms); }

  // The next key code, waiting for it. False at the end of the input.
  bool wait_key(int& code);
  // True when a key is waiting. Waits for no key to be typed, but a pending
  // ESC is given the rest of its timer, so that what it starts is decided: Esc,
  // an extended key, or (a broken sequence, dropped) no key.
  bool key_waiting();
  // Bytes or keys are held from an earlier read: only key_waiting can tell
  // whether they make a key.
  bool holds_input() const { return !codes_.empty() || !in_.empty(); }
  // Waits up to timeout_ms for a cursor report ESC [ row ; col R among the
  // bytes (keys typed meanwhile stay for wait_key). Row * 256 + column from 0;
  // 0 when none came in time.
  int cursor_report(int timeout_ms);

 private:
  // Decodes keys into codes_ until one is there. block: waits for one;
  // otherwise takes what has arrived and settles a pending sequence.
  bool next_key(bool block);
  Fill fill(int timeout_ms);
  bool take_cursor_report(int& position);

  Source& source_;
  KeyTable keys_;
  std::string in_;          // bytes received and not decoded yet
  int64_t last_byte_ms_ = 0;
  std::deque<int> codes_;   // decoded codes not yet returned
  TypedKeys typed_;
};

}  // namespace kx
