/*
 * Damages the record files of a test folder and runs many damaged copies of a folder in child
 * processes. Some helpers edit a file's raw bytes by reading it whole and writing it back, others
 * go through RecordFile, and the header and master helpers build on those. run_damage_cases copies
 * the pristine folder for each case, applies the damage in the parent and forks one child per
 * batch. Children hand results back only as report files, which the parent checks once the child
 * has ended.
 */
#include "tests/support/damage.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "runtime/files/files.h"
#include "runtime/values/text.h"
#include "tests/support/child.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"

namespace kx::test {

namespace fs = std::filesystem;
namespace L = layout;

std::string DamagedFolder::bytes(std::string_view name) const {
  return read_text_file(path(name));
}

void DamagedFolder::set_bytes(std::string_view name, const std::string& b) const {
  write_text_file(path(name), b);
}

void DamagedFolder::write_records(std::string_view name, size_t reclen, std::string_view fields,
                                  const std::vector<std::vector<Value>>& records) const {
  FakeRuntime rt("/");
  RecordFile f = RecordFile::create(rt, path(name), reclen);
  for (size_t k = 0; k < records.size(); ++k) f.write(static_cast<double>(k + 1), fields, records[k]);
  f.close();
}

// Only shortens: a size at or beyond the file's end leaves the contents as they were.
void DamagedFolder::truncate(std::string_view name, size_t size) const {
  std::string b = bytes(name);
  if (b.size() > size) b.resize(size);
  set_bytes(name, b);
}

void DamagedFolder::remove(std::string_view name) const { fs::remove(path(name)); }

// Records count from 1, so n must be at least 1. With a reclen of 128, record 3 and at 4 give byte
// 2 * 128 + 4 = 260. A file ending before the patch is first filled out with zero bytes, which can
// leave a partial last record.
void DamagedFolder::poke(const L::FileSpec& f, double n, size_t at, const std::string& with) const {
  std::string b = bytes(f.name);
  const size_t from = static_cast<size_t>(n - 1) * f.reclen + at;
  if (b.size() < from + with.size()) b.resize(from + with.size(), '\0');
  b.replace(from, with.size(), with);
  set_bytes(f.name, b);
}

void DamagedFolder::fill_record(const L::FileSpec& f, double n, char c) const {
  poke(f, n, 0, std::string(f.reclen, c));
}

std::vector<Value> DamagedFolder::read(const L::FileSpec& f, double n,
                                       std::string_view fields) const {
  FakeRuntime rt("/");
  RecordFile r = RecordFile::open(rt, path(f.name), f.reclen);
  return r.read(n, fields);
}

void DamagedFolder::write(const L::FileSpec& f, double n, std::string_view fields,
                          const std::vector<Value>& v) const {
  FakeRuntime rt("/");
  RecordFile r = RecordFile::open(rt, path(f.name), f.reclen);
  r.write(n, fields, v);
}

// Reads all the fields, replaces the one at index k (from 0) and writes the record back. An index
// out of range throws before anything is written.
void DamagedFolder::set_value(const L::FileSpec& f, double n, std::string_view fields, int k,
                              const Value& v) const {
  std::vector<Value> values = read(f, n, fields);
  values.at(static_cast<size_t>(k)) = v;
  write(f, n, fields, values);
}

void DamagedFolder::set_span(const L::FileSpec& f, double n, L::Span s,
                             std::string_view value) const {
  std::string text = as_string(read(f, n, L::kTextFields).at(0));
  L::put(text, s, value);
  if (text.size() > L::max_text(f.reclen)) text.resize(L::max_text(f.reclen));
  write(f, n, L::kTextFields, {text});
}

void DamagedFolder::set_text(const L::FileSpec& f, double n, std::string_view value) const {
  std::string text(value);
  if (text.size() > L::max_text(f.reclen)) text.resize(L::max_text(f.reclen));
  write(f, n, L::kTextFields, {text});
}

void DamagedFolder::set_header(int k, const Value& v) const {
  set_value(L::kPmas, 1, L::pmas::kHeaderFields, k, v);
}

void DamagedFolder::master_span(double patient, L::Span s, std::string_view value) const {
  set_span(L::kPmas, L::pmas::record_of(patient), s, value);
}

// Counts whole records: 300 bytes at a reclen of 128 give 2.
size_t DamagedFolder::records(const L::FileSpec& f) const {
  return bytes(f.name).size() / f.reclen;
}

DamagedFolder damaged(const TempDir& dir) { return {dir.path() + "/"}; }

// Files above sane_size are noted by size alone, without being read. Compare digests only within
// one run of the program, since std::hash need not give the same values in another.
std::map<std::string, std::string> file_digests(const std::string& dir, uintmax_t sane_size) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) {
    const uintmax_t size = e.file_size();
    std::string entry = std::to_string(size);
    if (size <= sane_size)
      entry += ":" + std::to_string(std::hash<std::string>{}(read_text_file(e.path())));
    m[e.path().filename().string()] = entry;
  }
  return m;
}

// Failures come in the order batches finish, not in case order. Ten cases with a batch of 4 run as
// [0, 4), [4, 8) and [8, 10).
std::vector<std::string> run_damage_cases(const std::vector<DamageCase>& cases,
                                          const DamageRun& how) {
  TempDir work;
  std::vector<std::string> failures;
  struct Running {
    pid_t pid;
    size_t first, end;  // cases [first, end)
  };
  std::vector<Running> running;
  // Stays false for a case whose damage threw; both the child and finish then skip it.
  std::vector<bool> prepared(cases.size());
  auto case_dir = [&](size_t k) { return work.path() + "/c" + std::to_string(k); };
  auto report_path = [&](size_t k) { return work.path() + "/r" + std::to_string(k); };

  // A child that ended abnormally did so in the first case without a report.
  auto finish = [&](const Running& r, int status) {
    // If a child running cases 4 to 7 dies in 6, the reports of 4 and 5 are still checked, 6 gets
    // the reason and 7 is listed as not run.
    for (size_t k = r.first; k < r.end; ++k) {
      if (!prepared[k]) continue;
      if (fs::exists(report_path(k))) {
        how.check(k, case_dir(k), read_text_file(report_path(k)), failures);
      } else if (status != 0) {
        const std::string why = status == 128 + SIGALRM ? std::string("hangs")
                                : status > 128 ? "killed by signal " + std::to_string(status - 128)
                                               : "exit status " + std::to_string(status);
        failures.push_back(cases[k].name + ": " + why);
        // The rest of the batch did not run.
        for (size_t j = k + 1; j < r.end; ++j)
          if (prepared[j]) failures.push_back(cases[j].name + ": not run (batch ended early)");
        break;
      } else {
        failures.push_back(cases[k].name + ": no report");
      }
    }
    for (size_t k = r.first; k < r.end; ++k) fs::remove_all(case_dir(k));
  };
  auto reap_one = [&]() {
    pid_t pid = 0;
    const int status = wait_any_child(pid);
    if (pid < 0) {  // no child left to wait for: none of those running can report
      // The status is -1 here, so cases without a report fail with "exit status -1". Clearing the
      // list lets the waiting loops end.
      for (const Running& r : running) finish(r, status);
      running.clear();
      return;
    }
    for (size_t k = 0; k < running.size(); ++k) {
      if (running[k].pid != pid) continue;
      finish(running[k], status);
      running.erase(running.begin() + static_cast<long>(k));
      return;
    }
  };
  // A batch of 0 would never advance the loop below.
  const size_t batch = std::max<size_t>(1, how.batch);
  for (size_t first = 0; first < cases.size(); first += batch) {
    const size_t end = std::min(cases.size(), first + batch);
    for (size_t k = first; k < end; ++k) {
      const std::string dir = case_dir(k);
      fs::copy(how.pristine, dir);
      try {
        cases[k].damage(DamagedFolder{dir + "/"});
      } catch (const std::exception& e) {
        failures.push_back(cases[k].name + ": the damage itself failed: " + e.what());
        continue;
      }
      if (how.prepare) how.prepare(k, dir);
      prepared[k] = true;
    }
    while (running.size() >= std::max<size_t>(1, how.parallel)) reap_one();
    const pid_t pid = fork_child([&] {
      for (size_t k = first; k < end; ++k) {
        if (!prepared[k]) continue;
        ::alarm(how.limit_seconds);
        // Each alarm call replaces the pending one, so every case gets the full limit. The report
        // is written only after run returns.
        write_text_file(report_path(k), how.run(case_dir(k)));
      }
      return 0;
    });
    running.push_back({pid, first, end});
  }
  while (!running.empty()) reap_one();
  return failures;
}

}  // namespace kx::test
