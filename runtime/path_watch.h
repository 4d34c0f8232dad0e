#pragma once
// The stat of a path looked at again and again (the lookups of every ledger),
// served without a system call for the stat where the kernel tells of every
// change. On a local file system the folder of the path is watched with
// inotify, and so is each file looked at (its inode, whatever name it is
// written through). The queue raises a signal whenever a notice is queued
// (runtime/notice_signal.h); a look reads the queue only when a signal came
// since it was last read empty: nothing queued means nothing changed the
// folder's names or the file since its last stat, so that stat still holds.
// A notice about the file or its name (a write, a truncation, a time or mode
// change, a rename, a removal, a new file under the name) marks it for a
// fresh stat; a lost notice (the queue overflowed) marks every path. The
// kernel queues a notice, and makes the signal pending, before the call that
// made the change returns, so a change is seen at the next look exactly as by
// a stat. Where the queue cannot signal, in a forked child (the signal goes to
// the process that armed it) and on another thread, every look reads it.
//
// Where the kernel cannot tell of changes made elsewhere (a network or
// cluster file system, FUSE, one of unknown kind) a stat is a round trip to
// the file server: a look serves the path's last stat while it is less than
// kNetworkLookMs old, and look_afresh makes the next look of every path a
// stat (before a note change, before the first ledger of a batch). Where a
// watch cannot be had on a local folder, and for a path through a symbolic
// link there (the file's own name, or any folder on its way: a link
// re-pointed elsewhere changes no watched folder), every look is a stat.

#include <pthread.h>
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
  // False when no notice was queued since the queue was last read empty.
  bool notices_may_wait();
  Folder& folder_of(const std::string& prefix);
  // Reads every notice queued; marks what they name.
  void take_notices();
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
  bool signalled_ = false;  // the queue raises a signal at each notice
  pthread_t signalled_thread_{};
  uint32_t forks_at_arming_ = 0;
  uint32_t signals_seen_ = 0;  // notice_signals() when the queue was read
  std::unordered_map<std::string, Folder> folders_;  // by path prefix
  std::unordered_map<std::string, Entry> entries_;   // by path
  std::unordered_map<int, std::string> folder_wds_;  // wd -> path prefix
  std::unordered_map<int, std::vector<std::string>> file_wds_;  // wd -> paths
};

}  // namespace kx
