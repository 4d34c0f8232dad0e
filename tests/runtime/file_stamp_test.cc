#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "runtime/files/posix_file.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

FileStamp stamp_of(const std::string& path) {
  const std::optional<FileStamp> s = posix_open_file(path, FileMode::kRead)->stamp();
  EXPECT_TRUE(s.has_value());
  return s.value_or(FileStamp{});
}

TEST(FileStamp, NamesTheFileItsSizeAndTimes) {
  test::TempDir dir;
  const std::string path = dir.file("ZIP");
  test::write_text_file(path, "ABCDEF");
  const FileStamp a = stamp_of(path);
  EXPECT_EQ(a.size, 6u);
  EXPECT_EQ(stamp_of(path), a);

  // A later modification time, even with the file's times set back by hand:
  // the change time moves on. (An absolute time far back, not one counted from
  // the file's: a host that fakes the time of day may report file times shifted.)
  const fs::file_time_type long_ago = fs::file_time_type::clock::from_sys(
      std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2001} / 1 / 1}});
  fs::last_write_time(path, long_ago);
  const FileStamp b = stamp_of(path);
  EXPECT_LT(b.modified_ns, a.modified_ns);
  EXPECT_GE(b.changed_ns, a.changed_ns);
  EXPECT_NE(b, a);

  // Replaced by rename: another inode (the old one is still open here, so it
  // cannot be reused).
  auto held = posix_open_file(path, FileMode::kRead);
  test::write_text_file(dir.file("ZIP.new"), "ABCDEF");
  fs::rename(dir.file("ZIP.new"), path);
  const FileStamp c = stamp_of(path);
  EXPECT_NE(c.inode, b.inode);
  EXPECT_EQ(c.device, b.device);

  // Grown.
  test::write_text_file(path, "ABCDEFG");
  EXPECT_EQ(stamp_of(path).size, 7u);
}

// Settled once the later of the two times lies 3 s behind the clock.
TEST(FileStamp, SettledThreeSecondsAfterTheLaterOfItsTimes) {
  constexpr int64_t kS = 1'000'000'000;
  const struct {
    int64_t modified, changed, now;
    bool settled;
  } cases[] = {
      {100 * kS, 100 * kS, 103 * kS - 1, false},
      {100 * kS, 100 * kS, 103 * kS, true},
      {90 * kS, 100 * kS, 102 * kS, false},  // the change time counts
      {100 * kS, 90 * kS, 102 * kS, false},  // so does a modification time set ahead
      {100 * kS, 90 * kS, 103 * kS, true},
  };
  for (const auto& c : cases) {
    FileStamp s;
    s.modified_ns = c.modified;
    s.changed_ns = c.changed;
    EXPECT_EQ(stamp_settled_at(s, c.now), c.settled) << c.modified << " " << c.changed << " " << c.now;
  }
}

// The fake runtime's stamps of real files settle by its clock alone.
TEST(FileStamp, FakeClockSettlesAFileJustWritten) {
  test::TempDir dir;
  test::FakeRuntime rt(dir.path());
  test::write_text_file(dir.file("ZIP"), "ABCDEF");
  std::unique_ptr<File> f = rt.open_file("ZIP", FileMode::kRead);
  FileStamp s = f->stamp().value();
  const int64_t settles_at_ms =
      (std::max(s.modified_ns, s.changed_ns) + 3'000'000'000 - rt.wall_ns()) / 1'000'000 + 1;
  rt.clock_ms = settles_at_ms - 2;
  EXPECT_FALSE(f->stamp().value().settled);
  rt.sleep_ms(2);  // a pause moves the clock too
  EXPECT_TRUE(f->stamp().value().settled);
  rt.stamps_settled = false;
  EXPECT_FALSE(f->stamp().value().settled);
}

}  // namespace
}  // namespace kx
