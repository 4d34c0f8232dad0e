// kxdata check: the context files of the workstations sharing the folder.
// Each must hold the id it is named by, and when several workstations share
// the practice every one must say so, or it takes no lock.
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "records/context.h"
#include "runtime/files/seq_codec.h"
#include "tools/kxdata/check.h"

namespace kxdata {

namespace fs = std::filesystem;

namespace {

struct ContextFile {
  std::string name;  // TMPV<id>
  std::string id;    // what the name says
  kx::ContextRecord ctx;
};

// The context files of the folder that can be read, by name; those that
// cannot are FAIL lines.
std::vector<ContextFile> read_context_files(const std::string& root, CheckReport& report) {
  std::vector<ContextFile> files;
  for (const std::string& n : context_files_in(root)) {
    try {
      std::ifstream in(root + n, std::ios::binary);
      if (!in) throw std::runtime_error("it cannot be opened");
      std::ostringstream text;
      text << in.rdbuf();
      kx::ItemReader r(text.str(), n);
      ContextFile f{n, n.substr(4), {}};
      f.ctx.assign(1, r.read_items(kx::kContextFields));
      files.push_back(std::move(f));
    } catch (const std::exception& e) {
      report.add(Status::kFail, n, "cannot be read: " + std::string(e.what()));
    }
  }
  return files;
}

// The folder is set up for several users: its group may write it, and it is
// a setgid folder or its group is not its owner's own (a user's private group
// of the same name shares nothing).
bool shared_with_a_group(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IWGRP) == 0) return false;
  if ((st.st_mode & S_ISGID) != 0) return true;
  const passwd* owner = ::getpwuid(st.st_uid);
  return owner == nullptr || owner->pw_gid != st.st_gid;
}

}  // namespace

std::vector<std::string> context_files_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("TMPV", 0) == 0 && n.size() > 4 && e.is_regular_file(ec)) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void check_contexts(const PracticeDirs& d, CheckReport& report) {
  const std::vector<ContextFile> files = read_context_files(d.root, report);
  if (files.empty()) return;
  bool every_id_right = true;
  for (const ContextFile& f : files) {
    if (f.ctx[kx::ctx::kWorkstationId] == f.id) continue;
    every_id_right = false;
    report.add(Status::kFail, f.name,
               "holds the workstation id \"" + f.ctx[kx::ctx::kWorkstationId] + "\", not \"" +
                   f.id + "\": KXPL " + f.id + " would take the lock of workstation " +
                   f.ctx[kx::ctx::kWorkstationId] +
                   " as its own and free it for the other (KXPL refuses its note changes); "
                   "kxdata workstations N DIR writes each workstation its own");
  }
  std::vector<std::string> single;
  std::map<int, std::vector<std::string>> counts;
  for (const ContextFile& f : files) {
    counts[f.ctx[kx::ctx::kWorkstations]].push_back(f.name);
    if (f.ctx[kx::ctx::kWorkstations] <= 1) single.push_back(f.name);
  }
  std::vector<std::string> names;
  for (const ContextFile& f : files) names.push_back(f.name);
  const std::string fix = "; kxdata workstations N DIR sets the number in every one";
  if (files.size() > 1 && !single.empty()) {
    report.add(Status::kWarn, "workstations",
               std::to_string(files.size()) + " context files (" + some_of(names) + "), but " +
                   some_of(single) + " say" + (single.size() == 1 ? "s" : "") +
                   " one workstation (field 14): no lock is taken there, and two note changes "
                   "can overwrite each other" + fix);
  } else if (!single.empty() && shared_with_a_group(d.field[20])) {
    report.add(Status::kWarn, "workstations",
               "the notes folder " + d.field[20] + " is writable by its group, but " +
                   some_of(single) +
                   " says one workstation (field 14): should several workstations share it, "
                   "none takes the lock" + fix);
  } else if (counts.size() > 1) {
    std::string told;
    for (const auto& [n, which] : counts) {
      told += (told.empty() ? "" : "; ") + std::to_string(n) + " in " + some_of(which);
    }
    report.add(Status::kWarn, "workstations",
               "the context files give different numbers of workstations (field 14: " + told +
                   ")" + fix);
  } else if (every_id_right) {
    const int n = files.front().ctx[kx::ctx::kWorkstations];
    report.add(Status::kOk, "workstations",
               some_of(names) + (files.size() == 1 ? " holds its own id" : " each hold their own id") +
                   (n > 1 ? "; " + std::to_string(n) + " workstations share the practice and take the lock"
                          : "; one workstation, which takes no lock"));
  }
}

}  // namespace kxdata
