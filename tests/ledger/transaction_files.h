#pragma once
// Transaction records for the ledger engine tests, composed by meaning with
// their stored links as given, and written with kxdata's writer: the patient
// file set with a PMAS header whose end marks follow the records written.

#include <string>
#include <utility>
#include <vector>

#include "records/file_set.h"
#include "records/layouts.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"
#include "tools/kxdata/practice.h"

namespace kx::test {

struct TransactionFiles {
  std::vector<kxdata::Transaction> transrec, transrc2, payments;
  std::vector<kxdata::Procedure> rvs;

  // TRANSREC: date, RVS record, provider, open amount, spare, next link, units.
  void charge(std::string date, double rvs_record, std::string provider, double open,
              std::string next, double units = 1, double spare = 0) {
    kxdata::Transaction& t = add(transrec, kxdata::Transaction::kTransrec, date, provider, next);
    t.procedure = static_cast<int>(rvs_record);
    t.open = open;
    t.units = static_cast<int>(units);
    t.spare = spare;
  }
  // TRANSRC2: date, code, description, amount, provider, open, spare, next, units.
  void own_charge(std::string date, std::string code, std::string description, double amount,
                  std::string provider, double open, std::string next, double units = 1) {
    kxdata::Transaction& t = add(transrc2, kxdata::Transaction::kTransrc2, date, provider, next);
    t.code = std::move(code);
    t.description = std::move(description);
    t.amount = amount;
    t.open = open;
    t.units = static_cast<int>(units);
  }
  // PAYMENTS: date, amount, type, two unused, doctor, spare, next.
  void payment(std::string date, double amount, double type, double doctor, std::string next) {
    kxdata::Transaction& t = add(payments, kxdata::Transaction::kPayments, date, "", next);
    t.amount = amount;
    t.type = static_cast<int>(type);
    t.doctor = static_cast<int>(doctor);
  }
  void fee(std::string code, std::string description, double amount) {
    rvs.push_back({std::move(code), std::move(description), amount});
  }

  // A practice of the patients given holding these records, which no chain
  // of the writer's own links: each record names its next as given.
  kxdata::Practice practice(std::vector<kxdata::Patient> patients = {}) const {
    kxdata::Practice pr = practice_of(std::move(patients));
    for (const auto* file : {&transrec, &transrc2, &payments})
      pr.loose_transactions.insert(pr.loose_transactions.end(), file->begin(), file->end());
    pr.procedures = rvs;
    return pr;
  }

 private:
  static kxdata::Transaction& add(std::vector<kxdata::Transaction>& file,
                                  kxdata::Transaction::File which, std::string& date,
                                  const std::string& provider, std::string& next) {
    kxdata::Transaction& t = file.emplace_back();
    t.file = which;
    t.date = std::move(date);
    if (which != kxdata::Transaction::kPayments) t.provider = provider;
    t.next = std::move(next);
    return t;
  }
};

// Writes the practice of the records, with no patient, into the test folder
// and, when open is true, opens the file set.
inline void write_patient_file_set(const TempDir& dir, Program& p, const TransactionFiles& t,
                                   bool open = true) {
  write_practice(dir.path(), t.practice());
  if (open) open_patient_file_set(p);
}

}  // namespace kx::test
