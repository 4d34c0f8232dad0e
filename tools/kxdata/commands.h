#pragma once
// The kxdata commands, callable from tests: each returns the exit status and
// writes its messages to out and err.

#include <ostream>
#include <string>
#include <vector>

namespace kxdata {

// args without the program name: "build PRACTICE.json DIR", "dump FILE
// [--reclen N --fields LIST]", "demo [--date MMDDYY] DIR", "generate --patients N DIR ...".
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kxdata
