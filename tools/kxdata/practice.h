#pragma once
// A practice as kxdata holds it before writing: patients, their insureds,
// policies, transactions and notes, and the reference files. Patients are
// numbered by their place (the first is patient 1) and refer to one another by
// number; the writer assigns every record and computes every link.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/values/value.h"

namespace kxdata {

// A ZIP field: a five-character ZIP code looked up in ZIP, or a city line kept
// in RESPARTY (the field then reads "Z" and its record number).
struct ZipRef {
  std::string code;       // used when city_line is empty
  std::string city_line;  // non-empty: a RESPARTY city-line record
  bool empty() const { return code.empty() && city_line.empty(); }
};

struct Insured {
  enum Kind { kPatient, kResparty, kRespart2 } kind = kPatient;
  std::string name;
  std::string address;  // RESPART2 only
  ZipRef zip;           // RESPART2 only
};

struct Policy {
  std::string company;     // two characters, the INSURE key
  std::string number;      // up to 15 characters
  std::string assignment;  // one character: "Y", "N", "H", " " ...
};

struct Transaction {
  enum File { kTransrec, kTransrc2, kPayments } file = kTransrec;
  std::string date;      // MMDDYY
  int days = 0;          // > 0: a date span MMDDYYnnn
  bool payment = false;  // TRANSRC2: a "PMT" record
  int procedure = 0;     // TRANSREC: RVS record number
  std::string code, description;  // TRANSRC2
  double amount = 0;     // TRANSRC2, PAYMENTS (stored positive)
  double open = 0;       // TRANSREC, TRANSRC2
  double spare = 0;
  int units = 1;
  int doctor = 0;        // 0: the patient's doctor
  int type = 0;          // payment type code (TRANSRC2 payments, PAYMENTS)
  std::optional<std::string> provider;  // stored provider text as given
  std::optional<std::string> next;      // stored next link as given, not the chain's
};

struct Patient {
  bool deleted = false;
  std::string id;  // name used by references in the description
  std::string name, address, list_date;
  ZipRef zip;
  std::string area_code, phone, medical_record;
  int doctor = 1;
  int head = 0;  // patient number of the head of the family account, 0 none
  std::vector<Insured> insured;  // 0 to 2
  std::vector<Policy> policies;  // 0 to 2
  std::vector<Transaction> transactions;
  bool has_note = false;
  std::string note1, note2;
  std::string statement_sent;  // MMDDYY, "" none
  // Stored fields as given, in place of those the writer makes: the doctor's
  // two characters, the first transaction link, the policy link, and the
  // family and head links (master record numbers).
  std::optional<std::string> doctor_field, first_link, policy_link;
  std::optional<long> family_link, head_link;
};

struct Procedure {
  std::string code, description;
  double fee = 0;
};

struct Doctor {
  std::string name;                // record 4n-3
  std::vector<std::string> lines;  // records 4n-2 .. 4n
};

// Directories of context fields 16-21, relative to the practice folder
// ("./" or "data/"), each ending in "/".
struct Directories {
  std::string programs = "./", reference = "./", patients = "./", transactions = "./",
              notes = "./", control = "./";
};

// The name index as given, not made from the patients: the group files named
// hold these lines as they stand (no other group file is written), and CONTROL
// gives every group's value as 1 (counting none of those lines) and the
// indexed count as its last value. Without `control` there is no CONTROL.
struct NameIndex {
  bool control = true;
  long indexed = 0;
  std::map<std::string, std::vector<std::string>> groups;  // group file, its lines
};

struct ContextSpec {
  bool write = true;
  std::string workstation = "1";
  std::string working_date;  // MMDDYY; "" means today
  bool absolute = false;     // directory fields as absolute paths
  std::map<int, kx::Value> fields;  // overrides by field number
};

struct Practice {
  int16_t middle_number = 1;
  int16_t header_unused = 0;
  std::vector<std::string> zip;     // ZIP records in order
  std::vector<std::string> insure;  // INSURE records in order
  std::vector<Procedure> procedures;
  std::vector<Doctor> doctors;
  std::vector<Patient> patients;
  // Records of the transaction files written before the patients', as one
  // chain of their own that no patient names (unless a stored link does),
  // each with its doctor as given.
  std::vector<Transaction> loose_transactions;
  long indexed = -1;                // indexed patient count; -1 all
  std::optional<NameIndex> name_index;  // the name index as given
  std::vector<std::pair<std::string, std::vector<long>>> lists;  // name, patient numbers
  bool has_ptnotes = false;  // PTNOTES also when no patient has a note
  bool has_dblist = false;
  std::vector<std::string> dblist;
  std::string lock = "0";
  Directories dirs;
  ContextSpec context;
};

}  // namespace kxdata
