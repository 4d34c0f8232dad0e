/*
 * Builds practices in memory as plain kxdata values and leaves the bytes on disk to kxdata's own
 * writer. The helpers take and return values, so calls nest, as in with_doctor(charge("010292",
 * 50), 2). Patients go through practice_of, transactions without a patient through loose_practice,
 * which starts from it; files appear only once write_practice or write_workstations is called.
 */
#include "tests/support/practice.h"

#include <sstream>
#include <utility>

#include "records/layouts.h"
#include "records/context.h"
#include "runtime/values/text.h"
#include "tests/support/fixture.h"
#include "tools/kxdata/describe.h"
#include "tools/kxdata/synth.h"
#include "tools/kxdata/workstations.h"
#include "tools/kxdata/writer.h"

namespace kx::test {

kxdata::Patient patient(std::string_view name, int doctor, std::string_view list_date,
                        std::string_view medical_record) {
  kxdata::Patient pt;
  pt.name = name;
  pt.doctor = doctor;
  pt.list_date = list_date;
  pt.medical_record = medical_record;
  pt.zip.code = "00000";
  pt.phone = "555-0100";
  return pt;
}

kxdata::Transaction own_charge(std::string_view date, std::string_view code,
                               std::string_view description, double amount, double open) {
  return {.file = kxdata::Transaction::kTransrc2, .date = std::string(date),
          .code = std::string(code), .description = std::string(description), .amount = amount,
          .open = open};
}

kxdata::Transaction charge(std::string_view date, double amount, double open) {
  return own_charge(date, "99213", "OFFICE VISIT", amount, open);
}

kxdata::Transaction own_payment(std::string_view date, double amount, int type,
                                std::string_view description) {
  // TRANSRC2 takes charges too, so the payment flag tells this one apart; payment() leaves it
  // unset because its file already says so.
  return {.file = kxdata::Transaction::kTransrc2, .date = std::string(date), .payment = true,
          .description = std::string(description), .amount = amount, .type = type};
}

kxdata::Transaction payment(std::string_view date, double amount, int type) {
  return {.file = kxdata::Transaction::kPayments, .date = std::string(date), .amount = amount,
          .type = type};
}

kxdata::Transaction rvs_charge(std::string_view date, int units, double open) {
  // No amount is given: the price comes from fee record 1, so the practice needs at least one
  // entry in procedures.
  return {.file = kxdata::Transaction::kTransrec, .date = std::string(date), .procedure = 1,
          .open = open, .units = units};
}

kxdata::Transaction with_next(kxdata::Transaction t, std::string_view next) {
  t.next = std::string(next);
  return t;
}

kxdata::Transaction with_doctor(kxdata::Transaction t, int doctor) {
  t.doctor = doctor;
  return t;
}

kxdata::Patient deleted_patient() {
  kxdata::Patient pt;
  pt.deleted = true;
  return pt;
}

kxdata::NameIndex no_name_index() {
  kxdata::NameIndex index;
  index.control = false;
  return index;
}

kxdata::Practice practice_of(std::vector<kxdata::Patient> patients, int middle_number) {
  kxdata::Practice pr;
  // The middle number is narrowed to 16 bits, so values above 32767 do not survive.
  pr.middle_number = static_cast<int16_t>(middle_number);
  pr.patients = std::move(patients);
  pr.name_index = no_name_index();
  pr.context.write = false;
  return pr;
}

kxdata::Practice loose_practice(std::vector<kxdata::Transaction> transactions,
                                std::vector<kxdata::Procedure> fees) {
  kxdata::Practice pr = practice_of({});
  // Doctor 0 means none was given, and here there is no patient to supply one. The loop must run
  // before the vector is moved away below.
  for (kxdata::Transaction& t : transactions)
    if (t.doctor == 0) t.doctor = 1;
  pr.loose_transactions = std::move(transactions);
  pr.procedures = std::move(fees);
  return pr;
}

void write_practice(const std::string& dir, const kxdata::Practice& practice) {
  kxdata::write_practice_files(practice, dir);
}

kxdata::Practice demo_practice(const std::string& code_page) {
  return kxdata::read_description(kxdata::demo_description(kDemoDate), code_page);
}

kxdata::Practice shared(kxdata::Practice practice) {
  // Only the field changes: context.write stays as it was, so a practice from practice_of still
  // gets no context record unless the caller turns that on.
  practice.context.fields[ctx::kWorkstations.number] = int16_t{2};
  return practice;
}

void write_workstations(const std::string& dir, int n) {
  // Takes the writer's messages, which are then dropped.
  std::ostringstream said;
  kxdata::write_workstation_contexts(dir, n, said);
}

std::string index_line(std::string_view text, int doctor, int patient) {
  std::string line;
  layout::put(line, layout::name_index::kText, text);
  std::string doc = std::to_string(doctor);
  // Right-aligns a one-digit doctor: 3 becomes " 3", while 12 stays as it is. Patient 45 then ends
  // the line as "00045".
  if (doc.size() < 2) doc = " " + doc;
  layout::put(line, layout::name_index::kDoctor, doc);
  return line + zero_padded(patient, 5);
}

}  // namespace kx::test
