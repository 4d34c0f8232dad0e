#pragma once
// Statement numbers of the patient records: the file set, patient information
// and its lookups, the search, the lock, the ledger note and the
// statement-sent note.

#include "records/statement.h"

namespace kx::stmt {

// The patient file set.
inline constexpr Statement kOpenPmas{683};
inline constexpr Statement kReadPmasHeader{684};
inline constexpr Statement kOpenResparty{685};
inline constexpr Statement kOpenRespart2{686};
inline constexpr Statement kOpenTransrec{687};
inline constexpr Statement kOpenTransrc2{688};
inline constexpr Statement kOpenPayments{689};
inline constexpr Statement kOpenRvs{690};
inline constexpr Statement kClosePatientFileSet{693};

// Loading patient information.
inline constexpr Statement kReadMaster{708};
inline constexpr Statement kDisplayName{268};
inline constexpr Statement kReadHeadOfAccount{729};
inline constexpr Statement kReadInsured1Resparty{756};
inline constexpr Statement kReadInsured1Respart2{762};
inline constexpr Statement kReadInsured2Resparty{772};
inline constexpr Statement kReadInsured2Respart2{777};
inline constexpr Statement kReadPolicy1{783};
inline constexpr Statement kReadPolicy2{790};
inline constexpr Statement kReadCityLine{818};
inline constexpr Statement kReadInsured1CityLine{828};
inline constexpr Statement kReadInsured2CityLine{839};

// The ZIP and INSURE lookups: open, read, close.
inline constexpr Statement kOpenZip{310};
inline constexpr Statement kReadZip{313};
inline constexpr Statement kCloseZip{318};
inline constexpr Statement kOpenInsure{323};
inline constexpr Statement kReadInsure{326};
inline constexpr Statement kCloseInsure{332};

// The patient search: CONTROL and the name index group file.
inline constexpr Statement kOpenControl{1290};
inline constexpr Statement kReadIndexCounts{1292};
inline constexpr Statement kReadLastIndexCount{1295};
inline constexpr Statement kCloseControl{1296};
inline constexpr Statement kOpenIndexGroup{1309};
inline constexpr Statement kReadIndexLine{1312};
inline constexpr Statement kTakeIndexText{1316};
inline constexpr Statement kTakeIndexDoctor{1317};
inline constexpr Statement kStoreIndexEntry{1318};
inline constexpr Statement kCloseIndexGroup{1322};
// The patient search: the master scan, the single match and the choice list.
inline constexpr Statement kReadMasterInScan{631};
inline constexpr Statement kTakeMasterName{634};
inline constexpr Statement kTakeMasterDate{635};
inline constexpr Statement kTakeMasterDoctor{636};
inline constexpr Statement kStoreMasterEntry{637};
inline constexpr Statement kReturnSingleMatch{647};
inline constexpr Statement kWriteChoiceLine{654};

// The patient-file lock (DRGLOCK and the marker file).
inline constexpr Statement kOpenLock{1258};
inline constexpr Statement kReadLock{1259};
inline constexpr Statement kCloseLock{1264};
inline constexpr Statement kCreateMarker{1269};
inline constexpr Statement kWriteMarker{1270};
inline constexpr Statement kCloseMarker{1271};
inline constexpr Statement kOpenLockForCheck{1273};
inline constexpr Statement kReadLockForCheck{1274};
inline constexpr Statement kCloseLockForCheck{1275};
inline constexpr Statement kGiveLockBack{1280};
inline constexpr Statement kCloseLockGivenBack{1282};

// The ledger note: loading (PMAS2, PTNOTES), then writing a change.
inline constexpr Statement kOpenPmas2{1471};
inline constexpr Statement kReadPmas2{1472};
inline constexpr Statement kTakeNoteLink{1474};
inline constexpr Statement kOpenNotes{1477};
inline constexpr Statement kReadFirstNote{1478};
inline constexpr Statement kReadSecondNote{1480};
inline constexpr Statement kCloseNotes{1481};
// The notes header read, and the writes of the header and the note records.
inline constexpr Statement kWriteNotes{1445};
inline constexpr Statement kCloseWrittenNotes{1458};
inline constexpr Statement kWritePmas2{1459};
inline constexpr Statement kCloseWrittenPmas2{1462};

// The statement-sent note (UPS).
inline constexpr Statement kOpenUps{1502};
inline constexpr Statement kReadUps{1503};
inline constexpr Statement kCloseUps{1505};

}  // namespace kx::stmt
