#pragma once
// Reads master records in rising order for a scan, many records per positioned
// read. A record past the end of the block held is read afresh from the file as
// it stands at that moment, so a record that another workstation appended after
// the previous block was read is still seen.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace kx {

// Reads through the host's files only and knows nothing of Program. Holds one
// block of whole records; a record within it is answered from memory.
class MasterBlockReader {
 public:
  // Opens the file read-only (RuntimeError naming the path when it cannot).
  // One read brings up to block_records records of reclen bytes.
  MasterBlockReader(FileHost& rt, const std::string& path, size_t reclen,
                    size_t block_records = 512);

  // The raw bytes of record n (from 1), valid until the next call. Throws
  // RuntimeError naming the file and the record when n is below 1 or the file
  // holds fewer than n whole records.
  std::string_view record(double n);

  // The text of a record read under the field list "s" (a length byte, then the
  // text). Throws RuntimeError when the length runs past the record's end.
  std::string_view text(double n);

  // Positioned reads made so far (for tests and benchmarks).
  uint64_t reads() const { return reads_; }

 private:
  [[noreturn]] void missing(double n) const;

  std::unique_ptr<File> file_;
  std::string path_;
  size_t reclen_;
  size_t block_records_;
  std::vector<char> buf_;
  uint64_t first_ = 0;  // record number of the block's first record; 0 none held
  uint64_t count_ = 0;  // whole records in the block
  uint64_t reads_ = 0;
};

}  // namespace kx
