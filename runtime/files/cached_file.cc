/*
 * Keeps one record file open between uses and checks at each use that the path still names it.
 * Both public opening methods look at the path first and hand the stamp to open_looked_at, which
 * returns the kept file or replaces it. Callers get the member itself, so a later open or close
 * changes what they hold.
 */
#include "runtime/files/cached_file.h"

#include "runtime/values/error.h"

namespace kx {

namespace {

bool same_file(const std::optional<FileStamp>& a, const std::optional<FileStamp>& b) {
  return a && b && a->device == b->device && a->inode == b->inode;
}

}  // namespace

RecordFile& CachedRecordFile::open(FileHost& rt, const std::string& path, size_t reclen) {
  std::optional<FileStamp> now;
  try {
    now = rt.path_stamp(path);
  } catch (const RuntimeError&) {
    close();
    throw;
  }
  return open_looked_at(rt, path, reclen, now);
}

RecordFile* CachedRecordFile::open_existing(FileHost& rt, const std::string& path, size_t reclen) {
  PathLook look;
  try {
    look = rt.look_at_path(path);
  } catch (const RuntimeError&) {
    look.regular_file = false;  // as file_exists: a file that cannot be looked at is not there
  }
  if (!look.regular_file) {
    close();
    return nullptr;
  }
  return &open_looked_at(rt, path, reclen, look.stamp);
}

RecordFile& CachedRecordFile::open_looked_at(FileHost& rt, const std::string& path, size_t reclen,
                                             const std::optional<FileStamp>& now) {
  if (file_.is_open() && file_.path() == path && file_.record_length() == reclen &&
      same_file(now, stamp_)) {
    // The inode may match while the size has changed, and record_count divides the size in this
    // stamp.
    stamp_ = now;
    return file_;
  }
  // Closing first means a failed open leaves neither the old handle nor its stamp.
  close();
  file_ = RecordFile::over(rt.open_file(path, FileMode::kRead), path, reclen);
  // The stamp of what was opened: the path may have changed since the stat.
  stamp_ = file_.handle()->stamp();
  return file_;
}

uint64_t CachedRecordFile::record_count() {
  if (stamp_ && file_.is_open()) return stamp_->size / file_.record_length();
  return file_.record_count();
}

void CachedRecordFile::close() {
  if (file_.is_open()) file_.close();
  stamp_.reset();
}

}  // namespace kx
