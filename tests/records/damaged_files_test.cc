// Damaged and unusual practice files: the demonstration practice is damaged
// in many ways, then the operator's flows run on it (view, print, the batches,
// a name search, a note change). Each case runs in a forked child with an
// alarm, so a crash, a sanitizer report or a hang fails that case alone. A
// flow must end normally, wait for a key, or report through the error trap
// (" ERROR IN LINE " and a statement number); and no file other than those the
// program writes may change, nor may a note change touch other patients' notes.
// KX_SHOW_ERRORS=1 lists the error reports of every case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/lifecycle.h"
#include "screens/program.h"
#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/files/record_codec.h"
#include "runtime/values/text.h"
#include "runtime/values/value.h"
#include "tests/support/damage.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"
#include "tools/kxdata/check.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
namespace L = layout;
using test::FakeRuntime;
using test::HandedOff;
using test::KeysExhausted;


constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using test::DamagedFolder;
using test::read_text_file;

// ---- Flows --------------------------------------------------------------------

struct Flow {
  // Starts this flow's line in the report and is what KX_DUMP_FLOW is compared with, so it should
  // stay unique.
  const char* name;
  // Everything the operator types in the flow, with '\r' for the Enter key. If the program still
  // wants a key after the last one, run_flow counts that as "waiting", which is a good outcome.
  std::string keys;
};

// n presses of Enter, used to page through screens whose number the damage may change. A negative
// n would turn into a huge size_t, so callers pass counts from 0 up.
std::string returns(int n) { return std::string(static_cast<size_t>(n), '\r'); }

// The flows run in this order on one folder, so each sees the files as the one before left them.
// The two note flows stand last, because they rewrite PTNOTES and would otherwise alter what the
// viewing and printing flows read. Their patient numbers, 3 and 20, have to agree with
// kNotePatients, or notes_problem would report a rightful change as damage to another patient.
std::vector<Flow> flows() {
  return {
      {"view 1", "1\rVU\rN\r" + returns(14) + "X\r"},
      {"view 7", "7\rVU\rN\r" + returns(14) + "X\r"},
      {"view 13", "13\rVU\rN\r" + returns(14) + "X\r"},
      {"view by date", "2\rVU\rY\r010120\r123130\rN\r" + returns(10) + "X\r"},
      {"print 1", "1\rPR\rN\r\r"},
      {"print 8", "8\rPR\rN\r\r"},
      {"all", "AL\r\r\r\r"},
      {"list", "LS\rBILLING\r\r\r\r"},
      {"lists shown", "LS\r\\?\rRECALL\r\r\r\r"},
      {"search", "SI\rANDERSON\r1\rVU\rN\r" + returns(6) + "X\r"},
      {"search all", "SI\rC\r" + returns(4)},
      {"note", "3\rCH\rFIRST LINE\rSECOND LINE\r"},
      {"new note", "20\rCH\rDEL\r"},
  };
}

// Outcome of one flow, as a line for the parent: "ok ..." or "FAIL ...".
std::string run_flow(const std::string& dir, const Flow& f) {
  // A fresh runtime for each flow gives it an empty console and its own keys, so an error report
  // found below belongs to this flow. Only the folder carries over between flows.
  FakeRuntime rt(dir);
  rt.arg = "1";
  rt.type(f.keys);
  std::string how;
  {
    // The program lives in this inner block so that it is destroyed, and anything it does on the
    // way out is finished, before the console is read. The runtime it refers to is declared
    // outside and outlives it.
    Program p(rt);
    try {
      start_up(p);
      how = "returned";
    } catch (const ProgramEnded&) {
      how = "ended";
    } catch (const KeysExhausted&) {
      how = "waiting";
    } catch (const HandedOff&) {
      how = "handed off";
    } catch (const RuntimeError& e) {
      // A runtime error that gets this far has passed the program's own error trap, which is a
      // failure even when the damage explains it. The specific handlers stand before
      // std::exception because the first handler that matches is taken.
      return std::string("FAIL ") + f.name + ": runtime error escaped the trap: " + e.what();
    } catch (const std::exception& e) {
      return std::string("FAIL ") + f.name + ": exception " + typeid(e).name() + ": " + e.what();
    }
  }
  // KX_DUMP_FLOW=NAME shows what that flow left on the screen and on paper.
  if (const char* dump = std::getenv("KX_DUMP_FLOW"); dump && f.name == std::string(dump)) {
    // Only the first 3000 bytes of the printed text are shown, while the byte count before them is
    // that of the whole.
    std::printf("%s\n--- printed %zu bytes in %zu jobs\n%s\n", test::Screen(rt.console).dump().c_str(),
                rt.printed.size(), rt.print_jobs.size(), rt.printed.substr(0, 3000).c_str());
  }
  static constexpr std::string_view kErr = " ERROR IN LINE ";
  // Searching from the end finds the last report on the console, so when a flow reported several
  // errors, that one is judged.
  const size_t at = rt.console.rfind(kErr);
  if (at == std::string::npos) return std::string("ok ") + f.name + ": " + how;
  size_t end = at + kErr.size();
  size_t digits = end;
  while (digits < rt.console.size() && std::isdigit(static_cast<unsigned char>(rt.console[digits])))
    ++digits;
  if (digits == end || rt.console.substr(end, digits - end) == "0") {
    return std::string("FAIL ") + f.name + ": error report without a statement number";
  }
  // The error text: from the start of its line.
  size_t from = rt.console.rfind('\n', at);
  // Without a line break before the report, the text starts at the beginning of the console.
  from = from == std::string::npos ? 0 : from + 1;
  // The check in run_cases looks for the text "error:" in this line to tell a reported error from
  // a clean run, so the wording here and there must change together.
  return std::string("ok ") + f.name + ": " + how + ", error: " +
         rt.console.substr(from, digits - from);
}

// Files the program may write: every other file must stay as it was.
// No file of the demonstration practice comes near this, damaged or not.
constexpr uintmax_t kSaneSize = 1 << 20;

// A case still running after this long hangs. A case takes well under a second,
// even under the sanitizers on a loaded machine; the limit only catches a hang.
constexpr unsigned kCaseLimitSeconds = 60;

// Whole names, or beginnings of names where rfind(..., 0) == 0 is used. The permission covers
// changing, creating and removing a file, but not growth beyond kSaneSize. PTNOTES is let through
// here because notes_problem compares it record by record.
bool may_change(const std::string& name) {
  return name == "PTNOTES" || name == "PMAS2" || name == "DRGLOCK" || name.rfind("DUMY", 0) == 0 ||
         name.rfind("TMPV", 0) == 0 || name == "LPT1";
}

// The note flows change the notes of these patients.
constexpr double kNotePatients[] = {3, 20};

// Notes of other patients stay as they were, and the notes header still
// names a record past the end. Returns what went wrong, "" when nothing.
std::string notes_problem(const std::string& pmas2, const std::string& before,
                          const std::string& after) {
  // Record numbers count from 1, so record 2 starts at byte len. substr throws when the start lies
  // past the end, which is why each use of the record lambda below is preceded by a size check.
  const size_t len = L::kPtnotes.reclen;
  auto record = [len](const std::string& b, double n) {
    return b.substr(static_cast<size_t>(n - 1) * len, len);
  };
  // Numbers of the PTNOTES records that the note flows may rewrite: for each note patient the
  // first record and the one its second field names. A zero or odd number in here does no harm,
  // since it is only compared with record numbers from 2 up.
  std::vector<double> theirs;
  for (double patient : kNotePatients) {
    // PMAS2 has no header record, so patient 3 is record 3 and starts at 2 * reclen. When the file
    // was cut before the end of that record, the patient has no link to follow.
    const size_t at = static_cast<size_t>(patient - 1) * L::kPmas2.reclen;
    if (pmas2.size() < at + L::kPmas2.reclen) continue;
    std::vector<Value> v;
    try {
      // A damaged length byte makes the decoding throw. The patient then adds nothing to the list,
      // so none of the note records is excused on that patient's account.
      v = decode_record(L::kTextFields, std::string_view(pmas2).substr(at, L::kPmas2.reclen));
    } catch (const RuntimeError&) {
      continue;
    }
    // A damaged link may hold a fraction. With 2.5, trunc lists record 2, and the record lambda
    // cuts 1.5 down to 1 and reads record 2 as well, so both agree.
    const double link = numeric_value(L::get(as_string(v[0]), L::pmas2::kNoteLink));
    theirs.push_back(std::trunc(link));
    // The record must lie wholly within the old file before it is read. A NaN fails both
    // comparisons and is skipped too.
    if (link >= 1 && link * static_cast<double>(len) <= static_cast<double>(before.size())) {
      try {
        // If the first record does not decode, the empty handler leaves only that first record
        // excused, as the number of the second cannot be known.
        theirs.push_back(std::trunc(as_real(
            decode_record(L::ptnotes::kFirstFields, record(before, link)).at(1))));
      } catch (const RuntimeError&) {
      }
    }
  }
  // Integer division leaves a partial last record out of the comparison.
  const size_t whole = before.size() / len;
  // Starts at 2 because record 1 is the header, which has a rule of its own below.
  for (size_t r = 2; r <= whole; ++r) {
    const double n = static_cast<double>(r);
    if (std::find(theirs.begin(), theirs.end(), n) != theirs.end()) continue;
    // The size test comes first: a file that became shorter has lost the record, and reading it
    // would throw or give a short piece.
    if (after.size() < r * len || record(after, n) != record(before, n))
      return "PTNOTES record " + std::to_string(r) + " of another patient changed";
  }
  // A header that was damaged beforehand and left alone is accepted. Only a header the program
  // wrote itself has to make sense.
  if (after.size() >= len && before.size() >= len && record(after, 1) != record(before, 1)) {
    const double next = as_real(decode_record(L::ptnotes::kHeaderFields, record(after, 1)).at(0));
    const double records = static_cast<double>(after.size() / len);
    // With 40 records in the file, 41, 42 and 43 are accepted, and 40, 44 or 41.5 are reported.
    // The condition is written as a negated whole so that a NaN, for which every comparison is
    // false, is reported as well.
    if (!(next == std::trunc(next) && next > records && next <= records + 3))
      return "PTNOTES header holds " + string_form(next);
  }
  return "";
}

// ---- Cases --------------------------------------------------------------------

using Case = test::DamageCase;

// Statement-free byte texts for string fields.
const std::vector<std::string> kOddLinks = {
    "",        "0",        "-000001",  "-1",      "999999",  "9999999", "1E9999",  "2147483648",
    "4294967297", "0NaN00", "0-00001",  "0ABCDEF", "0 12345", "1000000", "2000000", "3000001",
    "0000001",  "END",     "E",        "\xff\xff\xff\xff\xff\xff\xff", "1e+300", "0.5",
    "0000000",  "1999999", "2999999"};

// Builds the fixed list of cases, each a name for the report and a function that damages a folder.
// The functions run only after this one has returned, so they capture what they need by value; a
// reference to a loop variable would dangle.
std::vector<Case> table() {
  using P = const DamagedFolder&;
  std::vector<Case> c;
  auto add = [&](std::string name, std::function<void(P)> d) { c.push_back({std::move(name), d}); };

  // No damage at all: this shows that the runner itself raises no false alarm, and it holds the
  // flows to the rule that a folder which kxdata check finds all OK gives no error.
  add("sound", [](P) {});
  // Files missing, empty or cut mid-record.
  for (const auto& f : L::kRecordFiles) {
    const std::string n(f.name);
    add(n + " missing", [f](P p) { p.remove(f.name); });
    add(n + " empty", [f](P p) { p.truncate(f.name, 0); });
    add(n + " cut mid-record", [f](P p) {
      // Takes half a record off the end, or half the file when it holds no more than one record.
      // With 65-byte records, 195 bytes become 163: two whole records and 33 bytes of the third.
      const size_t size = p.bytes(f.name).size();
      p.truncate(f.name, size > f.reclen ? size - f.reclen / 2 : size / 2);
    });
    add(n + " record 2 all 0xFF", [f](P p) { p.fill_record(f, 2, '\xff'); });
    add(n + " record 1 all 0xFF", [f](P p) { p.fill_record(f, 1, '\xff'); });
    // The first byte of a record that starts with a text is the length of that text, so this makes
    // the text claim more bytes than the record holds.
    add(n + " length byte past the record", [f](P p) { p.poke(f, 2, 0, "\xff"); });
    add(n + " last record's length byte past the record",
        [f](P p) { p.poke(f, static_cast<double>(p.records(f)), 0, "\xfe"); });
  }
  for (const char* n : {"CONTROL", "A", "C", "WXYZ", "BILLING", "ALPHA", "DBLIST", "RECALL"}) {
    const std::string name = n;
    add(name + " missing", [name](P p) { p.remove(name); });
    add(name + " empty", [name](P p) { p.truncate(name, 0); });
    add(name + " cut", [name](P p) { p.truncate(name, p.bytes(name).size() / 2 + 1); });
    add(name + " garbage", [name](P p) {
      // One text with many things a reader of comma-separated lines can trip over: a quote closed
      // only two lines later, bytes outside ASCII, empty fields, a number too large for a double,
      // a number one below the 16-bit range, one beyond 32 bits, mixed line ends, and a last line
      // with no end.
      p.set_bytes(name, "\"unclosed,\xff\xfe,,-1,1E999,NaN\n\n,\"\r\n-32769,99999999999\r\nX");
    });
    add(name + " binary", [name](P p) { p.set_bytes(name, std::string(200, '\xff')); });
    // The count form of the constructor is needed, because a string made from a literal would end
    // at its first NUL.
    add(name + " nul bytes", [name](P p) { p.set_bytes(name, std::string(64, '\0')); });
  }
  // The PMAS header.
  const std::pair<const char*, double> odd_numbers[] = {
      {"NaN", kNaN},    {"inf", kInf},       {"-inf", -kInf},   {"negative", -5},
      {"zero", 0},      {"one", 1},          {"huge", 1e300},   {"2^31", 2147483648.0},
      {"2^53", 9007199254740992.0}, {"fraction", 7.5}, {"beyond the file", 5000}};
  for (int k : {L::pmas::kHeaderPatientEnd, L::pmas::kHeaderTransrecEnd,
                L::pmas::kHeaderTransrc2End, L::pmas::kHeaderPaymentsEnd}) {
    // Four end marks times eleven numbers give 44 cases. 2^31 is the first whole number that no
    // longer fits a signed 32-bit integer, and from 2^53 on a double can no longer tell every
    // whole number from the next. The init capture v = v is there because a structured binding
    // cannot be captured plainly before C++20.
    for (const auto& [what, v] : odd_numbers) {
      add("PMAS end mark " + std::to_string(k) + " " + what,
          [k, v = v](P p) { p.set_header(k, v); });
    }
  }
  // This header number is a 16-bit integer and not a double like the end marks, so it gets the
  // lowest value of that type.
  add("PMAS middle number negative", [](P p) { p.set_header(L::pmas::kHeaderMiddle, int16_t{-32768}); });
  // Master fields: links, doctor, insured codes.
  const std::pair<const char*, L::Span> master_spans[] = {
      {"first link", L::pmas::kFirstLink},     {"family link", L::pmas::kFamilyLink},
      {"head link", L::pmas::kHeadLink},       {"insured link", L::pmas::kInsuredLink},
      {"policy link", L::pmas::kPolicyLink},   {"zip field", L::pmas::kZipField},
      {"doctor", L::pmas::kDoctor},            {"policy count", L::pmas::kPolicyCount},
      {"insured 1 code", L::pmas::kInsured1Code}, {"insured 2 code", L::pmas::kInsured2Code},
      {"telephone", L::pmas::kTelephone},      {"list date", L::pmas::kListDate}};
  // Every text goes into every span below, whatever the span's width or meaning. As a master
  // record number, "000001" names the header and "000002" patient 1, because patient k is kept in
  // record k + 1.
  const std::string odd_fields[] = {"-00001", "999999", "ABCDEF", "2147483648", "-1E300",
                                    "\xff\xff", "000001", "000002", "Z99999", "Z-0001", "2", "1"};
  // Twelve spans, two patients and twelve texts make 288 cases, so one more text here adds 24.
  for (const auto& [what, span] : master_spans) {
    for (double patient : {1.0, 3.0}) {
      for (const std::string& v : odd_fields) {
        add("patient " + string_form(patient) + " " + what + " = " + v,
            [patient, span = span, v](P p) { p.master_span(patient, span, v); });
      }
    }
  }
  // Links pointing to themselves and around.
  add("first link to itself loops", [](P p) {
    // Patient 1's first transaction links back to itself.
    const std::string link = L::get(
        as_string(p.read(L::kPmas, 2, L::kTextFields).at(0)), L::pmas::kFirstLink);
    // The first character of a link picks the file and the rest is the record number: "1000004" is
    // record 4 of TRANSRC2. The file, its field list and the position of its next link must be
    // chosen by the same character, or set_value would write into the wrong field.
    const double rec = numeric_value(link.substr(1));
    const L::FileSpec f = link[0] == '0' ? L::kTransrec : link[0] == '1' ? L::kTransrc2 : L::kPayments;
    const std::string_view fields = link[0] == '0'   ? L::transrec::kFields
                                    : link[0] == '1' ? L::transrc2::kFields
                                                     : L::payments::kFields;
    const int next = link[0] == '0'   ? static_cast<int>(L::transrec::kNext)
                     : link[0] == '1' ? static_cast<int>(L::transrc2::kNext)
                                      : static_cast<int>(L::payments::kNext);
    // The record now names itself as its successor, so the chain has no "END". A ledger that
    // followed it without any limit would run until the alarm of the case.
    p.set_value(f, rec, fields, next, link);
  });
  // Master record 2 is patient 1, the patient being changed.
  add("family link to itself", [](P p) { p.master_span(1, L::pmas::kFamilyLink, "000002"); });
  add("family links in a ring", [](P p) {
    // Patient 1 points to record 3, which is patient 2, and patient 2 points back to record 2.
    // Unlike a link to itself, this ring is not caught by comparing a record with its own link.
    p.master_span(1, L::pmas::kFamilyLink, "000003");
    p.master_span(2, L::pmas::kFamilyLink, "000002");
  });
  add("head link to itself", [](P p) { p.master_span(2, L::pmas::kHeadLink, "000003"); });
  add("head link to the header", [](P p) { p.master_span(2, L::pmas::kHeadLink, "000001"); });
  // Transactions: every record of every file gets an odd next link, date, units, amount.
  for (const std::string& link : kOddLinks) {
    // Only record 1 of each transaction file is changed, and in a fourth case patient 1's first
    // link. A sound link has a digit 0, 1 or 2 and six digits of record number, or is "END". The
    // texts break this in different places: "3000001" has an unused file digit, "0ABCDEF" no
    // number, and "1999999" is well formed but names a record far past the end.
    add("TRANSREC 1 next link " + link,
        [link](P p) { p.set_value(L::kTransrec, 1, L::transrec::kFields, L::transrec::kNext, link); });
    add("TRANSRC2 1 next link " + link, [link](P p) {
      p.set_value(L::kTransrc2, 1, L::transrc2::kFields, L::transrc2::kNext, link);
    });
    add("PAYMENTS 1 next link " + link,
        [link](P p) { p.set_value(L::kPayments, 1, L::payments::kFields, L::payments::kNext, link); });
    add("patient 1 first link " + link, [link](P p) { p.master_span(1, L::pmas::kFirstLink, link); });
  }
  const std::string odd_dates[] = {"", "1", "12345", "1231", "13329", "999999", "000000",
                                   "\xff\xff\xff\xff\xff\xff", "-1-1-1", "010190999", "0101909E9",
                                   "010190-99", "0101901E3", "990199999", "000000000", "1E9999999",
                                   "12319 NaN", "02299 999", "0101909  ", "ABCDEFGHI"};
  for (const std::string& d : odd_dates) {
    // Twenty texts, three files and three records, with one UPS case for each text, make 200
    // cases. The nine-character texts put three more characters behind the six of MMDDYY, so code
    // that cuts out the year meets signs, exponents and blanks there.
    for (int rec = 1; rec <= 3; ++rec) {
      add("TRANSREC " + std::to_string(rec) + " date " + d, [rec, d](P p) {
        p.set_value(L::kTransrec, rec, L::transrec::kFields, L::transrec::kDate, d);
      });
      add("TRANSRC2 " + std::to_string(rec) + " date " + d, [rec, d](P p) {
        p.set_value(L::kTransrc2, rec, L::transrc2::kFields, L::transrc2::kDate, d);
      });
      add("PAYMENTS " + std::to_string(rec) + " date " + d, [rec, d](P p) {
        p.set_value(L::kPayments, rec, L::payments::kFields, L::payments::kDate, d);
      });
    }
    add("UPS date " + d, [d](P p) {
      // Record numbers are doubles here as in the program's file calls; counting in steps of 1 is
      // exact for files of this size.
      for (double r = 1; r <= static_cast<double>(p.records(L::kUps)); ++r) p.set_text(L::kUps, r, d);
    });
  }
  for (int16_t units : {int16_t{-1}, int16_t{0}, int16_t{-32768}, int16_t{32767}, int16_t{2}}) {
    add("TRANSREC units " + std::to_string(units), [units](P p) {
      for (double r = 1; r <= static_cast<double>(p.records(L::kTransrec)); ++r)
        p.set_value(L::kTransrec, r, L::transrec::kFields, L::transrec::kUnits, units);
    });
    add("TRANSRC2 units " + std::to_string(units), [units](P p) {
      for (double r = 1; r <= static_cast<double>(p.records(L::kTransrc2)); ++r)
        p.set_value(L::kTransrc2, r, L::transrc2::kFields, L::transrc2::kUnits, units);
    });
    // The same five values now serve as record numbers in RVS, where 0 and the negative ones lie
    // before the first record.
    add("RVS record numbers " + std::to_string(units), [units](P p) {
      for (double r = 1; r <= static_cast<double>(p.records(L::kTransrec)); ++r)
        p.set_value(L::kTransrec, r, L::transrec::kFields, L::transrec::kRvsRecord, units);
    });
    add("PAYMENTS types and doctors " + std::to_string(units), [units](P p) {
      for (double r = 1; r <= static_cast<double>(p.records(L::kPayments)); ++r) {
        p.set_value(L::kPayments, r, L::payments::kFields, L::payments::kType, units);
        p.set_value(L::kPayments, r, L::payments::kFields, L::payments::kDoctor, units);
      }
    });
  }
  // Values that arithmetic or printing may not survive: a NaN spreads through every sum, 1e300 has
  // far more digits than a printed column, -0.0 equals zero but carries a sign, and 5e-324 is the
  // smallest positive double. They go into all three transaction files at once, so a patient's
  // totals are hit whatever kind of transaction the chain holds.
  for (double amount : {kNaN, kInf, -kInf, 1e300, -1e300, 1e15, -0.0, 5e-324}) {
    const std::string a = string_form(amount);
    add("amounts " + a, [amount](P p) {
      for (double r = 1; r <= static_cast<double>(p.records(L::kTransrc2)); ++r) {
        p.set_value(L::kTransrc2, r, L::transrc2::kFields, L::transrc2::kAmount, amount);
        p.set_value(L::kTransrc2, r, L::transrc2::kFields, L::transrc2::kOpen, amount);
      }
      for (double r = 1; r <= static_cast<double>(p.records(L::kPayments)); ++r)
        p.set_value(L::kPayments, r, L::payments::kFields, L::payments::kAmount, amount);
      for (double r = 1; r <= static_cast<double>(p.records(L::kTransrec)); ++r)
        p.set_value(L::kTransrec, r, L::transrec::kFields, L::transrec::kOpen, amount);
    });
    // Kept apart from the amounts because a TRANSREC record holds no fee but the number of an RVS
    // record, so this damage reaches the ledger by another way.
    add("fees " + a, [amount](P p) {
      for (double r = 1; r <= static_cast<double>(p.records(L::kRvs)); ++r)
        p.set_value(L::kRvs, r, L::rvs::kFields, L::rvs::kFee, amount);
    });
  }
  for (const char* provider : {"", "\xff\xff\xff\xff", "-1-1", "9999", "PMT", "1E99"}) {
    const std::string pr = provider;
    add(std::string("providers ") + pr, [pr](P p) {
      for (double r = 1; r <= static_cast<double>(p.records(L::kTransrc2)); ++r)
        p.set_value(L::kTransrc2, r, L::transrc2::kFields, L::transrc2::kProvider, pr);
      for (double r = 1; r <= static_cast<double>(p.records(L::kTransrec)); ++r)
        p.set_value(L::kTransrec, r, L::transrec::kFields, L::transrec::kProvider, pr);
    });
  }
  // Notes.
  for (double next_free : {kNaN, kInf, -5.0, 0.0, 1.0, 2.5, 1e9, 2147483647.0, 1e300}) {
    add("PTNOTES next free " + string_form(next_free),
        [next_free](P p) { p.write(L::kPtnotes, 1, L::ptnotes::kHeaderFields, {next_free}); });
  }
  for (double second : {kNaN, -1.0, 1.0, 1e9, 0.5}) {
    add("PTNOTES second link " + string_form(second), [second](P p) {
      for (double r = 2; r <= static_cast<double>(p.records(L::kPtnotes)); ++r)
        p.poke(L::kPtnotes, r, 0, "");  // keeps the text
      for (double r = 2; r <= static_cast<double>(p.records(L::kPtnotes)); ++r) {
        // A record that cannot be handled as a first note record is passed over, so that the
        // records after it still get the odd link.
        try {
          p.set_value(L::kPtnotes, r, L::ptnotes::kFirstFields, 1, second);
        } catch (const RuntimeError&) {
        }
      }
    });
  }
  for (const std::string& link : {std::string("-00001"), std::string("999999"),
                                   std::string("000001"), std::string("ABCDEF"), std::string("")}) {
    // All patients share one link here. "000001" leads to the PTNOTES header, whose content is a
    // number and not a note.
    add("PMAS2 note links " + link, [link](P p) {
      for (double r = 1; r <= static_cast<double>(p.records(L::kPmas2)); ++r)
        p.set_span(L::kPmas2, r, L::pmas2::kNoteLink, link);
    });
  }
  for (const std::string& link : {std::string("000001"), std::string("999999"), std::string("000002")}) {
    // Patient 3 is the one whose note the "note" flow changes, so here the damaged link decides
    // where the program would write: to the header, far past the end, or to the first note record.
    // notes_problem looks at the header and the other records afterwards.
    add("PMAS2 note link of patient 3 only " + link,
        [link](P p) { p.set_span(L::kPmas2, 3, L::pmas2::kNoteLink, link); });
  }
  add("PMAS2 short texts", [](P p) {
    for (double r = 1; r <= static_cast<double>(p.records(L::kPmas2)); ++r) p.set_text(L::kPmas2, r, "");
  });
  add("PMAS2 long texts", [](P p) {
    for (double r = 1; r <= static_cast<double>(p.records(L::kPmas2)); ++r)
      p.set_text(L::kPmas2, r, std::string(49, '\xff'));
  });
  add("DRGLOCK held by another", [](P p) { p.set_text(L::kDrglock, 1, "7"); });
  add("DOCTORS and ZIP and INSURE missing", [](P p) {
    p.remove("DOCTORS");
    p.remove("ZIP");
    p.remove("INSURE");
  });
  add("UPS odd texts", [](P p) {
    const std::string texts[] = {"", "\xff\xff\xff\xff\xff\xff", "ab/cd/", "1", std::string(34, 'x')};
    // The 5 is the number of texts: record 1 gets texts[1] and record 5 gets texts[0]. Both must
    // change together.
    for (double r = 1; r <= static_cast<double>(p.records(L::kUps)); ++r)
      p.set_text(L::kUps, r, texts[static_cast<size_t>(r) % 5]);
  });
  // The name index.
  add("CONTROL huge counts", [](P p) {
    // The three cases here fill the file with 18 equal lines: the highest and the lowest 16-bit
    // integer, and then a number that fits no integer type.
    std::string t;
    for (int k = 0; k < 18; ++k) t += "32767\r\n";
    p.set_bytes("CONTROL", t);
  });
  add("CONTROL negative counts", [](P p) {
    std::string t;
    for (int k = 0; k < 18; ++k) t += "-32768\r\n";
    p.set_bytes("CONTROL", t);
  });
  add("CONTROL too large", [](P p) {
    std::string t;
    for (int k = 0; k < 18; ++k) t += "1E300\r\n";
    p.set_bytes("CONTROL", t);
  });
  add("CONTROL short", [](P p) { p.set_bytes("CONTROL", "1\r\n2\r\n"); });
  for (const std::string& line :
       {std::string("ANDERSON"), std::string(""), std::string("ANDERSON, ROBERT               1ABCDE"),
        std::string("ANDERSON, ROBERT               1-0001"), std::string("ANDERSON, ROBERT               199999"),
        std::string("ANDERSON, ROBERT              \xff\xff\xff\xff\xff\xff\xff"),
        std::string(500, 'A'), std::string("ANDERSON, ROBERT                 1E300")}) {
    // The name keeps 40 characters of the line, so that the text of 500 letters does not flood the
    // report.
    add("index line " + line.substr(0, 40), [line](P p) {
      // The line goes in front of the sound lines, which stay in place behind it. File A gets it
      // twice and with CR LF, file C once and with a bare LF, so equal neighbours and another line
      // end are tried as well.
      p.set_bytes("A", line + "\r\n" + line + "\r\n" + p.bytes("A"));
      p.set_bytes("C", line + "\n" + p.bytes("C"));
    });
  }
  // Lists.
  for (const std::string& item : {std::string("-1"), std::string("1E300"), std::string("NaN"),
                                  std::string("2147483648"), std::string("99999"), std::string("1.5"),
                                  std::string("\"TEXT\""), std::string("0"), std::string("1")}) {
    add("list item " + item, [item](P p) {
      // The item stands alone on a line and then twice on one line. A sound number follows, so a
      // reader that gets past the odd items still has work to do.
      p.set_bytes("BILLING", item + "\r\n" + item + "," + item + "\r\n2\r\n");
      p.set_bytes("RECALL", item + "\r\n");
    });
  }
  add("DBLIST many names", [](P p) {
    std::string t;
    for (int k = 0; k < 300; ++k) t += "\"BILLING\",\"*\",";
    p.set_bytes("DBLIST", t + "\r\n");
  });
  add("DBLIST odd names", [](P p) {
    // Names that are no list names: paths, an empty name, one with a colon, one of 300 letters,
    // and PMAS, which is a practice file. Should the program write through such a name into the
    // folder, the comparison of digests shows it.
    p.set_bytes("DBLIST", "\"../PMAS\",\"/etc/passwd\",\"\",\"A:X\",\"PMAS\",\"" + std::string(300, 'Q') + "\"\r\n");
  });
  return c;
}

// Random damage: bytes of records overwritten, files cut, string fields
// replaced by odd texts.
Case random_case(uint32_t seed) {
  // The seed alone decides the damage, so a reported "random 17" can be repeated with
  // random_case(17). Adding, removing or reordering calls of pick changes what all seeds do.
  return {"random " + std::to_string(seed), [seed](const DamagedFolder& p) {
            std::mt19937 rng(seed);
            // A number from 0 to n - 1; n must not be 0. The plain remainder is used because
            // std::mt19937 gives the same numbers everywhere, while the distributions of the
            // standard library may differ between implementations.
            auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
            const int changes = 1 + static_cast<int>(pick(4));
            for (int k = 0; k < changes; ++k) {
              const L::FileSpec& f = L::kRecordFiles[pick(L::kRecordFiles.size())];
              std::string b = p.bytes(f.name);
              // An empty file has nothing to change and would make pick divide by zero. The turn
              // is used up, so a case may make fewer changes than it drew.
              if (b.empty()) continue;
              switch (pick(6)) {
                case 0:  // cut anywhere
                  // The new size is at most one byte less than the old, so the file does get
                  // shorter, possibly down to nothing.
                  b.resize(pick(b.size()));
                  break;
                case 1:  // random bytes
                  for (int j = 0, n = 1 + static_cast<int>(pick(8)); j < n; ++j)
                    b[pick(b.size())] = static_cast<char>(rng());
                  break;
                case 2: {  // a run of 0xFF or 0x00
                  const size_t at = pick(b.size());
                  // The run is cut off at the end of the file: in 100 bytes, a run of 20 from byte
                  // 95 covers 5. It may reach over into the next record.
                  const size_t len = std::min(b.size() - at, 1 + pick(f.reclen));
                  std::fill_n(b.begin() + static_cast<long>(at), len, pick(2) ? '\xff' : '\0');
                  break;
                }
                case 3: {  // digits of a text field replaced with odd characters
                  const char odd[] = {'-', 'E', ' ', '9', '0', '.', '\xff', 'Z', '+', 'e'};
                  for (int j = 0, n = 1 + static_cast<int>(pick(12)); j < n; ++j) {
                    const size_t at = pick(b.size());
                    // A try that hits something other than a digit is lost. Bytes are replaced one
                    // for one, so the records keep their places.
                    if (b[at] >= '0' && b[at] <= '9') b[at] = odd[pick(sizeof odd)];
                  }
                  break;
                }
                case 4: {  // a 6-digit run somewhere becomes an odd link
                  // Looks for six digits in a row at random places and gives up after 50 tries,
                  // leaving the file as it was. The window may lie inside a longer run of digits,
                  // so a link can be hit one place off.
                  for (int tries = 0; tries < 50; ++tries) {
                    const size_t at = pick(b.size());
                    if (at + 6 > b.size()) continue;
                    bool digits = true;
                    for (size_t j = 0; j < 6; ++j) digits = digits && b[at + j] >= '0' && b[at + j] <= '9';
                    if (!digits) continue;
                    const char* odd[] = {"999999", "-00001", "000000", "000001", "ABCDEF", "9E9999"};
                    b.replace(at, 6, odd[pick(6)]);
                    // Leaves only the search loop; the break after the loop leaves the switch.
                    break;
                  }
                  break;
                }
                default: {  // a length byte of a record made large
                  // A file shorter than one record would give pick a 0, so it counts as having
                  // one.
                  const size_t rec = pick(std::max<size_t>(1, b.size() / f.reclen));
                  // With 50-byte records the new byte lies between 49, the longest text that still
                  // fits, and 254.
                  if (rec * f.reclen < b.size())
                    b[rec * f.reclen] = static_cast<char>(f.reclen - 1 + pick(256 - f.reclen % 256));
                  break;
                }
              }
              // Written back after each change, so a later change that draws the same file works
              // on the damaged bytes and adds to them.
              p.set_bytes(f.name, b);
            }
          }};
}

// ---- Runner -------------------------------------------------------------------

class DamagedFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Written once for all tests of the suite, as it is the same for every case. Tests must run
    // their flows on a copy, because the flows write into the folder.
    pristine_ = new test::TempDir;
    test::write_practice(pristine_->path(), test::demo_practice());
  }
  static void TearDownTestSuite() {
    delete pristine_;
    pristine_ = nullptr;
  }

  // Runs the cases in forked children, several at once, a batch of cases to
  // a child; each case has its own alarm. Returns what went wrong.
  static std::vector<std::string> run_cases(const std::vector<Case>& cases, bool show_errors) {
    // One slot for each case, made beforehand, so that prepare and check find the same case under
    // the same k whatever order the cases finish in.
    std::vector<std::map<std::string, std::string>> before(cases.size());
    std::vector<std::string> notes_before(cases.size()), pmas2_before(cases.size());
    test::DamageRun how;
    how.pristine = pristine_->path();
    how.limit_seconds = kCaseLimitSeconds;
    // hardware_concurrency may return 0 when it does not know, and the clamp turns that into 2. A
    // machine with 32 threads gets 12.
    how.parallel = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 12);
    how.prepare = [&](size_t k, const std::string& dir) {
      // This has to be taken after the damage is done and before the first flow runs; otherwise
      // the damage itself would be reported as a change.
      before[k] = test::file_digests(dir, kSaneSize);
      notes_before[k] = read_text_file(dir + "/PTNOTES");
      pmas2_before[k] = read_text_file(dir + "/PMAS2");
    };
    // Captures nothing and hands back only text: it runs in a forked child, whose memory the
    // parent does not see.
    how.run = [](const std::string& dir) {
      // First what kxdata check says of the damaged practice: all OK or not.
      const kxdata::CheckReport r = kxdata::check_practice(dir);
      // This has to be the first line of the report, since check looks for it at the very start.
      // The practice is examined before the flows, which may change it.
      std::string report = std::none_of(r.lines.begin(), r.lines.end(),
                                        [](const kxdata::CheckLine& l) {
                                          return l.status != kxdata::Status::kOk;
                                        })
                               ? "check all OK\n"
                               : "check found damage\n";
      for (const Flow& f : flows()) report += run_flow(dir, f) + "\n";
      return report;
    };
    how.check = [&](size_t k, const std::string& dir, const std::string& report,
                    std::vector<std::string>& failures) {
      const Case& c = cases[k];
      std::istringstream lines(report);
      // When kxdata check found nothing wrong, an error in any flow is a failure, because the two
      // then disagree about the folder. When it found damage, reported errors are expected and are
      // only listed on request.
      const bool all_ok = report.rfind("check all OK\n", 0) == 0;
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("FAIL", 0) == 0) failures.push_back(c.name + ": " + line);
        else if (all_ok && line.find("error:") != std::string::npos)
          failures.push_back(c.name + ": kxdata check said all OK, then " + line);
        else if (show_errors && line.find("error:") != std::string::npos)
          std::printf("%s: %s\n", c.name.c_str(), line.c_str());
      }
      const auto after = test::file_digests(dir, kSaneSize);
      for (const auto& [name, entry] : after) {
        // An entry starts with the file's size and a colon, and stoull stops at the colon. The
        // limit is 1048576 bytes and also holds for files the program may write, so a write to a
        // far-off record number shows up here.
        if (std::stoull(entry) > kSaneSize)
          failures.push_back(c.name + ": " + name + " grown to " + entry.substr(0, entry.find(':')) +
                             " bytes");
      }
      // Going through the old files finds those removed or changed; the loop after it goes through
      // the new ones and finds those created.
      for (const auto& [name, entry] : before[k]) {
        if (may_change(name)) continue;
        auto it = after.find(name);
        if (it == after.end()) failures.push_back(c.name + ": " + name + " removed");
        else if (it->second != entry) failures.push_back(c.name + ": " + name + " changed");
      }
      for (const auto& [name, entry] : after) {
        if (!may_change(name) && !before[k].count(name))
          failures.push_back(c.name + ": " + name + " created");
      }
      // PTNOTES may be missing, as in the case that removes it, and an oversized one has been
      // reported above and is not read into memory.
      if (fs::exists(dir + "/PTNOTES") && fs::file_size(dir + "/PTNOTES") <= kSaneSize) {
        const std::string problem =
            notes_problem(pmas2_before[k], notes_before[k], read_text_file(dir + "/PTNOTES"));
        // The links used are those from before the flows, because the note flows may rewrite
        // PMAS2. With the new links, a wrongly chosen record could pass as the patient's own.
        if (!problem.empty()) failures.push_back(c.name + ": " + problem);
      }
    };
    return test::run_damage_cases(cases, how);
  }

  static test::TempDir* pristine_;
};

test::TempDir* DamagedFiles::pristine_ = nullptr;

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST_F(DamagedFiles, SoundPracticeRunsEveryFlowWithoutAnError) {
  test::TempDir work;
  const std::string dir = work.path() + "/c";
  // Copying a directory to a name that does not exist creates it and copies the files directly
  // inside, but no subdirectories.
  fs::copy(pristine_->path(), dir);
  for (const Flow& f : flows()) {
    const std::string r = run_flow(dir, f);
    if (std::getenv("KX_SHOW_ERRORS")) std::printf("%s\n", r.c_str());
    // Stricter than the damage runs: run_flow calls a reported error "ok", but on a sound practice
    // there must be none. The flows run in the test process itself here, without a child or an
    // alarm.
    EXPECT_EQ(r.find("error"), std::string::npos) << r;
    EXPECT_EQ(r.rfind("ok", 0), 0u) << r;
  }
  // The note flow reached the write.
  EXPECT_NE(read_text_file(dir + "/PTNOTES").find("SECOND LINE"), std::string::npos);
}

TEST_F(DamagedFiles, TableOfDamage) {
  const std::vector<std::string> failures =
      run_cases(table(), std::getenv("KX_SHOW_ERRORS") != nullptr);
  EXPECT_TRUE(failures.empty()) << failures.size() << " cases failed:\n" << joined(failures);
}

TEST_F(DamagedFiles, RandomDamage) {
  std::vector<Case> cases;
  // The seeds are fixed, so each run of the test tries the same 300 cases, and a failure does not
  // come and go by chance.
  for (uint32_t seed = 1; seed <= 300; ++seed) cases.push_back(random_case(seed));
  const std::vector<std::string> failures =
      run_cases(cases, std::getenv("KX_SHOW_ERRORS") != nullptr);
  EXPECT_TRUE(failures.empty()) << failures.size() << " cases failed:\n" << joined(failures);
}

}  // namespace
}  // namespace kx
