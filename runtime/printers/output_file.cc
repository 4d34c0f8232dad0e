/*
 * Turns a file pattern and a print job into a file name, and writes files so that the final name
 * changes only by a rename. expand_file_pattern walks the pattern and passes the display name
 * through file_name_safe. In ReplacingFile, write collects bytes in buf_, flush hands them to put,
 * and put writes them to the temporary file; commit comes last. An fd_ of -1 means committed or
 * failed, and the destructor then has nothing to remove.
 */
#include "runtime/printers/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/values/error.h"
#include "runtime/printers/pdf_code_page.h"  // append_utf8
#include "runtime/files/posix_file.h"

namespace kx {

namespace {

constexpr size_t kWriteSize = 256 * 1024;

}  // namespace

bool pattern_per_job(std::string_view pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (pattern[i + 1] == 'p') return true;
    // The item's character is passed over, so in "%%p" the second % belongs to the first and the p
    // is plain text.
    ++i;  // "%%" and the other items
  }
  return false;
}

std::string file_name_safe(std::string_view name, const std::array<char32_t, 256>& chars) {
  std::string out;
  bool gap = false;
  for (char b : name) {
    const char32_t c = chars[static_cast<unsigned char>(b)];
    // U+0080 to U+009F are control characters, so the upper range starts at 0xA0.
    const bool kept = (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') ||
                      (c >= U'a' && c <= U'z') || c == U'-' || c == U'.' || c >= 0xA0;
    if (!kept) {
      gap = true;
      continue;
    }
    // The underscore waits for the next kept character, so gaps at the ends vanish: " Ann,  Lee "
    // gives "Ann_Lee".
    if (gap && !out.empty()) out += '_';
    gap = false;
    append_utf8(out, c);
  }
  // A leading dot could make a hidden file: ".Lee" becomes "_Lee".
  if (!out.empty() && out[0] == '.') out[0] = '_';
  return out.empty() ? "patient" : out;
}

std::string expand_file_pattern(std::string_view kind, std::string_view pattern,
                                const PrintJob& job, const std::array<char32_t, 256>& chars) {
  const std::string dest = "Printer " + std::string(kind) + ":";
  if (pattern.empty())
    throw RuntimeError(dest + " names no file (" + std::string(kind) + ":PATTERN)");
  std::string name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      name += pattern[i];
      continue;
    }
    // A % at the very end gives '\0', which the default case reports as an unknown item.
    const char item = i + 1 < pattern.size() ? pattern[++i] : '\0';
    switch (item) {
      case 'p': name += job.patient; break;
      case 'n': name += file_name_safe(job.name, chars); break;
      case 'd': name += job.date; break;
      case '%': name += '%'; break;
      default:
        throw RuntimeError(dest + std::string(pattern) + ": unknown item %" +
                           (item ? std::string(1, item) : std::string()) +
                           " (%p, %n, %d and %% are known)");
    }
  }
  return name;
}

ReplacingFile::ReplacingFile(std::string path, std::string what)
    : path_(std::move(path)), what_(std::move(what)) {
  static unsigned long counter = 0;
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  do {  // a name of this process; another one left behind by a crash is passed over
    temp_ = folder + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EEXIST);
  if (fd_ < 0) throw_system_error(what_, path_, errno);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temp_.c_str());
}

void ReplacingFile::fail(int err) {
  if (fd_ >= 0) ::close(fd_);
  // With fd_ at -1, later puts are refused. The reason arrives in err because close and unlink may
  // change errno.
  fd_ = -1;
  ::unlink(temp_.c_str());
  throw_system_error(what_, path_, err);
}

void ReplacingFile::put(std::string_view bytes) {
  if (fd_ < 0) throw RuntimeError(what_ + " " + path_ + ": already failed");
  const int err = write_all(fd_, bytes);
  if (err != 0) fail(err);
}

void ReplacingFile::flush() {
  const std::string bytes = std::move(buf_);
  buf_.clear();
  put(bytes);
}

void ReplacingFile::write(std::string_view bytes) {
  // With 200 KB held, a piece of 60 KB reaches the limit: the held bytes go first, which keeps the
  // order.
  if (buf_.size() + bytes.size() < kWriteSize) {
    buf_.append(bytes);
    return;
  }
  flush();
  put(bytes);  // a large piece goes out as it is, not copied first
}

void ReplacingFile::commit() {
  flush();
  const int fd = fd_;
  // Cleared before the close, so that the destructor neither closes the descriptor again nor
  // unlinks anything.
  fd_ = -1;
  int err = ::close(fd) != 0 && errno != EINTR ? errno : 0;
  if (err == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp_.c_str());
    throw_system_error(what_, path_, err);
  }
}

void replace_file(const std::string& path, std::string_view bytes, const std::string& what) {
  ReplacingFile file(path, what);
  file.write(bytes);
  file.commit();
}

}  // namespace kx
