#pragma once
// Small practices written straight into a folder for flow tests: PMAS with its
// header and master texts, the other files of the patient file set (empty), the
// name index (CONTROL and group files).

#include <string>
#include <string_view>
#include <vector>

namespace kx::test {

// A master text with the name, list date (MMDDYY), doctor and medical record
// number in their places; no insured, no policies, no transactions, no family.
std::string master_text(std::string_view name, int doctor = 3, std::string_view list_date = "010292",
                        std::string_view medical_record = "");

// Writes the patient file set into dir (with trailing "/"): PMAS record 1 is the
// header (middle number, patient end mark = masters + 2), record k + 2 holds
// masters[k] (patient k + 1); the other six files are written empty.
void write_practice(const std::string& dir, const std::vector<std::string>& masters,
                    int middle_number = 1);

// CONTROL giving the indexed patient count `indexed`.
void write_control(const std::string& dir, int indexed);

// One index group line: the 30-character list text, the doctor in two
// characters, the patient number in five digits.
std::string index_line(std::string_view text, int doctor, int patient);

// An index group file of the given lines.
void write_index_group(const std::string& dir, const std::string& group,
                       const std::vector<std::string>& lines);

}  // namespace kx::test
