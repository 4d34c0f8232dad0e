#pragma once
// The context files of a practice shared by several workstations: TMPV1 to
// TMPVN, each holding its own id (field 15) and the number of workstations
// (field 14), the other fields as the template context file has them.

#include <ostream>
#include <string>

namespace kxdata {

inline constexpr int kMostWorkstations = 99;

// Writes TMPV1 .. TMPVn in dir from the template: TMPV1 when it is there,
// else the first TMPV* by name. Each file is written whole beside its place
// and renamed into it, so that a KXPL starting meanwhile reads the old file
// or the new one. A DRGLOCK missing from the reference folder (field 17) is
// written with the lock free; an existing one is never changed. Says on out
// what it wrote. Throws std::runtime_error (no template, a file that cannot
// be read or written); files written before the failure stay.
void write_workstation_contexts(const std::string& dir, int n, std::ostream& out);

}  // namespace kxdata
