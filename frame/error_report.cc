/*
 * Breaks one report into screen lines for the console and gives the runtime the same report,
 * unbroken and with control characters made visible, for standard error.
 */
#include "frame/error_report.h"

namespace kx {

namespace {

constexpr size_t kScreenWidth = 80;
constexpr std::string_view kProgramName = "KXPL: ";

}  // namespace

std::vector<std::string> wrap_words(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width) {
    // Index width itself is searched, so a blank just past a full line counts: at width 5, "ab cd
    // ef" gives "ab cd" and "ef".
    const size_t blank = text.rfind(' ', width);
    if (blank == std::string_view::npos || blank == 0) {
      lines.emplace_back(text.substr(0, width));
      text.remove_prefix(width);
    } else {
      lines.emplace_back(text.substr(0, blank));
      text.remove_prefix(blank + 1);
    }
  }
  lines.emplace_back(text);
  return lines;
}

std::string stderr_line(std::string_view report) {
  std::string line(kProgramName);
  for (char c : report) {
    // Unsigned, so bytes from 128 up do not pass for control characters; a newline becomes ^J (10
    // + 64 = 74).
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      line += '^';
      line += static_cast<char>(u == 127 ? '?' : u + 64);
    } else {
      line += c;
    }
  }
  return line;
}

void show_error_report(Session& p, const std::string& report) {
  const std::vector<std::string> lines = wrap_words(report, kScreenWidth);
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) p.con.end_line();
    p.con.print(lines[k]);
  }
  p.rt.report_at_end(stderr_line(report));
}

}  // namespace kx
