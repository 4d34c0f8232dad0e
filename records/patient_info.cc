#include "records/patient_info.h"

#include <algorithm>

#include "records/code_lookup.h"
#include "records/layouts.h"
#include "records/statements.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"

namespace kx {

namespace L = layout;

namespace {

// The text refers to the file's buffer until its next read.
std::string_view read_text(RecordFile& f, double record) { return f.read_text(record); }

double number_at(std::string_view text, L::Span s) { return numeric_value(L::view(text, s)); }

std::string translate_assignment(const std::string& c) {
  if (c == "Y") return "Yes";
  if (c == "N") return "No";
  if (c == "H") return "Hosp";
  return c;
}

void read_policy(const RecordsAccess& p, Statement statement, double record, Policy& policy) {
  p.statement(statement);
  const std::string_view r = read_text(p.files.resparty, record);
  policy.company_code.assign(L::view(r, L::resparty::kCompany));
  policy.policy_number.assign(L::view(r, L::resparty::kPolicy));
  policy.assignment = translate_assignment(L::last_char(r));
}

// A ZIP record is found by its last five characters, an INSURE record by its
// first two.
constexpr CodeLookup kZipLookup{L::kZip, stmt::kOpenZip, stmt::kReadZip, stmt::kCloseZip,
                                CodeLookup::CodeAt::kLast, L::zip::kCodeLength};
constexpr CodeLookup kInsureLookup{L::kInsure, stmt::kOpenInsure, stmt::kReadInsure,
                                   stmt::kCloseInsure, CodeLookup::CodeAt::kFirst,
                                   static_cast<size_t>(L::insure::kCompany.length)};

std::string_view zip_text(const RecordsAccess& p, std::string_view zip_code) {
  return code_lookup(p, p.lookups.zip, kZipLookup, zip_code);
}

std::string_view insure_text(const RecordsAccess& p, std::string_view company_code) {
  return code_lookup(p, p.lookups.insure, kInsureLookup, company_code);
}

// City line from a ZIP field: "Z" + RESPARTY record of a city line, otherwise
// the ZIP lookup of its last five characters.
// The text is a view of the record or of the lookup's storage, valid until
// the next read of either.
std::string_view city_line_of(const RecordsAccess& p, const std::string& zip_field, Statement statement) {
  if (!zip_field.empty() && zip_field[0] == L::zip_field::kCityLineMark) {
    p.statement(statement);
    return read_text(p.files.resparty,
                     numeric_value(L::last(zip_field, L::zip_field::kCityRecordDigits)));
  }
  return zip_text(p, L::last(zip_field, L::zip_field::kCodeLength));
}

// As a new Insured or Policy is, keeping the room of its texts.
void empty(Insured& i) {
  i.name.clear();
  i.address.clear();
  i.zip_field.clear();
  i.city_line.clear();
}

void empty(Policy& policy) {
  policy.company_code.clear();
  policy.insurance_line.clear();
  policy.policy_number.clear();
  policy.assignment.assign(Policy{}.assignment);
}

void insured_city_line(const RecordsAccess& p, Insured& ins, Statement statement) {
  if (ins.zip_field.empty()) {
    ins.city_line.clear();
  } else if (ins.zip_field == p.patient.zip_field) {
    ins.city_line.assign(p.patient.city_line);
  } else {
    ins.city_line.assign(city_line_of(p, ins.zip_field, statement));
  }
}

}  // namespace

namespace {

// The master fields the ledger's walk reads: name, doctor, links.
void take_ledger_fields(const RecordsAccess& p, std::string_view m) {
  PatientInfo& pi = p.patient;
  pi.name.assign(L::view(m, L::pmas::kName));
  pi.doctor = to_int16(number_at(m, L::pmas::kDoctor));
  pi.first_link.assign(L::view(m, L::pmas::kFirstLink));
  pi.family_link = number_at(m, L::pmas::kFamilyLink);
  pi.head_link = number_at(m, L::pmas::kHeadLink);
  p.statement(stmt::kDisplayName);
  pi.display_name = display_name(pi.name);
}

}  // namespace

void load_ledger_patient(const RecordsAccess& p, double record, int16_t doctor_filter) {
  PatientInfo& pi = p.patient;
  p.statement(stmt::kReadMaster);
  pi.skip_mark.assign(read_text(p.files.pmas, record));
  const std::string_view m = pi.skip_mark;
  if (m == L::pmas::kDeleted) return;
  take_ledger_fields(p, m);
  if (doctor_filter > 0 && doctor_filter != pi.doctor) pi.skip_mark = L::pmas::kDeleted;
}

void load_patient_information(const RecordsAccess& p, double record, int16_t doctor_filter) {
  PatientInfo& pi = p.patient;
  // Only what a patient may lack is emptied; the rest is replaced from the
  // master text. A deleted patient thus leaves the identification of the
  // patient last loaded in place, which the option menu shows.
  empty(pi.insured1);
  empty(pi.insured2);
  empty(pi.policy1);
  empty(pi.policy2);
  pi.city_line.clear();
  pi.head_text.clear();

  p.statement(stmt::kReadMaster);
  // The master text is kept in skip_mark (which holds it as read) while the
  // patient is loaded: later reads of PMAS reuse the file's buffer.
  pi.skip_mark.assign(read_text(p.files.pmas, record));
  const std::string_view m = pi.skip_mark;
  if (m == L::pmas::kDeleted) return;

  pi.address.assign(L::view(m, L::pmas::kAddress));
  pi.zip_field.assign(L::view(m, L::pmas::kZipField));
  const std::string_view phone = L::view(m, L::pmas::kTelephone);
  pi.medical_record.assign(L::view(m, L::pmas::kMedicalRecord));
  take_ledger_fields(p, m);
  if (doctor_filter > 0 && doctor_filter != pi.doctor) {
    pi.skip_mark = L::pmas::kDeleted;
    return;
  }

  if (pi.head_link > 0) {
    p.statement(stmt::kReadHeadOfAccount);
    const std::string_view head = read_text(p.files.pmas, pi.head_link);
    const int head_doctor = to_int16(number_at(head, L::pmas::kDoctor));
    // Built in the text's own room: its pieces are short strings.
    std::string& t = pi.head_text;
    t.assign(" Head of Acct: ").append(display_name(L::view(head, L::pmas::kName))).append(" ");
    t.append(patient_account_number(head_doctor, p.files.middle_number, L::pmas::patient_of(pi.head_link)));
    t.append(" ");
  }

  const std::string number = L::last(phone, L::telephone::kNumberLength);
  if (phone.empty() || phone[0] == ' ')
    pi.telephone = number;
  else
    pi.telephone = L::get(phone, L::telephone::kAreaCode) + " " + number;

  const std::string_view policies = L::view(m, L::pmas::kPolicyCount);
  if (policies != "0") {
    // Insured #1, and where insured #2's record is found.
    const std::string_view code1 = L::view(m, L::pmas::kInsured1Code);
    const double link = number_at(m, L::pmas::kInsuredLink);
    double insured2_record = 0;
    bool insured2_known = true;
    if (code1 == L::insured_code::kPatient) {
      pi.insured1.name = "SAME  ";
      insured2_record = link;
    } else if (code1 == L::insured_code::kResparty) {
      p.statement(stmt::kReadInsured1Resparty);
      const std::string_view r = read_text(p.files.resparty, link);
      pi.insured1.name.assign(L::view(r, L::resparty::kName));
      pi.insured1.address = pi.address;
      pi.insured1.zip_field = pi.zip_field;
      insured2_record = number_at(r, L::resparty::kInsured2Link);
    } else if (code1 == L::insured_code::kRespart2) {
      p.statement(stmt::kReadInsured1Respart2);
      const std::string_view r = read_text(p.files.respart2, link);
      pi.insured1.name.assign(L::view(r, L::respart2::kName));
      pi.insured1.address.assign(L::view(r, L::respart2::kAddress));
      pi.insured1.zip_field.assign(L::view(r, L::respart2::kZipField));
      insured2_record = number_at(r, L::respart2::kInsured2Link);
    } else {
      // An unknown source code: nothing is known of insured #1, and so
      // nothing of where insured #2 would be.
      insured2_known = false;
    }

    const std::string_view code2 = L::view(m, L::pmas::kInsured2Code);
    if (insured2_known && code2 == L::insured_code::kResparty) {
      p.statement(stmt::kReadInsured2Resparty);
      const std::string_view r = read_text(p.files.resparty, insured2_record);
      pi.insured2.name.assign(L::view(r, L::resparty::kName));
      pi.insured2.address = pi.address;
      pi.insured2.zip_field = pi.zip_field;
    } else if (insured2_known && code2 == L::insured_code::kRespart2) {
      p.statement(stmt::kReadInsured2Respart2);
      const std::string_view r = read_text(p.files.respart2, insured2_record);
      pi.insured2.name.assign(L::view(r, L::respart2::kName));
      pi.insured2.address.assign(L::view(r, L::respart2::kAddress));
      pi.insured2.zip_field.assign(L::view(r, L::respart2::kZipField));
    }

    const double policy_link = number_at(m, L::pmas::kPolicyLink);
    read_policy(p, stmt::kReadPolicy1, policy_link, pi.policy1);
    if (policies == "2") read_policy(p, stmt::kReadPolicy2, policy_link + 1, pi.policy2);
    pi.policy1.insurance_line.assign(insure_text(p, pi.policy1.company_code));
    if (policies == "2") pi.policy2.insurance_line.assign(insure_text(p, pi.policy2.company_code));
  }

  pi.city_line.assign(city_line_of(p, pi.zip_field, stmt::kReadCityLine));
  insured_city_line(p, pi.insured1, stmt::kReadInsured1CityLine);
  insured_city_line(p, pi.insured2, stmt::kReadInsured2CityLine);
}

std::string zip_lookup(const RecordsAccess& p, std::string_view zip_code) {
  return std::string(zip_text(p, zip_code));
}

std::string insure_lookup(const RecordsAccess& p, std::string_view company_code) {
  return std::string(insure_text(p, company_code));
}

std::string display_name(std::string_view name) {
  constexpr size_t kWidth = L::pmas::kName.length;
  std::string_view t = name;
  if (name.size() >= kWidth) {  // a shorter text is taken whole
    t = name.substr(0, kWidth);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  }
  const size_t comma = t.find(',');
  if (comma == std::string_view::npos) return std::string(t);
  const std::string_view first = comma + 2 < t.size() ? t.substr(comma + 2, kWidth) : std::string_view();
  const std::string_view last = t.substr(0, comma);
  std::string out;
  out.reserve(first.size() + 1 + last.size());
  out.append(first).append(" ").append(last);
  return out;
}

std::string patient_account_number(int doctor, int middle, double patient) {
  return string_form(doctor) + "-" + string_form(middle) + "-" + string_form(patient);
}

void count_family_member(const RecordsAccess& p, double& members) {
  if (++members > p.files.patient_end) {
    throw RuntimeError("Damaged family chain: member link " +
                       string_form(p.patient.family_link) + " loops back");
  }
}

}  // namespace kx
