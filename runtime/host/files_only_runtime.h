#pragma once
// A host of real files and nothing else, for the data tool and the benchmarks
// that run the engine without a terminal: the screen and the printer are
// discarded, pauses take no time, every key is Enter, child runs
// and hand-offs do nothing. A benchmark overrides what it measures.
//
// Made with watched paths, the stats of path_stamp and look_at_path are
// served as the program's own host serves them (runtime/files/path_watch.h): a run
// that loads every patient looks at the lookup files without a system call
// each time.

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/files/path_watch.h"
#include "runtime/files/posix_file.h"
#include "runtime/runtime.h"

namespace kx {

class FilesOnlyRuntime : public Runtime {
 public:
  FilesOnlyRuntime() = default;
  struct WatchedPaths {};
  explicit FilesOnlyRuntime(WatchedPaths) : paths_(std::make_unique<PathWatch>()) {}

  std::optional<FileStamp> path_stamp(const std::string& path) override {
    if (!paths_) return Runtime::path_stamp(path);
    struct stat st;
    const int err = paths_->stat(path, st);
    if (err == ENOENT) throw RuntimeError("File not found: " + path);
    if (err != 0) throw_system_error("Cannot open", path, err);
    return posix_stamp_of(st);
  }
  PathLook look_at_path(const std::string& path) override {
    if (!paths_) return Runtime::look_at_path(path);
    PathLook look;
    struct stat st;
    if (paths_->stat(path, st) != 0 || !S_ISREG(st.st_mode)) return look;
    look.regular_file = true;
    look.stamp = posix_stamp_of(st);
    return look;
  }

  void write_console(std::string_view) override {}
  void printer_on(const PrintJob&) override {}
  void write_printer(std::string_view) override {}
  void printer_off() override {}
  void save_screen() override {}
  void restore_screen() override {}
  int cursor_position() override { return 0; }
  int wait_key() override { return 13; }
  bool key_waiting() override { return false; }
  std::unique_ptr<File> open_file(const std::string& path, FileMode mode) override {
    return posix_open_file(path, mode);
  }
  bool file_exists(const std::string& path) override { return posix_file_exists(path); }
  bool file_present(const std::string& path) override { return posix_file_present(path); }
  void remove_file(const std::string& path) override { posix_remove_file(path); }
  std::string argument() override { return "1"; }
  std::optional<std::vector<Value>> take_handoff() override { return std::nullopt; }
  void set_workstation(int) override {}
  void hand_off(const std::string&, const std::vector<Value>&) override {}
  int run_program(const std::string&, const std::string&) override { return 0; }
  [[noreturn]] void end_program(int status) override { std::exit(status); }
  int free_memory() override { return 32767; }
  void sleep_ms(int) override {}
  int64_t now_ms() override { return 0; }
  bool journal_wanted() override { return false; }
  void append_journal(std::string_view) override {}
  std::string local_time() override { return "2000-01-01T00:00:00+0000"; }

 private:
  std::unique_ptr<PathWatch> paths_;
};

}  // namespace kx
