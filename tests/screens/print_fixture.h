#pragma once
// A small practice written into a temporary folder for the printing tests:
// kxdata patients with their transactions, family links, notes and statement
// dates, and a program whose printed lines can be compared one by one.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ledger/totals.h"
#include "records/file_set.h"
#include "records/patient_info.h"
#include "screens/program.h"
#include "runtime/values/text.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"
#include "tools/kxdata/practice.h"

namespace kx::test {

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

  // Opens the patient files and loads the patient of master record `record`
  // as the patient in work, with the ledger totals from zero: as the batch
  // does before it prints his account.
  void load_account(double record) {
    p.frame.current_record = record;
    open_patient_file_set(p);
    reset_ledger_totals(p);
    load_patient_information(p, record, 0);
  }

  // Writes every file of the practice: patients[k] is patient k + 1 (master
  // record k + 2).
  void write_practice(const std::vector<kxdata::Patient>& patients) {
    test::write_practice(dir.path(), practice_of(patients));
  }

  // The practice of the patients: three doctors, one RVS procedure, one ZIP
  // code, a notes file even when no patient has a note, no name index. Each
  // patient gets an address, ZIP, telephone and medical record number, its
  // doctor in two digits, no policy, and a note when it has a note line.
  static kxdata::Practice practice_of(std::vector<kxdata::Patient> patients) {
    for (size_t k = 0; k < patients.size(); ++k) {
      kxdata::Patient& pt = patients[k];
      pt.address = "12 MAIN ST";
      pt.zip.code = "12345";
      pt.phone = "555-0101";
      pt.medical_record = "MR" + zero_padded(static_cast<double>(k + 1), 4);
      pt.doctor_field = zero_padded(pt.doctor, 2);
      pt.policy_link = "";
      pt.has_note = !pt.note1.empty() || !pt.note2.empty();
    }
    kxdata::Practice pr = test::practice_of(std::move(patients));
    pr.procedures = {{"90000", "RVS VISIT", 12.5}};
    pr.zip = {"SPRINGFIELD IL 12345"};
    for (int d = 1; d <= 3; ++d) pr.doctors.push_back({"DR. NUMBER " + std::to_string(d), {"-", "-", "-"}});
    pr.has_ptnotes = true;
    return pr;
  }

  // Patients "PATIENT, P1" to "PATIENT, Pn" of doctor 1, patient k with one
  // charge of k dollars.
  static std::vector<kxdata::Patient> numbered_patients(int n) {
    std::vector<kxdata::Patient> patients;
    for (int k = 1; k <= n; ++k)
      patients.push_back({.name = "PATIENT, P" + std::to_string(k), .transactions = {charge("121592", k)}});
    return patients;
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
