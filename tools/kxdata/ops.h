#pragma once
// The administrator's commands of kxdata: check, unlock, journal. Each takes
// the arguments after the command name and returns the exit status.

#include <ostream>
#include <string>
#include <vector>

namespace kxdata {

// check [--json] DIR: 0 when no line is FAIL, 1 otherwise, 2 for a usage error.
int cmd_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// unlock DIR [--yes]: shows the holder; frees the lock only with --yes.
int cmd_unlock(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// journal FILE [--patient N]: the note journal, readably.
int cmd_journal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kxdata
