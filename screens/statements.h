#pragma once
// Statement numbers of the printed ledger, the doctor selection and the list
// batch.

#include "records/statement.h"

namespace kx::stmt {

// The printer's own steps: a destination that cannot be opened, a write that
// fails while the ledger prints, a job the spooler fails at its end.
inline constexpr Statement kPrinterOn{1130};
inline constexpr Statement kPrinterWrite{1131};
inline constexpr Statement kPrinterOff{1132};

// The doctor selection (DOCTORS).
inline constexpr Statement kOpenDoctors{473};
inline constexpr Statement kReadDoctor{474};
inline constexpr Statement kCloseDoctors{475};

// The list batch: DBLIST shown with the list names, then the list printed.
inline constexpr Statement kOpenDblist{1188};
inline constexpr Statement kReadDblist{1191};
inline constexpr Statement kCloseDblist{1194};
inline constexpr Statement kOpenList{1380};
inline constexpr Statement kReadList{1383};
inline constexpr Statement kCloseList{1390};

}  // namespace kx::stmt
