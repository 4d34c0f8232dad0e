// Stats served by the kernel's change notices: every change made before the
// notices are read is seen by the looks after, on the real kernel; a folder
// the kernel cannot vouch for is looked at every time.
#include "runtime/files/path_watch.h"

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

#include "runtime/files/cached_file.h"
#include "runtime/host/posix_runtime.h"
#include "tests/support/child.h"
#include "tests/support/damage.h"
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

TEST_F(PathWatchTest, AnUnchangedFileIsStatOnceAndEveryChangeIsSeenOnceTheNoticesAreRead) {
  // The look after the notices are read.
  auto seen = [&](const std::string& name) {
    watch.read_notices();
    return size(watch, name);
  };
  write_text_file(dir.file("ZIP"), "one");
  EXPECT_EQ(size(watch, "ZIP"), 3);
  EXPECT_EQ(seen("ZIP"), 3);
  EXPECT_EQ(seen("ZIP"), 3);
  EXPECT_EQ(watch.stats_made(), 1u);

  append("ZIP", "two");  // changed in place
  EXPECT_EQ(seen("ZIP"), 6);
  ASSERT_EQ(::truncate(dir.file("ZIP").c_str(), 1), 0);
  EXPECT_EQ(seen("ZIP"), 1);

  // Replaced by rename: another inode under the name, and its changes told too.
  const ino_t old = inode(watch, "ZIP");
  write_text_file(dir.file("ZIP.new"), "fresh");
  fs::rename(dir.file("ZIP.new"), dir.file("ZIP"));
  watch.read_notices();
  EXPECT_NE(inode(watch, "ZIP"), old);
  EXPECT_EQ(size(watch, "ZIP"), 5);
  append("ZIP", "!");
  EXPECT_EQ(seen("ZIP"), 6);

  // Written through another name of the same file.
  fs::create_hard_link(dir.file("ZIP"), dir.file("OTHER"));
  EXPECT_EQ(seen("ZIP"), 6);
  append("OTHER", "!!");
  EXPECT_EQ(seen("ZIP"), 8);

  // Removed, then made again.
  fs::remove(dir.file("ZIP"));
  EXPECT_EQ(seen("ZIP"), -1);
  EXPECT_EQ(seen("ZIP"), -1);
  write_text_file(dir.file("ZIP"), "back");
  EXPECT_EQ(seen("ZIP"), 4);
  const uint64_t made = watch.stats_made();
  EXPECT_EQ(seen("ZIP"), 4);
  EXPECT_EQ(watch.stats_made(), made);
}

// A change made by another process: the looks before the next read of the
// notices serve the last stat (no read of the queue, no stat), the look after
// it sees the change.
TEST_F(PathWatchTest, AnotherProcesssChangeIsSeenOnceTheNoticesAreRead) {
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
      {"made again", [&] { write_text_file(dir.file("ZIP"), "made"); }, 4},
  };
  write_text_file(dir.file("ZIP"), "one");
  ASSERT_EQ(size(watch, "ZIP"), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watch.read_notices();
    const off_t before = size(watch, "ZIP");
    const pid_t pid = test::fork_child([&] {
      c.change();
      return 0;
    });
    ASSERT_EQ(test::wait_child(pid), 0);
    const uint64_t reads = watch.queue_reads(), stats = watch.stats_made();
    EXPECT_EQ(size(watch, "ZIP"), before);
    EXPECT_EQ(watch.queue_reads(), reads);
    EXPECT_EQ(watch.stats_made(), stats);
    watch.read_notices();
    EXPECT_EQ(size(watch, "ZIP"), c.size);
  }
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
  const Settings settings;
  PosixRuntime rt(1, argv, settings);
  fs::create_directory(dir.file("v1"));
  fs::create_directory(dir.file("v2"));
  test::damaged(dir).write_records("v1/ZIP", 30, "s", {{std::string("OLD CITY")}});
  test::damaged(dir).write_records("v2/ZIP", 30, "s", {{std::string("NEW CITY")}});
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
  watch.read_notices();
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
// place, is seen at the next lookup after the host next takes the notices: on
// return from a key wait, a pause or a child run, and before a batch's ledger.
TEST_F(PathWatchTest, TheRealHostSeesAReplacedOrChangedLookupAfterEachPoint) {
  // Keys waiting on stdin (a pipe), so that each key wait returns at once.
  const int saved_stdin = ::dup(STDIN_FILENO);
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  ::dup2(keys[0], STDIN_FILENO);
  ::close(keys[0]);
  ASSERT_EQ(::write(keys[1], "y", 1), 1);
  {
    char name[] = "KXPL";
    char* argv[] = {name, nullptr};
    const Settings settings = settings_from_environment();
    PosixRuntime rt(1, argv, settings);
    CachedRecordFile zip;
    auto write = [&](const std::string& file, const std::string& text) {
      test::damaged(dir).write_records(file, 30, "s", {{text}});
    };
    auto read = [&] { return std::string(zip.open(rt, dir.file("ZIP"), 30).read_text(1)); };
    write("ZIP", "OLD");
    EXPECT_EQ(read(), "OLD");
    struct Case {
      const char* point;
      std::function<void()> take;
    } cases[] = {
        {"a key wait", [&] { EXPECT_EQ(rt.wait_key(), 'y'); }},
        {"a pause", [&] { rt.sleep_ms(1); }},
        {"a timed wait", [&] { EXPECT_FALSE(rt.wait_or_window_change(1)); }},
        {"a child run", [&] { EXPECT_EQ(rt.run_program("/bin/true", ""), 0); }},
        {"the host asked (a batch's next ledger)", [&] { rt.take_change_notices(); }},
    };
    std::string before = "OLD";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.point);
      const std::string text = std::string("AFTER ") + c.point;
      // Another workstation replaces the file by rename.
      const pid_t pid = test::fork_child([&] {
        write("ZIP.new", text.substr(0, 29));
        fs::rename(dir.file("ZIP.new"), dir.file("ZIP"));
        return 0;
      });
      ASSERT_EQ(test::wait_child(pid), 0);
      EXPECT_EQ(read(), before);  // until the next point, what was seen
      c.take();
      EXPECT_EQ(read(), text.substr(0, 29));
      before = text.substr(0, 29);
    }
    // The batch's point is also its look for Esc: the next look for a key
    // takes its answer, the look after that asks the keyboard again.
    rt.take_change_notices();
    EXPECT_FALSE(rt.key_waiting());
    ASSERT_EQ(::write(keys[1], "z", 1), 1);
    rt.take_change_notices();
    EXPECT_TRUE(rt.key_waiting());
    EXPECT_EQ(rt.wait_key(), 'z');
    rt.take_change_notices();
    ASSERT_EQ(::write(keys[1], "q", 1), 1);
    EXPECT_FALSE(rt.key_waiting());
    EXPECT_TRUE(rt.key_waiting());
    EXPECT_EQ(rt.wait_key(), 'q');

    // Changed in place by this process: the kept handle reads the file as it stands.
    test::damaged(dir).write_records("ZIP", 30, "s", {{std::string("IN PLACE")}, {std::string("TWO")}});
    EXPECT_EQ(read(), "IN PLACE");
    rt.take_change_notices();
    read();
    EXPECT_EQ(zip.record_count(), 2u);
  }
  ::close(keys[1]);
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
}

}  // namespace
}  // namespace kx
