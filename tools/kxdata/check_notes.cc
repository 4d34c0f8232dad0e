// kxdata check: the notes header and the note links of PMAS2. The record
// formats cannot say whose a note record is; what can be seen is a record
// that two links name, a second-record link naming a first record, and a
// link past the end of PTNOTES (shown as no note, and a note change gives
// that patient new records).
#include <algorithm>
#include <cmath>
#include <map>

#include "records/layouts.h"
#include "records/note_links.h"
#include "runtime/values/error.h"
#include "runtime/files/record_codec.h"
#include "runtime/values/text.h"
#include "tools/kxdata/check.h"

namespace kxdata {

namespace L = kx::layout;

namespace {

// How far past the end of PTNOTES its next free record may lie before a note
// change refuses it (records allocated by changes cut short).
constexpr double kFreeSlack = 100;

std::string patients(const std::vector<double>& list) {
  std::vector<std::string> s;
  for (double p : list) s.push_back(kx::string_form(p));
  return some_of(s, 6);
}

// The next free record as a note change takes it: past the last record, and
// further only by the records of changes cut short, counted from the end of
// the file or from the highest record a note link names. New records then
// start past both.
void check_header(const std::optional<RecordImage>& notes, double highest, CheckReport& report) {
  if (!notes || notes->count() == 0) return;
  double next = 0;
  try {
    next = kx::as_real(kx::decode_record(L::ptnotes::kHeaderFields, notes->record(1)).at(0));
  } catch (const kx::RuntimeError&) {
    report.add(Status::kFail, "PTNOTES free", "header record unreadable: note changes fail");
    return;
  }
  const double records = static_cast<double>(notes->count());
  if (next >= L::ptnotes::kFirstFree && next > records &&
      next <= std::max(records, highest) + kFreeSlack && next == std::trunc(next))
    report.add(Status::kOk, "PTNOTES free",
               "next free record " + kx::string_form(next) +
                   (highest >= next
                        ? "; new notes start past the highest link, " + kx::string_form(highest)
                        : ""));
  else
    report.add(Status::kFail, "PTNOTES free",
               "next free record " + kx::string_form(next) + " with " + kx::string_form(records) +
                   " records: note changes that need records are refused");
}

}  // namespace

void check_note_links(const PracticeDirs& d, CheckReport& report) {
  std::optional<RecordImage> pmas2, notes;
  try {
    pmas2 = read_record_file(d.path(L::kPmas2.dir, L::kPmas2.name), L::kPmas2.reclen);
    notes = read_record_file(d.path(L::kPtnotes.dir, L::kPtnotes.name), L::kPtnotes.reclen);
  } catch (const std::exception&) {
    return;  // reported with the files
  }
  const uint64_t records = notes ? notes->count() : 0;
  double highest = 0;  // the highest record a note link can reach
  auto reach = [&highest](double record) {
    if (record <= kx::kLastNoteRecord) highest = std::max(highest, record);
  };
  if (!pmas2) {
    check_header(notes, highest, report);
    return;
  }

  std::map<double, std::vector<double>> first_of, second_of;  // record -> patients
  std::vector<std::string> past_end, header;
  uint64_t with_note = 0;
  for (uint64_t patient = 1; patient <= pmas2->count(); ++patient) {
    std::string text;
    try {
      text = kx::as_string(kx::decode_record(L::kTextFields, pmas2->record(patient)).at(0));
    } catch (const kx::RuntimeError&) {
      continue;  // an unreadable link record: the program shows no note
    }
    const double link = kx::note_link_of(text);
    const double who = static_cast<double>(patient);
    if (link == 0) continue;
    ++with_note;
    reach(link);
    if (link == 1) {
      header.push_back(kx::string_form(who));
      continue;
    }
    if (link > static_cast<double>(records)) {
      past_end.push_back(kx::string_form(who) + " (" + kx::string_form(link) + ")");
      continue;
    }
    first_of[link].push_back(who);
    double second = 0;
    try {
      second = kx::as_real(
          kx::decode_record(L::ptnotes::kFirstFields, notes->record(static_cast<uint64_t>(link)))
              .at(1));
    } catch (const kx::RuntimeError&) {
      continue;
    }
    if (!(second >= 1)) continue;
    second = std::trunc(second);
    reach(second);
    if (second > static_cast<double>(records))
      past_end.push_back(kx::string_form(who) + " (second record " + kx::string_form(second) + ")");
    else
      second_of[second].push_back(who);
  }

  check_header(notes, highest, report);
  bool clean = true;
  std::vector<std::string> shared, second_first;
  for (const auto& [rec, list] : first_of)
    if (list.size() > 1)
      shared.push_back("record " + kx::string_form(rec) + ": patients " + patients(list));
  for (const auto& [rec, list] : second_of) {
    if (list.size() > 1)
      shared.push_back("second record " + kx::string_form(rec) + ": patients " + patients(list));
    if (auto f = first_of.find(rec); f != first_of.end())
      second_first.push_back("patients " + patients(list) + " (second record " +
                             kx::string_form(rec) + ", the first record of patients " +
                             patients(f->second) + ")");
  }
  if (!shared.empty()) {
    clean = false;
    report.add(Status::kWarn, "note links", "records named by two links: " + some_of(shared, 4));
  }
  if (!second_first.empty()) {
    clean = false;
    report.add(Status::kWarn, "note links",
               "second-record links naming a first record: " + some_of(second_first, 4));
  }
  if (!past_end.empty()) {
    clean = false;
    report.add(Status::kWarn, "note links",
               "links past the end of PTNOTES (" + std::to_string(records) +
                   " records), shown as no note: patients " + some_of(past_end, 6));
  }
  if (!header.empty()) {
    clean = false;
    report.add(Status::kWarn, "note links",
               "links naming the header record 1: patients " + some_of(header, 6));
  }
  if (clean)
    report.add(Status::kOk, "note links",
               std::to_string(with_note) + " patients with a note, no record named twice");
}

}  // namespace kxdata
