#pragma once
// A small practice written into a temporary folder for the printing tests:
// patients with their transactions, family links, notes and statement dates,
// and a program whose printed lines can be compared one by one.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/program.h"
#include "records/layouts.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"

namespace kx::test {

// One transaction of a patient's chain.
struct Tx {
  enum Kind { kCharge, kPayment, kRvsCharge } kind = kCharge;
  std::string date;         // MMDDYY
  double amount = 0;        // stored positive
  std::string code = "99213";
  std::string description = "OFFICE VISIT";
  double open = 0;          // open amount of a charge
  int payment_type = 1;
  int units = 1;
};

inline Tx charge(std::string date, double amount, double open = 0) {
  Tx t;
  t.date = std::move(date);
  t.amount = amount;
  t.open = open;
  return t;
}
inline Tx payment(std::string date, double amount) {
  Tx t;
  t.kind = Tx::kPayment;
  t.date = std::move(date);
  t.amount = amount;
  return t;
}

struct PatientSpec {
  std::string name;         // "DOE, JOHN"
  int doctor = 1;
  std::vector<Tx> txs;
  double family_link = 0;   // master record of the next member
  double head_link = 0;     // master record of the head
  std::string note1, note2;
  std::string statement;    // MMDDYY, "" none
  bool deleted = false;
};

// Runtime that lets a test act when a print job ends (keys typed "while the
// ledger prints") and note which patient each job was for.
class PrintRuntime : public FakeRuntime {
 public:
  using FakeRuntime::FakeRuntime;
  std::function<void()> after_job;
  void printer_off() override {
    FakeRuntime::printer_off();
    if (after_job) after_job();
  }
};

class PrintTest : public ::testing::Test {
 protected:
  PrintTest() : rt(dir.path()), p(rt) {
    set_test_context(p.ctx, dir.path());
    p.sel.doctors = 3;
    p.frame.notes_file_present = true;
    p.frame.note_index_present = true;
    p.frame.statement_file_present = true;
    p.frame.menu_choice = "SI";
  }

  std::string file(const std::string& name) const { return dir.file(name); }

  // Writes every file of the practice: patients[k] is patient k + 1 (master
  // record k + 2). Charges go to TRANSRC2, RVS charges to TRANSREC, payments
  // to PAYMENTS.
  void write_practice(const std::vector<PatientSpec>& patients) {
    std::vector<std::vector<Value>> transrec, transrc2, pay, pmas, pmas2, ups;
    std::vector<std::vector<Value>> notes{{2.0}};
    const double end = static_cast<double>(patients.size()) + 2;
    pmas.push_back({int16_t(0), int16_t(1), end, 0.0, 0.0, 0.0});
    ups.push_back({std::string("000000")});
    for (const PatientSpec& ps : patients) {
      std::string first_link(layout::link::kNone);
      // The chain runs in the order given: link k names the record of txs[k].
      std::vector<std::string> links;
      for (const Tx& t : ps.txs) {
        const char digit = t.kind == Tx::kCharge ? '1' : t.kind == Tx::kPayment ? '2' : '0';
        const size_t n = digit == '1' ? transrc2.size() : digit == '2' ? pay.size() : transrec.size();
        links.push_back(std::string(1, digit) + zero_padded(static_cast<double>(n + 1), 6));
        if (digit == '1') transrc2.push_back({});
        if (digit == '2') pay.push_back({});
        if (digit == '0') transrec.push_back({});
      }
      for (size_t k = 0; k < ps.txs.size(); ++k) {
        const Tx& t = ps.txs[k];
        const std::string next = k + 1 < ps.txs.size() ? links[k + 1] : std::string("END");
        const double n = numeric_value(links[k].substr(1));
        const std::string provider = zero_padded(ps.doctor, 2);
        if (links[k][0] == '1') {
          transrc2[static_cast<size_t>(n) - 1] = {t.date, t.code, t.description, t.amount, provider,
                                                  t.open, 0.0, next, int16_t(t.units)};
        } else if (links[k][0] == '2') {
          pay[static_cast<size_t>(n) - 1] = {t.date, t.amount, int16_t(t.payment_type), int16_t(0),
                                             int16_t(0), int16_t(ps.doctor), 0.0, next};
        } else {
          transrec[static_cast<size_t>(n) - 1] = {t.date, int16_t(1), provider, t.open, 0.0, next,
                                                  int16_t(t.units)};
        }
      }
      if (!links.empty()) first_link = links[0];

      std::string master;
      if (ps.deleted) {
        master = "*";
      } else {
        layout::put(master, layout::pmas::kName, ps.name);
        layout::put(master, layout::pmas::kAddress, "12 MAIN ST");
        layout::put(master, layout::pmas::kZipField, "  12345");
        layout::put(master, layout::pmas::kTelephone, "   555-0101");
        layout::put(master, layout::pmas::kInsured1Code, "0");
        layout::put(master, layout::pmas::kInsuredLink, "000000");
        layout::put(master, layout::pmas::kInsured2Code, "0");
        layout::put(master, layout::pmas::kPolicyCount, "0");
        layout::put(master, layout::pmas::kMedicalRecord, "MR" + zero_padded(double(pmas.size()), 4));
        layout::put(master, layout::pmas::kDoctor, zero_padded(ps.doctor, 2));
        layout::put(master, layout::pmas::kFirstLink, first_link);
        layout::put(master, layout::pmas::kFamilyLink, zero_padded(ps.family_link, 6));
        layout::put(master, layout::pmas::kHeadLink, zero_padded(ps.head_link, 6));
      }
      pmas.push_back({master});

      std::string note_index(42, ' ');
      if (!ps.note1.empty() || !ps.note2.empty()) {
        const double first = static_cast<double>(notes.size()) + 1;
        const double second = ps.note2.empty() ? 0 : first + 1;
        notes.push_back({ps.note1, second});
        if (second > 0) notes.push_back({ps.note2, int16_t(0)});
        layout::put(note_index, layout::pmas2::kNoteLink, zero_padded(first, 6));
      } else {
        layout::put(note_index, layout::pmas2::kNoteLink, "000000");
      }
      pmas2.push_back({note_index});
      ups.push_back({ps.statement.empty() ? std::string("000000") : ps.statement});
    }
    pmas[0][3] = static_cast<double>(transrec.size() + 1);
    pmas[0][4] = static_cast<double>(transrc2.size() + 1);
    pmas[0][5] = static_cast<double>(pay.size() + 1);

    {
      RecordFile f = RecordFile::create(rt, file("PMAS"), 210);
      f.write(1, layout::pmas::kHeaderFields, pmas[0]);
      for (size_t k = 1; k < pmas.size(); ++k) f.write(double(k + 1), "s", pmas[k]);
      f.close();
    }
    write_record_file(file("RESPARTY"), 39, "s", {});
    write_record_file(file("RESPART2"), 70, "s", {});
    write_record_file(file("TRANSREC"), 65, layout::transrec::kFields, transrec);
    write_record_file(file("TRANSRC2"), 112, layout::transrc2::kFields, transrc2);
    write_record_file(file("PAYMENTS"), 50, layout::payments::kFields, pay);
    write_record_file(file("RVS"), 60, "ssr", {{std::string("90000"), std::string("RVS VISIT"), 12.5}});
    write_record_file(file("ZIP"), 30, "s", {{std::string("SPRINGFIELD IL 12345")}});
    write_record_file(file("INSURE"), 80, "s", {});
    write_record_file(file("PMAS2"), 50, "s", pmas2);
    write_record_file(file("UPS"), 35, "s", ups);
    {
      RecordFile f = RecordFile::create(rt, file("PTNOTES"), 100);
      f.write(1, "r", {static_cast<double>(notes.size() + 1)});
      for (size_t k = 1; k < notes.size(); ++k) {
        const bool second = std::holds_alternative<int16_t>(notes[k][1]);
        f.write(double(k + 1), second ? "si" : "sr", notes[k]);
      }
      f.close();
    }
    std::vector<std::vector<Value>> doctors;
    for (int d = 1; d <= 3; ++d) {
      doctors.push_back({"DR. NUMBER " + std::to_string(d)});
      for (int k = 0; k < 3; ++k) doctors.push_back({std::string("-")});
    }
    write_record_file(file("DOCTORS"), 255, "s", doctors);
  }

  // Printed text as lines: split at each CR LF; a page eject that ends a
  // ledger without a line end is the last element.
  static std::vector<std::string> lines_of(const std::string& printed) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
      const size_t at = printed.find("\r\n", from);
      if (at == std::string::npos) break;
      lines.push_back(printed.substr(from, at - from));
      from = at + 2;
    }
    if (from < printed.size()) lines.push_back(printed.substr(from));
    return lines;
  }
  // The lines after the 16-line page header.
  static std::vector<std::string> body_of(const std::string& printed) {
    std::vector<std::string> lines = lines_of(printed);
    if (lines.size() < 16) return {};
    return std::vector<std::string>(lines.begin() + 16, lines.end());
  }

  TempDir dir;
  PrintRuntime rt;
  Program p;
};

// A printed line from texts at 0-based columns, blank-filled between them.
inline std::string at_cols(const std::vector<std::pair<int, std::string>>& parts) {
  std::string line;
  for (const auto& [col, text] : parts) {
    if (line.size() < static_cast<size_t>(col)) line.resize(static_cast<size_t>(col), ' ');
    line += text;
  }
  return line;
}

inline const std::string kEject = "\f\r";

// The console as the operator sees it.
inline Screen screen_of(const FakeRuntime& rt) { return Screen(rt.console); }

}  // namespace kx::test
