/*
 * Reads who holds the patient-file lock and words it for display. read_lock_state fills a
 * LockState from record 1 and the holder's marker file; holder_life then probes that marker, and
 * the two describe functions turn the results into text without touching the disk. The state is a
 * snapshot: the lock may change hands between these calls.
 */
#include "tools/kxdata/lock_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/record_codec.h"

namespace kxdata {

namespace L = kx::layout;

namespace {

// A workstation id names files: one holding "/" or a NUL names no marker.
bool names_a_file(const std::string& id) {
  return !id.empty() && id.find('/') == std::string::npos && id.find('\0') == std::string::npos;
}

}  // namespace

std::string local_time_text(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

LockState read_lock_state(const std::string& path, const std::string& ref_dir) {
  LockState s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.present = true;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> rec(L::kDrglock.reclen);
  // A file shorter than one record fails here, so the decoding below gets a full record.
  if (!in.read(rec.data(), static_cast<std::streamsize>(rec.size())))
    throw std::runtime_error(path + " holds no whole record 1 (" + std::to_string(st.st_size) +
                             " bytes)");
  try {
    s.holder = kx::as_string(
        kx::decode_record(L::drglock::kFields, std::string_view(rec.data(), rec.size())).at(0));
  } catch (const kx::RuntimeError& e) {
    throw std::runtime_error(path + " record 1 unreadable: " + e.what());
  }
  s.free = s.holder == L::drglock::kFree;
  // The marker path is set only for a held lock whose id can name a file. An empty marker
  // therefore makes holder_life answer kUnknown at once.
  if (!s.free && names_a_file(s.holder)) {
    s.marker = ref_dir + std::string(L::kLockMarkerPrefix) + s.holder;
    struct stat ms {};
    if (::stat(s.marker.c_str(), &ms) == 0) s.since = ms.st_mtime;
  }
  return s;
}

HolderLife holder_life(const LockState& s) {
  if (s.marker.empty()) return HolderLife::kUnknown;
  // O_NONBLOCK keeps the open from waiting if the path is a FIFO, and O_NOCTTY keeps a terminal
  // from becoming the controlling one; the S_ISREG test then rules out both.
  const int fd = ::open(s.marker.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return HolderLife::kUnknown;
  HolderLife life = HolderLife::kUnknown;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    int r;
    // The lock is shared, so two such probes at the same time do not take each other for a live
    // holder. Only EWOULDBLOCK means that another holds it; other errors leave the answer at
    // kUnknown.
    while ((r = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r == 0) {
      ::flock(fd, LOCK_UN);
      life = HolderLife::kGone;
    } else if (errno == EWOULDBLOCK) {
      life = HolderLife::kLive;
    }
  }
  ::close(fd);
  return life;
}

std::string describe_life(const LockState& s, HolderLife life) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is kept;
  // an empty marker gives an empty name.
  const std::string marker_name = s.marker.substr(s.marker.find_last_of('/') + 1);
  switch (life) {
    case HolderLife::kLive:
      return "a live KXPL process (its marker " + marker_name + " is locked)";
    case HolderLife::kGone:
      return "gone (its marker " + marker_name + " is there and not locked)";
    case HolderLife::kUnknown:
      break;
  }
  if (s.marker.empty() || !s.since)
    return "unknown (no marker: the suite's other programs take the lock by record 1 alone)";
  return "unknown (the marker " + marker_name + " cannot be locked here to tell)";
}

std::string describe_holder(const LockState& s) {
  std::string shown;
  for (char c : s.holder) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      shown += '^';
      // Adding 64 gives the usual caret form: 27 becomes ^[ and 1 becomes ^A, while 127 is shown
      // as ^?.
      shown += static_cast<char>(u == 127 ? '?' : u + 64);
    } else {
      shown += c;
    }
  }
  std::string text = "by workstation \"" + shown + "\"";
  const std::string marker_name = s.marker.substr(s.marker.find_last_of('/') + 1);
  if (s.since)
    text += " since " + local_time_text(*s.since) + " (the time of its marker " + marker_name + ")";
  else if (!s.marker.empty())
    text += " (no marker " + marker_name + ": since when is not known)";
  else
    text += " (an id that names no marker file)";
  return text;
}

}  // namespace kxdata
