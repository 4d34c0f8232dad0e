#pragma once
// Writes a practice's files in the byte formats the program reads.

#include <cstdint>
#include <string>

#include "records/context.h"
#include "tools/kxdata/practice.h"

namespace kxdata {

struct WriteStats {
  uint64_t records = 0;  // records written to record files
  uint64_t lines = 0;    // lines written to sequential files
};

// Writes every file of the practice into dir, an existing folder. The practice
// must be valid (the JSON reader checks descriptions). Throws std::runtime_error.
WriteStats write_practice_files(const Practice& practice, const std::string& dir);

// Writes the practice into a new folder beside dir and moves it into place only
// when complete: dir itself when it did not exist, otherwise file by file into
// it. On failure nothing is left behind and dir is untouched.
WriteStats build_practice(const Practice& practice, const std::string& dir);

// The context record the writer puts in TMPV<workstation>: an ANSI terminal,
// one workstation, the practice's directories (absolute against final_dir when
// the context asks for it), the doctor count, then the context's overrides.
kx::ContextRecord context_record(const Practice& practice, const std::string& final_dir);

// Today's date from the host clock as MMDDYY.
// The one place kxdata reads the day: every default date comes from here.
std::string today_mmddyy();

}  // namespace kxdata
