// kxdata journal FILE [--patient N]: the note journal (KX_JOURNAL), one
// change a paragraph. Note texts are stored in the journal with each byte of
// the practice's code page as the character of the same number, so that the
// JSON stays valid whatever the bytes; they are shown here as those bytes.
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tools/kxdata/ops.h"

namespace kxdata {

namespace {

constexpr const char* kUsage = "kxdata: journal takes FILE [--patient N]\n";

// A journal text back to its bytes.
std::string bytes_of(const nlohmann::json& j) {
  const std::string utf8 = j.get<std::string>();
  std::string out;
  for (size_t k = 0; k < utf8.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(utf8[k]);
    if (c >= 0xC2 && c <= 0xC3 && k + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++k]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void show_lines(std::ostream& out, const char* label, const nlohmann::json& lines) {
  for (size_t k = 0; k < 2; ++k) {
    out << (k == 0 ? label : "         ") << k + 1 << ") "
        << (k < lines.size() ? bytes_of(lines[k]) : std::string()) << "\n";
  }
}

}  // namespace

int cmd_journal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file;
  bool filter = false;
  double patient = 0;
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--patient" && k + 1 < args.size()) {
      char* end = nullptr;
      patient = std::strtod(args[++k].c_str(), &end);
      if (*end != '\0' || args[k].empty()) {
        err << kUsage;
        return 2;
      }
      filter = true;
    } else if (file.empty() && args[k].rfind("--", 0) != 0) {
      file = args[k];
    } else {
      err << kUsage;
      return 2;
    }
  }
  if (file.empty()) {
    err << kUsage;
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "kxdata: cannot read " << file << "\n";
    return 1;
  }
  int status = 0;
  long number = 0, shown = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty()) continue;
    try {
      const nlohmann::json j = nlohmann::json::parse(line);
      if (filter && j.at("patient").get<double>() != patient) continue;
      if (shown++) out << "\n";
      out << j.at("time").get<std::string>() << "  workstation " << bytes_of(j.at("workstation"))
          << "  patient " << j.at("patient").dump() << "\n";
      show_lines(out, "  before ", j.at("old"));
      show_lines(out, "  after  ", j.at("new"));
      if (j.contains("not_saved")) {
        out << "  NOT SAVED: " << bytes_of(j.at("not_saved")) << "\n";
      }
    } catch (const nlohmann::json::exception&) {
      err << "kxdata: " << file << " line " << number << " is not a journal entry\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace kxdata
