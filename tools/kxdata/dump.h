#pragma once
// Shows the records of a practice file as readable text, one record a line;
// a sequential file item by item (index group files line by line).

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace kxdata {

struct DumpOptions {
  std::optional<size_t> reclen;       // a record file of this record length
  std::optional<std::string> fields;  // its field list (or the item types)
  std::string code_page = "CP437";    // texts are shown converted from it to UTF-8
  bool raw = false;                   // texts as their bytes: 128-255 written \xNN
};

// Throws std::runtime_error when the file cannot be read or is not known by
// its name and no record length was given.
void dump_file(const std::string& path, const DumpOptions& options, std::ostream& out);

}  // namespace kxdata
