// The settings are the KX_ variables as they were at start: each one lands in
// its field, and a variable changed later changes nothing.
#include "runtime/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/host/posix_runtime.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

// The first test unsets these before its first read. A variable in its table but not here could
// keep a value from the caller's environment and break the check for empty fields.
constexpr const char* kVariables[] = {"KX_PRINTER",  "KX_PRINTER_CHARSET", "KX_CHARSET",
                                      "KX_TERMINAL_CHARSET", "KX_PDF_FONT", "KX_PDF_PAPER",
                                      "KX_JOURNAL", "KX_CENTURY_PIVOT"};

TEST(Settings, EachVariableIsReadIntoItsField) {
  test::TempDir dir;
  test::CurrentFolder here{dir.path(), {std::begin(kVariables), std::end(kVariables)}};
  struct Case {
    const char* variable;
    // A pointer to member, so one loop can check both the field that must change and those that
    // must not.
    std::string Settings::*field;
  } cases[] = {
      {"KX_PRINTER", &Settings::printer},
      {"KX_PRINTER_CHARSET", &Settings::printer_charset},
      {"KX_CHARSET", &Settings::charset},
      {"KX_TERMINAL_CHARSET", &Settings::terminal_charset},
      {"KX_PDF_FONT", &Settings::pdf_font},
      {"KX_PDF_PAPER", &Settings::pdf_paper},
      {"KX_JOURNAL", &Settings::journal},
      {"KX_CENTURY_PIVOT", &Settings::century_pivot},
  };
  for (const char* v : kVariables) ::unsetenv(v);
  // With nothing set, the fields are empty strings; no default is filled in at this stage.
  const Settings none = settings_from_environment();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    EXPECT_EQ(none.*c.field, "");
    ::setenv(c.variable, (std::string("value of ") + c.variable).c_str(), 1);
    const Settings s = settings_from_environment();
    EXPECT_EQ(s.*c.field, std::string("value of ") + c.variable);
    // Catches a value that lands in a second field as well, for instance when two fields read the
    // same variable.
    for (const Case& other : cases) {
      if (other.field != c.field) {
        EXPECT_EQ(s.*other.field, "") << other.variable;
      }
    }
    ::unsetenv(c.variable);
  }
}

TEST(Settings, AVariableChangedAfterStartChangesNothing) {
  test::TempDir dir;
  test::CurrentFolder here{dir.path(), {"KX_PRINTER", "KX_JOURNAL"}};
  ::setenv("KX_PRINTER", dir.file("at start.txt").c_str(), 1);
  ::unsetenv("KX_JOURNAL");
  // Must come between the two groups of setenv calls: it captures "at start.txt" and an empty
  // journal.
  const Settings settings = settings_from_environment();
  char arg0[] = "KXPL";
  char* argv[] = {arg0, nullptr};
  PosixRuntime rt(1, argv, settings);
  ::setenv("KX_PRINTER", dir.file("later.txt").c_str(), 1);
  ::setenv("KX_JOURNAL", dir.file("journal").c_str(), 1);
  rt.printer_on({});
  rt.write_printer("LEDGER\r\n");
  rt.printer_off();
  // The run is ended before the file is read, so the comparison sees the finished output.
  rt.end_print_run();
  EXPECT_EQ(test::read_text_file(dir.file("at start.txt")), "LEDGER\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("later.txt")));
  // KX_JOURNAL was set only after the settings were taken, so the runtime still sees it as empty.
  EXPECT_FALSE(rt.journal_wanted());
}

}  // namespace
}  // namespace kx
