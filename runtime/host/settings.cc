/*
 * Reads the KX_ environment variables into one Settings value, each as plain text that is not
 * checked here; an unset variable and an empty one give the same empty string.
 */
#include "runtime/host/settings.h"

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

}  // namespace kx
