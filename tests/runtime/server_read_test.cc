#include "runtime/files/server_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixture.h"

namespace kx {
namespace {

// Direct reads in whole blocks give exactly the bytes a plain read gives, at
// any offset and length, also across blocks and past the end. (This folder is
// local; on a network folder they also pass the client's caches.)
TEST(ServerReads, GiveTheBytesAPlainReadGives) {
  test::TempDir dir;
  std::string bytes;
  for (int k = 0; k < 3 * 4096 + 123; ++k) bytes += static_cast<char>('a' + k % 26);
  test::write_text_file(dir.file("F"), bytes);
  const int fd = ::open(dir.file("F").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ServerReads server(fd, dir.file("F"));
  EXPECT_EQ(server.size(), bytes.size());
  struct Case {
    uint64_t offset;
    size_t n;
  } cases[] = {{0, 10}, {5, 100}, {4090, 20}, {4096, 4096}, {100, 9000},
               {3 * 4096 + 100, 100}, {bytes.size(), 10}, {bytes.size() + 5000, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.n);
    std::string got(c.n, '\0');
    const size_t count = server.read_at(c.offset, got.data(), c.n);
    got.resize(count);
    EXPECT_EQ(got, c.offset >= bytes.size() ? std::string() : bytes.substr(c.offset, c.n));
  }
  // The size as it stands after the file grew and after it was cut.
  test::write_text_file(dir.file("F"), bytes + bytes);
  EXPECT_EQ(server.size(), 2 * bytes.size());
  ASSERT_EQ(::truncate(dir.file("F").c_str(), 10), 0);
  EXPECT_EQ(server.size(), 10u);
  ::close(fd);
}

}  // namespace
}  // namespace kx
