#pragma once
// Small reads of a file from a shared read-only mapping instead of one system
// call each. A handle that is read often maps its file (as long as the file is
// then) and copies records out of the mapping; a write through any handle, in
// this process or another, is seen by the next copy, as with pread. Bytes past
// the mapped length are left to pread, so records appended later are read from
// the file itself.
//
// A file that shrinks under a mapping would raise SIGBUS at the next touch of
// a page past its new end. A process-wide handler turns that into a failed
// copy: the pages from the fault on are replaced by zero pages, the mapping is
// marked as cut short, and the copy reports false, so that the caller reads
// the bytes again through pread and sees the file as it stands (a short read,
// the caller's "not found"). A fault outside every mapping goes to the handler
// that was installed before, or takes the default action.
//
// A file cut inside a mapped page raises no SIGBUS: the rest of that page
// reads as zero bytes. Every copy is therefore checked: a byte other than
// zero at or after its last byte (up to 256 bytes on), reached without a
// fault, proves the file still holds all of it; a fault on the way proves it
// does not; where all are zero one fstat tells. A copy the file no longer
// holds is dropped like one cut short by a fault.

#include <cstddef>
#include <cstdint>

namespace kx {

class ReadMapping {
 public:
  ReadMapping() = default;
  ~ReadMapping();
  ReadMapping(const ReadMapping&) = delete;
  ReadMapping& operator=(const ReadMapping&) = delete;

  // Copies n bytes at offset of the file open on fd into buf when the mapping
  // holds them; true then. False when the caller must read them itself: the
  // file is not mapped (yet), the bytes lie past the mapped length, or the
  // file was cut short under the mapping or no longer holds the bytes (the
  // mapping is then dropped). Counts the
  // reads so as to map (or map again, longer) once reading is frequent.
  bool read(int fd, uint64_t offset, char* buf, size_t n);

  // What the mapping did: reads it served, and copies it found cut short (a
  // fault turned into a failed copy).
  struct Uses {
    uint64_t mapped_reads = 0;
    uint64_t cut_short = 0;
  };
  const Uses& uses() const { return uses_; }

 private:
  void map(int fd);
  bool still_in_file(int fd, uint64_t end) const;
  void unmap();
  const char* base_ = nullptr;
  uint64_t length_ = 0;
  int slot_ = -1;          // the mapping's entry in the fault handler's table
  unsigned misses_ = 0;    // reads left to pread since the last mapping
  Uses uses_;
};

}  // namespace kx
