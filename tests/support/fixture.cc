/*
 * Gives tests their surroundings: temporary folders, a context record, text files, scripts and the
 * current directory. Folder and directory changes are tied to objects and undone in their
 * destructors. The remaining functions stand alone and keep no state between calls.
 */
#include "tests/support/fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "runtime/files/files.h"
#include "tests/support/fake_runtime.h"
#include "tools/kxdata/writer.h"

namespace kx::test {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/kxtest.XXXXXX";
  char* made = mkdtemp(tmpl);
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void set_test_context(ContextRecord& ctx, const std::string& dir) {
  kxdata::Practice practice;
  practice.context.working_date = "123192";
  practice.context.absolute = true;
  practice.context.fields = {{27, int16_t{3}}, {50, 1.0}};
  ctx = kxdata::context_record(practice, dir);
}

std::vector<Value> read_record(const std::string& path, size_t reclen, std::string_view fields,
                               double n) {
  // The runtime's folder is the root, so path should be absolute; a relative one would be looked
  // for under "/".
  FakeRuntime rt("/");
  RecordFile f = RecordFile::open(rt, path, reclen);
  return f.read(n, fields);
}

void write_text_file(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  // readdir gives names in no set order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string write_script(const std::string& path, const std::string& body) {
  write_text_file(path, "#!/bin/sh\n" + body + "\n");
  EXPECT_EQ(::chmod(path.c_str(), 0755), 0) << path;
  return path;
}

CurrentFolder::CurrentFolder(const std::string& dir, std::vector<std::string> cleared)
    : cleared_(std::move(cleared)) {
  // Given a null buffer, getcwd allocates one itself, hence the free below.
  char* cwd = ::getcwd(nullptr, 0);
  old_ = cwd ? cwd : "/";
  std::free(cwd);
  EXPECT_EQ(::chdir(dir.c_str()), 0) << dir;
  clear_variables();
}

CurrentFolder::~CurrentFolder() {
  // The current directory belongs to the whole process, so nested objects must end in reverse
  // order for each to restore the right one.
  EXPECT_EQ(::chdir(old_.c_str()), 0) << old_;
  clear_variables();
}

void CurrentFolder::clear_variables() const {
  for (const std::string& name : cleared_) ::unsetenv(name.c_str());
}

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

std::string cut(const std::string& row, size_t from, size_t n) {
  // substr throws when from is past the end but merely clips n: cut("abcde", 3, 10) gives "de".
  return from < row.size() ? row.substr(from, n) : "";
}

}  // namespace kx::test
