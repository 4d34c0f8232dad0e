#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "runtime/posix_file.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

FileStamp stamp_of(const std::string& path) {
  const std::optional<FileStamp> s = posix_open_file(path, FileMode::kRead)->stamp();
  EXPECT_TRUE(s.has_value());
  return s.value_or(FileStamp{});
}

TEST(FileStamp, NamesTheFileItsSizeAndTimesAndIsNotSettledWhenFresh) {
  test::TempDir dir;
  const std::string path = dir.file("ZIP");
  test::write_text_file(path, "ABCDEF");
  const FileStamp a = stamp_of(path);
  EXPECT_EQ(a.size, 6u);
  EXPECT_FALSE(a.settled);  // just written: a change within the same tick is possible
  EXPECT_EQ(stamp_of(path), a);

  // A later modification time, even with the file's times set back by hand:
  // the change time moves on.
  fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
  const FileStamp b = stamp_of(path);
  EXPECT_LT(b.modified_ns, a.modified_ns);
  EXPECT_GE(b.changed_ns, a.changed_ns);
  EXPECT_FALSE(b.settled);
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

}  // namespace
}  // namespace kx
