// Stats served by the kernel's change notices: every change is still seen at
// the next look, on the real kernel; a folder the kernel cannot vouch for is
// looked at every time.
#include "runtime/path_watch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "runtime/cached_file.h"
#include "runtime/keyboard.h"
#include "runtime/posix_runtime.h"
#include "tests/support/child.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_text_file;

TEST(KernelSeesEveryChange, LocalFileSystemsOnly) {
  struct Case {
    int64_t type;
    bool watched;
  };
  for (const Case& c : {Case{EXT4_SUPER_MAGIC, true}, Case{XFS_SUPER_MAGIC, true},
                        Case{BTRFS_SUPER_MAGIC, true}, Case{TMPFS_MAGIC, true},
                        Case{OVERLAYFS_SUPER_MAGIC, true}, Case{NFS_SUPER_MAGIC, false},
                        Case{SMB_SUPER_MAGIC, false}, Case{CIFS_SUPER_MAGIC, false},
                        Case{FUSE_SUPER_MAGIC, false}, Case{V9FS_MAGIC, false}, Case{0, false}}) {
    EXPECT_EQ(kernel_sees_every_change(c.type), c.watched) << std::hex << c.type;
  }
}

class PathWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct statfs sfs;
    ASSERT_EQ(::statfs(dir.path().c_str(), &sfs), 0);
    if (!kernel_sees_every_change(static_cast<int64_t>(sfs.f_type))) {
      GTEST_SKIP() << "the test folder is not on a local file system";
    }
  }
  // The size the watch gives for the path; -1 when it fails.
  off_t size(PathWatch& w, const std::string& name) {
    struct stat st;
    return w.stat(dir.file(name), st) == 0 ? st.st_size : -1;
  }
  ino_t inode(PathWatch& w, const std::string& name) {
    struct stat st;
    return w.stat(dir.file(name), st) == 0 ? st.st_ino : 0;
  }
  void append(const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::app) << text;
  }

  TempDir dir;
  PathWatch watch;
};

TEST_F(PathWatchTest, AnUnchangedFileIsStatOnceAndEveryChangeIsSeenAtTheNextLook) {
  write_text_file(dir.file("ZIP"), "one");
  EXPECT_EQ(size(watch, "ZIP"), 3);
  EXPECT_EQ(size(watch, "ZIP"), 3);
  EXPECT_EQ(size(watch, "ZIP"), 3);
  EXPECT_EQ(watch.stats_made(), 1u);

  append("ZIP", "two");  // changed in place
  EXPECT_EQ(size(watch, "ZIP"), 6);
  ASSERT_EQ(::truncate(dir.file("ZIP").c_str(), 1), 0);
  EXPECT_EQ(size(watch, "ZIP"), 1);

  // Replaced by rename: another inode under the name, and its changes told too.
  const ino_t old = inode(watch, "ZIP");
  write_text_file(dir.file("ZIP.new"), "fresh");
  fs::rename(dir.file("ZIP.new"), dir.file("ZIP"));
  EXPECT_NE(inode(watch, "ZIP"), old);
  EXPECT_EQ(size(watch, "ZIP"), 5);
  append("ZIP", "!");
  EXPECT_EQ(size(watch, "ZIP"), 6);

  // Written through another name of the same file.
  fs::create_hard_link(dir.file("ZIP"), dir.file("OTHER"));
  EXPECT_EQ(size(watch, "ZIP"), 6);
  append("OTHER", "!!");
  EXPECT_EQ(size(watch, "ZIP"), 8);

  // Removed, then made again.
  fs::remove(dir.file("ZIP"));
  EXPECT_EQ(size(watch, "ZIP"), -1);
  EXPECT_EQ(size(watch, "ZIP"), -1);
  write_text_file(dir.file("ZIP"), "back");
  EXPECT_EQ(size(watch, "ZIP"), 4);
  const uint64_t made = watch.stats_made();
  EXPECT_EQ(size(watch, "ZIP"), 4);
  EXPECT_EQ(watch.stats_made(), made);
}

// Changes made by another process are told by the queue's signal: looks at
// an unchanged file read nothing, and the look after the change sees it.
TEST_F(PathWatchTest, AnotherProcesssChangeIsSeenAtTheNextLookWithoutReadsBetween) {
  struct Case {
    const char* name;
    std::function<void()> change;
    off_t size;
  } cases[] = {
      {"replaced by rename",
       [&] {
         write_text_file(dir.file("ZIP.new"), "fresh");
         fs::rename(dir.file("ZIP.new"), dir.file("ZIP"));
       },
       5},
      {"appended in place", [&] { append("ZIP", "!!"); }, 7},
      {"removed", [&] { fs::remove(dir.file("ZIP")); }, -1},
  };
  write_text_file(dir.file("ZIP"), "one");
  ASSERT_EQ(size(watch, "ZIP"), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t reads = watch.queue_reads(), stats = watch.stats_made();
    const off_t before = size(watch, "ZIP");
    EXPECT_EQ(size(watch, "ZIP"), before);
    EXPECT_EQ(watch.queue_reads(), reads);
    EXPECT_EQ(watch.stats_made(), stats);
    const pid_t pid = test::fork_child([&] {
      c.change();
      return 0;
    });
    ASSERT_EQ(test::wait_child(pid), 0);
    EXPECT_EQ(size(watch, "ZIP"), c.size);
  }
}

// Where the queue cannot signal (SIGIO blocked by the mask the program was
// started with, a forked child of the process that armed it) every look reads
// the queue.
TEST_F(PathWatchTest, WithoutTheSignalEveryLookReadsTheQueue) {
  write_text_file(dir.file("ZIP"), "one");
  ASSERT_EQ(size(watch, "ZIP"), 3);  // the queue armed in this process
  struct Case {
    const char* name;
    bool block_sigio;
  } cases[] = {{"SIGIO blocked", true}, {"in a forked child", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = test::fork_child([&] {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGIO);
      if (c.block_sigio) ::sigprocmask(SIG_BLOCK, &set, nullptr);
      PathWatch own;
      PathWatch& w = c.block_sigio ? own : watch;
      if (size(w, "ZIP") != 3) return 10;
      const uint64_t reads = w.queue_reads();
      if (size(w, "ZIP") != 3 || w.queue_reads() == reads) return 11;
      append("ZIP", "!");
      return size(w, "ZIP") == 4 ? 0 : 12;
    });
    EXPECT_EQ(test::wait_child(pid), 0);
    ASSERT_EQ(::truncate(dir.file("ZIP").c_str(), 3), 0);
  }
}

// Notices arriving while a key is waited for interrupt the wait's poll; the
// wait goes on and returns the key.
TEST_F(PathWatchTest, AKeyWaitGoesOnThroughNotices) {
  struct Host : KeyboardSource::Host {
    int64_t now_ms() override { return 0; }
    void signal_arrived() override {}
    void refused_character() override {}
  } host;
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  write_text_file(dir.file("ZIP"), "one");
  ASSERT_EQ(size(watch, "ZIP"), 3);  // the queue armed, the folder watched
  const pid_t pid = test::fork_child([&] {
    for (int k = 0; k < 2000; ++k) {
      const std::string name = dir.file("T" + std::to_string(k));
      write_text_file(name, "");
      fs::remove(name);
    }
    return ::write(keys[1], "x", 1) == 1 ? 0 : 1;
  });
  KeyboardSource source(keys[0], -1, host);
  std::string in;
  EXPECT_EQ(source.fill(in, -1), KeyInput::Fill::kData);
  EXPECT_EQ(in, "x");
  EXPECT_EQ(test::wait_child(pid), 0);
  ::close(keys[0]);
  ::close(keys[1]);
  EXPECT_EQ(size(watch, "ZIP"), 3);
}

TEST_F(PathWatchTest, ASymbolicLinkIsStatEveryTime) {
  write_text_file(dir.file("target"), "abc");
  fs::create_symlink(dir.file("target"), dir.file("ZIP"));
  EXPECT_EQ(size(watch, "ZIP"), 3);
  EXPECT_EQ(size(watch, "ZIP"), 3);
  EXPECT_EQ(watch.stats_made(), 2u);
}

// A practice folder reached through a link (the context names ./cur/, cur a
// link to v1/) re-pointed to another folder: the next lookup reads the file
// there, however the path is written.
TEST_F(PathWatchTest, AFolderLinkPointedElsewhereIsSeenAtTheNextLookup) {
  char name[] = "KXPL";
  char* argv[] = {name, nullptr};
  PosixRuntime rt(1, argv);
  fs::create_directory(dir.file("v1"));
  fs::create_directory(dir.file("v2"));
  test::write_record_file(dir.file("v1/ZIP"), 30, "s", {{std::string("OLD CITY")}});
  test::write_record_file(dir.file("v2/ZIP"), 30, "s", {{std::string("NEW CITY")}});
  fs::create_directory_symlink("v1", dir.file("cur"));
  const fs::path was = fs::current_path();
  fs::current_path(dir.path());
  for (const std::string& path : {std::string("./cur/ZIP"), dir.file("cur/ZIP")}) {
    SCOPED_TRACE(path);
    CachedRecordFile zip;
    auto read = [&] { return std::string(zip.open(rt, path, 30).read_text(1)); };
    EXPECT_EQ(read(), "OLD CITY");
    EXPECT_EQ(read(), "OLD CITY");
    // ln -sfn v2 cur.tmp; mv -T cur.tmp cur
    fs::create_directory_symlink("v2", dir.file("cur.tmp"));
    fs::rename(dir.file("cur.tmp"), dir.file("cur"));
    EXPECT_EQ(read(), "NEW CITY");
    fs::create_directory_symlink("v1", dir.file("cur.tmp"));
    fs::rename(dir.file("cur.tmp"), dir.file("cur"));
    EXPECT_EQ(read(), "OLD CITY");
  }
  fs::current_path(was);
}

TEST_F(PathWatchTest, LostNoticesMarkEveryPath) {
  long queued = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  if (queued <= 0 || queued > 200000) GTEST_SKIP() << "queue size " << queued;
  write_text_file(dir.file("ZIP"), "old");
  write_text_file(dir.file("A"), "");
  write_text_file(dir.file("B"), "");
  const ino_t old = inode(watch, "ZIP");
  size(watch, "A");
  size(watch, "B");
  // More notices than the queue holds (taking turns, so none is merged with
  // the one before): those after it is full are lost.
  const std::string a = dir.file("A"), b = dir.file("B");
  for (long k = 0; k <= queued; ++k) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (k % 2 ? a : b).c_str(), nullptr, 0), 0);
  }
  write_text_file(dir.file("ZIP.new"), "new!");
  fs::rename(dir.file("ZIP.new"), dir.file("ZIP"));
  EXPECT_NE(inode(watch, "ZIP"), old);
  EXPECT_EQ(size(watch, "ZIP"), 4);
}

// A network folder: a stat is a round trip to the server, made at most once
// every kNetworkLookMs for a path, and at once after look_afresh.
TEST(PathWatchFallback, ANetworkFolderIsStatOnceInEachSpanOfTime) {
  TempDir dir;
  std::string asked;
  int64_t now = 1000;
  PathWatch network(
      [&](const std::string& folder) {
        asked = folder;
        return false;
      },
      [&] { return now; });
  write_text_file(dir.file("ZIP"), "one");
  struct stat st;
  for (int k = 0; k < 3; ++k) ASSERT_EQ(network.stat(dir.file("ZIP"), st), 0);
  EXPECT_EQ(network.stats_made(), 1u);
  EXPECT_EQ(asked, dir.path() + "/");
  write_text_file(dir.file("ZIP"), "longer");
  now += kNetworkLookMs - 1;
  ASSERT_EQ(network.stat(dir.file("ZIP"), st), 0);
  EXPECT_EQ(st.st_size, 3);  // within the span: the last stat
  now += 1;
  ASSERT_EQ(network.stat(dir.file("ZIP"), st), 0);
  EXPECT_EQ(st.st_size, 6);
  EXPECT_EQ(network.stats_made(), 2u);
  write_text_file(dir.file("ZIP"), "longer still");
  network.look_afresh();
  ASSERT_EQ(network.stat(dir.file("ZIP"), st), 0);
  EXPECT_EQ(st.st_size, 12);
  EXPECT_EQ(network.stat(dir.file("NONE"), st), ENOENT);
  write_text_file(dir.file("NONE"), "made");
  EXPECT_EQ(network.stat(dir.file("NONE"), st), ENOENT);  // as looked at just now
  now += kNetworkLookMs;
  EXPECT_EQ(network.stat(dir.file("NONE"), st), 0);
}

// The lookups of the real host: a ZIP file replaced by rename, or changed in
// place, is seen at the next lookup.
TEST_F(PathWatchTest, TheRealHostSeesAReplacedOrChangedLookupAtTheNextUse) {
  char name[] = "KXPL";
  char* argv[] = {name, nullptr};
  PosixRuntime rt(1, argv);
  CachedRecordFile zip;
  auto write = [&](const std::string& file, const std::vector<std::vector<Value>>& records) {
    test::write_record_file(dir.file(file), 30, "s", records);
  };
  auto read = [&](double n) { return std::string(zip.open(rt, dir.file("ZIP"), 30).read_text(n)); };
  write("ZIP", {{std::string("OLD")}});
  EXPECT_EQ(read(1), "OLD");
  write("ZIP.new", {{std::string("NEW")}});
  fs::rename(dir.file("ZIP.new"), dir.file("ZIP"));
  EXPECT_EQ(read(1), "NEW");
  write("ZIP", {{std::string("IN PLACE")}, {std::string("TWO")}});
  EXPECT_EQ(read(1), "IN PLACE");
  EXPECT_EQ(zip.record_count(), 2u);
  EXPECT_EQ(read(2), "TWO");

  // By another process, between two lookups.
  const pid_t pid = test::fork_child([&] {
    write("ZIP.new", {{std::string("OTHER")}});
    fs::rename(dir.file("ZIP.new"), dir.file("ZIP"));
    return 0;
  });
  ASSERT_EQ(test::wait_child(pid), 0);
  EXPECT_EQ(read(1), "OTHER");
}

}  // namespace
}  // namespace kx
