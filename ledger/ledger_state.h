#pragma once
// Values of the ledger engine: the current transaction (with the state of the
// chain walk) and the ledger totals.

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// What read_linked_transaction keeps of the walk it is following, to end a
// chain that loops (ledger/readers.h). Brent's cycle test: a saved link that
// moves on after 1, 2, 4, 8 ... reads.
// A fresh guard (saved empty) means no walk is being followed; a damaged
// chain resets it so that the next walk starts afresh.
struct ChainGuard {
  std::string saved;      // link the walk compares each new link with ("" none)
  long power = 1;         // reads until the saved link moves on
  long since_saved = 0;   // reads since it last moved
};

// Filled by the transaction readers; fields a reader does not set keep the
// values of the previous transaction.
struct CurrentTransaction {
  std::string date;
  std::string code;
  std::string description;
  double amount = 0;       // signed: charges positive, payments negative
  int16_t units = 0;
  std::string provider;
  int16_t doctor = 0;
  int16_t payment_type = 0;  // 0 for a charge
  double open_amount = 0;
  std::string next_link;
  bool skipped = false;
  std::string type_name;
  ChainGuard guard;       // not a transaction field: the state of the chain walk
};

// Money of the ledger being shown. family_running and member_balance sum the
// counted amounts; the five buckets age the open charges of the member in
// work and the fam_ fields gather those of the members before; aged_total
// minus family_running is the member's unapplied credit. family_flag is 1 once
// a family member was loaded.
struct LedgerTotals {
  double family_running = 0;
  double member_balance = 0;
  double aged_total = 0;
  double current = 0, d31_60 = 0, d61_90 = 0, d91_120 = 0, over120 = 0;
  double unapplied_credit = 0;
  double fam_current = 0, fam_31_60 = 0, fam_61_90 = 0, fam_91_120 = 0, fam_over120 = 0;
  double fam_credit = 0;
  int16_t family_flag = 0;
  double running_balance = 0;  // after the ledger line read last (ledger/walk.h)
};

}  // namespace kx
