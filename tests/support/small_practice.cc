/*
 * Writes a small practice record by record through the program's own RecordFile and layouts.
 * master_text composes one patient's master text, and write_practice stores such texts after a
 * header record and creates the other patient files empty. The name index is separate:
 * write_control and write_index_group add it, the latter from lines made by index_line. File names
 * are appended directly to dir, so dir must end in "/".
 */
#include "tests/support/small_practice.h"

#include "records/layouts.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"

namespace kx::test {

namespace pm = layout::pmas;

std::string master_text(std::string_view name, int doctor, std::string_view list_date,
                        std::string_view medical_record) {
  std::string text;
  layout::put(text, pm::kName, name);
  layout::put(text, pm::kZipField, "  00000");
  layout::put(text, pm::kListDate, list_date);
  layout::put(text, pm::kTelephone, "   555-0100");
  layout::put(text, pm::kInsured1Code, "0");
  layout::put(text, pm::kInsuredLink, "000000");
  layout::put(text, pm::kInsured2Code, "0");
  layout::put(text, pm::kPolicyCount, "0");
  layout::put(text, pm::kPolicyLink, "000000");
  layout::put(text, pm::kMedicalRecord, medical_record);
  // The doctor takes two columns, right-aligned: 3 is stored as " 3".
  std::string doc = std::to_string(doctor);
  if (doc.size() < 2) doc = " " + doc;
  layout::put(text, pm::kDoctor, doc);
  layout::put(text, pm::kFirstLink, "0000000");
  layout::put(text, pm::kFamilyLink, "000000");
  layout::put(text, pm::kHeadLink, "000000");
  return text;
}

void write_practice(const std::string& dir, const std::vector<std::string>& masters,
                    int middle_number) {
  FakeRuntime rt("/");
  RecordFile pmas = RecordFile::create(rt, dir + "PMAS", layout::kPmas.reclen);
  // Record 1 is the header, and its third value is the record number after the last master: three
  // masters fill records 2 to 4, so it holds 5.
  pmas.write(1, pm::kHeaderFields,
             {int16_t{0}, static_cast<int16_t>(middle_number),
              static_cast<double>(masters.size() + 2), 1.0, 1.0, 1.0});
  for (size_t k = 0; k < masters.size(); ++k) {
    // masters[0] is patient 1 and goes to record 2, as record 1 is taken by the header.
    pmas.write(static_cast<double>(k + 2), layout::kTextFields, {masters[k]});
  }
  pmas.close();
  for (const auto& f : layout::kPatientFileSet) {
    // PMAS is already written and must not be created again over its records.
    if (f.name == layout::kPmas.name) continue;
    RecordFile::create(rt, dir + std::string(f.name), f.reclen).close();
  }
}

void write_control(const std::string& dir, int indexed) {
  std::string text;
  for (int k = 0; k < 17; ++k) text += "1\r\n";
  text += std::to_string(indexed) + "\r\n";
  write_text_file(dir + "CONTROL", text);
}

std::string index_line(std::string_view text, int doctor, int patient) {
  std::string line;
  layout::put(line, layout::name_index::kText, text);
  std::string doc = std::to_string(doctor);
  if (doc.size() < 2) doc = " " + doc;
  layout::put(line, layout::name_index::kDoctor, doc);
  return line + zero_padded(patient, 5);
}

void write_index_group(const std::string& dir, const std::string& group,
                       const std::vector<std::string>& lines) {
  std::string text;
  // Each line ends in CR LF, the last one too; an empty list gives an empty file.
  for (const auto& line : lines) text += line + "\r\n";
  write_text_file(dir + group, text);
}

}  // namespace kx::test
