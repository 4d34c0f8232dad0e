#pragma once
// kxdata check: what an administrator needs to know before a practice goes
// live, one line per check, each OK, WARN or FAIL with its reason.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kxdata {

enum class Status { kOk, kWarn, kFail };

struct CheckLine {
  Status status;
  std::string check;   // what was checked: a file name, "lock", "advisory locks", ...
  std::string reason;  // why it is OK, WARN or FAIL, in words
};

struct CheckReport {
  std::string dir;
  std::vector<CheckLine> lines;
  void add(Status s, std::string check, std::string reason) {
    lines.push_back({s, std::move(check), std::move(reason)});
  }
  // True when a line is FAIL.
  bool failed() const;
};

// Where a practice's files are: the folder of each context field 17 to 21,
// each ending in "/". From the first context file TMPV* in dir (its
// directories taken from dir, where KXPL runs), otherwise dir itself for all.
struct PracticeDirs {
  std::string root;          // dir, ending in "/"
  std::string context_file;  // "TMPV1", or "" when there is none
  std::string field[22];     // field[17] .. field[21]
  std::string working_date;  // context field 1; "" without a context file
  std::string path(int dir_field, std::string_view name) const {
    return field[dir_field] + std::string(name);
  }
};
// Adds a FAIL line when dir is no folder, a WARN when it has no context file,
// and an OK or FAIL line for the context file read. Throws only the
// std::filesystem::filesystem_error of a folder that fails while it is listed.
PracticeDirs locate_practice(const std::string& dir, CheckReport& report);

// A record file read whole; absent when missing or unreadable.
struct RecordImage {
  std::string bytes;
  size_t reclen = 0;
  // reclen is above 0 in every image.
  uint64_t count() const { return bytes.size() / reclen; }
  // Record n (from 1), which must exist.
  std::string_view record(uint64_t n) const {
    return std::string_view(bytes).substr((n - 1) * reclen, reclen);
  }
};
// Reads path whole; nothing when it is missing. Throws std::runtime_error
// (naming the path and the reason) when it exists but cannot be read.
std::optional<RecordImage> read_record_file(const std::string& path, size_t reclen);

// The checks, each adding its lines to the report.
// Every check reports its failures as lines, changes no file, and throws
// nothing; a file a check needs and cannot read is left to check_files to
// report. check_advisory_locks forks one child, which ends with _exit.
void check_files(const PracticeDirs& d, CheckReport& report);  // presence, sizes, end marks, chains
void check_note_links(const PracticeDirs& d, CheckReport& report);  // PTNOTES header, cross-links
void check_record_contents(const PracticeDirs& d, CheckReport& report);  // what stops the program
void check_patients(const PracticeDirs& d, CheckReport& report);  // each patient as the program loads him
void check_lock(const PracticeDirs& d, CheckReport& report);        // the holder and since when
void check_writable(const PracticeDirs& d, CheckReport& report);    // what this user can write
void check_advisory_locks(const PracticeDirs& d, CheckReport& report);
// The names of the context files TMPV* of the folder (regular files), sorted.
// Throws nothing; a folder that cannot be listed has none.
std::vector<std::string> context_files_in(const std::string& dir);
// Every context file TMPV* of the folder: FAIL when its id is not its name's,
// WARN when several workstations (several files, or a folder shared with a
// group) meet a file that says one, or when the files give different numbers.
void check_contexts(const PracticeDirs& d, CheckReport& report);
void check_aging(const PracticeDirs& d, CheckReport& report);  // how many accounts reconcile

// Every check of the practice in dir.
// Stops after locating when dir is no folder. Throws what locate_practice
// throws.
CheckReport check_practice(const std::string& dir);

// The report as a table, or as JSON ({"directory", "lines": [{"status",
// "check", "reason"}], "ok", "warn", "fail"}).
// Both end with the counts of OK, WARN and FAIL lines; they throw only what
// out throws.
void write_table(const CheckReport& report, std::ostream& out);
void write_json(const CheckReport& report, std::ostream& out);

// Up to `shown` items joined by ", ", then "and N more".
// Pure; throws nothing.
std::string some_of(const std::vector<std::string>& items, size_t shown = 8);

}  // namespace kxdata
