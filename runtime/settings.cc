#include "runtime/settings.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>

namespace kx {

namespace {

std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

Settings settings_from_environment() {
  Settings s;
  s.printer = variable("KX_PRINTER");
  s.printer_charset = variable("KX_PRINTER_CHARSET");
  s.charset = variable("KX_CHARSET");
  s.terminal_charset = variable("KX_TERMINAL_CHARSET");
  s.pdf_font = variable("KX_PDF_FONT");
  s.pdf_paper = variable("KX_PDF_PAPER");
  s.journal = variable("KX_JOURNAL");
  s.century_pivot = variable("KX_CENTURY_PIVOT");
  return s;
}

Charsets charsets_of(const Settings& settings) {
  std::string terminal = settings.terminal_charset;
  if (terminal.empty()) {
    // Asks the locale, then puts LC_CTYPE back: the program's own character
    // handling stays the byte-for-byte one of the C locale.
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = before != nullptr ? before : "C";
    if (std::setlocale(LC_CTYPE, "") != nullptr && is_utf8_name(::nl_langinfo(CODESET))) {
      terminal = "UTF-8";
    }
    std::setlocale(LC_CTYPE, saved.c_str());
  }
  // A PDF destination turns the code page's bytes into characters itself; a
  // printer character set in front of it would convert them twice.
  const bool pdf = settings.printer.rfind("pdf:", 0) == 0;
  return make_charsets(settings.charset, terminal, pdf ? "" : settings.printer_charset);
}

}  // namespace kx
