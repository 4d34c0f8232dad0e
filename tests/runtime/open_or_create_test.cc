// Opening a file that is written in place without ever emptying it, and
// looking for a file so that a failure to look is never taken for "absent".

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

TEST(OpenOrCreate, KeepsAnExistingFileAndCreatesAMissingOneEmpty) {
  test::TempDir dir;
  const std::string path = dir.file("PTNOTES");
  {
    auto f = posix_open_file(path, FileMode::kOpenOrCreate);
    EXPECT_EQ(f->size(), 0u);
    f->write_at(0, "ABCDEF");
  }
  {
    auto f = posix_open_file(path, FileMode::kOpenOrCreate);
    EXPECT_EQ(f->size(), 6u);
    f->write_at(2, "x");
  }
  EXPECT_EQ(test::read_text_file(path), "ABxDEF");
}

TEST(OpenOrCreate, ALinkToNothingIsRefusedAndNothingIsCreatedWhereItPoints) {
  test::TempDir dir;
  const std::string path = dir.file("PTNOTES");
  fs::create_symlink(dir.file("gone/PTNOTES"), path);
  try {
    posix_open_file(path, FileMode::kOpenOrCreate);
    ADD_FAILURE() << "opened";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open " + path + ": it is a symbolic link, and no file is written through one");
  }
  fs::create_directory(dir.file("gone"));  // the folder back, the file still missing
  try {
    posix_open_file(path, FileMode::kOpenOrCreate);
    ADD_FAILURE() << "opened";
  } catch (const RuntimeError&) {
  }
  EXPECT_FALSE(fs::exists(dir.file("gone/PTNOTES")));
}

// Stations that open the missing file at once all get the one file, and no
// station's record is lost to another that emptied it.
TEST(OpenOrCreate, StationsCreatingTheFileAtOnceShareIt) {
  test::TempDir dir;
  const std::string path = dir.file("PTNOTES");
  constexpr int kStations = 8;
  for (int round = 0; round < 50; ++round) {
    fs::remove(path);
    // The stations start together: when the pipe's writing end closes.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> pids;
    for (int s = 0; s < kStations; ++s) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(start[1]);
        char c;
        while (::read(start[0], &c, 1) > 0) {
        }
        int status = 0;
        try {
          const std::string mark = std::string(1, static_cast<char>('a' + s)) + "|";
          auto f = posix_open_file(path, FileMode::kOpenOrCreate);
          f->write_at(static_cast<uint64_t>(s) * 2, mark);
        } catch (...) {
          status = 1;
        }
        ::_exit(status);
      }
      pids.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(test::read_text_file(path), "a|b|c|d|e|f|g|h|") << "round " << round;
  }
}

TEST(FilePresent, AbsentOnlyWhenNothingIsThere) {
  test::TempDir dir;
  test::write_text_file(dir.file("PMAS2"), "x");
  EXPECT_TRUE(posix_file_present(dir.file("PMAS2")));
  EXPECT_FALSE(posix_file_present(dir.file("PTNOTES")));
  EXPECT_FALSE(posix_file_present(dir.file("gone/PMAS2")));  // a folder on the way is missing
  EXPECT_FALSE(posix_file_present(""));

  // Any other failure to look is an error, named.
  fs::create_symlink(dir.file("LOOP"), dir.file("LOOP"));
  try {
    posix_file_present(dir.file("LOOP"));
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot look for " + dir.file("LOOP") + ": Too many levels of symbolic links");
  }
  fs::create_directory(dir.file("DIR"));
  EXPECT_THROW(posix_file_present(dir.file("DIR")), RuntimeError);
}

}  // namespace
}  // namespace kx
