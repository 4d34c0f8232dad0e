#pragma once
// The settings of a run: the KX_ environment variables, read once at start
// (settings_from_environment) into one value that is passed down to what
// uses it. Nothing else reads them. "" is a variable unset or empty; what
// that means is said where the setting is used. docs/host.md lists them.
//
// KX_HANDOFF is not among them: it is the hand-off between the programs of
// the suite, taken over (and removed) at a chained start (Runtime::take_handoff).

#include <string>

#include "runtime/values/charset.h"

namespace kx {

struct Settings {
  std::string printer;           // KX_PRINTER: the printer destination (runtime/printers/printer.h)
  std::string printer_charset;   // KX_PRINTER_CHARSET: the printer's character set
  std::string charset;           // KX_CHARSET: the practice's code page (runtime/values/charset.h)
  std::string terminal_charset;  // KX_TERMINAL_CHARSET: the terminal's character set
  std::string pdf_font;          // KX_PDF_FONT: the font of PDF ledgers
  std::string pdf_paper;         // KX_PDF_PAPER: letter or a4
  std::string journal;           // KX_JOURNAL: the note journal's file
  std::string century_pivot;     // KX_CENTURY_PIVOT: the century of two-digit years in the data
};

// The settings as the environment has them now.
Settings settings_from_environment();

// From the settings: KX_CHARSET (default CP437); KX_TERMINAL_CHARSET, else
// UTF-8 when the locale's character set (LC_CTYPE) is UTF-8, else unchanged
// bytes ("raw" also says unchanged); KX_PRINTER_CHARSET (unset or empty:
// unchanged; ignored for a pdf: printer, which converts the code page itself).
// The locale is only asked: LC_CTYPE is put back as it was.
Charsets charsets_of(const Settings& settings);

}  // namespace kx
