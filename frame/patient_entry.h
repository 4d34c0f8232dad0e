#pragma once
// What a patient entry names: the patient prompt's answer, the main menu's
// answer taken as one, or the answer at the search's choice list.

#include <string_view>

namespace kx {

struct PatientEntry {
  enum class Kind {
    kName,     // numeric value 0: the beginning of a name, for the search
    kNumber,   // a patient number
    kAccount,  // the account form: doctor-middle-patient
    kNone,     // a number with anything else in it: names no patient
  };
  Kind kind = Kind::kName;
  double patient = 0;  // kNumber, kAccount
  double doctor = 0;   // kAccount: the doctor number typed
  double middle = 0;   // kAccount: the account middle number typed
  char action = 0;     // 'V', 'P' or 'C' after the number (typed in either case); 0 for none
};

// Reads an entry. Blanks around it are left out. Digits make a patient
// number, three runs of digits joined by "-" the account form; either may end
// in one action letter V, P or C, in either case. An entry whose numeric
// value is 0 is a name; any other entry names no patient, whatever its
// numeric value: "6ZZ", "5E1", "-3", "6.0".
// Pure; throws nothing.
PatientEntry read_patient_entry(std::string_view entry);

}  // namespace kx
