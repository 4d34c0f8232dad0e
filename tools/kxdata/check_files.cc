// kxdata check: the files of the set, whole records, end marks and the
// transaction chains of every patient.
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/record_codec.h"
#include "runtime/files/seq_codec.h"
#include "runtime/values/text.h"
#include "tools/kxdata/check.h"

namespace kxdata {

namespace L = kx::layout;

namespace {

// Files the program can run without, and what their absence means.
const char* absent_meaning(std::string_view name) {
  if (name == L::kPtnotes.name) return "absent: the first note change creates it";
  if (name == L::kUps.name) return "absent: no statement-sent notes are shown";
  return nullptr;
}

// The record images kept for the checks after check_record_files. One stays empty when its file is
// missing or could not be read, but a file that ends in a partial record is kept all the same, so
// a user of an image must test for that itself.
struct Images {
  std::optional<RecordImage> pmas, transrec, transrc2, payments;
};

// One line per record file: present, readable, a whole number of records.
void check_record_files(const PracticeDirs& d, CheckReport& report, Images& im) {
  // Each file gets exactly one report line, and a bad file does not stop the loop, so the report
  // covers the whole set.
  for (const L::FileSpec& f : L::kRecordFiles) {
    const std::string path = d.path(f.dir, f.name);
    const std::string name(f.name);
    std::optional<RecordImage> image;
    try {
      // Three outcomes: an image, nothing when the file does not exist, or an exception when it is
      // there but cannot be read as a record file.
      image = read_record_file(path, f.reclen);
    } catch (const std::exception& e) {
      report.add(Status::kFail, name, e.what());
      continue;
    }
    if (!image) {
      if (const char* meaning = absent_meaning(f.name))
        report.add(Status::kOk, name, meaning);
      else
        report.add(f.name == L::kPmas2.name ? Status::kWarn : Status::kFail, name,
                   "missing: " + path +
                       (f.name == L::kPmas2.name ? " (no notes shown, note changes fail)" : ""));
      continue;
    }
    const uint64_t whole = image->count();
    // A remainder shows a record cut short: with a reclen of 128, 1000 bytes leave 1000 % 128 =
    // 104 bytes over.
    const size_t rest = image->bytes.size() % f.reclen;
    if (rest != 0) {
      report.add(Status::kFail, name,
                 std::to_string(image->bytes.size()) + " bytes: " + std::to_string(whole) +
                     " whole records of " + std::to_string(f.reclen) + " and " +
                     std::to_string(rest) + " bytes of a partial record");
    } else if (f.name == L::kPmas.name && whole == 0) {
      // Only PMAS fails when empty, because its record 1 is the header that holds the end marks.
      // The other files may hold no records yet.
      report.add(Status::kFail, name, "empty: no header record");
    } else {
      report.add(Status::kOk, name,
                 std::to_string(whole) + (whole == 1 ? " record of " : " records of ") +
                     std::to_string(f.reclen) + " bytes");
    }
    // The moves come last because the report lines above still read the image. The names differ,
    // so at most one of the four takes it.
    if (f.name == L::kPmas.name) im.pmas = std::move(image);
    if (f.name == L::kTransrec.name) im.transrec = std::move(image);
    if (f.name == L::kTransrc2.name) im.transrc2 = std::move(image);
    if (f.name == L::kPayments.name) im.payments = std::move(image);
  }
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// CONTROL and the index group files: every group file present, and its line
// count the one CONTROL gives.
void check_name_index(const PracticeDirs& d, CheckReport& report) {
  const std::string control_path = d.path(L::kControl.dir, L::kControl.name);
  std::vector<kx::Value> counts;
  try {
    kx::ItemReader r(read_text(control_path), control_path);
    // One 'i' for each value asks for that many integers. The loop below reads counts[g] for every
    // group, so kControlValues must not be less than the number of groups.
    counts = r.read_items(std::string(L::name_index::kControlValues, 'i'));
  } catch (const std::exception& e) {
    report.add(Status::kFail, "CONTROL", e.what());
    return;
  }
  // Faults are collected over all groups and reported on one line, so one bad group file does not
  // hide the others.
  std::vector<std::string> wrong;
  for (size_t g = 0; g < L::name_index::kGroups.size(); ++g) {
    const std::string name(L::name_index::kGroups[g]);
    const std::string path = d.path(L::kControl.dir, name);
    if (::access(path.c_str(), F_OK) != 0) {
      wrong.push_back(name + " missing");
      continue;
    }
    long lines = 0;
    try {
      kx::ItemReader r(read_text(path), path);
      while (!r.at_end()) {
        r.read_line();
        ++lines;
      }
    } catch (const std::exception&) {
      wrong.push_back(name + " unreadable");
      continue;
    }
    // CONTROL holds one more than the number of lines: a value of 41 goes with a group file of 40
    // lines.
    const long expected = kx::as_int(counts[g]) - 1;
    if (lines != expected)
      wrong.push_back(name + " has " + std::to_string(lines) + " lines, CONTROL says " +
                      std::to_string(expected));
  }
  if (wrong.empty())
    report.add(Status::kOk, "name index", "CONTROL and the 17 group files agree");
  else
    report.add(Status::kFail, "name index", some_of(wrong, 4));
}

// An end mark is one past the last record in use: the file must hold every
// record below it. Records past it are fine (written since the mark was).
void check_end_mark(CheckReport& report, const std::string& what, double mark,
                    const std::optional<RecordImage>& image, std::string_view file) {
  // A missing file already has its line from check_record_files.
  if (!image) return;
  const double records = static_cast<double>(image->count());
  // The test is written as a negation so that NaN, for which every comparison is false, is refused
  // too. The trunc part refuses a fraction such as 12.5.
  if (!(mark >= 1 && mark == std::trunc(mark))) {
    // A mark of 51 needs records 1 to 50: with 49 in the file, 50 > 49 fails below. A mark of 1
    // suits an empty file.
    report.add(Status::kFail, what, "end mark " + kx::string_form(mark) + " is no record number");
  } else if (mark - 1 > records) {
    report.add(Status::kFail, what,
               "end mark " + kx::string_form(mark) + " but " + std::string(file) + " holds " +
                   kx::string_form(records) + " records");
  } else {
    report.add(Status::kOk, what,
               "end mark " + kx::string_form(mark) + ", " + std::string(file) + " holds " +
                   kx::string_form(records) + " records");
  }
}

// Parallel arrays indexed by the file digit of a link, so all four must list the files in the same
// order: 0 TRANSREC, 1 TRANSRC2, 2 PAYMENTS. The image pointers point into the caller's Images,
// which must outlive this.
struct ChainFiles {
  const RecordImage* image[3];
  std::string_view fields[3];
  int next_field[3];
  std::string_view name[3];
};

// Walks every patient's chain to "END". A chain that leaves its files, holds
// a damaged link or comes back to a record it read is a FAIL; a record two
// patients' chains share is a WARN.
void check_chains(const Images& im, double patient_end, CheckReport& report) {
  if (!im.pmas || !im.transrec || !im.transrc2 || !im.payments) {
    report.add(Status::kFail, "chains", "not checked: a transaction file is missing or damaged");
    return;
  }
  const ChainFiles files{{&*im.transrec, &*im.transrc2, &*im.payments},
                         {L::transrec::kFields, L::transrc2::kFields, L::payments::kFields},
                         {L::transrec::kNext, L::transrc2::kNext, L::payments::kNext},
                         {L::kTransrec.name, L::kTransrc2.name, L::kPayments.name}};
  // The last patient (master record) whose walk read each record.
  std::vector<double> walked_by[3];
  // Records count from 1, so one extra slot lets a record number be the index. Zero can mean "not
  // read yet" because patients' master records start at 2.
  for (int f = 0; f < 3; ++f) walked_by[f].assign(files.image[f]->count() + 1, 0);

  std::vector<std::string> broken, shared;
  uint64_t chains = 0, links = 0;
  // The smaller bound keeps the walk inside PMAS even when the end mark is too high; that mark has
  // its own report line.
  const double last = std::min(patient_end - 1, static_cast<double>(im.pmas->count()));
  // Record 1 is the header, so patient p has master record p + 1, and the messages print rec - 1.
  for (double rec = 2; rec <= last; ++rec) {
    std::string text;
    try {
      text = kx::as_string(
          kx::decode_record(L::kTextFields, im.pmas->record(static_cast<uint64_t>(rec))).at(0));
    } catch (const kx::RuntimeError&) {
      broken.push_back("patient " + kx::string_form(rec - 1) + ": master record unreadable");
      continue;
    }
    if (text == L::pmas::kDeleted) continue;
    std::string link = L::get(text, L::pmas::kFirstLink);
    if (link == L::link::kNone) continue;
    ++chains;
    const std::string who = "patient " + kx::string_form(rec - 1);
    // The walk must end: each pass either breaks off or marks a record this patient had not read,
    // and the files hold finitely many.
    while (link != L::link::kEnd) {
      const std::string digits = L::get(link, L::link::kRecord);
      const char file = link.empty() ? ' ' : link[0];
      // A link is a file digit and a record number: "1000042" is TRANSRC2 record 42. Checking for
      // digits first keeps stoull below from throwing on other characters, and record 0 does not
      // exist.
      if (link.size() != 7 || file < '0' || file > '2' ||
          digits.find_first_not_of("0123456789") != std::string::npos || digits == "000000") {
        broken.push_back(who + ": damaged link \"" + link + "\"");
        break;
      }
      const int f = file - '0';
      const uint64_t n = std::stoull(digits);
      // Past this test n lies between 1 and the record count, which makes it a valid index into
      // walked_by and a record that can be read.
      if (n > files.image[f]->count()) {
        broken.push_back(who + ": link " + link + " past the end of " + std::string(files.name[f]));
        break;
      }
      // The mark is this patient's own, so the chain has come back on itself. This must be tested
      // before the mark is set below, or every record would look like a loop.
      if (walked_by[f][n] == rec) {
        broken.push_back(who + ": link " + link + " loops back");
        break;
      }
      // The walk goes on through a shared record, and a long shared tail would add an entry for
      // each one, hence the limit of 100. With 4 shown, the report says at most "and 96 more".
      if (walked_by[f][n] != 0 && shared.size() < 100)
        shared.push_back("patients " + kx::string_form(walked_by[f][n] - 1) + " and " +
                         kx::string_form(rec - 1) + " at " + link);
      // Only the latest reader is kept, so a record shared by patients 3, 5 and 9 is reported as
      // the pairs 3 and 5, then 5 and 9.
      walked_by[f][n] = rec;
      ++links;
      try {
        // If decoding throws, link is not assigned, so the message in the handler still names the
        // record that could not be read.
        link = kx::as_string(
            kx::decode_record(files.fields[f], files.image[f]->record(n)).at(files.next_field[f]));
      } catch (const kx::RuntimeError&) {
        broken.push_back(who + ": record " + link + " unreadable");
        break;
      }
    }
  }
  if (broken.empty())
    report.add(Status::kOk, "chains",
               std::to_string(chains) + " chains of " + std::to_string(links) +
                   " transactions, each ending in END");
  else
    report.add(Status::kFail, "chains",
               std::to_string(broken.size()) + " broken: " + some_of(broken, 4));
  if (!shared.empty())
    report.add(Status::kWarn, "chains", "records in two chains: " + some_of(shared, 4));
}

}  // namespace

// The order matters: check_record_files fills the images that the end marks and the chains are
// checked against.
void check_files(const PracticeDirs& d, CheckReport& report) {
  Images im;
  check_record_files(d, report, im);
  check_name_index(d, report);
  // Without a whole PMAS the header is not used; its FAIL is already in the report. The name index
  // does not depend on PMAS and has been checked by now.
  if (!im.pmas || im.pmas->count() == 0 || im.pmas->bytes.size() % im.pmas->reclen) return;
  std::vector<kx::Value> h;
  try {
    h = kx::decode_record(L::pmas::kHeaderFields, im.pmas->record(1));
  } catch (const kx::RuntimeError& e) {
    report.add(Status::kFail, "end marks", std::string("PMAS header unreadable: ") + e.what());
    return;
  }
  // Used twice: as a mark to check, and as the upper bound of the chain walk, even when the check
  // on it fails.
  const double patient_end = kx::as_real(h[L::pmas::kHeaderPatientEnd]);
  check_end_mark(report, "patient end", patient_end, im.pmas, L::kPmas.name);
  check_end_mark(report, "TRANSREC end", kx::as_real(h[L::pmas::kHeaderTransrecEnd]), im.transrec,
                 L::kTransrec.name);
  check_end_mark(report, "TRANSRC2 end", kx::as_real(h[L::pmas::kHeaderTransrc2End]), im.transrc2,
                 L::kTransrc2.name);
  check_end_mark(report, "PAYMENTS end", kx::as_real(h[L::pmas::kHeaderPaymentsEnd]), im.payments,
                 L::kPayments.name);
  check_chains(im, patient_end, report);
}

}  // namespace kxdata
