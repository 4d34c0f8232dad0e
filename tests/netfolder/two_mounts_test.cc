// Two workstations on one practice folder of a network file system, seen
// through two mounts of it on this machine (the folders KX_MOUNT_A and
// KX_MOUNT_B name the same folder of the server, one through each mount).
// scripts/test mounts a GlusterFS volume twice and runs these; without the two
// variables every test is skipped.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screens/note/ledger_note.h"
#include "frame/lock.h"
#include "runtime/values/error.h"
#include "runtime/values/text.h"
#include "tests/support/child.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;

const std::string kChoice = "Please enter your choice: ";
const std::string kPatient = "Enter Patient Name or Number: ";
const std::string kWaiting = "WAITING TO ACCESS PATIENT FILES -";
const std::string kUnsuccessful = "UNSUCCESSFUL ACCESS TO PATIENT FILES.";

std::string mount_folder(const char* variable) {
  const char* v = std::getenv(variable);
  return v == nullptr ? std::string() : std::string(v);
}

// A practice folder of its own on the share, seen through both mounts.
class TwoMounts : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string a = mount_folder("KX_MOUNT_A"), b = mount_folder("KX_MOUNT_B");
    if (a.empty() || b.empty()) GTEST_SKIP() << "KX_MOUNT_A and KX_MOUNT_B name no mounts";
    const std::string name =
        "kxtest-" + std::to_string(::getpid()) + "-" +
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    on_a = a + "/" + name;
    on_b = b + "/" + name;
    test::write_practice(on_a, test::demo_practice());
    test::write_workstations(on_a, 2);
    // The folder made through one mount is there through the other.
    struct stat st;
    for (int k = 0; k < 100 && ::stat((on_b + "/TMPV2").c_str(), &st) != 0; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(::stat((on_b + "/TMPV2").c_str(), &st), 0) << on_b << " is not " << on_a;
  }
  void TearDown() override {
    if (!on_a.empty() && !HasFailure()) {
      std::error_code ignored;
      std::filesystem::remove_all(on_a, ignored);
    }
  }
  // KXPL of workstation id, started in dir.
  static test::PtyCommand workstation(const std::string& dir, const std::string& id) {
    test::PtyCommand c = test::kxpl_in(dir);
    c.args = {id};
    return c;
  }
  std::string on_a, on_b;
};

// The operator's view of one workstation: waits for a prompt after what the
// last answer saw, then types.
struct Station {
  explicit Station(const test::PtyCommand& c) : tty(c) {}
  void answer(const std::string& prompt, const std::string& keys) {
    SCOPED_TRACE("waiting for \"" + prompt + "\" to type \"" + visible_text(keys) + "\"");
    test::answer(tty, seen, prompt, keys);
  }
  Pty tty;
  size_t seen = 0;
};

// Workstation A holds the note screen; B, on the other mount, is kept out; A's
// note is what B reads under its next lock, and B's what A reads under its.
// B wrote the note files first, so that its client holds their pages: the
// reads under the lock must not come from them.
TEST_F(TwoMounts, NoteChangedOnOneMountIsWhatTheOtherReadsUnderTheNextLock) {
  Station a(workstation(on_a, "1"));
  Station b(workstation(on_b, "2"));
  b.answer(kChoice, "1C\r");
  b.answer("1) ", "FIRST FROM B\r");
  b.answer("2) ", "\r");
  b.answer(kPatient, "");

  a.answer(kChoice, "1C\r");
  a.answer("1) ", "");
  {
    test::Screen s = a.tty.screen();
    EXPECT_EQ(s.row(10), "    FIRST FROM B") << s.dump();
    EXPECT_EQ(s.row(11), "    -Internal: verify new insurance card") << s.dump();
  }
  // A holds the lock: B waits, and gives up.
  b.tty.send("1C\r");
  ASSERT_TRUE(b.tty.wait_for(kUnsuccessful, b.seen)) << b.tty.screen().dump();
  EXPECT_TRUE(b.tty.screen().has(20, 0, kWaiting)) << b.tty.screen().dump();
  EXPECT_FALSE(b.tty.screen().has(13, 0, "1) ")) << b.tty.screen().dump();
  b.answer(kPatient, "");

  a.tty.send("SAVED ON A\r");
  a.answer("2) ", "SECOND ON A\r");
  a.answer(kPatient, "");

  b.tty.send("1C\r");
  b.answer("1) ", "");
  {
    test::Screen s = b.tty.screen();
    EXPECT_EQ(s.row(10), "    SAVED ON A") << s.dump();
    EXPECT_EQ(s.row(11), "    SECOND ON A") << s.dump();
  }
  b.tty.send("SAVED ON B\r");
  b.answer("2) ", "\r");
  b.answer(kPatient, "\r");
  b.answer(kChoice, "\r");
  EXPECT_EQ(b.tty.wait_exit(), 0);

  a.tty.send("1C\r");
  a.answer("1) ", "");
  {
    test::Screen s = a.tty.screen();
    EXPECT_EQ(s.row(10), "    SAVED ON B") << s.dump();
    EXPECT_EQ(s.row(11), "    SECOND ON A") << s.dump();
  }
  a.tty.send("\r");
  a.answer("2) ", "\r");
  a.answer(kPatient, "\r");
  a.answer(kChoice, "\r");
  EXPECT_EQ(a.tty.wait_exit(), 0);
}

// ---- Workstations killed and started again ---------------------------------

constexpr int kStations = 4;
constexpr int kPatients = 3;
constexpr auto kRunFor = std::chrono::seconds(12);

// Each note change adds one to a count kept in the patient's first note line:
// "COUNT n". Two holders at once, or a read from a stale cache, would write
// the same count twice.
int count_in(const std::string& line1) {
  return line1.starts_with("COUNT ") ? std::stoi(line1.substr(6)) : 0;
}

void set_station(Program& p, const std::string& dir, const std::string& id) {
  test::set_test_context(p.ctx, dir);
  p.ctx[ctx::kWorkstations] = 2;
  p.ctx[ctx::kWorkstationId] = id;
  p.frame.note_index_present = true;
  p.frame.action = "CH";
}

// One workstation: note changes until the file stop appears; each change it
// saw through is logged (after the lock is given back) as "patient count".
int run_station(const std::string& dir, const std::string& id, const std::string& log_path,
                const std::string& stop) {
  std::mt19937 pick(static_cast<unsigned>(::getpid()));
  struct stat st;
  try {
    while (::stat(stop.c_str(), &st) != 0) {
      const int patient = 1 + static_cast<int>(pick() % kPatients);
      test::FakeRuntime rt(dir);
      Program p(rt);
      set_station(p, dir, id);
      if (!take_lock(p)) continue;  // another held it for all 34 attempts
      p.frame.current_record = patient + 1;
      load_ledger_note(p);
      const int count = count_in(p.note.line1) + 1;
      p.note.line1 = "COUNT " + std::to_string(count);
      p.note.line2 = "BY WORKSTATION " + id;
      write_ledger_note(p);
      give_lock_back(p);
      std::ofstream(log_path, std::ios::app) << patient << ' ' << count << '\n' << std::flush;
    }
  } catch (const RuntimeError& e) {
    std::ofstream(log_path + ".error") << e.what() << '\n';
    return 2;
  }
  return 0;
}

TEST_F(TwoMounts, WorkstationsKilledAndStartedAgainLoseNoChange) {
  test::TempDir logs;  // on this machine's own disk
  const std::string stop = logs.file("STOP");
  auto start = [&](int s) {
    // Workstations 2, 4 on the first mount, 3, 5 on the second.
    const std::string dir = s % 2 == 0 ? on_a : on_b;
    const std::string id = std::to_string(s + 2);
    return test::fork_child([&, dir, id] { return run_station(dir, id, logs.file("LOG" + id), stop); });
  };
  std::vector<pid_t> pids;
  for (int s = 0; s < kStations; ++s) pids.push_back(start(s));
  std::mt19937 pick(7);
  int kills = 0;
  const auto end = std::chrono::steady_clock::now() + kRunFor;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + pick() % 400));
    const int s = static_cast<int>(pick() % kStations);
    ::kill(pids[s], SIGKILL);
    ASSERT_EQ(test::wait_child(pids[s]), 128 + SIGKILL)
        << test::read_text_file(logs.file("LOG" + std::to_string(s + 2) + ".error"));
    ++kills;
    pids[s] = start(s);  // the same workstation again, as after a restart
  }
  test::write_text_file(stop, "stop");
  for (int s = 0; s < kStations; ++s) {
    EXPECT_EQ(test::wait_child(pids[s]), 0)
        << test::read_text_file(logs.file("LOG" + std::to_string(s + 2) + ".error"));
  }

  std::map<int, std::set<int>> seen;  // the counts written, by patient
  int changes = 0;
  for (int s = 0; s < kStations; ++s) {
    std::istringstream in(test::read_text_file(logs.file("LOG" + std::to_string(s + 2))));
    int patient = 0, count = 0;
    while (in >> patient >> count) {
      ++changes;
      EXPECT_TRUE(seen[patient].insert(count).second)
          << "patient " << patient << ": count " << count << " written twice, a change lost";
    }
  }
  std::cout << changes << " note changes, " << kills << " workstations killed\n";
  EXPECT_GT(changes, 50);
  // The note as it stands holds the last count; only a change cut short by a
  // kill (written, not yet logged) may lie past the last one logged.
  for (const auto& [patient, counts] : seen) {
    test::FakeRuntime rt(on_a);
    Program p(rt);
    set_station(p, on_a, "9");
    p.frame.current_record = patient + 1;
    load_ledger_note(p);
    const int now = count_in(p.note.line1);
    EXPECT_GE(now, *counts.rbegin()) << "patient " << patient;
    EXPECT_LE(now, *counts.rbegin() + kills) << "patient " << patient;
  }
  // The practice is whole: kxdata check finds nothing to fail.
  const std::string report =
      test::command_output(std::string(KX_BINARY_DIR) + "/tools/kxdata/kxdata check " + on_a);
  EXPECT_EQ(report.find("FAIL "), std::string::npos) << report;
  EXPECT_NE(report.find(", 0 FAIL\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace kx
