#pragma once
// Reads of an open file as its file server holds it now, past the caches of
// this client: what is read while the patient-file lock is held. On a network
// or FUSE file system the client keeps a file's pages (and its size) from an
// earlier read, a lookup or its own writes, and serves them without asking
// the server, so another workstation's write under the lock can go unseen.
// Direct reads (O_DIRECT) go to the server: they are made in whole aligned
// blocks, as the server's own disk wants them, into an aligned buffer, and
// the bytes asked for are copied out. A direct read that starts at or past
// the size this client knows returns nothing, so every read starts before it;
// its answer brings the client's size up to date.
//
// Where the file system takes no direct reads, the client's cached pages of
// the file are dropped before each read instead (less sure: a client's own
// cache behind the kernel's may still answer).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kx {

// The block of direct reads: the largest logical block of the disks in use.
inline constexpr uint64_t kServerBlock = 4096;

class ServerReads {
 public:
  // For the file open on fd (which stays the caller's), named path in errors.
  ServerReads(int fd, std::string path);
  ~ServerReads();
  ServerReads(const ServerReads&) = delete;
  ServerReads& operator=(const ServerReads&) = delete;

  // Reads up to n bytes at offset as the server holds them; returns the
  // count read (short at the end). Throws RuntimeError naming the path on an
  // I/O error.
  size_t read_at(uint64_t offset, char* buf, size_t n);
  // The file's size on the server now. Throws RuntimeError on an I/O error.
  uint64_t size();
  // False when the file system refused direct reads and the fallback is used.
  bool direct() const { return direct_ >= 0; }

 private:
  // Reads [from, from + n) with from and n whole blocks into the buffer;
  // returns the count read.
  size_t read_blocks(uint64_t from, size_t n);
  // The size this client holds for the file.
  uint64_t client_size();
  int fd_;
  int direct_ = -1;  // the file opened again with O_DIRECT
  std::string path_;
  char* buf_ = nullptr;
  size_t buf_size_ = 0;
};

}  // namespace kx
