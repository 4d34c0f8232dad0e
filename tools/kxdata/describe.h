#pragma once
// Reading a practice description (JSON) into a Practice, with every value
// checked. A bad description is refused with a message naming the JSON path
// of the bad value ("patients[3].insured[0].name: ...").

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kxdata/practice.h"

namespace kxdata {

class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Its texts (UTF-8, as JSON has them) are stored in the code page, one byte a
// character: lengths count characters, and a character the code page lacks is
// refused. Throws DescriptionError.
Practice read_description(const nlohmann::json& description, const std::string& code_page = "CP437");
// Parses the file first; a JSON syntax error names the line and column.
Practice read_description_file(const std::string& path, const std::string& code_page = "CP437");

}  // namespace kxdata
