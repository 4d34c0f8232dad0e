#pragma once
// The stat of a path looked at again and again (the lookups of every ledger),
// served without a system call for the stat where the kernel tells of every
// change. On a local file system the folder of the path is watched with
// inotify, and so is each file looked at (its inode, whatever name it is
// written through). The notices are read at defined points (read_notices,
// one non-blocking read: the host calls it when a key wait, a pause or a
// child run returns, and the batch once per ledger); between two points a
// look serves the last stat of a path no notice read so far has named. A
// notice about the file or its name (a write, a truncation, a time or mode
// change, a rename, a removal, a new file under the name) marks it for a
// fresh stat; a lost notice (the queue overflowed) marks every path. The
// kernel queues a notice before the call that made the change returns, so a
// change made before a point is seen by every look after it.
//
// Where the kernel cannot tell of changes made elsewhere (a network or
// cluster file system, FUSE, one of unknown kind) a stat is a round trip to
// the file server: a look serves the path's last stat while it is less than
// kNetworkLookMs old, and look_afresh makes the next look of every path a
// stat (before a note change, before the first ledger of a batch). Where a
// watch cannot be had on a local folder, and for a path through a symbolic
// link there (the file's own name, or any folder on its way: a link
// re-pointed elsewhere changes no watched folder), every look is a stat.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

// How long a look at a path of a network folder serves its last stat.
inline constexpr int64_t kNetworkLookMs = 100;

// True for the file systems (statfs f_type) where every change to a file is
// made by this machine's kernel, which reports it to a watch.
bool kernel_sees_every_change(int64_t file_system_type);

class PathWatch {
 public:
  // watchable says whether the folder (a path prefix, "" for the current
  // folder) lies on such a file system; by default its statfs type. A folder
  // that does not is a network folder. clock_ms: milliseconds on a clock that
  // only moves forward (by default CLOCK_MONOTONIC).
  PathWatch();
  explicit PathWatch(std::function<bool(const std::string& folder)> watchable,
                     std::function<int64_t()> clock_ms = nullptr);
  ~PathWatch();
  PathWatch(const PathWatch&) = delete;
  PathWatch& operator=(const PathWatch&) = delete;

  // stat(2) of the path: 0 with st filled, or the errno of the failure.
  int stat(const std::string& path, struct stat& st);
  // The next look at every path is a fresh stat.
  void look_afresh();
  // The stats made so far (not those served from an earlier one).
  uint64_t stats_made() const { return stats_made_; }
  // Reads every notice queued since the last read, without waiting: the next
  // look at each path they name is a fresh stat. Nothing to do before the
  // first watch.
  void read_notices();
  // The notice queue, for a poll beside other descriptors (readable when
  // notices wait); -1 before the first watch.
  int queue_descriptor() const { return fd_; }
  // The reads of the notice queue made so far.
  uint64_t queue_reads() const { return queue_reads_; }

 private:
  struct Folder {
    bool watched = false;
    bool network = false;  // not on a file system whose kernel sees every change
    int wd = -1;
  };
  struct Entry {
    std::string prefix;  // the folder part of the path
    bool valid = false;
    int err = 0;       // the errno of the last stat (0: st holds)
    int file_wd = -1;  // the watch on the file's inode
    int64_t taken_ms = 0;  // when the stat was made (network folders)
    struct stat st{};
  };
  bool ready();
  Folder& folder_of(const std::string& prefix);
  void forget_folder(int wd);
  void fresh_stat(const std::string& path, Entry& e);
  // Takes the path off the paths of a file watch; a watch left for no path
  // is removed.
  void unlist(const std::string& path, int wd);

  std::function<bool(const std::string&)> watchable_;
  std::function<int64_t()> clock_ms_;
  int fd_ = -1;
  bool tried_ = false;  // the inotify instance was asked for
  uint64_t stats_made_ = 0;
  uint64_t queue_reads_ = 0;
  std::unordered_map<std::string, Folder> folders_;  // by path prefix
  std::unordered_map<std::string, Entry> entries_;   // by path
  std::unordered_map<int, std::string> folder_wds_;  // wd -> path prefix
  std::unordered_map<int, std::vector<std::string>> file_wds_;  // wd -> paths
};

}  // namespace kx
