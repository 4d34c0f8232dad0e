#include "tests/support/pdf_check.h"

#include <sstream>
#include <vector>

#include "tests/support/fixture.h"

namespace kx::test {

std::string pdf_structure_faults(const std::string& pdf) {
  // qpdf exits 0 for a sound file, 2 for errors and 3 for warnings.
  const std::string out = command_output("qpdf --check '" + pdf + "' 2>&1; echo \"exit $?\"");
  return out.size() >= 7 && out.compare(out.size() - 7, 7, "exit 0\n") == 0 ? "" : out;
}

std::string pdf_font_faults(const std::string& pdf) {
  const std::string listing = command_output("pdffonts '" + pdf + "' 2>&1");
  std::istringstream lines(listing);
  std::string line, faults;
  int fonts = 0;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;  // the heading and its rule
    // name, type (one or two words), encoding, then emb sub uni, object number, generation.
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    ++fonts;
    const bool sound = w.size() >= 7 && w[w.size() - 5] == "yes" && w[w.size() - 4] == "yes" &&
                       w[w.size() - 3] == "yes" && w[0].size() > 7 && w[0][6] == '+';
    if (!sound) faults += line + "\n";
  }
  return fonts == 0 ? listing : faults;
}

}  // namespace kx::test
