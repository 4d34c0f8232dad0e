#pragma once
// The kxdata commands, callable from tests: each returns the exit status and
// writes its messages to out and err.

#include <ostream>
#include <string>
#include <vector>

namespace kxdata {

// args without the program name: "build PRACTICE.json DIR", "dump FILE
// [--reclen N --fields LIST]", "demo [--date MMDDYY] DIR", "generate --patients N DIR ...".
// 0 done, 1 failed (the reason on err, "kxdata: ..."), 2 a usage error; an
// unknown character set (--charset) is refused before anything is read.
// Throws nothing: every error becomes a message and a status.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kxdata
