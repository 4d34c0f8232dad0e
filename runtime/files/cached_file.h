#pragma once
// A record file read again and again by path (a lookup at every ledger), kept
// open between uses. Each use takes the stamp of the path with one look
// (FileHost::path_stamp: a stat, or the kernel's notices where they vouch for
// the folder): while the path names the same file (device and inode) the kept
// handle serves, and since every read goes to the file as it stands, a change
// in place is seen at the next read; a file replaced by rename (or removed and
// made again) is opened afresh. Where the host gives no stamp the file is
// opened every time.

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/files/files.h"
#include "runtime/runtime.h"

namespace kx {

class CachedRecordFile {
 public:
  // The file the path names now, opened for reading. Throws RuntimeError
  // naming the path when there is no such file or it cannot be opened (the
  // kept handle is dropped then).
  RecordFile& open(FileHost& rt, const std::string& path, size_t reclen);
  // The same with one look at the path for its presence and its stamp:
  // nothing (and the kept handle dropped) when file_exists would be false.
  RecordFile* open_existing(FileHost& rt, const std::string& path, size_t reclen);
  // The stamp the last open took (nothing where the host gives none).
  const std::optional<FileStamp>& stamp() const { return stamp_; }
  // Whole records the file held at the last open.
  uint64_t record_count();
  void close();

 private:
  RecordFile& open_looked_at(FileHost& rt, const std::string& path, size_t reclen,
                             const std::optional<FileStamp>& now);
  RecordFile file_;
  std::optional<FileStamp> stamp_;
};

}  // namespace kx
