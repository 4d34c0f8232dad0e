#pragma once
// What the printer destinations that write files of their own (pdf:, csv:,
// json:) share: the file pattern of KX_PRINTER and the safe writing of a file.
//
// PATTERN names the file of a job: %p the patient number, %n the display name
// made safe for a file name, %d the working date as YYMMDD, %% a "%". With %p
// every job is a file of its own; without it the jobs of one print run go
// into one file, named by the run's first job.
//
// A file is written under a temporary name in its folder (".NAME.PID-N") and
// renamed over the final name once it is complete, so an existing file is
// replaced only by a whole new one, and a failure leaves nothing under the
// final name.

#include <array>
#include <string>
#include <string_view>

#include "runtime/print_job.h"

namespace kx {

// True when the pattern names a file per job (holds %p).
bool pattern_per_job(std::string_view pattern);

// The file name of a job under KX_PRINTER=KIND:PATTERN. chars gives the code
// page's characters, for %n. Throws RuntimeError for an empty pattern or an
// unknown "%" item, naming the destination ("Printer csv: names no file").
std::string expand_file_pattern(std::string_view kind, std::string_view pattern,
                                const PrintJob& job, const std::array<char32_t, 256>& chars);

// A display name as part of a file name: letters, digits, "-" and "." stay
// (characters above 127 as UTF-8), every other run of characters becomes one
// "_", none at either end; "patient" when nothing is left.
std::string file_name_safe(std::string_view name, const std::array<char32_t, 256>& chars);

// A file written under a temporary name and renamed over its final name by
// commit. Dropped without commit (or after a failure) the temporary file is
// removed and nothing changes under the final name. Every failure throws
// RuntimeError "<what> PATH: reason", naming the final path.
class ReplacingFile {
 public:
  // Creates the temporary file in the final path's folder (which must exist).
  ReplacingFile(std::string path, std::string what);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  const std::string& path() const { return path_; }
  // Appends bytes; they are written 256 KB at a time and at commit.
  void write(std::string_view bytes);
  // Writes what is left, closes the file and renames it over the final name.
  void commit();

 private:
  void flush();
  void put(std::string_view bytes);
  [[noreturn]] void fail(int err);
  std::string path_, what_, temp_;
  int fd_ = -1;
  std::string buf_;
};

// The whole file at once through a ReplacingFile.
void replace_file(const std::string& path, std::string_view bytes, const std::string& what);

}  // namespace kx
