#pragma once
// A small practice for the ledger engine tests: the patient file set with a
// PMAS header whose end marks follow the records written, and helpers that
// compose TRANSREC, TRANSRC2, PAYMENTS and RVS records by meaning.

#include <string>
#include <vector>

#include "ledger/statements.h"
#include "records/file_set.h"
#include "records/layouts.h"
#include "runtime/files.h"
#include "tests/support/fixture.h"

namespace kx::test {

struct TransactionFiles {
  std::vector<std::vector<Value>> transrec, transrc2, payments, rvs;

  // TRANSREC: date, RVS record, provider, open amount, spare, next link, units.
  void charge(std::string date, double rvs_record, std::string provider, double open,
              std::string next, double units = 1, double spare = 0) {
    transrec.push_back({date, rvs_record, provider, open, spare, next, units});
  }
  // TRANSRC2: date, code, description, amount, provider, open, spare, next, units.
  void own_charge(std::string date, std::string code, std::string description, double amount,
                  std::string provider, double open, std::string next, double units = 1) {
    transrc2.push_back({date, code, description, amount, provider, open, 0.0, next, units});
  }
  // PAYMENTS: date, amount, type, two unused, doctor, spare, next.
  void payment(std::string date, double amount, double type, double doctor, std::string next) {
    payments.push_back({date, amount, type, 0.0, 0.0, doctor, 0.0, next});
  }
  void fee(std::string code, std::string description, double amount) {
    rvs.push_back({code, description, amount});
  }
};

// Writes the seven files of the patient file set into the test folder (PMAS
// with its header only) and, when open is true, opens the set.
inline void write_patient_file_set(const TempDir& dir, Program& p, const TransactionFiles& t,
                                   bool open = true) {
  namespace L = layout;
  auto path = [&](const L::FileSpec& f) { return dir.file(std::string(f.name)); };
  write_record_file(path(L::kPmas), L::kPmas.reclen, L::pmas::kHeaderFields,
                    {{0.0, 1.0, 2.0, static_cast<double>(t.transrec.size() + 1),
                      static_cast<double>(t.transrc2.size() + 1),
                      static_cast<double>(t.payments.size() + 1)}});
  write_record_file(path(L::kResparty), L::kResparty.reclen, L::kTextFields, {});
  write_record_file(path(L::kRespart2), L::kRespart2.reclen, L::kTextFields, {});
  write_record_file(path(L::kTransrec), L::kTransrec.reclen, L::transrec::kFields, t.transrec);
  write_record_file(path(L::kTransrc2), L::kTransrc2.reclen, L::transrc2::kFields, t.transrc2);
  write_record_file(path(L::kPayments), L::kPayments.reclen, L::payments::kFields, t.payments);
  write_record_file(path(L::kRvs), L::kRvs.reclen, L::rvs::kFields, t.rvs);
  if (open) open_patient_file_set(p);
}

// Walks a chain the way both ledgers do, at most max_reads links; returns the
// number of transactions read. The caller's own statement is 1004.
inline int walk_chain(Program& p, std::string link, int max_reads, bool counting = true) {
  int reads = 0;
  if (link == layout::link::kNone) return 0;
  while (link != layout::link::kEnd) {
    if (reads >= max_reads) ADD_FAILURE() << "chain did not end within " << max_reads;
    if (reads >= max_reads) return reads;
    p.statement(stmt::kTakeLinkApartOnScreen);
    read_linked_transaction(p, link, counting);
    ++reads;
    link = p.tx.next_link;
  }
  return reads;
}

}  // namespace kx::test
