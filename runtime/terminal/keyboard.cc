/*
 * Waits with poll for keyboard bytes and appends one read to the caller's buffer. A signal shows
 * up as an interrupted poll or a readable wake descriptor; the host is told of either and may
 * throw, otherwise the wait usually resumes against the same deadline.
 */
#include "runtime/terminal/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/terminal/window_watch.h"

namespace kx {

KeyInput::Fill KeyboardSource::fill(std::string& in, int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    int wait = timeout_ms;
    if (timeout_ms > 0) {
      const int64_t left = deadline - now_ms();
      // A negative wait would make poll block forever, so a passed deadline becomes 0.
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd pfd[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int r = ::poll(pfd, wake_fd_ >= 0 ? 2 : 1, wait);
    if (r < 0) {
      if (errno == EINTR) {
        host_.signal_arrived();
        // A window change ends an endless wait, so that wait_key can report it.
        if (timeout_ms < 0 && window_change_pending()) return KeyInput::Fill::kTimeout;
        continue;
      }
      return KeyInput::Fill::kEnd;
    }
    if (r == 0) return KeyInput::Fill::kTimeout;
    if (wake_fd_ >= 0 && pfd[1].revents != 0) {
      char drained[64];
      // Emptied so that the next poll doesn't wake for the same bytes; the loop's end relies on a
      // non-blocking descriptor.
      while (::read(wake_fd_, drained, sizeof drained) > 0) {
      }
      host_.signal_arrived();
      if (pfd[0].revents == 0) continue;
    }
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return KeyInput::Fill::kEnd;
    }
    if (n == 0) return KeyInput::Fill::kEnd;
    in.append(buf, static_cast<size_t>(n));
    return KeyInput::Fill::kData;
  }
}

}  // namespace kx
