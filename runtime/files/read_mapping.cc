#include "runtime/files/read_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kx {

namespace {

// Reads through pread before a handle maps its file, and again before a
// mapping that misses (bytes appended since) is made afresh.
constexpr unsigned kMapAfterMisses = 16;
// How far past a copy its check looks for a byte that is not zero before it
// asks for the file's size.
constexpr uint64_t kZeroScan = 256;
constexpr int kSlots = 64;

// What the fault handler knows of one mapping. Entries are claimed and freed
// by the program (a single thread); the handler only reads them and sets
// cut_short.
struct Slot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  volatile sig_atomic_t cut_short = 0;
};

Slot g_slots[kSlots];
struct sigaction g_previous;
bool g_installed = false;
uintptr_t g_page = 4096;

void on_sigbus(int sig, siginfo_t* info, void* context) {
  const uintptr_t at = info->si_code > 0 ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  for (Slot& s : g_slots) {
    const uintptr_t begin = s.begin.load(std::memory_order_relaxed);
    const uintptr_t end = s.end.load(std::memory_order_relaxed);
    if (begin == 0 || at < begin || at >= end) continue;
    // Zero pages from the faulting one to the end: the copy in progress
    // finishes, and the mapping is marked so that its result is not used.
    const uintptr_t page = at & ~(g_page - 1);
    void* put = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (put == MAP_FAILED) break;
    s.cut_short = 1;
    return;
  }
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
    return;
  }
  // Not a mapping of ours: the default action. A fault happens again on
  // return; a signal sent by a process is sent again.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGBUS, &dfl, nullptr);
  if (info->si_code <= 0) ::raise(sig);
}

bool install_handler() {
  if (g_installed) return true;
  struct sigaction act;
  std::memset(&act, 0, sizeof act);
  act.sa_sigaction = on_sigbus;
  act.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&act.sa_mask);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page > 0) g_page = static_cast<uintptr_t>(page);
  if (::sigaction(SIGBUS, &act, &g_previous) != 0) return false;
  g_installed = true;
  return true;
}

int claim_slot(uintptr_t begin, uintptr_t end) {
  for (int k = 0; k < kSlots; ++k) {
    Slot& s = g_slots[k];
    if (s.begin.load(std::memory_order_relaxed) != 0) continue;
    s.cut_short = 0;
    s.end.store(end, std::memory_order_relaxed);
    s.begin.store(begin, std::memory_order_release);
    return k;
  }
  return -1;
}

}  // namespace

ReadMapping::~ReadMapping() { unmap(); }

void ReadMapping::unmap() {
  if (base_ == nullptr) return;
  Slot& s = g_slots[slot_];
  s.begin.store(0, std::memory_order_release);
  s.end.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ::munmap(const_cast<char*>(base_), static_cast<size_t>(length_));
  base_ = nullptr;
  length_ = 0;
  slot_ = -1;
}

void ReadMapping::map(int fd) {
  unmap();
  misses_ = 0;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  if (!install_handler()) return;
  const uint64_t length = static_cast<uint64_t>(st.st_size);
  void* at = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(at);
  const uintptr_t end = begin + ((static_cast<uintptr_t>(length) + g_page - 1) & ~(g_page - 1));
  const int slot = claim_slot(begin, end);
  if (slot < 0) {
    ::munmap(at, static_cast<size_t>(length));
    return;
  }
  base_ = static_cast<const char*>(at);
  length_ = length;
  slot_ = slot;
}

// Whether bytes up to `end` of the mapping were still in the file when they
// were copied. A file cut short inside a mapped page raises no SIGBUS: the
// page reads as zero bytes from the new end on, and the pages after it fault.
// So a byte that is not zero, at or after the last one copied, read without a
// fault, proves the new end lies past the copy; a fault on the way (the
// handler marks the mapping cut short) proves the file shrank. Where the bytes
// looked at are all zero (a run of empty records, the last records of a file
// that ends in zero bytes) the file's size is asked.
bool ReadMapping::still_in_file(int fd, uint64_t end) const {
  const uint64_t last = end - 1;
  const uint64_t limit = std::min<uint64_t>(length_, last + kZeroScan);
  bool shown = false;
  for (uint64_t k = last; k < limit && !shown; ++k) shown = base_[k] != 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (g_slots[slot_].cut_short != 0) return false;
  if (shown) return true;
  struct stat st;
  return ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= end;
}

bool ReadMapping::read(int fd, uint64_t offset, char* buf, size_t n) {
  if (base_ != nullptr && offset <= length_ && n <= length_ - offset) {
    std::memcpy(buf, base_ + offset, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (g_slots[slot_].cut_short == 0 && (n == 0 || still_in_file(fd, offset + n))) {
      ++uses_.mapped_reads;
      return true;
    }
    ++uses_.cut_short;  // a fault on the way, or the bytes no longer in the file
    unmap();  // the file shrank: what it holds now is read through pread
    misses_ = 0;
    return false;
  }
  if (++misses_ >= kMapAfterMisses) map(fd);
  return false;
}

}  // namespace kx
