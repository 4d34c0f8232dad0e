// kxdata check: finding the practice's folders, running the checks, and the
// report as a table or as JSON.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "records/context.h"
#include "records/layouts.h"
#include "runtime/files/seq_codec.h"
#include "tools/kxdata/check.h"
#include "tools/kxdata/network_folder.h"
#include "tools/kxdata/ops.h"

namespace kxdata {

namespace fs = std::filesystem;

namespace {

// write_table pads these names to 6 characters, so a longer one would make its subtraction wrap
// around.
const char* name_of(Status s) {
  switch (s) {
    case Status::kOk:
      return "OK";
    case Status::kWarn:
      return "WARN";
    case Status::kFail:
      return "FAIL";
  }
  return "?";
}

// Folder and file name are joined by plain concatenation, as in d.root + d.context_file, so a
// folder must end in a slash. "/data" and "/data/" both come out as "/data/".
std::string with_slash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// The first context file of the folder, by name.
std::string first_context_file(const std::string& root) {
  const std::vector<std::string> names = context_files_in(root);
  return names.empty() ? std::string() : names.front();
}

}  // namespace

// Only a FAIL counts; with nothing worse than a WARN, cmd_check still returns 0.
bool CheckReport::failed() const {
  return std::any_of(lines.begin(), lines.end(),
                     [](const CheckLine& l) { return l.status == Status::kFail; });
}

// Five items with shown = 4 give "a, b, c, d and 1 more"; an empty list gives an empty string.
std::string some_of(const std::vector<std::string>& items, size_t shown) {
  std::string s;
  for (size_t k = 0; k < items.size() && k < shown; ++k) s += (k ? ", " : "") + items[k];
  if (items.size() > shown) s += " and " + std::to_string(items.size() - shown) + " more";
  return s;
}

std::optional<RecordImage> read_record_file(const std::string& path, size_t reclen) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // Absence is not an error at this level: the caller decides what it means. Whatever exists but
  // cannot be read throws instead.
  if (!fs::exists(st)) return std::nullopt;
  // A folder would read as "0 records", a FIFO would keep the check waiting;
  // the program refuses both.
  if (fs::is_directory(st)) throw std::runtime_error(path + " is a folder, not a record file");
  if (!fs::is_regular_file(st)) throw std::runtime_error(path + " is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  RecordImage im;
  // An empty file gives an image of 0 bytes, which callers can tell from the nullopt of a missing
  // one.
  im.bytes = bytes.str();
  im.reclen = reclen;
  return im;
}

PracticeDirs locate_practice(const std::string& dir, CheckReport& report) {
  PracticeDirs d;
  d.root = with_slash(fs::path(dir).lexically_normal().string());
  // All five folders start as the root, so the early returns below still leave usable paths.
  for (int f = 17; f <= 21; ++f) d.field[f] = d.root;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    report.add(Status::kFail, "folder", dir + " is not a folder");
    return d;
  }
  d.context_file = first_context_file(d.root);
  if (d.context_file.empty()) {
    report.add(Status::kWarn, "context",
               "no context file TMPV* in the folder: every file is looked for in it");
    // Only a WARN, and the other checks go on with every folder set to the root.
    return d;
  }
  try {
    std::ifstream in(d.root + d.context_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    kx::ItemReader r(text.str(), d.context_file);
    kx::ContextRecord ctx;
    // Items are stored from index 1 so that they can be looked up by their field numbers, such as
    // 17 to 21 below.
    ctx.assign(1, r.read_items(kx::kContextFields));
    d.working_date = ctx[kx::ctx::kWorkingDate];
    for (int f = 17; f <= 21; ++f) {
      const std::string& t = ctx.s(f);
      // A relative directory is taken from the folder KXPL is started in.
      d.field[f] = with_slash(
          fs::path(!t.empty() && t.front() == '/' ? t : d.root + t).lexically_normal().string());
    }
    report.add(Status::kOk, "context",
               d.context_file + ": folders of the files taken from it" +
                   (ctx[kx::ctx::kWorkstations] > 1
                        ? ""
                        : "; field 14 is " + std::to_string(ctx[kx::ctx::kWorkstations]) +
                              ", so this workstation takes no lock"));
  } catch (const std::exception& e) {
    // When read_items throws, no folder has been changed yet, so the later checks look in the
    // root.
    report.add(Status::kFail, "context", d.context_file + " cannot be read: " + e.what());
  }
  return d;
}

CheckReport check_practice(const std::string& dir) {
  CheckReport report;
  report.dir = dir;
  const PracticeDirs d = locate_practice(dir, report);
  // Both conditions hold only when the argument is not a folder. An unreadable context file is a
  // FAIL too, but its name is set, so the remaining checks still run.
  if (report.failed() && d.context_file.empty()) return report;
  check_contexts(d, report);
  // The report keeps the order of these calls. check_lock and check_advisory_locks stay silent
  // about a missing DRGLOCK and leave that to the file checks.
  check_files(d, report);
  check_note_links(d, report);
  check_record_contents(d, report);
  check_patients(d, report);
  check_lock(d, report);
  check_writable(d, report);
  check_advisory_locks(d, report);
  check_file_system(d, report);
  check_aging(d, report);
  return report;
}

void write_table(const CheckReport& report, std::ostream& out) {
  size_t width = 5;
  // The column is as wide as the longest check name and at least 5, so the padding below is never
  // less than 2 blanks.
  for (const CheckLine& l : report.lines) width = std::max(width, l.check.size());
  out << "kxdata check " << report.dir << "\n";
  int counts[3] = {0, 0, 0};
  for (const CheckLine& l : report.lines) {
    // The status is used as an index, so kOk, kWarn and kFail must have the values 0, 1 and 2, in
    // the order of the totals line.
    ++counts[static_cast<int>(l.status)];
    out << std::string(name_of(l.status)) + std::string(6 - std::strlen(name_of(l.status)), ' ')
        << l.check << std::string(width + 2 - l.check.size(), ' ') << l.reason << "\n";
  }
  out << counts[0] << " OK, " << counts[1] << " WARN, " << counts[2] << " FAIL\n";
}

void write_json(const CheckReport& report, std::ostream& out) {
  nlohmann::json j;
  j["directory"] = report.dir;
  j["lines"] = nlohmann::json::array();
  int counts[3] = {0, 0, 0};
  for (const CheckLine& l : report.lines) {
    ++counts[static_cast<int>(l.status)];
    j["lines"].push_back({{"status", name_of(l.status)}, {"check", l.check}, {"reason", l.reason}});
  }
  j["ok"] = counts[0];
  j["warn"] = counts[1];
  j["fail"] = counts[2];
  // Reasons can quote bytes from damaged records. By default dump throws on invalid UTF-8; with
  // replace it writes a replacement character, and the report still comes out.
  out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// Returns 0 when nothing failed, 1 when a check failed and 2 for wrong arguments, so a script can
// tell a bad practice folder from a bad call.
int cmd_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = false;
  std::string dir;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else if (dir.empty() && a.rfind("--", 0) != 0) {
      // --json may stand before or after the folder. A second folder or any other option starting
      // with "--" ends in the usage message.
      dir = a;
    } else {
      err << "kxdata: check takes [--json] DIR\n";
      return 2;
    }
  }
  // Reached when no folder was given, as with --json alone, or when it was an empty string.
  if (dir.empty()) {
    err << "kxdata: check takes [--json] DIR\n";
    return 2;
  }
  const CheckReport report = check_practice(dir);
  if (json)
    write_json(report, out);
  else
    write_table(report, out);
  return report.failed() ? 1 : 0;
}

}  // namespace kxdata
