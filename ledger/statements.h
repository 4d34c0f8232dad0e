#pragma once
// Statement numbers of the ledger engine and the screen ledger: dates, the
// transaction readers, the page tables and loading a family member.

#include "records/statement.h"

namespace kx::stmt {

// The date conversions (ledger/dates.h), recorded by the step that uses them.
inline constexpr Statement kDateKey{190};
inline constexpr Statement kDisplayForm{192};
// The span end date; its last step takes the year of the start date.
inline constexpr Statement kSpanEndDate{234};

// The transaction readers.
inline constexpr Statement kReadTransrec{383};
inline constexpr Statement kReadRvs{387};
inline constexpr Statement kReadTransrc2{403};
inline constexpr Statement kTakePaymentType{412};
inline constexpr Statement kReadPayments{427};

// Taking a link apart, in the walk of each ledger.
inline constexpr Statement kTakeLinkApartOnScreen{1004};
inline constexpr Statement kTakeLinkApartOnPaper{1127};

// The screen ledger's page tables.
inline constexpr Statement kStoreFirstPageStart{972};
inline constexpr Statement kStorePageLink{1016};
inline constexpr Statement kStorePageBalance{1017};
inline constexpr Statement kLoadPageStart{1058};
inline constexpr Statement kEmptyPageTables{949};

// Loading a family member (screen and paper).
inline constexpr Statement kReadFamilyMember{1062};
inline constexpr Statement kTakeFamilyLink{1064};
inline constexpr Statement kTakeMemberFirstLink{1065};
inline constexpr Statement kTakeMemberDoctor{1066};

}  // namespace kx::stmt
