#pragma once
// Shared test fixtures: a temporary folder, a fake runtime and a fresh Program
// whose context record drives an ANSI terminal and names the folder as every
// directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/program.h"
#include "runtime/values/value.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/screen.h"

namespace kx::test {

// A folder under /tmp, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The working date every test gives the demonstration practice (kxdata demo
// --date): its dates count back from it, so what a test expects of them holds
// on any day.
inline constexpr const char* kDemoDate = "122226";

// The context record kxdata writes for a practice in dir, with working date
// 123192, 3 doctors and delay factor 1: ANSI sequences, directories = dir + "/",
// workstation "1", 14 = 1 (single workstation).
void set_test_context(ContextRecord& ctx, const std::string& dir);

// Reads record n of a record file.
std::vector<Value> read_record(const std::string& path, size_t reclen, std::string_view fields,
                               double n);
void write_text_file(const std::string& path, std::string_view text);
std::string read_text_file(const std::string& path);
// The text without the blanks at either end.
std::string trimmed(std::string s);
// n characters of a printed row from column `from` (0-based); "" past its end.
std::string cut(const std::string& row, size_t from, size_t n);
// What a shell command writes on its standard output ("" when it cannot run).
std::string command_output(const std::string& command);
// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> names_in(const std::string& dir);
// Writes an executable shell script (#!/bin/sh, then body) at path; returns path.
std::string write_script(const std::string& path, const std::string& body);

// Makes dir the current directory while the object lives, with the environment
// variables named cleared on the way in and on the way out.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& dir, std::vector<std::string> cleared = {});
  ~CurrentFolder();
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  void clear_variables() const;
  std::string old_;
  std::vector<std::string> cleared_;
};

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : rt(dir.path()), p(rt) { set_test_context(p.ctx, dir.path()); }
  // The console as the operator sees it.
  Screen screen() const { return Screen(rt.console); }
  std::string file(const std::string& name) const { return dir.file(name); }

  TempDir dir;
  FakeRuntime rt;
  Program p;
};

}  // namespace kx::test
