#pragma once
// Damaging a copy of a sound practice byte by byte, and running cases of
// damage in forked children: each case gets its own copy and its own alarm, so
// a crash, a sanitizer report or a hang fails that case alone.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/layouts.h"
#include "runtime/values/value.h"

namespace kx::test {

class TempDir;

// A practice folder being damaged: dir holds the files, with a trailing "/".
struct DamagedFolder {
  std::string dir;
  std::string path(std::string_view name) const { return dir + std::string(name); }
  std::string bytes(std::string_view name) const;
  void set_bytes(std::string_view name, const std::string& b) const;
  // Writes the record file afresh: records[k] is record k + 1.
  void write_records(std::string_view name, size_t reclen, std::string_view fields,
                     const std::vector<std::vector<Value>>& records) const;

  // Cuts the file to at most size bytes.
  void truncate(std::string_view name, size_t size) const;
  void remove(std::string_view name) const;
  // Overwrites bytes of record n (from 1) at offset `at` within it; the file
  // grows with zero bytes when it is shorter.
  void poke(const layout::FileSpec& f, double n, size_t at, const std::string& with) const;
  void fill_record(const layout::FileSpec& f, double n, char c) const;
  std::vector<Value> read(const layout::FileSpec& f, double n, std::string_view fields) const;
  // Writes values of record n with the field list (fields that do not fit are cut).
  void write(const layout::FileSpec& f, double n, std::string_view fields,
             const std::vector<Value>& v) const;
  // Changes value k of record n read under the field list.
  void set_value(const layout::FileSpec& f, double n, std::string_view fields, int k,
                 const Value& v) const;
  // Replaces the span of the text of record n (field list "s").
  void set_span(const layout::FileSpec& f, double n, layout::Span s, std::string_view value) const;
  void set_text(const layout::FileSpec& f, double n, std::string_view value) const;
  // Value k of the PMAS header.
  void set_header(int k, const Value& v) const;
  void master_span(double patient, layout::Span s, std::string_view value) const;
  size_t records(const layout::FileSpec& f) const;
};

// The files of the test's folder, to write or damage byte by byte.
DamagedFolder damaged(const TempDir& dir);

// One way of damaging the practice.
struct DamageCase {
  std::string name;
  std::function<void(const DamagedFolder&)> damage;
};

// Each file of dir by name: its size and, for files of at most sane_size
// bytes, ":" and a digest of its bytes.
std::map<std::string, std::string> file_digests(const std::string& dir, uintmax_t sane_size);

// How a set of cases runs. Every case runs on its own copy of pristine.
struct DamageRun {
  std::string pristine;
  // A case still running after this long hangs.
  unsigned limit_seconds = 60;
  // Cases run a batch to a child, up to `parallel` children at once.
  size_t batch = 8;
  size_t parallel = 2;
  // In the parent, once case k is damaged: what check will need of the files before.
  std::function<void(size_t k, const std::string& dir)> prepare;
  // In a child: runs the case on its folder and returns its report.
  std::function<std::string(const std::string& dir)> run;
  // In the parent: checks case k's folder and report, adding to failures.
  std::function<void(size_t k, const std::string& dir, const std::string& report,
                     std::vector<std::string>& failures)>
      check;
};

// Runs every case and returns what went wrong: the check's failures, a damage
// that threw, and a case that hung, was killed or ended its child abnormally
// ("hangs", "killed by signal N", "exit status N"); the cases after it in its
// batch are reported as not run.
std::vector<std::string> run_damage_cases(const std::vector<DamageCase>& cases,
                                          const DamageRun& how);

}  // namespace kx::test
