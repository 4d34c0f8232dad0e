#include "runtime/files/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/files/path_watch.h"
#include "runtime/files/read_mapping.h"
#include "runtime/files/server_read.h"

namespace kx {

void throw_system_error(const std::string& what, const std::string& path, int err) {
  throw RuntimeError(what + " " + path + ": " + std::strerror(err));
}

namespace {

// How far a file's times must lie behind the clock for its stamp to be
// settled: the coarsest file-system clock in use (2 s on FAT) and some skew
// between a file server's clock and this host's.
constexpr int64_t kSettleNs = 3'000'000'000;

// A file this program only reads: opened read only whatever the file allows.
constexpr int kReadOnlyByDesign = -1;

int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp stamp_of(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  FileStamp s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modified_ns = nanoseconds(st.st_mtim);
  s.changed_ns = nanoseconds(st.st_ctim);
  s.settled = stamp_settled_at(s, nanoseconds(now));
  return s;
}

class PosixFile : public File {
 public:
  // write_refusal: 0 when the file was opened for writing; otherwise why it
  // was not (the errno of the refused read-write open, or kReadOnlyByDesign).
  // created: this open made the file.
  PosixFile(int fd, std::string path, int write_refusal, bool created)
      : fd_(fd), path_(std::move(path)), write_refusal_(write_refusal), created_(created) {}
  ~PosixFile() override {
    server_.reset();
    ::close(fd_);
  }

  size_t read_at(uint64_t offset, char* buf, size_t n) override {
    if (from_server_) return server_->read_at(offset, buf, n);
    if (mapping_.read(fd_, offset, buf, n)) return n;
    return pread_all(fd_, offset, buf, n, path_);
  }

  void write_at(uint64_t offset, std::string_view bytes) override {
    // Said before the write is tried: the reason is why the file is read only,
    // not the "bad file descriptor" of a write to it.
    if (write_refusal_ == kReadOnlyByDesign) {
      throw RuntimeError("Cannot write " + path_ + ": opened for reading only");
    }
    if (write_refusal_ != 0) throw_system_error("Cannot write", path_, write_refusal_);
    ssize_t put;
    do {
      put = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    } while (put < 0 && errno == EINTR);
    if (put < 0) throw_system_error("Cannot write", path_, errno);
    if (static_cast<size_t>(put) != bytes.size()) {
      throw RuntimeError("Cannot write " + path_ + ": disk full");
    }
  }

  uint64_t size() override {
    if (from_server_) return server_->size();
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw_system_error("Cannot read", path_, errno);
    return static_cast<uint64_t>(st.st_size);
  }

  std::optional<FileStamp> stamp() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw_system_error("Cannot read", path_, errno);
    return stamp_of(st);
  }

  void read_from_server(bool on) override {
    if (on && !server_ && !created_ && !on_local_file_system()) {
      server_ = std::make_unique<ServerReads>(fd_, path_);
    }
    from_server_ = on && server_ != nullptr;
  }

  void flush() override {
    if (write_refusal_ != 0) return;  // nothing was written through it
    int r;
    do {
      r = ::fdatasync(fd_);
    } while (r != 0 && errno == EINTR);
    // EINVAL: a file system that has nothing to flush.
    if (r != 0 && errno != EINVAL) throw_system_error("Cannot write", path_, errno);
  }

  // flock, not fcntl: closing another handle of the same file in this process
  // must not drop the lock. A file system without locks leaves it untaken.
  void lock_exclusive() override {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }

  bool try_lock_exclusive() override {
    int r;
    while ((r = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return r == 0 || errno != EWOULDBLOCK;
  }

  std::optional<bool> locked_elsewhere() override {
    int r;
    while ((r = ::flock(fd_, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r == 0) {
      ::flock(fd_, LOCK_UN);
      return false;
    }
    if (errno == EWOULDBLOCK) return true;
    return std::nullopt;
  }

 private:
  bool on_local_file_system() const {
    struct statfs fs;
    return ::fstatfs(fd_, &fs) == 0 && kernel_sees_every_change(static_cast<int64_t>(fs.f_type));
  }

  int fd_;
  std::string path_;
  int write_refusal_;
  bool created_;
  ReadMapping mapping_;
  std::unique_ptr<ServerReads> server_;  // made at the first read from the server
  bool from_server_ = false;
};

[[noreturn]] void refuse_link(const std::string& path) {
  throw RuntimeError("Cannot open " + path +
                     ": it is a symbolic link, and no file is written through one");
}

// open(2) of a file to be written, with O_NOFOLLOW: a symbolic link planted
// under its name (by anyone who may write the folder) is never written
// through, and is named as such. A link further up the path is followed.
int open_for_writing(const std::string& path, int flags, mode_t mode = 0666) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW, mode);
  if (fd < 0 && errno == ELOOP) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) refuse_link(path);
    errno = ELOOP;
  }
  return fd;
}

// The existing file, or a new one created exclusively: never truncated. When
// another process creates the file between the two steps, its file is opened;
// when one removes it meanwhile, the steps are tried again. A symbolic link
// under the name (to a file or to nothing) is refused, so that nothing is
// written or created where it points.
int open_or_create(const std::string& path, bool& created) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open_for_writing(path, O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open_for_writing(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    created = fd >= 0;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  throw RuntimeError("Cannot open " + path + ": it names no file (a broken link?)");
}

}  // namespace

std::unique_ptr<File> posix_open_file(const std::string& path, FileMode mode) {
  // O_NONBLOCK: a FIFO or a device under the name must not hang the open; it
  // is refused below, and a regular file ignores the flag.
  constexpr int kFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  int write_refusal = 0;
  bool created = false;
  switch (mode) {
    case FileMode::kRead:
      fd = ::open(path.c_str(), O_RDONLY | kFlags);
      write_refusal = kReadOnlyByDesign;
      break;
    case FileMode::kOpen:
      fd = open_for_writing(path, O_RDWR | kFlags);
      if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // Read only, keeping the reason: a later write names it.
        write_refusal = errno;
        fd = open_for_writing(path, O_RDONLY | kFlags);
      }
      break;
    case FileMode::kCreate:
      // Emptied only once it is known to be a regular file of its own (below):
      // O_TRUNC at the open would cut whatever the name stands for.
      fd = open_for_writing(path, O_RDWR | O_CREAT | kFlags);
      created = true;
      break;
    case FileMode::kOpenOrCreate:
      fd = open_or_create(path, created);
      break;
  }
  if (fd < 0) {
    if (errno == ENOENT) throw RuntimeError("File not found: " + path);
    throw_system_error("Cannot open", path, errno);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw_system_error("Cannot open", path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RuntimeError("Cannot open " + path + ": " +
                       (S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file"));
  }
  if (mode == FileMode::kCreate) {
    // A second name (a hard link a colleague made) would have the emptying
    // and the new bytes land in a file that is not only this one.
    if (st.st_nlink > 1) {
      ::close(fd);
      throw RuntimeError("Cannot open " + path +
                         ": the file has other names (hard links), so it is not emptied");
    }
    if (st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
      const int err = errno;
      ::close(fd);
      throw_system_error("Cannot open", path, err);
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixFile>(fd, path, write_refusal, created);
}

bool posix_file_exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool posix_file_present(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw_system_error("Cannot look for", path, errno);
  }
  if (!S_ISREG(st.st_mode)) throw RuntimeError("Cannot open " + path + ": not a regular file");
  return true;
}

std::string posix_write_refusal(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return "";
  if (errno != ENOENT) return std::strerror(errno);
  // Missing: it would be created in its folder, which must let this user in and write.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return "";
  return "cannot be created in " + folder + ": " + std::strerror(errno);
}

FileStamp posix_stamp_of(const struct stat& st) { return stamp_of(st); }

FileStamp posix_path_stamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) throw RuntimeError("File not found: " + path);
    throw_system_error("Cannot open", path, errno);
  }
  return stamp_of(st);
}

void posix_remove_file(const std::string& path) { ::unlink(path.c_str()); }

size_t pread_all(int fd, uint64_t offset, char* buf, size_t n, const std::string& path) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, buf + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_system_error("Cannot read", path, errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

bool stamp_settled_at(const FileStamp& s, int64_t now_ns) {
  return std::max(s.modified_ns, s.changed_ns) <= now_ns - kSettleNs;
}

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// The appended file, opened without waiting on anything: the existing file
// (through a link), or a new one created exclusively (never through a link to
// nothing). Read and write where the file may be read, so that its last byte
// can be looked at; write only otherwise.
int open_for_append(const std::string& path, bool& readable) {
  constexpr int kFlags = O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  for (int attempt = 0; attempt < 8; ++attempt) {
    readable = true;
    int fd = ::open(path.c_str(), O_RDWR | kFlags);
    if (fd < 0 && errno == EACCES) {
      readable = false;
      fd = ::open(path.c_str(), O_WRONLY | kFlags);
    }
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = ENOENT;
  return -1;
}

}  // namespace

std::string posix_append_refusal(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return "";
    return path + " is " + kind_of(st.st_mode) + ", not a regular file";
  }
  const int err = errno;
  if (err == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return path + " is a link to nothing";
  }
  if (err == ENOENT) return "";  // made at the first entry
  return path + ": " + std::strerror(err);
}

void posix_append_synced(const std::string& path, std::string_view bytes, const std::string& what) {
  bool readable = false;
  const int fd = open_for_append(path, readable);
  if (fd < 0) throw_system_error(what, path, errno);
  int err = 0;
  std::string why;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    why = std::string(kind_of(st.st_mode)) + ", not a regular file";
  } else {
    ::fcntl(fd, F_SETFL, O_APPEND);
    // A line cut short by an earlier write (a full disk) is left as it is:
    // other workstations append to the same file. This entry starts afresh
    // on the next line.
    std::string entry;
    char last = '\n';
    if (readable && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
      entry += '\n';
    }
    entry.append(bytes);
    ssize_t put;
    do {
      put = ::write(fd, entry.data(), entry.size());
    } while (put < 0 && errno == EINTR);
    if (put < 0) {
      err = errno;
    } else if (static_cast<size_t>(put) != entry.size()) {
      why = "only " + std::to_string(put) + " of " + std::to_string(entry.size()) +
            " bytes written (disk full?)";
    } else if (::fdatasync(fd) != 0 && errno != EINVAL) {
      err = errno;
    }
  }
  if (::close(fd) != 0 && err == 0 && why.empty()) err = errno;
  if (!why.empty()) throw RuntimeError(what + " " + path + ": " + why);
  if (err != 0) throw_system_error(what, path, err);
}

std::string posix_current_directory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) throw_system_error("Cannot find", "the current directory", errno);
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::string posix_local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
  return buf;
}

}  // namespace kx
