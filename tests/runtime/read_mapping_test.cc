// Records read often come from a shared mapping; what other processes do to
// the file is seen exactly as through pread, and a file cut short under the
// mapping is an error of the reader, never a SIGBUS.
#include "runtime/files/read_mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "tests/support/child.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

constexpr size_t kReclen = 64;
constexpr int kRecords = 200;  // several pages

// Runs work in another process, as another workstation would.
void in_other_process(const std::function<void()>& work) {
  const pid_t pid = test::fork_child([&] {
    work();
    return 0;
  });
  ASSERT_EQ(test::wait_child(pid), 0);
}

void put_text(const std::string& path, int record, const std::string& text) {
  in_other_process([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    std::string bytes(kReclen, '\0');
    bytes[0] = static_cast<char>(text.size());
    bytes.replace(1, text.size(), text);
    if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), (record - 1) * off_t{kReclen}) !=
                      static_cast<ssize_t>(kReclen))
      ::_exit(1);
    ::close(fd);
  });
}

void cut_to(const std::string& path, off_t size) {
  in_other_process([&] {
    if (::truncate(path.c_str(), size) != 0) ::_exit(1);
  });
}

// Whether this process has the file mapped (its line in /proc/self/maps).
bool mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.ends_with(" " + path)) return true;
  return false;
}

class ReadMappingTest : public ::testing::Test {
 protected:
  ReadMappingTest() : rt(dir.path()) {
    std::vector<std::vector<Value>> records;
    for (int k = 1; k <= kRecords; ++k) records.push_back({"RECORD " + std::to_string(k)});
    test::damaged(dir).write_records("TRANSRC2", kReclen, "s", records);
    file = RecordFile::open(rt, path(), kReclen);
    // Enough reads for the handle to map its file.
    for (int k = 1; k <= kRecords; ++k) EXPECT_EQ(file.read_text(k), "RECORD " + std::to_string(k));
  }
  std::string path() const { return dir.file("TRANSRC2"); }

  test::TempDir dir;
  test::FakeRuntime rt;
  RecordFile file;
};

TEST_F(ReadMappingTest, RecordsRewrittenOrAppendedElsewhereAreSeenAtTheNextRead) {
  put_text(path(), 150, "REWRITTEN");
  EXPECT_EQ(file.read_text(150), "REWRITTEN");
  // Past the mapped length, again and again (the mapping is made afresh).
  for (int k = 1; k <= 40; ++k) put_text(path(), kRecords + k, "NEW " + std::to_string(k));
  for (int k = 1; k <= 40; ++k) EXPECT_EQ(file.read_text(kRecords + k), "NEW " + std::to_string(k));
  EXPECT_EQ(file.read_text(kRecords + 40), "NEW 40");
}

TEST_F(ReadMappingTest, AFileTruncatedBetweenTwoReadsGivesTheReadError) {
  EXPECT_EQ(file.read_text(120), "RECORD 120");
  ASSERT_TRUE(mapped(path()));  // so that the next read faults under the mapping
  cut_to(path(), 0);
  try {
    file.read_text(120);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read record 120 of " + path() + ": the file holds 0 records");
  }
  // Cut within the mapping: the records before the cut still read, those after fail.
  put_text(path(), kRecords, "WHOLE AGAIN");
  for (int k = 1; k <= 40; ++k) file.read_text(kRecords);  // mapped again
  cut_to(path(), 10 * off_t{kReclen});
  EXPECT_THROW(file.read_text(kRecords), RuntimeError);
  EXPECT_EQ(file.read_text(5), std::string());  // the gap the first cut left: zero bytes
  EXPECT_THROW(file.read_text(11), RuntimeError);
}

// The handle that reads a file often serves the reads from its mapping, and a
// cut under the mapping is caught by the fault handler: the copy fails, the
// caller reads the file as it stands.
TEST(ReadMapping, FrequentReadsComeFromTheMappingAndACutUnderItIsCaught) {
  test::TempDir dir;
  const std::string path = dir.file("F");
  test::write_text_file(path, std::string(kRecords * kReclen, 'x'));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ReadMapping m;
  char buf[kReclen];
  for (int k = 0; k < kRecords; ++k) {
    if (!m.read(fd, k * uint64_t{kReclen}, buf, kReclen)) {
      ASSERT_EQ(::pread(fd, buf, kReclen, k * off_t{kReclen}), static_cast<ssize_t>(kReclen));
    }
    ASSERT_EQ(buf[0], 'x');
  }
  EXPECT_GT(m.uses().mapped_reads, uint64_t{kRecords / 2});
  EXPECT_EQ(m.uses().cut_short, 0u);

  cut_to(path, 0);
  EXPECT_FALSE(m.read(fd, 120 * uint64_t{kReclen}, buf, kReclen));
  EXPECT_EQ(m.uses().cut_short, 1u);
  EXPECT_EQ(::pread(fd, buf, kReclen, 120 * off_t{kReclen}), 0);
  // The mapping is gone: the next reads are the file's own until it maps again.
  const uint64_t mapped = m.uses().mapped_reads;
  EXPECT_FALSE(m.read(fd, 0, buf, kReclen));
  EXPECT_EQ(m.uses().mapped_reads, mapped);
  ::close(fd);
}

// A cut inside a mapped page raises no fault: the rest of the page reads as
// zero bytes, yet a record there is no longer in the file. Records of zero
// bytes the file does hold (a gap, its last record) still read.
TEST_F(ReadMappingTest, AFileCutInsideAMappedPageGivesTheReadErrorWithoutAFault) {
  put_text(path(), 12, "");
  in_other_process([&] {  // record 12 all zero bytes, and the last record too
    const int fd = ::open(path().c_str(), O_WRONLY);
    const std::string zeros(kReclen, '\0');
    if (fd < 0 || ::pwrite(fd, zeros.data(), kReclen, 11 * off_t{kReclen}) != off_t{kReclen} ||
        ::pwrite(fd, zeros.data(), kReclen, (kRecords - 1) * off_t{kReclen}) != off_t{kReclen})
      ::_exit(1);
    ::close(fd);
  });
  for (int k = 1; k <= 40; ++k) EXPECT_EQ(file.read_text(12), "");
  EXPECT_EQ(file.read_text(kRecords), "");
  EXPECT_EQ(file.read_text(13), "RECORD 13");
  cut_to(path(), 20 * off_t{kReclen});  // inside the first page (64 records of 64 bytes)
  try {
    file.read_text(21);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot read record 21 of " + path() + ": the file holds 20 records");
  }
  EXPECT_EQ(file.read_text(20), "RECORD 20");
  EXPECT_EQ(file.read_text(12), "");
}

// The fault takes the default action (SIGBUS ends the process), or goes to
// the handler installed before (a sanitizer's, which reports it and exits):
// either way the read does not go on.
TEST(ReadMapping, AFaultOutsideEveryMappingIsNotSwallowed) {
  test::TempDir dir;
  const std::string path = dir.file("F");
  test::write_text_file(path, std::string(8192, 'x'));
  const pid_t pid = test::fork_child([&] {
    // Installs the handler by mapping a file of its own.
    ReadMapping m;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buf[8];
    for (int k = 0; k < 20; ++k) m.read(fd, 0, buf, sizeof buf);
    // A mapping of some other code, touched past the end of its file.
    const int other = ::open(path.c_str(), O_RDWR);
    auto* bytes = static_cast<volatile char*>(::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, other, 0));
    if (::ftruncate(other, 0) != 0) return 2;
    const char c = bytes[4096];
    return c == 0 ? 3 : 4;
  });
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
  const bool reported = WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2 &&
                        WEXITSTATUS(status) != 3 && WEXITSTATUS(status) != 4;
  EXPECT_TRUE(killed || reported) << status;
}

}  // namespace
}  // namespace kx
