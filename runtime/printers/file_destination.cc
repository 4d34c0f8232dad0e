#include "runtime/printers/file_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"

namespace kx {

namespace {

// Whole jobs to a regular file gathered before one write.
constexpr size_t kGatheredJobs = 256 * 1024;

}  // namespace

FileDestination::FileDestination(std::string path, bool named, std::function<void()> show_screen)
    : path_(std::move(path)), named_(named), show_screen_(std::move(show_screen)) {}

FileDestination::~FileDestination() {
  if (fd_ >= 0) ::close(fd_);
  if (kept_fd_ >= 0) ::close(kept_fd_);
}

int FileDestination::open_file() const {
  if (named_) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw_system_error("Cannot open printer", path_, errno);
    return fd;
  }
  const int fd = ::open(path_.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    struct stat st{};
    if (errno == ELOOP && ::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      throw RuntimeError("Cannot open printer " + path_ +
                         ": it is a symbolic link, and no file is written through one");
    }
    throw_system_error("Cannot open printer", path_, errno);
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RuntimeError("Cannot open printer " + path_ + ": not a regular file");
  }
  ::fcntl(fd, F_SETFL, O_APPEND);
  return fd;
}

void FileDestination::begin_job(const PrintJob&) {
  throw_gathered_failure();
  if (gathered_ > 0 && kept_fd_ >= 0) {
    // The jobs gathered since the last write go to one file: the check that
    // the name still names it is made at the first job after each write.
    fd_ = kept_fd_;
    kept_fd_ = -1;
    return;
  }
  write_gathered();
  throw_gathered_failure();
  int fd = take_kept();
  if (fd < 0) {
    fd = open_file();
    // What the name must still give for the descriptor to be taken again.
    struct stat st{};
    kept_known_ = ::fstat(fd, &st) == 0;
    kept_dev_ = st.st_dev;
    kept_ino_ = st.st_ino;
    kept_regular_ = S_ISREG(st.st_mode);
  }
  fd_ = fd;
}

int FileDestination::take_kept() {
  if (kept_fd_ < 0) return -1;
  struct stat now;
  const int fd = kept_fd_;
  kept_fd_ = -1;
  if (kept_known_ && ::stat(path_.c_str(), &now) == 0 && now.st_dev == kept_dev_ &&
      now.st_ino == kept_ino_) {
    return fd;
  }
  ::close(fd);  // renamed or removed: opened afresh
  return -1;
}

bool FileDestination::can_block() {
  if (kept_fd_ >= 0 && kept_known_) return !kept_regular_;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) return errno != ENOENT;
  return !S_ISREG(st.st_mode);
}

void FileDestination::flush() {
  if (buf_.empty()) return;
  show_screen_();  // a slow destination may keep the write waiting
  gathered_ = 0;
  write_print_bytes(fd_, buf_, path_);
}

void FileDestination::write_gathered() {
  if (gathered_ == 0) return;
  const bool job_open = fd_ >= 0;
  const int err = write_all(job_open ? fd_ : kept_fd_, std::string_view(buf_).substr(0, gathered_));
  buf_.erase(0, gathered_);
  gathered_ = 0;
  if (err == 0) return;
  if (gathered_failure_.empty()) {
    try {
      throw_system_error("Cannot write to printer", path_, err);
    } catch (const RuntimeError& e) {
      gathered_failure_ = e.what();
    }
  }
  // The file is opened afresh for the next job.
  if (!job_open) {
    ::close(kept_fd_);
    kept_fd_ = -1;
  }
}

void FileDestination::throw_gathered_failure() {
  if (gathered_failure_.empty()) return;
  const std::string failure = std::move(gathered_failure_);
  gathered_failure_.clear();
  throw RuntimeError(failure);
}

void FileDestination::gather(bool on) {
  gathering_ = on;
  if (on) return;
  write_gathered();
  throw_gathered_failure();
}

void FileDestination::end_job() {
  if (gathering_ && kept_regular_ && kept_known_) {
    // A whole job to a regular file waits for the next ones, up to a size.
    gathered_ = buf_.size();
    kept_fd_ = fd_;
    fd_ = -1;
    if (gathered_ >= kGatheredJobs) write_gathered();
    throw_gathered_failure();
    return;
  }
  // The job ends either way; a failed last write is reported once the file
  // is closed.
  std::string write_failure;
  try {
    flush();
  } catch (const RuntimeError& e) {
    write_failure = e.what();
  }
  int close_err = 0;
  if (write_failure.empty() && kept_known_) {
    kept_fd_ = fd_;  // kept open for the next job (every byte of this one is written)
  } else {
    close_err = ::close(fd_) != 0 ? errno : 0;
  }
  fd_ = -1;
  if (close_err != 0 && close_err != EINTR) {
    throw_system_error("Cannot write to printer", path_, close_err);
  }
  if (!write_failure.empty()) throw RuntimeError(write_failure);
}

void FileDestination::finish() {
  write_gathered();
  if (!gathered_failure_.empty()) {
    std::fprintf(stderr, "KXPL: %s\n", gathered_failure_.c_str());
    gathered_failure_.clear();
  }
  if (kept_fd_ >= 0) {
    ::close(kept_fd_);
    kept_fd_ = -1;
  }
}

}  // namespace kx
