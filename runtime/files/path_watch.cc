#include "runtime/files/path_watch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <vector>

namespace kx {

namespace {

// Changes to the names of a folder: a file made, removed or renamed in or
// out, and the folder itself moved or removed.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Changes to a file's inode: its bytes (a write, a truncation), its times,
// mode or link count, its removal or a move.
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;

int64_t monotonic_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool local_folder(const std::string& prefix) {
  struct statfs fs;
  if (::statfs(prefix.empty() ? "." : prefix.c_str(), &fs) != 0) return false;
  return kernel_sees_every_change(static_cast<int64_t>(fs.f_type));
}

// The folder part of a path, up to and with its last "/" ("" for none), so
// that the prefix and a name from a notice give the path again.
std::string prefix_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether the folder's path goes through a symbolic link (as "./cur/" with
// cur a link to v1/): the link can be pointed elsewhere while every watch
// stays on the folder it named before, so such a folder is never watched.
// A relative path is taken from the current directory, which is a folder and
// no name.
bool through_a_link(const std::string& prefix) {
  std::string at;
  size_t from = 0;
  if (!prefix.empty() && prefix[0] == '/') {
    at = "/";
    from = 1;
  }
  while (from < prefix.size()) {
    size_t slash = prefix.find('/', from);
    if (slash == std::string::npos) slash = prefix.size();
    const std::string part = prefix.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    at += part;
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
    at += '/';
  }
  return false;
}

}  // namespace

bool kernel_sees_every_change(int64_t file_system_type) {
  switch (static_cast<uint32_t>(file_system_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x3153464a:  // jfs
    case 0x52654973:  // reiserfs
    case 0xca451a4e:  // bcachefs
      return true;
    default:  // network, cluster, FUSE, 9p and every kind not known here
      return false;
  }
}

PathWatch::PathWatch() : PathWatch(local_folder) {}

PathWatch::PathWatch(std::function<bool(const std::string& folder)> watchable,
                     std::function<int64_t()> clock_ms)
    : watchable_(std::move(watchable)), clock_ms_(std::move(clock_ms)) {
  if (!clock_ms_) clock_ms_ = monotonic_ms;
}

PathWatch::~PathWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool PathWatch::ready() {
  if (!tried_) {
    tried_ = true;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  return fd_ >= 0;
}

PathWatch::Folder& PathWatch::folder_of(const std::string& prefix) {
  auto [it, added] = folders_.try_emplace(prefix);
  Folder& f = it->second;
  if (added) f.network = !watchable_(prefix);
  if (added && !f.network && ready() && !through_a_link(prefix)) {
    f.wd = ::inotify_add_watch(fd_, prefix.empty() ? "." : prefix.c_str(), kFolderEvents);
    f.watched = f.wd >= 0;
    if (f.watched) folder_wds_[f.wd] = prefix;
  }
  return f;
}

int PathWatch::stat(const std::string& path, struct stat& st) {
  if (path.empty()) return ENOENT;
  auto it = entries_.find(path);
  if (it == entries_.end()) {
    it = entries_.emplace(path, Entry{}).first;
    it->second.prefix = prefix_of(path);
  }
  Entry& e = it->second;
  const Folder& f = folder_of(e.prefix);
  // A watched path serves its last stat until a notice read names it.
  if (f.network) {
    // A stat is a round trip to the server: one at most every kNetworkLookMs.
    if (e.valid && clock_ms_() - e.taken_ms >= kNetworkLookMs) e.valid = false;
  } else if (!f.watched) {
    e.valid = false;
  }
  if (!e.valid) fresh_stat(path, e);
  if (e.err == 0) st = e.st;
  return e.err;
}

void PathWatch::fresh_stat(const std::string& path, Entry& e) {
  ++stats_made_;
  e.valid = false;
  const Folder& f = folder_of(e.prefix);
  if (!f.watched) {
    e.err = ::stat(path.c_str(), &e.st) == 0 ? 0 : errno;
    if (f.network) {
      e.valid = true;
      e.taken_ms = clock_ms_();
    }
    return;
  }
  // The watch first, then the stat: a change after the stat is always told.
  // The name may stand for another inode than at the last stat.
  const int wd = ::inotify_add_watch(fd_, path.c_str(), kFileEvents);
  if (wd != e.file_wd) {
    unlist(path, e.file_wd);
    e.file_wd = wd;
    if (wd >= 0) file_wds_[wd].push_back(path);
  }
  if (::lstat(path.c_str(), &e.st) != 0) {
    e.err = errno;
    // Only a name nothing stands under is kept: its making is told by the
    // folder's watch. Any other failure is looked at again next time.
    e.valid = e.err == ENOENT;
    return;
  }
  e.err = 0;
  if (S_ISLNK(e.st.st_mode)) {
    // A link's target can change unseen by these watches: no stat is kept.
    e.err = ::stat(path.c_str(), &e.st) == 0 ? 0 : errno;
    return;
  }
  // A file whose inode could not be watched is looked at every time.
  e.valid = e.file_wd >= 0;
}

void PathWatch::look_afresh() {
  for (auto& [path, e] : entries_) e.valid = false;
}

void PathWatch::unlist(const std::string& path, int wd) {
  auto w = file_wds_.find(wd);
  if (w == file_wds_.end()) return;
  std::erase(w->second, path);
  if (w->second.empty()) {
    ::inotify_rm_watch(fd_, wd);
    file_wds_.erase(w);
  }
}

void PathWatch::read_notices() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buf[8192];
  for (;;) {
    ++queue_reads_;
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing queued since the last read
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) {
        for (auto& [path, e] : entries_) e.valid = false;
        continue;
      }
      if (auto f = folder_wds_.find(ev->wd); f != folder_wds_.end()) {
        if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
          forget_folder(ev->wd);
        } else if (ev->len > 0) {
          if (auto e = entries_.find(f->second + ev->name); e != entries_.end()) {
            e->second.valid = false;
          }
        }
        continue;
      }
      if (auto w = file_wds_.find(ev->wd); w != file_wds_.end()) {
        for (const std::string& path : w->second) {
          if (auto e = entries_.find(path); e != entries_.end()) {
            e->second.valid = false;
            if (ev->mask & IN_IGNORED) e->second.file_wd = -1;
          }
        }
        if (ev->mask & IN_IGNORED) file_wds_.erase(w);
      }
    }
  }
}

// A folder moved or removed: its paths are looked at afresh from now on, and
// the folder watched again at its next use.
void PathWatch::forget_folder(int wd) {
  auto f = folder_wds_.find(wd);
  if (f == folder_wds_.end()) return;
  const std::string prefix = f->second;
  folder_wds_.erase(f);
  ::inotify_rm_watch(fd_, wd);
  folders_.erase(prefix);
  for (auto& [path, e] : entries_) {
    if (prefix_of(path) == prefix) e.valid = false;
  }
}

}  // namespace kx
