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

// A charge of its own in TRANSRC2 (code 99213, OFFICE VISIT) with its open
// amount.
kxdata::Transaction charge(std::string_view date, double amount, double open = 0);
// A payment of type 1 in PAYMENTS.
kxdata::Transaction payment(std::string_view date, double amount);
// A charge priced by RVS record 1 in TRANSREC.
kxdata::Transaction rvs_charge(std::string_view date, int units = 1);
// The transaction with its next link stored as given in place of the chain's
// (a link planted to another file or past a file's end).
kxdata::Transaction with_next(kxdata::Transaction t, std::string_view next);

// A deleted patient: its master record holds only the deletion mark.
kxdata::Patient deleted_patient();

// The patients (patients[k] is patient k + 1, master record k + 2) with the
// middle number, no name index and no context record.
kxdata::Practice practice_of(std::vector<kxdata::Patient> patients, int middle_number = 1);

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

// One index group line: the 30-character list text, the doctor in two
// characters, the patient number in five digits.
std::string index_line(std::string_view text, int doctor, int patient);

}  // namespace kx::test
