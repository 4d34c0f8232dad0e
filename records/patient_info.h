#pragma once
// Load patient information, the ZIP and INSURE lookups and the display name.

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/program.h"

namespace kx {

// Loads p.patient for master record `record` (patient number + 1) and resets the
// ledger totals. Sets the skip mark "*" for a deleted patient or one of another
// doctor than doctor_filter (when above 0).
void load_patient_information(Program& p, double record, int16_t doctor_filter);

// The text of the first "ZIP" record whose last five characters are zip_code,
// and of the first "INSURE" record whose first two are company_code; "" when
// none or on any error. See records/code_lookup.h for the scan and its index.
std::string zip_lookup(Program& p, std::string_view zip_code);
std::string insure_lookup(Program& p, std::string_view company_code);

// "DOE, JOHN" padded to 20 gives "JOHN DOE".
std::string display_name(std::string_view name);

// Counts one more member of the family chain being walked (members starts at
// 0). A chain cannot hold more members than the master file holds patients
// (p.files.patient_end): more means its links loop, and the walk would never
// end, so that throws RuntimeError naming the link p.patient.family_link.
void count_family_member(const Program& p, double& members);

// doctor-middle-patient, plain numbers: 3-1-245.
std::string patient_account_number(int doctor, int middle, double patient);

}  // namespace kx
