#pragma once
// A statement number: the fixed number of a step that can fail, shown by an
// error report (" ERROR IN LINE " and the number) and handed to the suite's
// error program in context field 4. The numbers themselves are named once per
// subsystem, in namespace kx::stmt (frame/statements.h, records/statements.h,
// ledger/statements.h, screens/statements.h); a step records one with
// statement() (of a Session, a RecordsAccess or a LedgerAccess) before it starts.

namespace kx {

// Made only from a number written out on purpose: a bare int is no Statement,
// so a step cannot pass a count or a record number where its number belongs.
struct Statement {
  constexpr explicit Statement(int n) : number(n) {}
  int number;
};

}  // namespace kx
