#include "runtime/files/server_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"

namespace kx {

namespace {

// What the size is asked in: runs of blocks read on from the size known.
constexpr size_t kSizeRun = 16 * kServerBlock;
// A file that looks empty to this client may be one whose size the client
// took before another workstation wrote it; a direct read of it returns
// nothing until the client's attribute cache (1 s on a GlusterFS mount, and
// as long in its metadata cache) has run out. It is asked again meanwhile.
constexpr int kEmptyWaitMs = 1500;
constexpr int kEmptyStepMs = 100;

uint64_t down(uint64_t at) { return at / kServerBlock * kServerBlock; }
uint64_t up(uint64_t at) { return (at + kServerBlock - 1) / kServerBlock * kServerBlock; }

void sleep_ms(int ms) {
  timespec t{0, static_cast<long>(ms) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// The path of the open descriptor, so that the direct handle is the same
// file whatever the name stands for now.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

ServerReads::ServerReads(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  direct_ = ::open(descriptor_path(fd).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY);
  if (direct_ < 0) direct_ = ::open(path_.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY);
}

ServerReads::~ServerReads() {
  if (direct_ >= 0) ::close(direct_);
  std::free(buf_);
}

uint64_t ServerReads::client_size() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw_system_error("Cannot read", path_, errno);
  return static_cast<uint64_t>(st.st_size);
}

size_t ServerReads::read_blocks(uint64_t from, size_t n) {
  if (buf_size_ < n) {
    std::free(buf_);
    buf_ = static_cast<char*>(std::aligned_alloc(kServerBlock, n));
    if (buf_ == nullptr) {
      buf_size_ = 0;
      throw RuntimeError("Cannot read " + path_ + ": out of memory");
    }
    buf_size_ = n;
  }
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(direct_, buf_ + done, n - done, static_cast<off_t>(from + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL && done == 0) {
        // The file system takes no direct reads after all: the fallback.
        ::close(direct_);
        direct_ = -1;
        return 0;
      }
      throw_system_error("Cannot read", path_, errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    if (done % kServerBlock != 0) break;  // the end of the file
  }
  return done;
}

uint64_t ServerReads::size() {
  if (!direct()) {
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    struct statx sx;
    if (::statx(fd_, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx) == 0) {
      return sx.stx_size;
    }
    return client_size();
  }
  uint64_t known = client_size();
  for (int waited = 0; known == 0 && waited < kEmptyWaitMs; waited += kEmptyStepMs) {
    sleep_ms(kEmptyStepMs);
    struct statx sx;
    if (::statx(fd_, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx) == 0) {
      known = sx.stx_size;
    }
  }
  if (known == 0) return 0;
  // Read on from the last block this client knows of until the end; a file
  // cut shorter than that is read from its start.
  uint64_t at = down(known - 1);
  for (;;) {
    const size_t got = read_blocks(at, kSizeRun);
    if (!direct()) return size();
    if (got == 0 && at > 0) {
      at = 0;
      continue;
    }
    if (got < kSizeRun) return at + got;
    at += got;
  }
}

size_t ServerReads::read_at(uint64_t offset, char* buf, size_t n) {
  if (n == 0) return 0;
  if (direct()) {
    // A read that starts at or past the size this client knows returns
    // nothing: the size is brought up to date first.
    const uint64_t known = client_size();
    if (known == 0 || down(offset) >= known) {
      if (offset >= size()) return 0;
    }
  }
  if (direct()) {
    const uint64_t from = down(offset);
    const size_t got = read_blocks(from, static_cast<size_t>(up(offset + n) - from));
    if (direct()) {
      const uint64_t skip = offset - from;
      if (got <= skip) return 0;
      const size_t count = std::min<size_t>(n, got - skip);
      std::memcpy(buf, buf_ + skip, count);
      return count;
    }
  }
  // No direct reads here: the client's pages of the file are dropped, so that
  // the read goes past them.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
  return pread_all(fd_, offset, buf, n, path_);
}

}  // namespace kx
