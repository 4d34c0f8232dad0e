/*
 * Tests CachedRecordFile, which keeps a record file open between uses but checks at the next use
 * whether the path still names that file. The cases change the file from outside, by rewriting,
 * renaming over or removing it, and then see whether the old handle is kept, replaced or given up.
 */
#include "runtime/files/cached_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/values/error.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class CachedFileTest : public ::testing::Test {
 protected:
  CachedFileTest() : rt(dir.path()) {}
  void write(const std::string& name, const std::string& text) {
    test::damaged(dir).write_records(name, 30, "s", {{text}});
  }
  // Goes through cached.open() on every call, so that each read repeats the check of the path.
  std::string read() { return std::string(cached.open(rt, dir.file("ZIP"), 30).read_text(1)); }

  test::TempDir dir;
  test::FakeRuntime rt;
  CachedRecordFile cached;
};

TEST_F(CachedFileTest, TheHandleIsKeptWhileThePathNamesTheSameFile) {
  write("ZIP", "FIRST");
  EXPECT_EQ(read(), "FIRST");
  File* kept = cached.open(rt, dir.file("ZIP"), 30).handle();
  // Rewritten in place: the same handle reads the new bytes.
  test::damaged(dir).write_records("ZIP", 30, "s", {{std::string("IN PLACE")}, {std::string("TWO")}});
  EXPECT_EQ(read(), "IN PLACE");
  EXPECT_EQ(cached.open(rt, dir.file("ZIP"), 30).handle(), kept);
  // The file grew from one record to two under the kept handle, so the count must not be one
  // remembered from the first opening.
  EXPECT_EQ(cached.record_count(), 2u);
}

TEST_F(CachedFileTest, AFileReplacedByRenameIsOpenedAfreshAtTheNextUse) {
  write("ZIP", "OLD");
  EXPECT_EQ(read(), "OLD");
  write("ZIP.new", "NEW");
  fs::rename(dir.file("ZIP.new"), dir.file("ZIP"));
  EXPECT_EQ(read(), "NEW");
}

TEST_F(CachedFileTest, AFileRemovedIsAnErrorUntilItIsBack) {
  write("ZIP", "HERE");
  EXPECT_EQ(read(), "HERE");
  fs::remove(dir.file("ZIP"));
  EXPECT_THROW(read(), RuntimeError);
  // A failed open also drops the stamp of the old file, so nothing is left that could match when a
  // new ZIP appears.
  EXPECT_EQ(cached.stamp(), std::nullopt);
  write("ZIP", "BACK");
  EXPECT_EQ(read(), "BACK");
}

TEST_F(CachedFileTest, OpenExistingAnswersPresenceWithTheSameLook) {
  EXPECT_EQ(cached.open_existing(rt, dir.file("ZIP"), 30), nullptr);
  write("ZIP", "HERE");
  RecordFile* kept = cached.open_existing(rt, dir.file("ZIP"), 30);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->read_text(1), "HERE");
  EXPECT_EQ(cached.open_existing(rt, dir.file("ZIP"), 30), kept);
  fs::remove(dir.file("ZIP"));
  fs::create_directory(dir.file("ZIP"));  // not a regular file: not there
  EXPECT_EQ(cached.open_existing(rt, dir.file("ZIP"), 30), nullptr);
  EXPECT_EQ(cached.stamp(), std::nullopt);
}

}  // namespace
}  // namespace kx
