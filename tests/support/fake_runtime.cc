#include "tests/support/fake_runtime.h"

#include "runtime/error.h"
#include "runtime/posix_file.h"

namespace kx::test {

namespace {

// Wraps a real file so that the fake can fail the Nth write.
class CountingFile : public File {
 public:
  CountingFile(std::unique_ptr<File> inner, FakeRuntime& rt, std::string path)
      : inner_(std::move(inner)), rt_(rt), path_(std::move(path)) {}
  size_t read_at(uint64_t offset, char* buf, size_t n) override {
    return inner_->read_at(offset, buf, n);
  }
  void write_at(uint64_t offset, std::string_view bytes) override {
    ++rt_.writes;
    if (rt_.fail_write_number > 0 && rt_.writes == rt_.fail_write_number) {
      throw RuntimeError("Cannot write " + path_ + ": injected fault");
    }
    inner_->write_at(offset, bytes);
  }
  uint64_t size() override { return inner_->size(); }
  void lock_exclusive() override { inner_->lock_exclusive(); }
  std::optional<FileStamp> stamp() override {
    std::optional<FileStamp> s = inner_->stamp();
    if (s && rt_.stamps_settled) s->settled = *rt_.stamps_settled;
    return s;
  }

 private:
  std::unique_ptr<File> inner_;
  FakeRuntime& rt_;
  std::string path_;
};

}  // namespace

FakeRuntime::FakeRuntime(std::string dir) : dir_(std::move(dir)) {}

void FakeRuntime::type(std::string_view text) {
  for (unsigned char c : text) keys_.push_back({c, false});
}
void FakeRuntime::press(int code) { keys_.push_back({code, false}); }
void FakeRuntime::press_extended(int second_code) {
  keys_.push_back({0, false});
  keys_.push_back({second_code, false});
}
void FakeRuntime::type_ahead(std::string_view text) {
  for (unsigned char c : text) keys_.push_back({c, true});
}
void FakeRuntime::press_ahead(int code) { keys_.push_back({code, true}); }

std::string FakeRuntime::path(const std::string& name) const {
  if (!name.empty() && name[0] == '/') return name;
  return dir_ + "/" + name;
}

void FakeRuntime::write_console(std::string_view bytes) { console.append(bytes); }

void FakeRuntime::printer_on() {
  if (printer_fails_to_open) throw RuntimeError("Cannot open printer LPT1: injected fault");
  printing_ = true;
  print_jobs.emplace_back();
}
void FakeRuntime::write_printer(std::string_view bytes) {
  printed.append(bytes);
  if (!print_jobs.empty()) print_jobs.back().append(bytes);
}
void FakeRuntime::printer_off() { printing_ = false; }
void FakeRuntime::save_screen() { ++screen_saves; }
void FakeRuntime::restore_screen() { ++screen_restores; }
int FakeRuntime::cursor_position() { return cursor; }

int FakeRuntime::wait_key() {
  if (keys_.empty()) throw KeysExhausted{};
  int code = keys_.front().code;
  keys_.pop_front();
  return code;
}
bool FakeRuntime::key_waiting() { return !keys_.empty() && keys_.front().ahead; }

std::optional<FileStamp> FakeRuntime::path_stamp(const std::string& p) {
  FileStamp s = posix_path_stamp(path(p));
  if (stamps_settled) s.settled = *stamps_settled;
  return s;
}

std::unique_ptr<File> FakeRuntime::open_file(const std::string& p, FileMode mode) {
  return std::make_unique<CountingFile>(posix_open_file(path(p), mode), *this, p);
}
bool FakeRuntime::file_exists(const std::string& p) { return posix_file_exists(path(p)); }
void FakeRuntime::remove_file(const std::string& p) { posix_remove_file(path(p)); }

std::string FakeRuntime::argument() { return arg; }
std::optional<std::vector<Value>> FakeRuntime::take_handoff() {
  auto in = std::move(handoff_in);
  handoff_in.reset();
  return in;
}
void FakeRuntime::set_workstation(int number) { workstation = number; }

void FakeRuntime::hand_off(const std::string& program, const std::vector<Value>& fields) {
  handoffs.push_back({program, fields});
  if (handoff_takes_place) throw HandedOff{program};
}

int FakeRuntime::run_program(const std::string& program, const std::string& argument) {
  runs.push_back({program, argument});
  return on_run ? on_run(runs.back()) : 0;
}

void FakeRuntime::end_program(int status) {
  ended = status;
  throw ProgramEnded{status};
}

int FakeRuntime::free_memory() { return free_bytes; }
void FakeRuntime::sleep_ms(int ms) {
  paused_ms += ms;
  clock_ms += ms;
}

int64_t FakeRuntime::now_ms() { return clock_ms; }

}  // namespace kx::test
