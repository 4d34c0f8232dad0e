// The host's files beyond opening them: a line appended and flushed, the
// current directory, every byte of a write.

#include "runtime/files/posix_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "runtime/values/error.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using test::read_text_file;
using test::TempDir;

TEST(PosixFile, AppendedBytesFollowWhatIsThere) {
  TempDir dir;
  const std::string path = dir.file("journal");
  posix_append_synced(path, "one\n", "Cannot write the note journal");  // made when missing
  posix_append_synced(path, "two\n", "Cannot write the note journal");
  EXPECT_EQ(read_text_file(path), "one\ntwo\n");
  try {
    // The parent folders are missing, so the file cannot be created; the error must read as the
    // caller's text, the path, then the system's reason.
    posix_append_synced(dir.file("no/such/journal"), "x\n", "Cannot write the note journal");
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot write the note journal " + dir.file("no/such/journal") +
                  ": No such file or directory");
  }
}

TEST(PosixFile, WriteAllWritesEveryByteOrTellsWhy) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Three bytes fit in the pipe's buffer, so this returns before anything reads them; 0 means
  // success, otherwise the result is an errno value.
  EXPECT_EQ(write_all(fds[1], "abc"), 0);
  // The fourth, zeroed char terminates the three bytes read, as EXPECT_STREQ needs.
  char got[4] = {};
  EXPECT_EQ(::read(fds[0], got, 3), 3);
  EXPECT_STREQ(got, "abc");
  ::close(fds[0]);
  ::close(fds[1]);
  // Writing to a descriptor opened only for reading fails with EBADF, whatever the device.
  const int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(write_all(read_only, "x"), EBADF);
  ::close(read_only);
}

TEST(PosixFile, CurrentDirectoryIsAbsolute) {
  TempDir dir;
  std::string here;
  {
    test::CurrentFolder in(dir.path());
    here = posix_current_directory();
  }
  // Resolves symbolic links in the temporary path before comparing; given nullptr, realpath
  // allocates the result, hence the free.
  char* real = ::realpath(dir.path().c_str(), nullptr);
  EXPECT_EQ(here, real);
  std::free(real);
}

}  // namespace
}  // namespace kx
