/*
 * Runs a program under test from a script: keys come out of a queue, while console and printer
 * bytes, child runs and hand-offs pile up in public fields for the test to inspect. Files are real
 * ones in the test's folder, each opened through a wrapper that counts, logs, fails or cuts off
 * its writes. The wrappers refer back to the runtime for the write counter, the fault settings and
 * the client copies, so the runtime must outlive every file it opened. Ending the program, handing
 * off and running out of keys are thrown as exceptions, which unwind the program back to the test.
 */
#include "tests/support/fake_runtime.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"

namespace kx::test {

namespace {

// Wraps a real file so that the fake can fail the Nth write.
class CountingFile : public File {
 public:
  CountingFile(std::unique_ptr<File> inner, FakeRuntime& rt, std::string path)
      : inner_(std::move(inner)), rt_(rt), path_(std::move(path)) {}
  size_t read_at(uint64_t offset, char* buf, size_t n) override {
    // A client copy answers as a file would at its end: of a 10-byte copy, a read of 5 bytes at
    // offset 8 gives 2, and one at offset 10 gives 0.
    if (const std::string* copy = client_copy()) {
      if (offset >= copy->size()) return 0;
      const size_t got = std::min<size_t>(n, copy->size() - offset);
      std::memcpy(buf, copy->data() + offset, got);
      return got;
    }
    return inner_->read_at(offset, buf, n);
  }
  void write_at(uint64_t offset, std::string_view bytes) override {
    if (rt_.dead) return;  // a killed process writes nothing more
    // Tested before the write is counted, so 0 stops the very first write and 2 lets two through
    // and throws on the third. The counter is shared by all files of the runtime.
    if (rt_.killed_after_writes >= 0 && rt_.writes == rt_.killed_after_writes) {
      rt_.dead = true;
      throw Killed{};
    }
    // Logged and counted ahead of the injected fault: a failing write still appears in file_events
    // and uses up its number, so the write after it goes through.
    rt_.file_events.push_back("write " + name());
    ++rt_.writes;
    if (rt_.fail_write_number > 0 && rt_.writes == rt_.fail_write_number) {
      throw RuntimeError("Cannot write " + path_ + ": injected fault");
    }
    // Only the real file changes; a client copy keeps its old bytes, as a stale cache would.
    inner_->write_at(offset, bytes);
    if (rt_.after_write) rt_.after_write(rt_.writes);
  }
  uint64_t size() override {
    if (const std::string* copy = client_copy()) return copy->size();
    return inner_->size();
  }
  void lock_exclusive() override { inner_->lock_exclusive(); }
  // The switch belongs to this open file alone; another one opened on the same path still sees the
  // client copy.
  void read_from_server(bool on) override {
    from_server_ = on;
    inner_->read_from_server(on);
  }
  void flush() override {
    if (rt_.dead) return;
    rt_.file_events.push_back("flush " + name());
    inner_->flush();
  }
  bool try_lock_exclusive() override { return inner_->try_lock_exclusive(); }
  std::optional<bool> locked_elsewhere() override { return inner_->locked_elsewhere(); }
  std::optional<FileStamp> stamp() override {
    std::optional<FileStamp> s = inner_->stamp();
    // A value set by the test wins; otherwise the stamp is judged against the fake clock, so a
    // test can let it settle by moving clock_ms.
    if (s) s->settled = rt_.stamps_settled.value_or(stamp_settled_at(*s, rt_.wall_ns()));
    return s;
  }

 private:
  // What a plain read gets of a file the runtime keeps a client copy of.
  const std::string* client_copy() const {
    if (from_server_) return nullptr;
    // Copies are keyed by full path, but path_ is the name as the program gave it, so it has to be
    // resolved first.
    auto it = rt_.client_copies.find(rt_.path(path_));
    return it == rt_.client_copies.end() ? nullptr : &it->second;
  }
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  std::string name() const { return path_.substr(path_.rfind('/') + 1); }

  std::unique_ptr<File> inner_;
  FakeRuntime& rt_;
  std::string path_;
  bool from_server_ = false;
};

}  // namespace

namespace {

int64_t real_time_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

FakeRuntime::FakeRuntime(std::string dir) : dir_(std::move(dir)), made_ns_(real_time_ns()) {}

int64_t FakeRuntime::wall_ns() const { return made_ns_ + clock_ms * 1'000'000; }

void FakeRuntime::type(std::string_view text) {
  // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes key 233, not -23.
  for (unsigned char c : text) keys_.push_back({c, false});
}
void FakeRuntime::press(int code) { keys_.push_back({code, false}); }
// Queued as two entries, so the program needs two wait_key calls to get the whole key.
void FakeRuntime::press_extended(int second_code) {
  keys_.push_back({0, false});
  keys_.push_back({second_code, false});
}
void FakeRuntime::type_ahead(std::string_view text) {
  for (unsigned char c : text) keys_.push_back({c, true});
}
void FakeRuntime::press_ahead(int code) { keys_.push_back({code, true}); }

namespace {
constexpr int kEndCode = -1000;  // not a key: the end of the script's input
}  // namespace

// A file that cannot be opened leaves an empty copy, which plain reads then see as a file of
// length 0.
void FakeRuntime::keep_client_copy(const std::string& name) {
  std::ifstream in(path(name), std::ios::binary);
  client_copies[path(name)].assign(std::istreambuf_iterator<char>(in), {});
}

void FakeRuntime::end_input() { keys_.push_back({kEndCode, false}); }

std::string FakeRuntime::path(const std::string& name) const {
  if (!name.empty() && name[0] == '/') return name;
  return dir_ + "/" + name;
}

void FakeRuntime::write_console(std::string_view bytes) { console.append(bytes); }

void FakeRuntime::printer_on(const PrintJob& job) {
  // Thrown before anything is recorded, so a printer that fails to open leaves no job behind.
  if (printer_fails_to_open) throw RuntimeError("Cannot open printer LPT1: injected fault");
  printing_ = true;
  print_jobs.emplace_back();
  job_descriptions.push_back(job);
}
void FakeRuntime::write_printer(std::string_view bytes) {
  if (printer_fails_to_write) throw RuntimeError("Cannot write to printer LPT1: injected fault");
  printed.append(bytes);
  // Bytes sent before the first job are kept in printed only.
  if (!print_jobs.empty()) print_jobs.back().append(bytes);
}
void FakeRuntime::printer_off() {
  // Cleared before the fault is thrown, so a job whose end failed no longer counts as open in
  // end_program.
  printing_ = false;
  if (printer_fails_at_end) throw RuntimeError("Printer |lp failed: exit status 1");
}
// Each entry marks where a run stops in print_jobs: a run of two jobs and then one of a single job
// give 2 and 3.
void FakeRuntime::end_print_run() { run_ends.push_back(print_jobs.size()); }
void FakeRuntime::save_screen() { ++screen_saves; }
void FakeRuntime::restore_screen() { ++screen_restores; }
int FakeRuntime::cursor_position() { return cursor; }

int FakeRuntime::wait_key() {
  if (keys_.empty()) throw KeysExhausted{};
  const Key key = keys_.front();
  // The entry is taken off before it is acted on, so a wait after EndRequested goes on with
  // whatever follows in the script.
  keys_.pop_front();
  if (key.code == kEndCode) throw EndRequested{};
  // The new size shows only from here on; until the program reaches this key, window_size still
  // gives the old one.
  if (key.code == kWindowChanged) window = key.window;
  return key.code;
}

void FakeRuntime::resize(int rows, int cols) { keys_.push_back({kWindowChanged, false, {rows, cols}}); }
// Only the front counts: after type("a") and type_ahead("b"), this is false until "a" has been
// taken.
bool FakeRuntime::key_waiting() { return !keys_.empty() && keys_.front().ahead; }

std::optional<FileStamp> FakeRuntime::path_stamp(const std::string& p) {
  FileStamp s = posix_path_stamp(path(p));
  s.settled = stamps_settled.value_or(stamp_settled_at(s, wall_ns()));
  return s;
}

std::unique_ptr<File> FakeRuntime::open_file(const std::string& p, FileMode mode) {
  // The file is opened by its full path, but the wrapper gets the program's own name for it, which
  // the injected error then shows.
  return std::make_unique<CountingFile>(posix_open_file(path(p), mode), *this, p);
}
bool FakeRuntime::file_exists(const std::string& p) { return posix_file_exists(path(p)); }
bool FakeRuntime::file_present(const std::string& p) { return posix_file_present(path(p)); }
void FakeRuntime::remove_file(const std::string& p) { posix_remove_file(path(p)); }
std::string FakeRuntime::write_refusal(const std::string& p) {
  const auto refused = write_refused.find(p);
  return refused != write_refused.end() ? refused->second : posix_write_refusal(path(p));
}

std::string FakeRuntime::argument() { return arg; }
std::optional<std::vector<Value>> FakeRuntime::take_handoff() {
  auto in = std::move(handoff_in);
  // Moving from an optional leaves it engaged, so without the reset a second call would return a
  // hand-off again instead of nothing.
  handoff_in.reset();
  return in;
}
void FakeRuntime::set_workstation(int number) { workstation = number; }

void FakeRuntime::hand_off(const std::string& program, const std::vector<Value>& fields) {
  // Recorded before the throw, so the test can see the call whether or not it takes place.
  handoffs.push_back({program, fields});
  if (handoff_takes_place) throw HandedOff{program};
}

int FakeRuntime::run_program(const std::string& program, const std::string& argument) {
  runs.push_back({program, argument});
  return on_run ? on_run(runs.back()) : 0;
}

void FakeRuntime::end_program(int status) {
  ended = status;
  printing_at_end = printing_;
  throw ProgramEnded{status};
}

int FakeRuntime::free_memory() { return free_bytes; }
void FakeRuntime::sleep_ms(int ms) {
  paused_ms += ms;
  // A negative pause is added to paused_ms but does not turn the clock back.
  if (ms > 0) clock_ms += ms;
}

bool FakeRuntime::wait_or_window_change(int ms) {
  // A window change at the front ends the wait at once, with no time passing. Any other key stays
  // queued and does not shorten the wait.
  if (!keys_.empty() && keys_.front().code == kWindowChanged) {
    window = keys_.front().window;
    keys_.pop_front();
    return true;
  }
  if (ms > 0) {
    waited_ms += ms;
    clock_ms += ms;
  }
  return false;
}

int64_t FakeRuntime::now_ms() { return clock_ms; }

}  // namespace kx::test

namespace kx::test {


bool FakeRuntime::journal_wanted() { return !journal_file.empty(); }

void FakeRuntime::append_journal(std::string_view line) {
  // A killed process is tested for before the fault, so after a kill an append is silently
  // dropped, even with journal_fails set.
  if (journal_file.empty() || dead) return;
  if (journal_fails) throw RuntimeError("Cannot write the note journal " + journal_file + ": Permission denied");
  posix_append_synced(path(journal_file), std::string(line) + "\n", "Cannot write the note journal");
}

std::string FakeRuntime::journal_refusal() {
  return journal_file.empty() ? "" : posix_append_refusal(path(journal_file));
}

std::string FakeRuntime::local_time() { return time_text; }

}  // namespace kx::test
