// The keyboard's bytes from a descriptor, waited for beside the wake
// descriptor of recorded signals.
#include "runtime/terminal/keyboard.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace kx {
namespace {

struct EndNow {};

// Counts what the key wait asks; throws at a signal once told to. Its clock
// moves on 10 ms each time it is read, so that every timer runs out.
class Host : public KeyboardSource::Host {
 public:
  int64_t now_ms() override { return clock += 10; }
  void signal_arrived() override {
    ++signals;
    if (end_at_signal) throw EndNow{};
  }
  void refused_character() override { ++refused; }
  int64_t clock = 0;
  int signals = 0, refused = 0;
  bool end_at_signal = false;
};

// A pipe, made before the members that take its ends.
struct Pipe {
  explicit Pipe(int flags = 0) { EXPECT_EQ(::pipe2(fd, flags), 0); }
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) ::close(f);
    }
  }
  void send(std::string_view bytes) {
    ASSERT_EQ(::write(fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    ::close(fd[1]);
    fd[1] = -1;
  }
  int fd[2] = {-1, -1};
};

class KeyboardTest : public ::testing::Test {
 protected:
  Pipe keys;
  Pipe wake{O_NONBLOCK};  // as the signal handlers' wake pipe is
  Host host;
  KeyboardSource source{keys.fd[0], wake.fd[0], host};
};

TEST_F(KeyboardTest, BytesAsTheyArriveThenTheEnd) {
  std::string in;
  EXPECT_EQ(source.fill(in, 0), KeyInput::Fill::kTimeout);  // nothing there
  keys.send("ab\x1b");
  EXPECT_EQ(source.fill(in, -1), KeyInput::Fill::kData);
  EXPECT_EQ(in, "ab\x1b");
  keys.send("c");
  EXPECT_EQ(source.fill(in, 0), KeyInput::Fill::kData);
  EXPECT_EQ(in, "ab\x1b" "c");
  keys.close_writer();
  EXPECT_EQ(source.fill(in, -1), KeyInput::Fill::kEnd);
  EXPECT_EQ(host.signals, 0);
}

TEST_F(KeyboardTest, ARecordedSignalWakesTheWait) {
  // Told and drained, the wait goes on to the key typed.
  wake.send("!");
  keys.send("k");
  std::string in;
  EXPECT_EQ(source.fill(in, -1), KeyInput::Fill::kData);
  EXPECT_EQ(in, "k");
  EXPECT_EQ(host.signals, 1);
  // An endless wait with no key coming ends when the host says so.
  host.end_at_signal = true;
  wake.send("!!");
  EXPECT_THROW(source.fill(in, -1), EndNow);
  EXPECT_EQ(host.signals, 2);  // both bytes drained at once
  EXPECT_EQ(source.fill(in, 0), KeyInput::Fill::kTimeout);
}

TEST_F(KeyboardTest, DecodedKeysComeThroughTheKeyInput) {
  KeyInput decoder(source, default_key_table());
  keys.send("5\x1bOP\x7f");
  int code = 0;
  std::vector<int> got;
  while (got.size() < 4 && decoder.wait_key(code)) got.push_back(code);
  EXPECT_EQ(got, (std::vector<int>{'5', 0, 59, 8}));
}

}  // namespace
}  // namespace kx
