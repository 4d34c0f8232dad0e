#pragma once
// The bytes of the keyboard for the key decoder (runtime/terminal/key_input.h): read
// from a descriptor (stdin on the real host), waited for with poll beside the
// wake descriptor of recorded signals (runtime/terminal/tty.h), so that a signal ends a
// key wait however close before the poll it came.

#include <cstdint>
#include <string>

#include "runtime/terminal/key_input.h"

namespace kx {

class KeyboardSource : public KeyInput::Source {
 public:
  // What the key wait asks of the program around it.
  class Host {
   public:
    virtual ~Host() = default;
    virtual int64_t now_ms() = 0;
    // A signal arrived during the wait: throws when the program is to end.
    virtual void signal_arrived() = 0;
    // A typed character the code page lacks was dropped.
    virtual void refused_character() = 0;
  };

  // fd: where the keys come from; wake_fd: readable once a signal was
  // recorded (-1: none).
  KeyboardSource(int fd, int wake_fd, Host& host) : fd_(fd), wake_fd_(wake_fd), host_(host) {}

  // A window change (runtime/terminal/window_watch.h) ends an endless wait with
  // kTimeout; the end of the descriptor (or a read error) is kEnd.
  KeyInput::Fill fill(std::string& in, int timeout_ms) override;
  int64_t now_ms() override { return host_.now_ms(); }
  void refused_character() override { host_.refused_character(); }

 private:
  int fd_;
  int wake_fd_;
  Host& host_;
};

}  // namespace kx
