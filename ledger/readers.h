#pragma once
// The transaction readers: one record of TRANSREC, TRANSRC2 or PAYMENTS into
// the current transaction, with the selection filter and the totals.

#include <string_view>

#include "frame/program.h"

namespace kx {

void read_transrec(Program& p, double record, bool counting);
void read_transrc2(Program& p, double record, bool counting);
void read_payments(Program& p, double record, bool counting);

// Reads the transaction a link names with the matching reader. A damaged link
// (file digit not 0-2, record 0) is a runtime error naming the link.
void read_linked_transaction(Program& p, std::string_view link, bool counting);

void selection_filter(Program& p);
void payment_type_lookup(Program& p);

}  // namespace kx
