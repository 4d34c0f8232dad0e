// How files are opened: close-on-exec, read only when only read, never
// blocking on a FIFO, and a refused write naming the real reason. And the
// standard streams a careless parent left closed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/files/posix_file.h"
#include "runtime/processes/std_streams.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"
#include "tests/support/read_only.h"

namespace kx {
namespace {

using test::TempDir;

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.what();
  }
  return "no error";
}

bool is_dev_null(int fd) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullBeforeAnyFile) {
  TempDir dir;
  const std::string path = dir.file("PMAS");
  test::write_text_file(path, "patients");
  // Each combination of closed streams, in a child of its own.
  for (int closed = 1; closed < 8; ++closed) {
    SCOPED_TRACE(closed);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed & (1 << fd)) ::close(fd);
      }
      if (!open_missing_standard_streams()) ::_exit(10);
      for (int fd = 0; fd <= 2; ++fd) {
        if ((closed & (1 << fd)) && !is_dev_null(fd)) ::_exit(11 + fd);
      }
      const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ::_exit(file > 2 ? 0 : 20);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

class FileModes : public ::testing::Test {
 protected:
  FileModes() : rt(dir.path()) { test::damaged(dir).write_records("DATA", 10, "s", {{std::string("A")}}); }
  TempDir dir;
  test::FakeRuntime rt;
};

// The descriptors open on path, found through /proc/self/fd (a preloaded
// library, such as libfaketime, may open descriptors of its own meanwhile).
std::vector<int> descriptors_of(const std::string& path) {
  std::vector<int> fds;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && target == path) fds.push_back(std::stoi(e.path().filename().string()));
  }
  return fds;
}

TEST_F(FileModes, EveryFileIsClosedOnExec) {
  for (FileMode mode : {FileMode::kRead, FileMode::kOpen, FileMode::kCreate}) {
    const std::string path = dir.file(mode == FileMode::kCreate ? "NEW" : "DATA");
    auto f = posix_open_file(path, mode);
    const std::vector<int> fds = descriptors_of(path);
    ASSERT_EQ(fds.size(), 1u) << path;
    EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC) << path;
  }
}

TEST_F(FileModes, AFileOnlyReadRefusesEveryWrite) {
  const std::string path = dir.file("DATA");
  RecordFile f = RecordFile::open_read_only(rt, path, 10);
  EXPECT_EQ(as_string(f.read(1, "s").at(0)), "A");
  for (double n : {1.0, 2.0}) {
    EXPECT_EQ(error_of([&] { f.write(n, "s", {std::string("B")}); }),
              "Cannot write " + path + ": opened for reading only");
  }
  EXPECT_EQ(test::read_text_file(dir.file("DATA")), std::string("\x01" "A") + std::string(8, '\0'));
}

TEST_F(FileModes, AFifoOrADeviceIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0600), 0);
  for (FileMode mode : {FileMode::kRead, FileMode::kOpen, FileMode::kCreate}) {
    EXPECT_EQ(error_of([&] { posix_open_file(dir.file("FIFO"), mode); }),
              "Cannot open " + dir.file("FIFO") + ": not a regular file");
    EXPECT_EQ(error_of([&] { posix_open_file("/dev/null", mode); }),
              "Cannot open /dev/null: not a regular file");
  }
  EXPECT_EQ(error_of([&] { posix_open_file(dir.path(), FileMode::kRead); }),
            "Cannot open " + dir.path() + ": is a directory");
}

// Every mode that writes refuses a symbolic link in the last name, to a file
// or to nothing; only reading follows one. A file created afresh is emptied,
// but not one with a second name, which would be emptied too.
TEST_F(FileModes, AWriteNeverGoesThroughALinkNorEmptiesAFileOfSeveralNames) {
  std::filesystem::create_symlink(dir.file("DATA"), dir.file("LINK"));
  std::filesystem::create_symlink(dir.file("GONE"), dir.file("DANGLING"));
  const std::string before = test::read_text_file(dir.file("DATA"));
  for (FileMode mode : {FileMode::kOpen, FileMode::kCreate, FileMode::kOpenOrCreate}) {
    for (const char* name : {"LINK", "DANGLING"}) {
      EXPECT_EQ(error_of([&] { posix_open_file(dir.file(name), mode); }),
                "Cannot open " + dir.file(name) +
                    ": it is a symbolic link, and no file is written through one");
    }
  }
  EXPECT_EQ(posix_open_file(dir.file("LINK"), FileMode::kRead)->size(), 10u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("GONE")));
  std::filesystem::create_hard_link(dir.file("DATA"), dir.file("SECOND"));
  EXPECT_EQ(error_of([&] { posix_open_file(dir.file("SECOND"), FileMode::kCreate); }),
            "Cannot open " + dir.file("SECOND") +
                ": the file has other names (hard links), so it is not emptied");
  EXPECT_EQ(test::read_text_file(dir.file("DATA")), before);
  std::filesystem::remove(dir.file("SECOND"));
  EXPECT_EQ(posix_open_file(dir.file("DATA"), FileMode::kCreate)->size(), 0u);
}

// Opened for writing on a read-only file: it is read all the same, and the
// first write names why it cannot be written, not "Bad file descriptor".
TEST_F(FileModes, AReadOnlyFileNamesTheReasonAtTheWrite) {
  const std::string path = dir.file("DATA");
  const auto answer = test::with_read_only_file(path, [&] {
    RecordFile f = RecordFile::open(rt, path, 10);
    const std::string read = as_string(f.read(1, "s").at(0));
    return read + "|" + error_of([&] { f.write(1, "s", {std::string("B")}); });
  });
  if (!answer) GTEST_SKIP() << "no user namespace for a read-only mount";
  EXPECT_EQ(*answer, "A|Cannot write " + path + ": Read-only file system");
}

}  // namespace
}  // namespace kx
