/*
 * Implements file access on POSIX descriptors: opening by mode, positioned reads and writes,
 * whole-file locking, stamps, and path checks. posix_open_file hands the descriptor to a
 * PosixFile, which closes it on destruction. Reads and writes carry their own offset, so calls on
 * one handle share no file position. Most failures surface as a RuntimeError naming the path,
 * while locking and removal ignore theirs.
 */
#include "runtime/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "runtime/error.h"
#include "runtime/read_mapping.h"

namespace kx {

void throw_system_error(const std::string& what, const std::string& path, int err) {
  throw RuntimeError(what + " " + path + ": " + std::strerror(err));
}

namespace {

// How far a file's times must lie behind the clock for its stamp to be
// settled: the coarsest file-system clock in use (2 s on FAT) and some skew
// between a file server's clock and this host's.
constexpr int64_t kSettleNs = 3'000'000'000;

int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Settled compares the later of the two times with the clock less kSettleNs. With a change at 12
// s, the stamp is unsettled at 14 s (12 > 11) and settled from 15 s on (12 <= 12).
FileStamp stamp_of(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  FileStamp s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modified_ns = nanoseconds(st.st_mtim);
  s.changed_ns = nanoseconds(st.st_ctim);
  s.settled = std::max(s.modified_ns, s.changed_ns) <= nanoseconds(now) - kSettleNs;
  return s;
}

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }

  size_t read_at(uint64_t offset, char* buf, size_t n) override {
    // When the mapping serves the read, it counts as all n bytes; otherwise the pread loop below
    // does the work.
    if (mapping_.read(fd_, offset, buf, n)) return n;
    size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        throw_system_error("Cannot read", path_, errno);
      }
      // End of file: the caller gets a count below n, not an error.
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }

  void write_at(uint64_t offset, std::string_view bytes) override {
    ssize_t put;
    do {
      put = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    } while (put < 0 && errno == EINTR);
    if (put < 0) throw_system_error("Cannot write", path_, errno);
    // A short write is not resumed: the bytes already put stay in the file and the call throws.
    if (static_cast<size_t>(put) != bytes.size()) {
      throw RuntimeError("Cannot write " + path_ + ": disk full");
    }
  }

  uint64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw_system_error("Cannot read", path_, errno);
    return static_cast<uint64_t>(st.st_size);
  }

  std::optional<FileStamp> stamp() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw_system_error("Cannot read", path_, errno);
    return stamp_of(st);
  }

  // flock, not fcntl: closing another handle of the same file in this process
  // must not drop the lock. A file system without locks leaves it untaken.
  void lock_exclusive() override {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
  std::string path_;
  ReadMapping mapping_;
};

}  // namespace

std::unique_ptr<File> posix_open_file(const std::string& path, FileMode mode) {
  int fd = -1;
  switch (mode) {
    case FileMode::kRead:
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case FileMode::kOpen:
      fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      // A file that may not be written is still opened for reading; a later write_at on that
      // handle then throws.
      if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      }
      break;
    case FileMode::kCreate:
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      break;
  }
  if (fd < 0) {
    if (errno == ENOENT) throw RuntimeError("File not found: " + path);
    throw_system_error("Cannot open", path, errno);
  }
  struct stat st;
  // A read-only open of a directory succeeds, so it is refused here. No PosixFile owns fd yet,
  // hence the explicit close.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw RuntimeError("Cannot open " + path + ": is a directory");
  }
  return std::make_unique<PosixFile>(fd, path);
}

bool posix_file_exists(const std::string& path) {
  struct stat st;
  // A directory or device counts as absent, and so does a path that stat cannot reach.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileStamp posix_path_stamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) throw RuntimeError("File not found: " + path);
    throw_system_error("Cannot open", path, errno);
  }
  return stamp_of(st);
}

// The result is ignored, so removing a file that is already gone is no error.
void posix_remove_file(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace kx
