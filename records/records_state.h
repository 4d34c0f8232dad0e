#pragma once
// Values of the patient records: the open file set and its header, the loaded
// patient information, the lookup indexes and the ledger note.

#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/files/cached_file.h"
#include "runtime/files/files.h"

namespace kx {

// The seven record files opened and closed together, and the PMAS header read
// when they were opened.
// open is true only while all seven files are open; the header values are
// those read at the last opening and stay after a close.
struct PatientFileSet {
  bool open = false;
  RecordFile pmas, resparty, respart2, transrec, transrc2, payments, rvs;
  int16_t middle_number = 0;  // account middle number
  double patient_end = 0;     // one past the highest master record in use
  double transrec_end = 0;
  double transrc2_end = 0;
  double payments_end = 0;
};

struct Insured {
  std::string name, address, zip_field, city_line;
};

// assignment is "Yes", "No", "Hosp", the stored character, or " " when the
// patient has no such policy.
struct Policy {
  std::string company_code, insurance_line, policy_number;
  std::string assignment = " ";
};

// What load patient information gathers for one patient.
// While skip_mark is "*" the fields are no whole patient: a deleted one
// leaves those of the patient loaded before, one of another doctor under the
// doctor filter lacks the head text, insured and policies.
struct PatientInfo {
  std::string skip_mark;      // the master text as read; "*" when skipped
  std::string name;           // as stored, last name first
  std::string display_name;
  std::string address;
  std::string zip_field;
  std::string city_line;
  std::string telephone;
  std::string medical_record;
  int16_t doctor = 0;
  std::string first_link;     // first transaction link
  double family_link = 0;
  double head_link = 0;
  std::string head_text;      // head-of-account text, "" when there is none
  // Loading a family member replaces display_name, first_link, family_link and
  // doctor with the member's and keeps the member's patient number here.
  double member_patient = 0;
  Insured insured1, insured2;
  Policy policy1, policy2;
};

// What a ZIP or INSURE lookup knows of its file: the first record of every
// code, valid only while the file's stamp stays the one it was built from.
// An index is built at the second lookup that finds the file with the same
// settled stamp; until then lookups scan.
// first is empty whenever stamp is none.
struct LookupIndex {
  // Hashes a code given as a view as it hashes the string, so that a lookup
  // needs no string of its own.
  struct CodeHash {
    using is_transparent = void;
    size_t operator()(std::string_view code) const { return std::hash<std::string_view>{}(code); }
  };
  std::string path;                     // the file described; "" none
  std::optional<FileStamp> seen;        // settled stamp at the last scan
  std::optional<FileStamp> stamp;       // stamp first was built from; none: no index
  // code -> text of its first record
  std::unordered_map<std::string, std::string, CodeHash, std::equal_to<>> first;
  CachedRecordFile file;                // the file, kept open between lookups
  std::string found;                    // the text a scan found last
};

// The lookups of every ledger: ZIP and INSURE with their indexes, and the
// notes index, the notes and statement dates (PMAS2, PTNOTES, UPS), each file
// kept open between uses and checked against its path at every use.
struct LookupCache {
  LookupIndex zip, insure;
  CachedRecordFile pmas2, ptnotes, ups;
  CachedRecordFile note_pending;  // looked at only for a note whose records lie apart
};

// The ledger note and statement-sent note last loaded.
struct LedgerNote {
  std::string line1, line2;
  double note_link = 0;
  double second_link = 0;
  std::string pmas2_text;
  std::string statement_note;  // "" or "Statement sent MM/DD/YY"
};

}  // namespace kx
