#pragma once
// The administrator's commands of kxdata: check, unlock, journal. Each takes
// the arguments after the command name and returns the exit status.

#include <ostream>
#include <string>
#include <vector>

namespace kxdata {

// check [--json] DIR: 0 when no line is FAIL, 1 otherwise, 2 for a usage error.
// Each writes its result to out and its errors to err; a failure is a
// message and status 1. cmd_check and cmd_unlock throw what locate_practice
// throws, and cmd_unlock std::runtime_error when record 1 became unreadable
// between its two reads (run_command reports both).
int cmd_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// unlock DIR [--yes]: shows the holder; frees the lock only with --yes.
// Writes record 1 only while it still names the holder shown, under the
// advisory lock, and then removes the holder's marker. 0 when the lock is
// free at the end, 1 otherwise (also without --yes), 2 for a usage error.
int cmd_unlock(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// workstations N DIR: the context files TMPV1 to TMPVN (write_workstation_contexts).
// 0 when written, 1 on a failure, 2 for a usage error.
int cmd_workstations(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// journal FILE [--patient N]: the note journal, readably.
// 1 when the file cannot be read or a line is no journal entry (the other
// entries are still shown), 2 for a usage error.
int cmd_journal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kxdata
