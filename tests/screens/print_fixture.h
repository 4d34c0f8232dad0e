#pragma once
// A small practice written into a temporary folder for the printing tests:
// patients with their transactions, family links, notes and statement dates,
// and a program whose printed lines can be compared one by one.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "screens/program.h"
#include "runtime/values/text.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"
#include "tools/kxdata/practice.h"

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
    test::write_practice(dir.path(), practice_of(patients));
  }

  // The practice of the patients: three doctors, one RVS procedure, one ZIP
  // code, a notes file even when no patient has a note, no name index.
  static kxdata::Practice practice_of(const std::vector<PatientSpec>& patients) {
    std::vector<kxdata::Patient> pts;
    for (const PatientSpec& ps : patients) {
      kxdata::Patient pt;
      pt.deleted = ps.deleted;
      pt.name = ps.name;
      pt.address = "12 MAIN ST";
      pt.zip.code = "12345";
      pt.phone = "555-0101";
      pt.medical_record = "MR" + zero_padded(static_cast<double>(pts.size() + 1), 4);
      pt.doctor = ps.doctor;
      pt.doctor_field = zero_padded(ps.doctor, 2);
      pt.policy_link = "";
      pt.family_link = static_cast<long>(ps.family_link);
      pt.head_link = static_cast<long>(ps.head_link);
      pt.has_note = !ps.note1.empty() || !ps.note2.empty();
      pt.note1 = ps.note1;
      pt.note2 = ps.note2;
      pt.statement_sent = ps.statement;
      for (const Tx& t : ps.txs) {
        kxdata::Transaction& x = pt.transactions.emplace_back();
        x.date = t.date;
        x.amount = t.amount;
        x.open = t.open;
        x.units = t.units;
        if (t.kind == Tx::kCharge) {
          x.file = kxdata::Transaction::kTransrc2;
          x.code = t.code;
          x.description = t.description;
        } else if (t.kind == Tx::kPayment) {
          x.file = kxdata::Transaction::kPayments;
          x.type = t.payment_type;
        } else {
          x.file = kxdata::Transaction::kTransrec;
          x.procedure = 1;
        }
      }
      pts.push_back(std::move(pt));
    }
    kxdata::Practice pr = test::practice_of(std::move(pts));
    pr.procedures = {{"90000", "RVS VISIT", 12.5}};
    pr.zip = {"SPRINGFIELD IL 12345"};
    for (int d = 1; d <= 3; ++d) pr.doctors.push_back({"DR. NUMBER " + std::to_string(d), {"-", "-", "-"}});
    pr.has_ptnotes = true;
    return pr;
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
