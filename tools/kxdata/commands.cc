/*
 * Turns a kxdata command line into one command's work and its exit status. run_command first takes
 * the code page out of the arguments and checks it, then picks the command by its first word.
 * Build, demo and generate each obtain a complete Practice in memory and hand it to
 * build_practice, so a refused description stops them before that writing starts. Wrong arguments
 * end in usage() with status 2; a failure during the work is thrown, caught and answered with
 * status 1.
 */
#include "tools/kxdata/commands.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "runtime/values/charset.h"
#include "tools/kxdata/aging.h"
#include "tools/kxdata/describe.h"
#include "tools/kxdata/dump.h"
#include "tools/kxdata/network_folder.h"
#include "tools/kxdata/ops.h"
#include "tools/kxdata/synth.h"
#include "tools/kxdata/workstations.h"
#include "tools/kxdata/writer.h"

namespace kxdata {

namespace {

// Goes to err after the reason when usage() refuses the arguments, and alone to out for --help.
constexpr const char* kUsage =
    "usage:\n"
    "  kxdata build PRACTICE.json DIR\n"
    "  kxdata dump FILE [--reclen N] [--fields LIST] [--raw]\n"
    "  kxdata demo [--date MMDDYY] [--workstations N] DIR\n"
    "  kxdata generate --patients N [--transactions T] [--family-share F]\n"
    "                  [--zip-size Z] [--insure-size I] [--local-share L] [--seed S]\n"
    "                  [--date MMDDYY] DIR\n"
    "  kxdata check [--json] DIR\n"
    "  kxdata aging [--date MMDDYY] [--min-balance AMOUNT] [--over DAYS] [--doctor N]\n"
    "               [--order oldest|balance|account|name] [--all] [--wide|--csv|--json] DIR\n"
    "  kxdata unlock DIR [--yes]\n"
    "  kxdata workstations N DIR\n"
    "  kxdata journal FILE [--patient N]\n"
    "  kxdata mount-test [--rounds N] DIR OTHER\n"
    "every command takes --charset NAME: the practice's code page (an iconv name;\n"
    "default KX_CHARSET, else CP437). JSON texts are UTF-8; the files hold them\n"
    "in the code page, and dump shows them in UTF-8 (--raw: their bytes).\n"
    "  kxdata --help     this text\n"
    "  kxdata --version  the version\n";

// The code page of this run: --charset NAME, taken out of the arguments.
struct CodePageChoice {
  // Starts from KX_CHARSET if that is set and not empty, else from the built-in default; a
  // --charset argument replaces either.
  std::string name;
  // Set when --charset is the last argument, so that run_command can refuse it with status 2.
  bool given_without_name = false;
};
// Removes the option from args wherever it stands, even before the command word, so the commands
// never meet it. With several --charset options the last one wins, as each overwrites the name.
CodePageChoice take_code_page(std::vector<std::string>& args) {
  CodePageChoice c;
  const char* env = std::getenv("KX_CHARSET");
  c.name = env != nullptr && env[0] != '\0' ? env : kx::kDefaultCodePage;
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k] != "--charset") continue;
    if (k + 1 >= args.size()) {
      c.given_without_name = true;
      args.erase(args.begin() + static_cast<long>(k));
      break;
    }
    c.name = args[k + 1];
    args.erase(args.begin() + static_cast<long>(k), args.begin() + static_cast<long>(k) + 2);
    // The two erased arguments moved the next one into place k, so k steps back to look at it. At
    // k = 0 the unsigned value wraps round and the loop's ++k brings it back to 0.
    --k;
  }
  return c;
}

// The whole text has to be a number: strtol leaves end at the first character it did not use, so
// "12x" fails. The empty text needs its own test, because there end already points at the closing
// zero. v is written even when the result is false, so callers use it only after true.
bool to_long(const std::string& s, long& v) {
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return !s.empty() && *end == '\0';
}

// A calendar date written MMDDYY (years 2000 to 2099 for February 29).
bool valid_mmddyy(const std::string& s) {
  // The digit test comes first, so that std::stoi below meets no sign, blank or letter and cannot
  // throw.
  if (s.size() != 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  const int mm = std::stoi(s.substr(0, 2)), dd = std::stoi(s.substr(2, 2)),
            yy = std::stoi(s.substr(4, 2));
  // February is given 29 days here; the last test then refuses that day outside leap years. 022924
  // passes because 24 % 4 is 0, 022923 fails because 23 % 4 is 3.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mm < 1 || mm > 12 || dd < 1 || dd > kDays[mm - 1]) return false;
  return !(mm == 2 && dd == 29 && yy % 4 != 0);
}

// Returns the status for a usage error, so a command can refuse its arguments in one return
// statement.
int usage(std::ostream& err, const std::string& why) {
  err << "kxdata: " << why << "\n" << kUsage;
  return 2;
}

// a[0] is the command word itself, hence three arguments for two operands.
int cmd_build(const std::vector<std::string>& a, const std::string& code_page, std::ostream& out,
              std::ostream& err) {
  if (a.size() != 3) return usage(err, "build takes PRACTICE.json and DIR");
  Practice pr;
  try {
    // The description is read and checked as a whole before build_practice is called; that is what
    // lets the message below say that nothing was written. Other exceptions pass on to
    // run_command.
    pr = read_description_file(a[1], code_page);
  } catch (const DescriptionError& e) {
    err << "kxdata: refused, nothing written: " << e.what() << "\n";
    return 1;
  }
  const WriteStats s = build_practice(pr, a[2]);
  out << "kxdata: wrote " << pr.patients.size() << " patients, " << s.records << " records and "
      << s.lines << " lines into " << a[2] << "\n";
  return 0;
}

int cmd_dump(const std::vector<std::string>& a, const std::string& code_page, std::ostream& out,
             std::ostream& err) {
  DumpOptions o;
  o.code_page = code_page;
  std::string file;
  for (size_t k = 1; k < a.size(); ++k) {
    // An option with a value advances k with ++k inside its branch, so the loop does not take the
    // value for the FILE.
    if (a[k] == "--raw") {
      o.raw = true;
    } else if (a[k] == "--reclen" && k + 1 < a.size()) {
      long v = 0;
      if (!to_long(a[++k], v) || v <= 0) return usage(err, "--reclen takes a record length");
      o.reclen = static_cast<size_t>(v);
    } else if (a[k] == "--fields" && k + 1 < a.size()) {
      o.fields = a[++k];
      // This test looks at the letters only; an empty list passes it.
      if (o.fields->find_first_not_of("sicr") != std::string::npos)
        return usage(err, "--fields takes letters s, i, c, r");
    } else if (file.empty()) {
      file = a[k];
    } else {
      return usage(err, "dump takes one FILE");
    }
  }
  if (file.empty()) return usage(err, "dump takes a FILE");
  dump_file(file, o, out);
  return 0;
}

int cmd_demo(const std::vector<std::string>& a, const std::string& code_page, std::ostream& out,
             std::ostream& err) {
  std::string dir, date;
  // 0 stands for an option not given. Without the option, and with --workstations 1, no separate
  // contexts are written below.
  long workstations = 0;
  for (size_t k = 1; k < a.size(); ++k) {
    if (a[k] == "--date") {
      if (k + 1 >= a.size() || !valid_mmddyy(a[k + 1])) return usage(err, "--date takes MMDDYY");
      date = a[++k];
    } else if (a[k] == "--workstations") {
      if (k + 1 >= a.size() || !to_long(a[k + 1], workstations) || workstations < 1 ||
          workstations > kMostWorkstations) {
        return usage(err, "--workstations takes 1 to 99");
      }
      ++k;
    } else if (dir.empty() && a[k].rfind("--", 0) != 0) {
      dir = a[k];
    } else {
      return usage(err, "demo takes [--date MMDDYY] [--workstations N] DIR");
    }
  }
  if (dir.empty()) return usage(err, "demo takes DIR");
  const std::string today = date.empty() ? today_mmddyy() : date;
  // The demonstration is made as a JSON description and read like a user's own, so it has to pass
  // the same checks as a file given to build.
  const nlohmann::json d = demo_description(today);
  Practice pr;
  try {
    pr = read_description(d, code_page);
  } catch (const DescriptionError& e) {
    err << "kxdata: the demonstration practice is not valid: " << e.what() << "\n";
    return 1;
  }
  const WriteStats s = build_practice(pr, dir);
  // The description itself, for reading and as a starting point.
  std::ofstream(dir + "/demo-practice.json") << d.dump(2) << "\n";
  out << "kxdata: demonstration practice of " << pr.patients.size() << " patients ("
      << s.records << " records), working date " << today << ", in " << dir << "\n";
  if (workstations > 1) {
    write_workstation_contexts(dir, static_cast<int>(workstations), out);
    out << "        start it there with: KXPL 1 (up to KXPL " << workstations << ")\n";
  } else {
    out << "        start it there with: KXPL 1\n";
  }
  return 0;
}

int cmd_generate(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
  GenerateOptions o;
  std::string dir;
  bool have_patients = false;
  for (size_t k = 1; k < a.size(); ++k) {
    // Stays bound to the option's own text while k moves on to its value.
    const std::string& opt = a[k];
    // Reads the argument after the option and moves k past it only if it is a whole number from lo
    // to hi. k is captured by reference, so that step counts for the loop; on false the caller
    // returns with a usage error.
    auto value = [&](long lo, long hi, long& v) {
      if (k + 1 >= a.size() || !to_long(a[k + 1], v) || v < lo || v > hi) return false;
      ++k;
      return true;
    };
    long v = 0;
    if (opt == "--patients") {
      // The upper limit is the one read_description sets for its patients array.
      if (!value(0, 999998, v)) return usage(err, "--patients takes 0 to 999998");
      o.patients = v;
      have_patients = true;
    } else if (opt == "--transactions") {
      if (!value(0, 1000, v)) return usage(err, "--transactions takes 0 to 1000");
      o.transactions = static_cast<int>(v);
    } else if (opt == "--family-share") {
      if (k + 1 >= a.size()) return usage(err, "--family-share takes a share 0 to 1");
      char* end = nullptr;
      o.family_share = std::strtod(a[++k].c_str(), &end);
      // *end is not the closing zero when something follows the number, so "0.5x" is refused; 0
      // and 1 themselves are allowed.
      if (*end || o.family_share < 0 || o.family_share > 1)
        return usage(err, "--family-share takes a share 0 to 1");
    } else if (opt == "--local-share") {
      if (k + 1 >= a.size()) return usage(err, "--local-share takes a share 0 to 1");
      char* end = nullptr;
      o.local_share = std::strtod(a[++k].c_str(), &end);
      if (*end || o.local_share < 0 || o.local_share > 1)
        return usage(err, "--local-share takes a share 0 to 1");
    } else if (opt == "--zip-size") {
      if (!value(1, 1000000, v)) return usage(err, "--zip-size takes 1 to 1000000");
      o.zip_records = v;
    } else if (opt == "--insure-size") {
      if (!value(1, 676, v)) return usage(err, "--insure-size takes 1 to 676");
      o.insure_records = v;
    } else if (opt == "--seed") {
      if (!value(0, 2147483647, v)) return usage(err, "--seed takes a whole number");
      o.seed = static_cast<uint64_t>(v);
    } else if (opt == "--date") {
      if (k + 1 >= a.size() || !valid_mmddyy(a[k + 1])) return usage(err, "--date takes MMDDYY");
      o.working_date = a[++k];
    } else if (dir.empty() && opt.rfind("--", 0) != 0) {
      dir = opt;
    } else {
      return usage(err, "unknown option " + opt);
    }
  }
  if (!have_patients || dir.empty()) return usage(err, "generate takes --patients N and DIR");
  // The time covers making the practice and writing it, not the reading of the options.
  const auto t0 = std::chrono::steady_clock::now();
  const Practice pr = generate_practice(o);
  const WriteStats s = build_practice(pr, dir);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out << "kxdata: generated " << pr.patients.size() << " patients, " << s.records
      << " records and " << s.lines << " lines in " << secs << " s into " << dir << "\n";
  return 0;
}

}  // namespace

int run_command(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
  // A copy, because take_code_page erases from it.
  std::vector<std::string> args = given;
  const CodePageChoice code_page = take_code_page(args);
  if (code_page.given_without_name) return usage(err, "--charset takes a character set name");
  if (args.empty()) return usage(err, "no command");
  try {
    // Every command passes here, so --help and --version too need a known code page.
    kx::make_charsets(code_page.name, "", "");  // an unknown code page is refused before anything is read
  } catch (const std::exception& e) {
    err << "kxdata: " << e.what() << "\n";
    return 2;
  }
  try {
    const std::string& c = args[0];
    if (c == "build") return cmd_build(args, code_page.name, out, err);
    if (c == "dump") return cmd_dump(args, code_page.name, out, err);
    if (c == "demo") return cmd_demo(args, code_page.name, out, err);
    if (c == "generate") return cmd_generate(args, out, err);
    // These commands get their arguments without the command word; the ones defined above get it
    // as a[0] and start at 1.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (c == "check") return cmd_check(rest, out, err);
    if (c == "aging") return cmd_aging(rest, code_page.name, out, err);
    if (c == "unlock") return cmd_unlock(rest, out, err);
    if (c == "journal") return cmd_journal(rest, out, err);
    if (c == "mount-test") return cmd_mount_test(rest, out, err);
    if (c == "workstations") return cmd_workstations(rest, out, err);
    if (c == "--help" || c == "help" || c == "-h") {
      out << kUsage;
      return 0;
    }
    if (c == "--version") {
      out << "kxdata " << KXPL_VERSION << "\n";
      return 0;
    }
    return usage(err, "unknown command " + c);
  } catch (const std::exception& e) {
    err << "kxdata: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace kxdata
