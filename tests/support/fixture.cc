#include "tests/support/fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/files.h"
#include "tests/support/fake_runtime.h"

namespace kx::test {

TempDir::TempDir() {
  char tmpl[] = "/tmp/kxtest.XXXXXX";
  char* made = mkdtemp(tmpl);
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void set_test_context(ContextRecord& ctx, const std::string& dir) {
  const std::string d = dir + "/";
  ctx.s(1) = "123192";
  ctx.i(14) = 1;
  ctx.s(15) = "1";
  for (int f = 16; f <= 21; ++f) ctx.s(f) = d;
  ctx.s(24) = "PL";
  ctx.s(26) = "PP,AC,NP,";
  ctx.i(27) = 3;
  ctx.i(29) = 0;
  ctx.s(30) = "\x1b[2J";
  ctx.s(31) = "ANSI";
  ctx.i(32) = 1;
  ctx.i(33) = 1;
  ctx.s(34) = "\x1b[J";
  ctx.s(35) = "\x1b[7m";
  ctx.s(36) = "\x1b[0m";
  ctx.i(37) = 0;
  ctx.i(46) = 12;
  ctx.i(47) = 13;
  ctx.r(50) = 1;
}

void write_record_file(const std::string& path, size_t reclen, std::string_view fields,
                       const std::vector<std::vector<Value>>& records) {
  FakeRuntime rt("/");
  RecordFile f = RecordFile::create(rt, path, reclen);
  for (size_t k = 0; k < records.size(); ++k) f.write(static_cast<double>(k + 1), fields, records[k]);
  f.close();
}

std::vector<Value> read_record(const std::string& path, size_t reclen, std::string_view fields,
                               double n) {
  FakeRuntime rt("/");
  RecordFile f = RecordFile::open(rt, path, reclen);
  return f.read(n, fields);
}

void write_text_file(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void make_shared_installation(const TempDir& dir) {
  std::istringstream context(read_text_file(dir.file("TMPV1")));
  std::string line, shared;
  for (int field = 1; std::getline(context, line); ++field) {
    shared += (field == 14 ? std::string("2\r") : line) + "\n";
  }
  write_text_file(dir.file("TMPV1"), shared);
  write_record_file(dir.file("DRGLOCK"), 10, "s", {{std::string("0")}});
}

}  // namespace kx::test
