#pragma once
// The demonstration practice and large synthetic practices.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kxdata/practice.h"

namespace kxdata {

// The demonstration practice as a description, its dates counted back from
// working_date (MMDDYY), so that every aging bucket holds money.
// working_date must be six digits (its year taken as 20YY); the same date
// always gives the same description. Throws std::invalid_argument or
// std::out_of_range for a date that is not.
nlohmann::json demo_description(const std::string& working_date);

struct GenerateOptions {
  long patients = 1000;
  int transactions = 6;        // per patient (average)
  double family_share = 0.2;   // share of patients that are family members
  long zip_records = 32000;
  long insure_records = 200;
  // Patients' ZIP codes: this share comes from the first 40 ZIP records (the
  // office's own area, entered first), the rest from anywhere in the file.
  double local_share = 0.9;
  uint64_t seed = 1;
  std::string working_date;    // "" today
};

// A large synthetic practice, the same for the same options.
// Its dates count back from working_date, or from today when that is "";
// a working_date given must be six digits (std::invalid_argument or
// std::out_of_range otherwise).
Practice generate_practice(const GenerateOptions& options);

}  // namespace kxdata
