// KXPL: the patient-ledger program. Its only argument is the workstation id.

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "frame/handoff.h"
#include "app/lifecycle.h"
#include "screens/program.h"
#include "runtime/values/charset.h"
#include "runtime/values/error.h"
#include "runtime/printers/export_forms.h"
#include "runtime/host/posix_runtime.h"
#include "runtime/settings.h"
#include "runtime/processes/std_streams.h"

namespace {

constexpr const char* kUsage =
    "Usage: KXPL WORKSTATION\n"
    "The patient-ledger program of the practice suite.\n"
    "  WORKSTATION  the workstation id; the context file TMPV<id> is read from\n"
    "               the current directory (standalone start). A chained start\n"
    "               takes the context record from the file named by KX_HANDOFF.\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "Exit status: 0 at the end of the menus, 1 after an error report, 2 for a\n"
    "refused start, 3 when the terminal could not be written.\n";

// A start the program cannot make sense of: why, then the usage, on stderr.
int refused(const char* why) {
  std::fprintf(stderr, "KXPL: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

// The exit status once stdout is written: 0, or kConsoleLostStatus with the
// reason on stderr when it could not be.
int written_out() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "KXPL: cannot write to stdout: %s\n", std::strerror(errno));
  return kx::kConsoleLostStatus;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: no file may become stdin, stdout or stderr.
  if (!kx::open_missing_standard_streams()) return 2;
  if (argc > 1 && argv[1][0] == '-') {
    if (std::strcmp(argv[1], "--version") == 0 && argc == 2) {
      std::printf("KXPL %s\n", KXPL_VERSION);
      return written_out();
    }
    if ((std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) && argc == 2) {
      std::fputs(kUsage, stdout);
      return written_out();
    }
    return refused(argc == 2 ? "unknown option" : "one argument only");
  }
  if (argc > 2) return refused("one argument only: the workstation id");
  // A chained start needs no argument: the hand-off file names the workstation.
  const char* handoff = std::getenv("KX_HANDOFF");
  if (argc < 2 && (handoff == nullptr || handoff[0] == '\0')) {
    return refused("no workstation id given");
  }
  // The character sets are settled before the terminal is touched: a name
  // iconv does not know ends the run at once with a plain message.
  // Every KX_ setting is read here, once.
  const kx::Settings settings = kx::settings_from_environment();
  kx::Charsets charsets;
  kx::CenturyPivot pivot;
  try {
    charsets = kx::charsets_of(settings);
    pivot = kx::century_pivot_from(settings.century_pivot, "KX_CENTURY_PIVOT");
  } catch (const kx::RuntimeError& e) {
    std::fprintf(stderr, "KXPL: %s\n", e.what());
    return 2;
  }
  kx::PosixRuntime rt(argc, argv, settings);
  rt.use_charsets(charsets);
  rt.use_handoff_form(kx::handoff_form());
  kx::Program p(rt);
  p.con.set_charsets(&charsets);
  p.print.century_pivot = static_cast<int16_t>(pivot.pivot);
  kx::run_to_the_end(p);
}
