// kxdata workstations N DIR: one context file for each workstation.
#include "tools/kxdata/workstations.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "records/context.h"
#include "records/layouts.h"
#include "runtime/files/record_codec.h"
#include "runtime/files/seq_codec.h"
#include "tools/kxdata/check.h"
#include "tools/kxdata/ops.h"

namespace kxdata {

namespace fs = std::filesystem;

namespace {

// TMPV1 is preferred; the error_code form makes a failed look count as "not there" instead of
// throwing, and the search goes on by name.
std::string template_file(const std::string& dir) {
  std::error_code ec;
  if (fs::is_regular_file(dir + "/TMPV1", ec)) return "TMPV1";
  const std::vector<std::string> names = context_files_in(dir);
  if (names.empty()) {
    throw std::runtime_error("no context file TMPV* in " + dir +
                             " to start from (kxdata demo DIR writes a practice with one)");
  }
  return names.front();
}

kx::ContextRecord read_context(const std::string& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  kx::ItemReader r(text.str(), name);
  kx::ContextRecord ctx;
  // The items are placed from index 1, so that ctx.field[f] is field f as the other code numbers
  // it.
  ctx.assign(1, r.read_items(kx::kContextFields));
  return ctx;
}

// Written beside its place, then renamed into it.
void write_whole(const std::string& path, const std::string& bytes) {
  // The temporary name is in the same folder, hence normally on the same file system, which rename
  // needs to replace the old file in one step.
  const std::string part = path + ".kxdata-new";
  {
    // The inner block closes the stream before the rename, so the file put in place is complete.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Without the flush, a full disk might show only when the destructor closes the stream, where
    // the error would be lost.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + part + ": " + std::strerror(errno));
  }
  if (::rename(part.c_str(), path.c_str()) != 0) {
    // Saved first, since unlink may set errno itself.
    const int err = errno;
    ::unlink(part.c_str());
    throw std::runtime_error("cannot put " + path + " in place: " + std::strerror(err));
  }
}

std::string context_bytes(const kx::ContextRecord& ctx) {
  std::string text;
  // Fields count from 1 and the format string from 0, so field 1 uses the format character at 0.
  // Encoding one field at a time puts each on its own line, 51 in all.
  for (int f = 1; f <= 51; ++f) {
    text += kx::encode_items(kx::kContextFields.substr(static_cast<size_t>(f - 1), 1),
                             {ctx.field[f]});
    text += "\r\n";
  }
  return text;
}

}  // namespace

void write_workstation_contexts(const std::string& dir, int n, std::ostream& out) {
  // The template is read whole before anything is written, because the first pass of the loop
  // replaces TMPV1, which may be the template itself.
  const std::string from = template_file(dir);
  kx::ContextRecord ctx = read_context(dir + "/" + from, from);
  for (int k = 1; k <= n; ++k) {
    // With n = 3, the three files all say 3 workstations and differ only in their ids "1", "2" and
    // "3".
    ctx[kx::ctx::kWorkstations] = static_cast<int16_t>(n);
    ctx[kx::ctx::kWorkstationId] = std::to_string(k);
    write_whole(dir + "/TMPV" + std::to_string(k), context_bytes(ctx));
  }
  out << "kxdata: wrote TMPV1" << (n > 1 ? " to TMPV" + std::to_string(n) : std::string())
      << " in " << dir << " from " << from << ": " << n
      << (n == 1 ? " workstation, which takes no lock" : " workstations, each with its own id")
      << "\n";
  // The lock record the workstations share, in the reference folder.
  const std::string& ref = ctx[kx::ctx::kReferenceDir];
  // A reference folder that is not absolute is taken from dir: "data/" gives dir/data/ and then
  // the lock's name. The name is appended directly, so a folder that is not empty must end in "/".
  const std::string lock = (!ref.empty() && ref.front() == '/' ? ref : dir + "/" + ref) +
                           std::string(kx::layout::kDrglock.name);
  std::error_code ec;
  // A single workstation takes no lock and needs no record. An existing record is kept because it
  // may name a workstation that holds the lock now.
  if (n > 1 && !fs::exists(lock, ec)) {
    std::string record =
        kx::encode_record(kx::layout::drglock::kFields, {std::string(kx::layout::drglock::kFree)},
                          kx::layout::kDrglock.reclen);
    write_whole(lock, record);
    out << "kxdata: wrote " << lock << " with the lock free\n";
  }
  // Context files of workstations past n would still say they share with n.
  for (int k = n + 1; k <= kMostWorkstations; ++k) {
    const std::string extra = dir + "/TMPV" + std::to_string(k);
    if (fs::exists(extra, ec)) {
      out << "kxdata: " << extra << " is left as it is; remove it when workstation " << k
          << " no longer runs KXPL\n";
    }
  }
}

int cmd_workstations(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  constexpr const char* kUsage = "kxdata: workstations takes N (1 to 99) and DIR\n";
  if (args.size() != 2) {
    err << kUsage;
    return 2;
  }
  char* end = nullptr;
  const long n = std::strtol(args[0].c_str(), &end, 10);
  // The end pointer must reach the end of the text, so "3x" is refused. A number too large for
  // long comes back as the largest long and fails the range test, which makes the later cast to
  // int safe.
  if (args[0].empty() || *end != '\0' || n < 1 || n > kMostWorkstations) {
    err << kUsage;
    return 2;
  }
  // Failures of the template, the context files and the lock record all arrive here as exceptions
  // and become one message and status 1.
  try {
    write_workstation_contexts(args[1], static_cast<int>(n), out);
  } catch (const std::exception& e) {
    err << "kxdata: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kxdata
