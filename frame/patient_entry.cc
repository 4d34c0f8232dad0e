/*
 * Sorts a typed entry into a name, a patient number, an account or nothing usable. Blanks and one
 * action letter come off the ends first, then take_digits eats the rest from the front, and a
 * number or account counts only when no character is left over. "12-3-45v" gives action V, doctor
 * 12, middle 3, patient 45.
 */
#include "frame/patient_entry.h"

#include <cstdlib>

#include "runtime/values/text.h"

namespace kx {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The run of digits at the start of text, taken off it; false when there is none.
bool take_digits(std::string_view& text, double& value) {
  size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  if (n == 0) return false;
  // Only the digits are copied out: strtod on the whole text would read "5E1" as 50.
  value = std::strtod(std::string(text.substr(0, n)).c_str(), nullptr);
  text.remove_prefix(n);
  return true;
}

char action_letter(char c) {
  switch (c) {
    case 'V': case 'v': return 'V';
    case 'P': case 'p': return 'P';
    case 'C': case 'c': return 'C';
    default: return 0;
  }
}

}  // namespace

PatientEntry read_patient_entry(std::string_view entry) {
  PatientEntry e;
  if (numeric_value(entry) == 0) return e;  // a name, also one beginning with 0
  // From here each early return refuses the entry; action may already be set then, as for "12XV".
  e.kind = PatientEntry::Kind::kNone;
  while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
  while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
  if (!entry.empty() && action_letter(entry.back()) != 0) {
    e.action = action_letter(entry.back());
    // Blanks are not trimmed again, so "12 V" leaves "12 " and names no patient.
    entry.remove_suffix(1);
  }
  double first = 0;
  if (!take_digits(entry, first)) return e;
  if (entry.empty()) {
    e.kind = PatientEntry::Kind::kNumber;
    e.patient = first;
    return e;
  }
  double middle = 0, patient = 0;
  if (entry.front() != '-') return e;
  entry.remove_prefix(1);
  if (!take_digits(entry, middle) || entry.empty() || entry.front() != '-') return e;
  entry.remove_prefix(1);
  if (!take_digits(entry, patient) || !entry.empty()) return e;
  e.kind = PatientEntry::Kind::kAccount;
  e.doctor = first;
  e.middle = middle;
  e.patient = patient;
  return e;
}

}  // namespace kx
