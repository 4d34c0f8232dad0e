#pragma once
// Test practices, all written by kxdata's writer: small helpers that make the
// patients and practices tests need, and write them into a folder.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/values/charset.h"
#include "tools/kxdata/practice.h"

namespace kx::test {

// A patient with the name, doctor, list date (MMDDYY) and medical record
// number in their places, ZIP 00000 and telephone 555-0100; no insured, no
// policies, no transactions, no family.
kxdata::Patient patient(std::string_view name, int doctor = 3, std::string_view list_date = "010292",
                        std::string_view medical_record = "");

// A charge of its own in TRANSRC2 with its code, description and open amount.
kxdata::Transaction own_charge(std::string_view date, std::string_view code,
                               std::string_view description, double amount, double open = 0);
// The same of code 99213, OFFICE VISIT.
kxdata::Transaction charge(std::string_view date, double amount, double open = 0);
// A payment in TRANSRC2: code PMT, the type stored after the doctor.
kxdata::Transaction own_payment(std::string_view date, double amount, int type,
                                std::string_view description = "CHECK");
// A payment of the type in PAYMENTS.
kxdata::Transaction payment(std::string_view date, double amount, int type = 1);
// A charge priced by RVS record 1 in TRANSREC.
kxdata::Transaction rvs_charge(std::string_view date, int units = 1, double open = 0);
// The transaction with its next link stored as given in place of the chain's
// (a link planted to another file or past a file's end).
kxdata::Transaction with_next(kxdata::Transaction t, std::string_view next);
// The transaction of the doctor given in place of its patient's.
kxdata::Transaction with_doctor(kxdata::Transaction t, int doctor);

// A deleted patient: its master record holds only the deletion mark.
kxdata::Patient deleted_patient();

// The patients (patients[k] is patient k + 1, master record k + 2) with the
// middle number, no name index and no context record.
kxdata::Practice practice_of(std::vector<kxdata::Patient> patients, int middle_number = 1);

// A practice of no patient holding the transactions, written in order as one
// chain of their own (a next link given breaks it there), each of doctor 1
// unless given, and the fee schedule (RVS).
kxdata::Practice loose_practice(std::vector<kxdata::Transaction> transactions,
                                std::vector<kxdata::Procedure> fees = {});

// The name index as a test gives it: no CONTROL file and no group file.
kxdata::NameIndex no_name_index();

// Writes every file of the practice into dir (with or without trailing "/").
void write_practice(const std::string& dir, const kxdata::Practice& practice);

// The demonstration practice as `kxdata demo --date kDemoDate` builds it,
// its texts stored in the code page named.
kxdata::Practice demo_practice(const std::string& code_page = kDefaultCodePage);

// The practice as a shared installation: context field 14 holds 2, so the
// program takes the lock in DRGLOCK (free, "0", unless the practice says).
kxdata::Practice shared(kxdata::Practice practice);

// The context files TMPV1 to TMPVn of n workstations sharing the practice in
// dir, each with its own id, as `kxdata workstations n dir` writes them.
void write_workstations(const std::string& dir, int n);

// One index group line: the 30-character list text, the doctor in two
// characters, the patient number in five digits.
std::string index_line(std::string_view text, int doctor, int patient);

}  // namespace kx::test
