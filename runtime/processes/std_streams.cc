#include "runtime/processes/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kx {

bool open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor: this one, the ones below being open.
    // Without O_CLOEXEC: children inherit it as their own standard stream.
    const int got = ::open("/dev/null", O_RDWR);
    if (got != fd) {
      if (got >= 0) ::close(got);
      return false;
    }
  }
  return true;
}

}  // namespace kx
