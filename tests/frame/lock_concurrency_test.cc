// Several workstations, each a process of its own with its own runtime and
// program state, changing ledger notes on the same files under the lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screens/note/ledger_note.h"
#include "frame/lock.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "tests/support/child.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

constexpr int kStations = 8;
constexpr int kRounds = 100;
constexpr int kPatients = 3;
constexpr int kMaxTries = 200000;

// The 42 characters the programs that add patients write.
const std::string kPmas2Text = "ABCDEFGHIJKLMN000000abcdefghijklmnopqrstuv";

// Exit codes of a workstation process.
enum : int { kDone = 0, kTwoHolders = 10, kGaveUpForGood = 11, kError = 12 };

void set_station(Program& p, const std::string& dir, const std::string& id) {
  test::set_test_context(p.ctx, dir);
  p.ctx[ctx::kWorkstations] = 2;
  p.ctx[ctx::kWorkstationId] = id;
  p.frame.note_index_present = true;
  p.frame.action = "CH";
}

// What the holder alone may do: a sequence number shared by all stations,
// read and written back while the lock is held.
int next_sequence(const std::string& dir) {
  const std::string path = dir + "/SEQ";
  std::string text = test::read_text_file(path);
  const int seq = text.empty() ? 1 : std::stoi(text) + 1;
  test::write_text_file(path, std::to_string(seq));
  return seq;
}

// One workstation: kRounds note changes, each retried until the lock is won.
// Each change is logged as "seq patient line1|line2".
int run_station(const std::string& dir, int station) {
  const std::string id = std::to_string(station + 2);
  std::ostringstream log;
  try {
    for (int round = 0; round < kRounds; ++round) {
      // Stations share patient 1 every round and spread over the others.
      const int patient = round % 2 == 0 ? 1 : 1 + (station + round) % kPatients;
      int tries = 0;
      for (;;) {
        test::FakeRuntime rt(dir);
        Program p(rt);
        set_station(p, dir, id);
        if (take_lock(p)) {
          const int holder = ::open((dir + "/HOLDER").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
          if (holder < 0) return kTwoHolders;
          ::close(holder);
          p.frame.current_record = patient + 1;
          load_ledger_note(p);
          const int seq = next_sequence(dir);
          p.note.line1 = "ws" + id + " round " + std::to_string(round);
          p.note.line2 = round % 3 == 0 ? "" : "seq " + std::to_string(seq);
          write_ledger_note(p);
          log << seq << ' ' << patient << ' ' << p.note.line1 << '|' << p.note.line2 << '\n';
          ::unlink((dir + "/HOLDER").c_str());
          give_lock_back(p);
          break;
        }
        if (++tries == kMaxTries) return kGaveUpForGood;
      }
    }
  } catch (const RuntimeError& e) {
    test::write_text_file(dir + "/ERROR" + id, e.what());
    return kError;
  }
  test::write_text_file(dir + "/LOG" + id, log.str());
  return kDone;
}


class LockConcurrencyTest : public ::testing::Test {
 protected:
  LockConcurrencyTest() {
    test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("0")}});
    std::vector<std::vector<Value>> pmas2;
    for (int k = 0; k < kPatients; ++k) pmas2.push_back({kPmas2Text});
    test::damaged(dir).write_records("PMAS2", 50, "s", pmas2);
  }
  std::string holder() const {
    return as_string(test::read_record(dir.file("DRGLOCK"), 10, "s", 1).at(0));
  }
  test::TempDir dir;
};

TEST_F(LockConcurrencyTest, NoChangeIsLostAndNoTwoStationsHoldTheLock) {
  std::vector<pid_t> pids;
  for (int s = 0; s < kStations; ++s) {
    pids.push_back(test::fork_child([&] { return run_station(dir.path(), s); }));
  }
  for (int s = 0; s < kStations; ++s) {
    EXPECT_EQ(test::wait_child(pids[s]), kDone)
        << "station " << s + 2 << ": " << test::read_text_file(dir.file("ERROR" + std::to_string(s + 2)));
  }
  EXPECT_EQ(holder(), "0");

  // Every change has its own place in one order; the last per patient wins.
  struct Change {
    int patient;
    std::string line1, line2;
  };
  std::map<int, Change> changes;
  for (int s = 0; s < kStations; ++s) {
    std::istringstream in(test::read_text_file(dir.file("LOG" + std::to_string(s + 2))));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      int seq = 0;
      Change c;
      fields >> seq >> c.patient;
      std::string rest;
      std::getline(fields, rest);
      rest.erase(0, 1);
      c.line1 = rest.substr(0, rest.find('|'));
      c.line2 = rest.substr(rest.find('|') + 1);
      EXPECT_TRUE(changes.emplace(seq, c).second) << "sequence " << seq << " twice";
    }
  }
  ASSERT_EQ(changes.size(), static_cast<size_t>(kStations * kRounds));
  EXPECT_EQ(changes.rbegin()->first, kStations * kRounds);

  std::map<int, Change> last;
  std::map<int, bool> had_second;
  for (const auto& [seq, c] : changes) {
    last[c.patient] = c;
    if (!c.line2.empty()) had_second[c.patient] = true;
  }
  // Records allocated: one first record per patient, one second record for
  // each patient that ever had a second line.
  const double allocated = static_cast<double>(last.size() + had_second.size());
  EXPECT_EQ(as_real(test::read_record(dir.file("PTNOTES"), 100, "r", 1).at(0)), 2 + allocated);

  for (const auto& [patient, c] : last) {
    SCOPED_TRACE(patient);
    test::FakeRuntime rt(dir.path());
    Program p(rt);
    set_station(p, dir.path(), "1");
    p.frame.current_record = patient + 1;
    load_ledger_note(p);
    EXPECT_EQ(p.note.line1, c.line1);
    EXPECT_EQ(p.note.line2, c.line2);
    EXPECT_EQ(as_string(test::read_record(dir.file("PMAS2"), 50, "s", patient).at(0)).substr(20),
              kPmas2Text.substr(20));
  }
}

TEST_F(LockConcurrencyTest, StationKilledWhileHoldingLeavesItsIdAndTheOthersGiveUp) {
  // A note written before, to read back afterwards.
  {
    test::FakeRuntime rt(dir.path());
    Program p(rt);
    set_station(p, dir.path(), "2");
    p.frame.current_record = 2;
    rt.type("Before the crash\r\r");
    change_ledger_note(p);
  }
  const pid_t doomed = test::fork_child([&] {
    test::FakeRuntime rt(dir.path());
    Program p(rt);
    set_station(p, dir.path(), "9");
    if (!take_lock(p)) return 1;
    test::write_text_file(dir.file("READY"), "1");
    for (;;) ::pause();
  });
  while (test::read_text_file(dir.file("READY")).empty()) {
    ASSERT_EQ(::waitpid(doomed, nullptr, WNOHANG), 0) << "the station ended without the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(doomed, SIGKILL);
  EXPECT_EQ(test::wait_child(doomed), 128 + SIGKILL);
  EXPECT_EQ(holder(), "9");

  // Two workstations try to change the note; both give up.
  std::vector<pid_t> pids;
  for (const char* id : {"3", "4"}) {
    pids.push_back(test::fork_child([&] {
      test::FakeRuntime rt(dir.path());
      Program p(rt);
      set_station(p, dir.path(), id);
      p.frame.current_record = 2;
      try {
        change_ledger_note(p);  // no keys: the note screen must not come
      } catch (const RuntimeError&) {
        return 2;
      } catch (const test::KeysExhausted&) {
        return 2;
      }
      test::Screen s(rt.console);
      const bool failed = s.row(22) == "UNSUCCESSFUL ACCESS TO PATIENT FILES." &&
                          s.has(20, 0, "WAITING TO ACCESS PATIENT FILES -");
      return failed ? 0 : 3;
    }));
  }
  for (pid_t pid : pids) EXPECT_EQ(test::wait_child(pid), 0);
  EXPECT_EQ(holder(), "9");

  // The data stay readable.
  test::FakeRuntime rt(dir.path());
  Program p(rt);
  set_station(p, dir.path(), "3");
  p.frame.action = "VU";
  p.frame.notes_file_present = true;
  p.frame.current_record = 2;
  load_ledger_note(p);
  EXPECT_EQ(p.note.line1, "Before the crash");

  // Freed by hand (record 1 holding "0"), the lock works again.
  test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("0")}});
  EXPECT_TRUE(take_lock(p));
  give_lock_back(p);
  EXPECT_EQ(holder(), "0");
}

}  // namespace
}  // namespace kx
