/*
 * Reads a JSON description of a practice into a Practice, checking each value on the way and
 * throwing DescriptionError at the first one that does not fit. Small readers for texts, dates and
 * numbers serve the readers of patients, transactions and the context, and each is handed the JSON
 * path of its value so that the message can name the place. Patient ids and procedure codes become
 * record numbers through Refs, so read_description fills those maps before it reads what refers to
 * them. Texts are converted to the code page held in g_code_page, which is set only while a read
 * is running.
 */
#include "tools/kxdata/describe.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "records/context.h"
#include "records/layouts.h"
#include "runtime/values/charset.h"

namespace kxdata {

using nlohmann::json;
namespace L = kx::layout;

namespace {

// Does not return, so the checks below need no else branch: the code after a call to fail can rely
// on the condition it tested.
[[noreturn]] void fail(const std::string& path, const std::string& message) {
  throw DescriptionError(path + ": " + message);
}

// Extends a path by a key: "patients[2]" and "zip" give "patients[2].zip". At the top level the
// path is empty and the key stands alone, without a leading dot.
std::string at(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}
// Counts from 0 as JSON does, while record numbers count from 1: the entry shown as patients[2] is
// patient 3.
std::string at(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// The default takes in the JSON library's separate types for signed, unsigned and floating
// numbers.
const char* type_name(const json& j) {
  switch (j.type()) {
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "true or false";
    case json::value_t::null: return "null";
    default: return "a number";
  }
}

// A key outside the allowed list is an error, so a misspelled optional key is reported and not
// silently passed over. A new key has to be added to the caller's list as well as to the code that
// reads it.
void expect_object(const json& j, const std::string& path,
                   std::initializer_list<std::string_view> allowed) {
  if (!j.is_object()) fail(path.empty() ? "(top level)" : path, std::string("expected an object, found ") + type_name(j));
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
      fail(at(path, it.key()), "unknown key");
  }
}

// Hands back the same array, so a caller can check it and bind it in one line; the reference lasts
// only as long as the document.
const json& expect_array(const json& j, const std::string& path, size_t max) {
  if (!j.is_array()) fail(path, std::string("expected an array, found ") + type_name(j));
  if (j.size() > max) fail(path, "at most " + std::to_string(max) + " entries allowed");
  return j;
}

// The code page of the description being read.
const std::string* g_code_page = nullptr;

// A text of at most max characters, in the code page; quotes only where allowed.
std::string text(const json& j, const std::string& path, size_t max, bool quotes_ok = true) {
  if (!j.is_string()) fail(path, std::string("expected a string, found ") + type_name(j));
  // Conversion comes before the length check because the limit counts bytes as stored. An e with
  // an acute accent is two bytes in UTF-8 but one in CP437, so it uses up one place of the field.
  const kx::CodePageText t = kx::utf8_to_code_page(j.get<std::string>(), *g_code_page);
  if (!t.ok()) fail(path, "the character \"" + t.missing + "\" is not in " + *g_code_page);
  const std::string& s = t.bytes;
  if (s.size() > max)
    fail(path, "text of " + std::to_string(s.size()) + " characters is longer than its field (" +
                   std::to_string(max) + ")");
  // Tested on the converted bytes; callers pass false for names, directories and context texts.
  if (!quotes_ok && s.find('"') != std::string::npos)
    fail(path, "a double quote cannot be stored in this file");
  return s;
}

// Checks the form only, six digits, and not the calendar: 023199 is accepted here.
std::string date6(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, std::string("expected a date string MMDDYY, found ") + type_name(j));
  const std::string s = j.get<std::string>();
  if (s.size() != 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    fail(path, "a date is six digits MMDDYY, found \"" + s + "\"");
  return s;
}

// A number written with a fraction of zero counts as whole: 3.0 is taken as 3, while 3.5 is
// refused. Both ends of the range are allowed.
long integer(const json& j, const std::string& path, long lo, long hi) {
  if (!j.is_number_integer() && !(j.is_number_float() && std::floor(j.get<double>()) == j.get<double>()))
    fail(path, std::string("expected a whole number, found ") + type_name(j));
  // The range is compared as a double, before the cast, because casting a value outside the range
  // of long would be undefined.
  const double v = j.get<double>();
  if (v < static_cast<double>(lo) || v > static_cast<double>(hi))
    fail(path, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
  return static_cast<long>(v);
}

double number(const json& j, const std::string& path) {
  if (!j.is_number()) fail(path, std::string("expected a number, found ") + type_name(j));
  return j.get<double>();
}

// Takes only true and false; 0, 1 and the string "true" are refused.
bool boolean(const json& j, const std::string& path) {
  if (!j.is_boolean()) fail(path, std::string("expected true or false, found ") + type_name(j));
  return j.get<bool>();
}

// A file or list name: an upper-case word without path characters.
std::string file_name(const json& j, const std::string& path) {
  const std::string s = text(j, path, 20, false);
  if (s.empty() || s.find_first_of("/*:\\ ") != std::string::npos)
    fail(path, "a list name is one word without / * : \\ or blanks");
  return s;
}

// The last character has to be "/" so that a file name can be appended as it stands. A lone "/"
// passes that test and is then refused as not relative. Two dots are refused anywhere in the text,
// so a name such as "a..b/" is turned down too.
std::string directory(const json& j, const std::string& path) {
  const std::string s = text(j, path, 60, false);
  if (s.empty() || s.back() != '/') fail(path, "a directory ends with \"/\"");
  if (s[0] == '/') fail(path, "a directory is relative to the practice folder");
  if (s.find("..") != std::string::npos) fail(path, "a directory may not contain \"..\"");
  return s;
}

// Both maps lead to numbers counted from 1 in the order of the description. The keys are texts
// already converted to the code page, so a lookup has to convert its text first.
struct Refs {
  std::map<std::string, long> patient_by_id;
  std::map<std::string, int> procedure_by_code;
};

long patient_ref(const json& j, const std::string& path, const Refs& refs) {
  if (!j.is_string()) fail(path, std::string("expected a patient id, found ") + type_name(j));
  // Converted the same way as the ids were when the map was filled; the message below shows the id
  // as written in the JSON.
  auto it = refs.patient_by_id.find(text(j, path, 100));
  if (it == refs.patient_by_id.end()) fail(path, "no patient with id \"" + j.get<std::string>() + "\"");
  return it->second;
}

// Used for patients and for insured alike. At most one of the two members is filled; with neither
// key present both stay as ZipRef begins, which is no error.
ZipRef zip_ref(const json& obj, const std::string& path) {
  ZipRef z;
  if (obj.contains("zip") && obj.contains("city_line"))
    fail(at(path, "city_line"), "give either zip or city_line, not both");
  if (obj.contains("zip")) {
    z.code = text(obj["zip"], at(path, "zip"), L::zip_field::kCodeLength);
    // An empty text is refused because it could not be told from a key left out.
    if (z.code.empty()) fail(at(path, "zip"), "a ZIP code is not empty");
  }
  if (obj.contains("city_line")) {
    z.city_line = text(obj["city_line"], at(path, "city_line"), L::max_text(L::kResparty.reclen));
    if (z.city_line.empty()) fail(at(path, "city_line"), "a city line is not empty");
  }
  return z;
}

// The keys present decide the kind. "self" makes the insured the patient, a name alone gives
// kResparty, and a name with an address, zip or city_line gives kRespart2. index is the place in
// the patient's list, needed for the rule that only the first can be the patient.
Insured read_insured(const json& j, const std::string& path, size_t index) {
  expect_object(j, path, {"self", "name", "address", "zip", "city_line"});
  Insured ins;
  if (j.contains("self")) {
    if (index != 0) fail(at(path, "self"), "only the first insured can be the patient");
    // "self": false is refused, so the key's presence alone is enough to choose the branch.
    if (!boolean(j["self"], at(path, "self"))) fail(at(path, "self"), "give true or leave it out");
    // The size counts "self" itself, so 1 means that nothing else was given.
    if (j.size() != 1) fail(path, "an insured who is the patient has no other values");
    ins.kind = Insured::kPatient;
    return ins;
  }
  if (!j.contains("name")) fail(at(path, "name"), "missing (or give \"self\": true)");
  ins.name = text(j["name"], at(path, "name"), L::resparty::kName.length);
  // One of these keys is enough; an address without a zip or city line is accepted and leaves the
  // place empty.
  if (j.contains("address") || j.contains("zip") || j.contains("city_line")) {
    ins.kind = Insured::kRespart2;
    if (j.contains("address"))
      ins.address = text(j["address"], at(path, "address"), L::respart2::kAddress.length);
    ins.zip = zip_ref(j, path);
  } else {
    ins.kind = Insured::kResparty;
  }
  return ins;
}

Policy read_policy(const json& j, const std::string& path) {
  expect_object(j, path, {"company", "number", "assignment"});
  Policy pol;
  if (!j.contains("company")) fail(at(path, "company"), "missing");
  pol.company = text(j["company"], at(path, "company"), L::resparty::kCompany.length);
  if (j.contains("number")) pol.number = text(j["number"], at(path, "number"), L::resparty::kPolicy.length);
  // The assignment is one character in every policy: a blank stands for a key left out and also
  // for an empty text.
  pol.assignment = " ";
  if (j.contains("assignment")) {
    pol.assignment = text(j["assignment"], at(path, "assignment"), 1);
    if (pol.assignment.empty()) pol.assignment = " ";
  }
  return pol;
}

Transaction read_transaction(const json& j, const std::string& path, const Refs& refs) {
  // This first check allows the keys of all three files together, so a key known to none of them
  // is "unknown". Once the file is known, only() narrows the list and can say that a key does not
  // belong to that file.
  expect_object(j, path, {"file", "date", "days", "procedure", "units", "doctor", "open", "spare",
                          "code", "description", "amount", "type", "provider"});
  Transaction t;
  if (!j.contains("file")) fail(at(path, "file"), "missing: TRANSREC, TRANSRC2 or PAYMENTS");
  const std::string file = text(j["file"], at(path, "file"), 8);
  // Captures file by reference for its message, and is called in each branch before the values are
  // read.
  auto only = [&](std::initializer_list<std::string_view> keys) {
    for (auto it = j.begin(); it != j.end(); ++it)
      if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
        fail(at(path, it.key()), "not a value of a " + file + " transaction");
  };
  if (file == "TRANSREC") {
    t.file = Transaction::kTransrec;
    only({"file", "date", "days", "procedure", "units", "doctor", "open", "spare", "provider"});
    if (!j.contains("procedure")) fail(at(path, "procedure"), "missing");
    const std::string code = text(j["procedure"], at(path, "procedure"), 10);
    auto it = refs.procedure_by_code.find(code);
    if (it == refs.procedure_by_code.end())
      fail(at(path, "procedure"), "no procedure with code \"" + code + "\"");
    // The number of the procedure counted from 1, not its code, so the order of the procedures
    // matters to the transactions.
    t.procedure = it->second;
  } else if (file == "TRANSRC2") {
    t.file = Transaction::kTransrc2;
    only({"file", "date", "days", "units", "doctor", "open", "spare", "code", "description",
          "amount", "type", "provider"});
    // The presence of "type" alone tells a payment from a charge in TRANSRC2. A charge has to
    // bring its own code, and a payment may not bring one.
    t.payment = j.contains("type");
    if (t.payment && j.contains("code"))
      fail(at(path, "code"), "a payment (with a type) has the code PMT; leave code out");
    if (!t.payment) {
      if (!j.contains("code")) fail(at(path, "code"), "missing (or give a payment type)");
      t.code = text(j["code"], at(path, "code"), 10);
    }
    if (j.contains("description")) t.description = text(j["description"], at(path, "description"), 40);
    if (!j.contains("amount")) fail(at(path, "amount"), "missing");
  } else if (file == "PAYMENTS") {
    t.file = Transaction::kPayments;
    only({"file", "date", "doctor", "amount", "type", "spare"});
    if (!j.contains("amount")) fail(at(path, "amount"), "missing");
    if (!j.contains("type")) fail(at(path, "type"), "missing");
  } else {
    fail(at(path, "file"), "expected TRANSREC, TRANSRC2 or PAYMENTS, found \"" + file + "\"");
  }
  if (!j.contains("date")) fail(at(path, "date"), "missing");
  t.date = date6(j["date"], at(path, "date"));
  // From here on the values are read alike for all files; only() has already refused the ones that
  // do not belong. A key left out keeps the value the Transaction was created with.
  if (j.contains("days")) t.days = static_cast<int>(integer(j["days"], at(path, "days"), 1, 999));
  // The limits are those of a signed 16-bit integer.
  if (j.contains("units")) t.units = static_cast<int>(integer(j["units"], at(path, "units"), -32768, 32767));
  if (j.contains("doctor")) t.doctor = static_cast<int>(integer(j["doctor"], at(path, "doctor"), 1, 99));
  if (j.contains("open")) t.open = number(j["open"], at(path, "open"));
  if (j.contains("spare")) t.spare = number(j["spare"], at(path, "spare"));
  if (j.contains("amount")) t.amount = number(j["amount"], at(path, "amount"));
  if (j.contains("type")) t.type = static_cast<int>(integer(j["type"], at(path, "type"), -32768, 32767));
  if (j.contains("provider")) t.provider = text(j["provider"], at(path, "provider"), 10);
  // The general range above is wider than a TRANSRC2 payment allows. Type 150 passes for PAYMENTS,
  // where payment is not set here, but is refused for TRANSRC2.
  if (t.payment && (t.type < 0 || t.type > 99))
    fail(at(path, "type"), "a TRANSRC2 payment type is two digits (0-99)");
  return t;
}

// number is this patient's own place counted from 1, the same count as in refs, so the two can be
// compared for the head.
Patient read_patient(const json& j, const std::string& path, const Refs& refs, long number) {
  expect_object(j, path, {"id", "deleted", "name", "address", "zip", "city_line", "list_date",
                          "area_code", "phone", "medical_record", "doctor", "head", "insured",
                          "policies", "transactions", "note", "statement_sent"});
  Patient pt;
  if (j.contains("id")) pt.id = text(j["id"], at(path, "id"), 100);
  // "deleted": false has no effect, and the patient is read as usual. A deleted one may keep an id
  // but nothing else; it still takes up its place, so the numbers of the patients after it do not
  // shift.
  if (j.contains("deleted") && boolean(j["deleted"], at(path, "deleted"))) {
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "id" && it.key() != "deleted")
        fail(at(path, it.key()), "a deleted patient has no other values");
    pt.deleted = true;
    return pt;
  }
  if (!j.contains("name")) fail(at(path, "name"), "missing");
  pt.name = text(j["name"], at(path, "name"), L::pmas::kName.length);
  // The mark of a deleted patient is itself a possible text, so a live patient with that name
  // would be taken for deleted.
  if (pt.name == L::pmas::kDeleted) fail(at(path, "name"), "\"*\" marks a deleted patient; use \"deleted\": true");
  if (j.contains("address")) pt.address = text(j["address"], at(path, "address"), L::pmas::kAddress.length);
  pt.zip = zip_ref(j, path);
  if (j.contains("list_date")) pt.list_date = date6(j["list_date"], at(path, "list_date"));
  if (j.contains("area_code")) pt.area_code = text(j["area_code"], at(path, "area_code"), 3);
  if (j.contains("phone")) pt.phone = text(j["phone"], at(path, "phone"), 8);
  // Tested for emptiness first, as an area code may be left out or empty.
  if (!pt.area_code.empty() && pt.area_code[0] == ' ')
    fail(at(path, "area_code"), "an area code does not begin with a blank");
  if (j.contains("medical_record"))
    pt.medical_record = text(j["medical_record"], at(path, "medical_record"), L::pmas::kMedicalRecord.length);
  if (j.contains("doctor")) pt.doctor = static_cast<int>(integer(j["doctor"], at(path, "doctor"), 0, 99));
  if (j.contains("head")) {
    // The map holds all ids by now, so the head may stand further down. Whether the head is
    // deleted or has a head of its own is checked by read_description once all patients are read.
    pt.head = static_cast<int>(patient_ref(j["head"], at(path, "head"), refs));
    if (pt.head == number) fail(at(path, "head"), "a patient cannot be its own head of account");
  }
  if (j.contains("insured")) {
    const json& a = expect_array(j["insured"], at(path, "insured"), 2);
    // Passes k twice: once for the path in messages, once for the rule about the first insured.
    for (size_t k = 0; k < a.size(); ++k) pt.insured.push_back(read_insured(a[k], at(at(path, "insured"), k), k));
  }
  if (j.contains("policies")) {
    const json& a = expect_array(j["policies"], at(path, "policies"), 2);
    for (size_t k = 0; k < a.size(); ++k) pt.policies.push_back(read_policy(a[k], at(at(path, "policies"), k)));
  }
  if (j.contains("transactions")) {
    const json& a = expect_array(j["transactions"], at(path, "transactions"), 1000000);
    for (size_t k = 0; k < a.size(); ++k)
      pt.transactions.push_back(read_transaction(a[k], at(at(path, "transactions"), k), refs));
  }
  if (j.contains("note")) {
    const json& a = expect_array(j["note"], at(path, "note"), 2);
    if (a.empty()) fail(at(path, "note"), "a note has one or two lines");
    // Kept apart from the texts, so that a note whose lines are empty still counts as a note.
    pt.has_note = true;
    pt.note1 = text(a[0], at(at(path, "note"), 0), L::ptnotes::kLineLength);
    if (a.size() > 1) pt.note2 = text(a[1], at(at(path, "note"), 1), L::ptnotes::kLineLength);
  }
  if (j.contains("statement_sent")) pt.statement_sent = date6(j["statement_sent"], at(path, "statement_sent"));
  return pt;
}

// Changes only what the description names; everything else in c stays as the caller had it.
void read_context(const json& j, const std::string& path, ContextSpec& c) {
  expect_object(j, path, {"write", "workstation", "working_date", "absolute_directories", "fields"});
  if (j.contains("write")) c.write = boolean(j["write"], at(path, "write"));
  if (j.contains("workstation")) {
    c.workstation = text(j["workstation"], at(path, "workstation"), 8, false);
    // A JSON string can hold a zero character written as an escape, so it is looked for along with
    // the slash.
    if (c.workstation.empty() || c.workstation.find('/') != std::string::npos ||
        c.workstation.find('\0') != std::string::npos)
      fail(at(path, "workstation"), "a workstation id is not empty and holds no \"/\"");
  }
  if (j.contains("working_date")) c.working_date = date6(j["working_date"], at(path, "working_date"));
  if (j.contains("absolute_directories"))
    c.absolute = boolean(j["absolute_directories"], at(path, "absolute_directories"));
  if (j.contains("fields")) {
    const json& f = j["fields"];
    const std::string fp = at(path, "fields");
    if (!f.is_object()) fail(fp, std::string("expected an object, found ") + type_name(f));
    for (auto it = f.begin(); it != f.end(); ++it) {
      const std::string kp = at(fp, it.key());
      const std::string& key = it.key();
      // At most two digits, so std::stoi cannot overflow; "0" and "52" get this far and are
      // refused by the range test after it.
      if (key.empty() || key.size() > 2 || !std::all_of(key.begin(), key.end(), ::isdigit))
        fail(kp, "a context field is named by its number 1-51");
      const int n = std::stoi(key);
      if (n < 1 || n > 51) fail(kp, "a context field is named by its number 1-51");
      // The letter at place n - 1 decides how field n is read: s a text of up to 255 characters, i
      // a 16-bit whole number, any other letter a number. Field 1 is thus described by the first
      // letter.
      const char type = kx::kContextFields[static_cast<size_t>(n - 1)];
      if (type == 's')
        c.fields[n] = text(*it, kp, 255, false);
      else if (type == 'i')
        c.fields[n] = static_cast<int16_t>(integer(*it, kp, -32768, 32767));
      else
        c.fields[n] = number(*it, kp);
    }
  }
}

}  // namespace

// The order of the sections matters: procedures come before the patients whose transactions name
// them, and patients before the lists, the index limit and the group counts that use them.
Practice read_description(const json& d, const std::string& code_page) {
  // Texts are converted by text() in the code page named here for this read.
  struct Use {
    // Points g_code_page at the caller's string for as long as this object lives. The destructor
    // puts the former pointer back when fail throws as well, so no pointer to a finished call's
    // string is left behind. The pointer is one for the whole program, so reads are to run one at
    // a time.
    explicit Use(const std::string& cp) : before(g_code_page) { g_code_page = &cp; }
    ~Use() { g_code_page = before; }
    const std::string* before;
  } use(code_page);
  expect_object(d, "", {"middle_number", "doctors", "zip", "insure", "procedures", "patients",
                        "indexed_patients", "lists", "dblist", "lock", "directories", "context"});
  Practice pr;
  Refs refs;
  if (d.contains("middle_number"))
    pr.middle_number = static_cast<int16_t>(integer(d["middle_number"], "middle_number", -32768, 32767));
  if (d.contains("doctors")) {
    const json& a = expect_array(d["doctors"], "doctors", 99);
    for (size_t k = 0; k < a.size(); ++k) {
      const std::string p = at(std::string("doctors"), k);
      Doctor doc;
      // A doctor may be given as a plain name or as an object with a name and up to three further
      // lines.
      if (a[k].is_string()) {
        doc.name = text(a[k], p, L::max_text(L::kDoctors.reclen));
      } else {
        expect_object(a[k], p, {"name", "lines"});
        if (!a[k].contains("name")) fail(at(p, "name"), "missing");
        doc.name = text(a[k]["name"], at(p, "name"), L::max_text(L::kDoctors.reclen));
        if (a[k].contains("lines")) {
          const json& lines = expect_array(a[k]["lines"], at(p, "lines"), 3);
          for (size_t m = 0; m < lines.size(); ++m)
            doc.lines.push_back(text(lines[m], at(at(p, "lines"), m), L::max_text(L::kDoctors.reclen)));
        }
      }
      pr.doctors.push_back(doc);
    }
  }
  if (d.contains("zip")) {
    const json& a = expect_array(d["zip"], "zip", 10000000);
    for (size_t k = 0; k < a.size(); ++k)
      pr.zip.push_back(text(a[k], at(std::string("zip"), k), L::max_text(L::kZip.reclen)));
  }
  if (d.contains("insure")) {
    const json& a = expect_array(d["insure"], "insure", 10000000);
    for (size_t k = 0; k < a.size(); ++k)
      pr.insure.push_back(text(a[k], at(std::string("insure"), k), L::max_text(L::kInsure.reclen)));
  }
  if (d.contains("procedures")) {
    const json& a = expect_array(d["procedures"], "procedures", 32767);
    for (size_t k = 0; k < a.size(); ++k) {
      const std::string p = at(std::string("procedures"), k);
      expect_object(a[k], p, {"code", "description", "fee"});
      Procedure pc;
      if (!a[k].contains("code")) fail(at(p, "code"), "missing");
      pc.code = text(a[k]["code"], at(p, "code"), 10);
      if (a[k].contains("description")) pc.description = text(a[k]["description"], at(p, "description"), 40);
      if (a[k].contains("fee")) pc.fee = number(a[k]["fee"], at(p, "fee"));
      // emplace does not replace an entry, so its false result means that the code was there
      // already. k + 1 is the procedure's number, at most 32767 by the limit on the array.
      if (!refs.procedure_by_code.emplace(pc.code, static_cast<int>(k + 1)).second)
        fail(at(p, "code"), "procedure code \"" + pc.code + "\" given twice");
      pr.procedures.push_back(pc);
    }
  }
  if (d.contains("patients")) {
    const json& a = expect_array(d["patients"], "patients", 999998);
    // Ids first, so that a patient may name a head further down.
    for (size_t k = 0; k < a.size(); ++k) {
      // Entries that are no objects or have no id are passed over here; read_patient reports the
      // first kind and accepts the second, which then cannot be named by others.
      if (a[k].is_object() && a[k].contains("id")) {
        const std::string p = at(at(std::string("patients"), k), "id");
        const std::string id = text(a[k]["id"], p, 100);
        if (!refs.patient_by_id.emplace(id, static_cast<long>(k + 1)).second)
          fail(p, "patient id \"" + id + "\" given twice");
      }
    }
    for (size_t k = 0; k < a.size(); ++k)
      pr.patients.push_back(read_patient(a[k], at(std::string("patients"), k), refs, static_cast<long>(k + 1)));
    // Needs all patients read, since a head may come after its members. Families are one level
    // deep: if patient 3 names patient 5 and patient 5 names patient 7, the read fails at
    // patients[2].head.
    for (size_t k = 0; k < pr.patients.size(); ++k) {
      const int head = pr.patients[k].head;
      // 0 or less means that the patient has no head.
      if (head <= 0) continue;
      const std::string p = at(at(std::string("patients"), k), "head");
      const Patient& h = pr.patients[static_cast<size_t>(head - 1)];
      if (h.deleted) fail(p, "the head of account is a deleted patient");
      if (h.head > 0) fail(p, "the head of account is itself a member of another family account");
    }
  }
  if (d.contains("indexed_patients")) {
    // Cannot exceed the number of patients, so the loop over the index below stays within
    // pr.patients.
    pr.indexed = integer(d["indexed_patients"], "indexed_patients", 0,
                         std::min<long>(99999, static_cast<long>(pr.patients.size())));
  }
  if (d.contains("lists")) {
    const json& l = d["lists"];
    if (!l.is_object()) fail("lists", std::string("expected an object, found ") + type_name(l));
    for (auto it = l.begin(); it != l.end(); ++it) {
      const std::string p = at(std::string("lists"), it.key());
      // The name is a JSON key, not a value, so it is wrapped in a json to go through the same
      // check as other names.
      const std::string name = file_name(json(it.key()), p);
      std::vector<long> members;
      const json& a = expect_array(*it, p, L::lists::kMaxListItems);
      for (size_t k = 0; k < a.size(); ++k) members.push_back(patient_ref(a[k], at(p, k), refs));
      pr.lists.emplace_back(name, members);
    }
  }
  if (d.contains("dblist")) {
    pr.has_dblist = true;
    const json& a = expect_array(d["dblist"], "dblist", L::lists::kMaxDblistItems);
    for (size_t k = 0; k < a.size(); ++k) {
      const std::string p = at(std::string("dblist"), k);
      const std::string s = text(a[k], p, 20, false);
      // The mark of an empty slot is kept as it is, without the rules for names, so a slot in the
      // middle of the list can stay empty.
      if (s != L::lists::kEmptySlot) file_name(a[k], p);
      pr.dblist.push_back(s);
    }
  }
  if (d.contains("lock")) pr.lock = text(d["lock"], "lock", L::max_text(L::kDrglock.reclen));
  if (d.contains("directories")) {
    const json& j = d["directories"];
    expect_object(j, "directories", {"programs", "reference", "patients", "transactions", "notes", "control"});
    // dst and names run in parallel: entry k of one belongs to entry k of the other, so a new
    // directory goes into both at the same place, into the allowed keys and into the loop's count.
    // One left out keeps its default.
    std::string* dst[] = {&pr.dirs.programs, &pr.dirs.reference, &pr.dirs.patients,
                          &pr.dirs.transactions, &pr.dirs.notes, &pr.dirs.control};
    const char* names[] = {"programs", "reference", "patients", "transactions", "notes", "control"};
    for (int k = 0; k < 6; ++k)
      if (j.contains(names[k])) *dst[k] = directory(j[names[k]], at(std::string("directories"), names[k]));
  }
  if (d.contains("context")) read_context(d["context"], "context", pr.context);

  // Name index limits: group counts and patient numbers of the index.
  const long indexed = pr.indexed < 0 ? std::min<long>(99999, static_cast<long>(pr.patients.size())) : pr.indexed;
  // A negative count means that the description did not give one. It is then set to all patients,
  // up to 99999, so the caller receives a definite number.
  if (pr.indexed < 0) pr.indexed = indexed;
  std::map<std::string_view, long> per_group;
  for (long k = 1; k <= indexed; ++k) {
    const Patient& pt = pr.patients[static_cast<size_t>(k - 1)];
    // Deleted patients and those without a name are not counted; the test also ensures that
    // name[0] below is a real character.
    if (pt.deleted || pt.name.empty()) continue;
    const std::string_view g = L::name_index::group_of(pt.name[0]);
    // The count goes up only for a name that has a group, as && stops at an empty one. The 32766th
    // name of a group passes, and the 32767th makes the read fail.
    if (!g.empty() && ++per_group[g] > 32766)
      fail("indexed_patients", "index group " + std::string(g) + " would hold more than 32766 lines");
  }
  return pr;
}

// Failures to open or parse are thrown as DescriptionError too, so a caller has one type to catch
// for a bad description. Those messages begin with the file's path, while the ones from
// read_description begin with the place inside the JSON.
Practice read_description_file(const std::string& path, const std::string& code_page) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DescriptionError(path + ": cannot be read");
  json d;
  try {
    d = json::parse(in);
  } catch (const json::parse_error& e) {
    throw DescriptionError(path + ": not valid JSON: " + e.what());
  }
  return read_description(d, code_page);
}

}  // namespace kxdata
