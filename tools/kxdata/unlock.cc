// kxdata unlock DIR [--yes]: frees a patient-file lock left behind by a
// workstation that is gone. Record 1 of DRGLOCK becomes "0" in the form every
// workstation writes it (length byte 1, "0", eight zero bytes), written in
// place under the same advisory lock the program's lock step takes; no other
// byte of DRGLOCK changes. Then the holder's marker DUMY<id> is removed. A
// holder whose marker is locked is a live KXPL process: its lock is never
// freed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "records/layouts.h"
#include "runtime/files/record_codec.h"
#include "tools/kxdata/check.h"
#include "tools/kxdata/lock_record.h"
#include "tools/kxdata/ops.h"

namespace kxdata {

namespace L = kx::layout;

namespace {

constexpr const char* kUsage = "kxdata: unlock takes DIR [--yes]\n";

// Writes the free form of record 1 while holding the advisory lock, provided
// record 1 still names `holder`. Returns "" or the reason nothing was written.
std::string free_record_one(const std::string& path, const std::string& ref_dir,
                            const std::string& holder) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open ") + path + ": " + std::strerror(errno);
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string why;
  LockState now;
  try {
    now = read_lock_state(path, ref_dir);
  } catch (...) {
    ::close(fd);  // the lock is not kept when record 1 can no longer be read
    throw;
  }
  if (now.holder != holder) {
    why = "the lock changed hands meanwhile: now " +
          (now.free ? std::string("free") : "held " + describe_holder(now));
  } else if (holder_life(now) == HolderLife::kLive) {
    // Looked at again under the step lock: a workstation that took the lock
    // since has its marker locked before it gives the step lock back.
    why = "refused: the lock is held " + describe_holder(now) +
          ", a KXPL process that is still running";
  } else {
    const std::string rec = kx::encode_record(L::drglock::kFields, {std::string(L::drglock::kFree)},
                                              L::kDrglock.reclen);
    const ssize_t n = ::pwrite(fd, rec.data(), rec.size(), 0);
    if (n != static_cast<ssize_t>(rec.size()))
      why = std::string("cannot write ") + path + ": " +
            (n < 0 ? std::strerror(errno) : "short write");
    else if (::fsync(fd) != 0)
      why = std::string("cannot write ") + path + ": " + std::strerror(errno);
  }
  ::close(fd);  // gives the advisory lock back
  return why;
}

}  // namespace

int cmd_unlock(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool yes = false;
  std::string dir;
  for (const std::string& a : args) {
    if (a == "--yes") {
      yes = true;
    } else if (dir.empty() && a.rfind("--", 0) != 0) {
      dir = a;
    } else {
      err << kUsage;
      return 2;
    }
  }
  if (dir.empty()) {
    err << kUsage;
    return 2;
  }
  CheckReport located;
  const PracticeDirs d = locate_practice(dir, located);
  const std::string ref_dir = d.field[L::kDrglock.dir];
  const std::string path = d.path(L::kDrglock.dir, L::kDrglock.name);
  LockState s;
  try {
    s = read_lock_state(path, ref_dir);
  } catch (const std::exception& e) {
    err << "kxdata: " << e.what() << "; nothing changed\n";
    return 1;
  }
  if (!s.present) {
    err << "kxdata: no DRGLOCK at " << path << "; nothing changed\n";
    return 1;
  }
  if (s.free) {
    out << "kxdata: the lock is free; nothing to do\n";
    return 0;
  }
  out << "kxdata: the lock is held " << describe_holder(s) << "\n";
  const HolderLife life = holder_life(s);
  out << "kxdata: the holder is " << describe_life(s, life) << "\n";
  if (yes && life == HolderLife::kLive) {
    err << "kxdata: refused: the lock is held " << describe_holder(s)
        << ", a KXPL process that is still running; nothing changed\n";
    return 1;
  }
  if (!yes) {
    out << "kxdata: nothing changed. Once that workstation is really gone (switched off, or\n"
           "        its program killed), free the lock with: kxdata unlock "
        << dir << " --yes\n";
    return 1;
  }
  const std::string why = free_record_one(path, ref_dir, s.holder);
  if (!why.empty()) {
    err << "kxdata: " << why << "; nothing changed\n";
    return 1;
  }
  out << "kxdata: the lock is free (record 1 of " << path << " is \"0\")\n";
  if (!s.marker.empty() && ::unlink(s.marker.c_str()) == 0)
    out << "kxdata: removed the marker " << s.marker << "\n";
  else if (!s.marker.empty() && errno != ENOENT)
    err << "kxdata: cannot remove " << s.marker << ": " << std::strerror(errno) << "\n";
  return 0;
}

}  // namespace kxdata
