#pragma once
// Load patient information, the ZIP and INSURE lookups and the display name.

#include <cstdint>
#include <string>
#include <string_view>

#include "records/records_access.h"

namespace kx {

// Loads p.patient for master record `record` (patient number + 1); a new
// patient's ledger starts from zero totals, which its caller resets
// (reset_ledger_totals). Sets the skip mark "*" for a deleted patient or one of another
// doctor than doctor_filter (when above 0).
// Needs the patient file set open. Changes p.patient,
// p.lookups (ZIP, INSURE) and the statement number (268, 708 to 839, the
// lookups'). A deleted patient keeps the identification of the one loaded
// before, only the insured, policies, city line and head text emptied; one
// of another doctor has his master fields and no more. Throws RuntimeError
// when a PMAS, RESPARTY or RESPART2 record cannot be read; the ZIP and INSURE
// lookups never throw.
void load_patient_information(const RecordsAccess& p, double record, int16_t doctor_filter);

// Loads only what the ledger's walk of the patient needs, for a reader of the
// figures that shows no header (the aging of the receivables): the master
// record's name, display name, doctor, first transaction link, family and
// head links; the skip mark as
// load_patient_information sets it. Statements 708 and 268. Throws
// RuntimeError when the PMAS record cannot be read.
void load_ledger_patient(const RecordsAccess& p, double record, int16_t doctor_filter);

// The text of the first "ZIP" record whose last five characters are zip_code,
// and of the first "INSURE" record whose first two are company_code; "" when
// none or on any error. See records/code_lookup.h for the scan and its index.
// Each changes only its index in p.lookups and the statement number (310-318,
// 323-332); neither throws.
std::string zip_lookup(const RecordsAccess& p, std::string_view zip_code);
std::string insure_lookup(const RecordsAccess& p, std::string_view company_code);

// "DOE, JOHN" padded to 20 gives "JOHN DOE".
// Pure; throws nothing.
std::string display_name(std::string_view name);

// Counts one more member of the family chain being walked (members starts at
// 0). A chain cannot hold more members than the master file holds patients
// (p.files.patient_end): more means its links loop, and the walk would never
// end, so that throws RuntimeError naming the link p.patient.family_link.
// Reads p.files.patient_end and p.patient.family_link; changes only members.
void count_family_member(const RecordsAccess& p, double& members);

// doctor-middle-patient, plain numbers: 3-1-245.
// Pure; throws nothing.
std::string patient_account_number(int doctor, int middle, double patient);

}  // namespace kx
