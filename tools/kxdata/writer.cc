/*
 * Turns a Practice held in memory into the fixed-length record files and line files of its folder.
 * write_all fills one shared Images set and puts it on disk only once the links and header counts
 * are settled; the name index, lists and context follow as line files. Appending a record gives it
 * its number, so the helpers' call order fixes the numbers, and a record named by another is
 * appended first or has its number worked out in advance. build_practice runs write_all in a
 * temporary sibling folder and moves the result into place, while write_practice_files writes
 * straight into the given folder.
 */
#include "tools/kxdata/writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

#include "records/context.h"
#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"
#include "runtime/files/record_codec.h"
#include "runtime/files/seq_codec.h"

namespace kxdata {

namespace L = kx::layout;
namespace fs = std::filesystem;

namespace {

// 4,194,304 bytes. The write loops step by this much, and substr shortens the last block to what
// is left.
constexpr size_t kFlushBytes = 4 << 20;

// The width is a minimum: digits(42, 6) gives 000042, but digits(1234567, 6) gives seven
// characters and would shift whatever follows it in a fixed layout.
std::string digits(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, value);
  return buf;
}

// A record file held as its whole image in memory, written out in large
// blocks. Records may be placed in any order; gaps are zero records.
class RecordImage {
 public:
  // numbered_by_links: links name this file's records by six digits, so it
  // may hold no record past 999999.
  RecordImage(const L::FileSpec& file, bool numbered_by_links = false)
      : file_(file), numbered_by_links_(numbered_by_links) {}
  size_t reclen() const { return file_.reclen; }
  uint64_t count() const { return image_.size() / file_.reclen; }
  // Records are numbered from 1 and gaps count as records: after a put at record 5 of an empty
  // image, count() is 5 and the next append gets 6.
  uint64_t next() const { return count() + 1; }

  // Record n holding one string.
  void put_text(uint64_t n, std::string_view text) {
    // Checked before slot is called, so a refused text neither grows the image nor clears a
    // record.
    if (text.size() > L::max_text(file_.reclen))
      throw std::runtime_error(std::string(file_.name) + " record " + std::to_string(n) +
                               ": text of " + std::to_string(text.size()) +
                               " characters does not fit");
    char* r = slot(n);
    // The first byte holds the text's length and the text starts right after it; the rest of the
    // record stays zero from slot.
    r[0] = static_cast<char>(text.size());
    std::memcpy(r + 1, text.data(), text.size());
  }
  // Places a record of typed values, with no length byte in front. The encoded bytes are copied
  // whole, so they must not be longer than one record. A record that was already there is
  // replaced.
  void put(uint64_t n, std::string_view fields, const std::vector<kx::Value>& values) {
    const std::string bytes = kx::encode_record(fields, values, file_.reclen);
    std::memcpy(slot(n), bytes.data(), bytes.size());
  }
  uint64_t append_text(std::string_view text) {
    const uint64_t n = next();
    put_text(n, text);
    return n;
  }
  uint64_t append(std::string_view fields, const std::vector<kx::Value>& values) {
    const uint64_t n = next();
    put(n, fields, values);
    return n;
  }

  // The file name is joined to dir as it stands, so dir must end in a slash. An empty image still
  // opens its file in create mode but writes no block. The count added to stats includes gap
  // records.
  void write(const std::string& dir, WriteStats& stats) const {
    std::unique_ptr<kx::File> f =
        kx::posix_open_file(dir + std::string(file_.name), kx::FileMode::kCreate);
    for (size_t off = 0; off < image_.size(); off += kFlushBytes)
      f->write_at(off, std::string_view(image_).substr(off, kFlushBytes));
    stats.records += count();
  }

 private:
  // Returns the start of record n, zeroed, growing the image when n lies past its end. n must be
  // at least 1. The pointer holds only until the next growth, so callers fill the record at once.
  char* slot(uint64_t n) {
    if (numbered_by_links_ && n > kMostLinkedRecords) refuse_past_six_digits(n);
    // The end offset of record n: with 128-byte records, record 3 ends at 384 and so starts at
    // 256.
    const size_t end = static_cast<size_t>(n) * file_.reclen;
    if (image_.size() < end) {
      // Capacity at least doubles whenever it runs out, so adding records one at a time does not
      // copy the whole image each time.
      if (image_.capacity() < end) image_.reserve(std::max(end, image_.capacity() * 2));
      image_.resize(end, '\0');
    }
    char* r = image_.data() + end - file_.reclen;
    // Clears a record that is being written again, so that no bytes of a longer earlier content
    // remain after the new one.
    std::memset(r, 0, file_.reclen);
    return r;
  }

  // Links name records by six digits: a file whose records those cannot number
  // would get links of seven digits, which every reader takes for other records.
  [[noreturn]] void refuse_past_six_digits(uint64_t n) const {
    throw std::runtime_error(std::string(file_.name) + " would hold record " + std::to_string(n) +
                             "; links name records by six digits, " +
                             std::to_string(kMostLinkedRecords) + " at most");
  }

  static constexpr uint64_t kMostLinkedRecords = 999999;
  L::FileSpec file_;
  bool numbered_by_links_;
  std::string image_;
};

// A sequential file written in large blocks.
class SeqImage {
 public:
  explicit SeqImage(std::string path) : path_(std::move(path)) {}
  void items(std::string_view fields, const std::vector<kx::Value>& values) {
    line(kx::encode_items(fields, values));
  }
  // Adds the line end itself, so text comes without one. Each call counts as one line in the
  // statistics.
  void line(std::string_view text) {
    text_.append(text);
    text_.append("\r\n");
    ++lines_;
  }
  void write(WriteStats& stats) const {
    std::unique_ptr<kx::File> f = kx::posix_open_file(path_, kx::FileMode::kCreate);
    for (size_t off = 0; off < text_.size(); off += kFlushBytes)
      f->write_at(off, std::string_view(text_).substr(off, kFlushBytes));
    stats.lines += lines_;
  }

 private:
  std::string path_;
  std::string text_;
  uint64_t lines_ = 0;
};

// The flag marks the files whose records are named by six-digit links; for these, slot refuses a
// record number above 999999. The others are put in place by position or appended without the
// limit.
struct Images {
  RecordImage pmas{L::kPmas, true}, resparty{L::kResparty, true}, respart2{L::kRespart2, true},
      transrec{L::kTransrec, true}, transrc2{L::kTransrc2, true}, payments{L::kPayments, true},
      rvs{L::kRvs},
      zip{L::kZip}, insure{L::kInsure}, doctors{L::kDoctors}, drglock{L::kDrglock},
      ptnotes{L::kPtnotes, true}, pmas2{L::kPmas2}, ups{L::kUps};
};

// The seven characters of a ZIP field; a city line goes to RESPARTY first.
std::string zip_field(const ZipRef& z, RecordImage& resparty) {
  if (!z.city_line.empty()) {
    // The city line's record must exist before the field that names it: if it becomes record 12,
    // the field is the mark followed by 000012.
    const uint64_t n = resparty.append_text(z.city_line);
    return std::string(1, L::zip_field::kCityLineMark) + digits(static_cast<long>(n), 6);
  }
  if (z.code.empty()) return std::string();
  // Right-aligns the code in the field, which it must not exceed in length, since the number of
  // blanks is an unsigned difference.
  return std::string(L::pmas::kZipField.length - z.code.size(), ' ') + z.code;
}

// One character for the file and six digits for the record, so link_of('2', 57) gives 2000057.
std::string link_of(char file_digit, uint64_t record) {
  return std::string(1, file_digit) + digits(static_cast<long>(record), 6);
}

// A positive day count is added to the date as three digits: 010299 with 5 days becomes 010299005.
// Zero or less leaves the date alone.
std::string date_of(const Transaction& t) {
  return t.days > 0 ? t.date + digits(t.days, 3) : t.date;
}

// Builds the master record's text by laying each field over a line of blanks, so that fields not
// set here read as spaces. Where the patient carries an explicit field, it replaces the computed
// one; family and head arrive with that choice already made by write_all.
std::string master_text(const Patient& pt, const std::string& zip, const std::string& codes_links,
                        const std::string& first_link, long family, long head) {
  std::string m(L::pmas::kTextLength, ' ');
  L::put(m, L::pmas::kName, pt.name);
  L::put(m, L::pmas::kAddress, pt.address);
  L::put(m, L::pmas::kZipField, zip);
  L::put(m, L::pmas::kListDate, pt.list_date);
  std::string phone(L::pmas::kTelephone.length, ' ');
  L::put(phone, L::telephone::kAreaCode, pt.area_code);
  L::put(phone, L::Span{4, 8}, pt.phone);
  L::put(m, L::pmas::kTelephone, phone);
  // Span starts count from 1 and string positions from 0, hence the minus one. The same number of
  // characters is taken out as is put in, so the fields behind do not move.
  m.replace(L::pmas::kInsured1Code.start - 1, codes_links.size(), codes_links);
  L::put(m, L::pmas::kMedicalRecord, pt.medical_record);
  char doctor[16];
  // Padded with a blank, not a zero: doctor 3 is written as a space and a 3 here, while the
  // provider fields of transactions use 03.
  std::snprintf(doctor, sizeof doctor, "%2d", pt.doctor);
  L::put(m, L::pmas::kDoctor, pt.doctor_field.value_or(doctor));
  // Must come after codes_links, whose last six digits are the computed policy link that this one
  // replaces.
  if (pt.policy_link) L::put(m, L::pmas::kPolicyLink, *pt.policy_link);
  L::put(m, L::pmas::kFirstLink, first_link);
  L::put(m, L::pmas::kFamilyLink, digits(family, 6));
  L::put(m, L::pmas::kHeadLink, digits(head, 6));
  return m;
}

// Insureds and policies: RESPARTY / RESPART2 records, and master characters
// 108-122 (codes, insured link, policy count, policy link).
std::string write_insureds(const Patient& pt, const std::string& patient_zip, Images& im) {
  // Stands in for insured #1 when the patient lists none, so the code below needs no separate case
  // for it.
  const Insured none{};
  const Insured& i1 = pt.insured.size() > 0 ? pt.insured[0] : none;
  const Insured* i2 = pt.insured.size() > 1 ? &pt.insured[1] : nullptr;

  auto code_of = [](const Insured& i) {
    return i.kind == Insured::kPatient ? '0' : i.kind == Insured::kResparty ? '1' : '2';
  };
  // May append a city line to RESPARTY. Each caller therefore gets the ZIP field before it appends
  // the record that holds it.
  auto zip_of = [&](const Insured& i) { return zip_field(i.zip, im.resparty); };

  // Insured #2 first, so that insured #1's record can name it.
  long link2 = 0;
  if (i2) {
    if (i2->kind == Insured::kResparty) {
      std::string r;
      L::put(r, L::resparty::kName, i2->name);
      link2 = static_cast<long>(im.resparty.append_text(r));
    } else {
      const std::string z = zip_of(*i2);
      std::string r;
      L::put(r, L::respart2::kName, i2->name);
      L::put(r, L::respart2::kAddress, i2->address);
      L::put(r, L::respart2::kZipField, z);
      link2 = static_cast<long>(im.respart2.append_text(r));
    }
  }
  // When insured #1 is the patient there is no record for them, and the master's link leads
  // straight to insured #2, or is 0 without one. Otherwise the master names insured #1's record,
  // and that record carries link2: with #2 in record 7 and #1 in record 8, the master gets 000008
  // and record 8 holds 000007.
  long link1 = link2;
  if (i1.kind == Insured::kResparty) {
    std::string r;
    L::put(r, L::resparty::kName, i1.name);
    L::put(r, L::resparty::kInsured2Link, digits(link2, 6));
    link1 = static_cast<long>(im.resparty.append_text(r));
  } else if (i1.kind == Insured::kRespart2) {
    const std::string z = zip_of(i1);
    std::string r;
    L::put(r, L::respart2::kName, i1.name);
    L::put(r, L::respart2::kAddress, i1.address);
    L::put(r, L::respart2::kZipField, z);
    L::put(r, L::respart2::kInsured2Link, digits(link2, 6));
    link1 = static_cast<long>(im.respart2.append_text(r));
  }
  (void)patient_zip;

  long policy_link = 0;
  // Nothing else is appended to RESPARTY during this loop, so a patient's policies lie in
  // consecutive records. The master needs just the first number and the count: three policies from
  // record 10 on are 10, 11 and 12.
  for (size_t k = 0; k < pt.policies.size(); ++k) {
    const Policy& pol = pt.policies[k];
    std::string r;
    L::put(r, L::resparty::kCompany, pol.company);
    L::put(r, L::resparty::kPolicy, pol.number);
    r += pol.assignment.empty() ? std::string(" ") : pol.assignment;
    const long n = static_cast<long>(im.resparty.append_text(r));
    if (k == 0) policy_link = n;
  }

  // Fifteen characters: code, link, code, count, policy link. Insured #1 in RESPARTY record 8, no
  // second insured and two policies from record 9 give 1, 000008, 0, 2, 000009. The count is a
  // single character, so it is a digit only up to nine policies.
  std::string s;
  s += code_of(i1);
  s += digits(link1, 6);
  s += i2 ? code_of(*i2) : '0';
  s += static_cast<char>('0' + pt.policies.size());
  s += digits(policy_link, 6);
  return s;
}

// Writes the transactions as one chain; a transaction's doctor of 0 is the
// patient's, when there is one. Returns the chain's first link.
std::string write_transactions(const std::vector<Transaction>& transactions,
                               std::optional<int> patient_doctor, Images& im) {
  if (transactions.empty()) return std::string(L::link::kNone);
  // Each record holds the link to the next one, which may lie in another file and is not written
  // yet. So the first pass works out the links and the second writes the records. Both must go
  // through the list in the same order, and nothing else may append to these three files in
  // between, or the links would name other records.
  std::vector<std::string> links(transactions.size());
  // Numbers are handed out in order within each file.
  uint64_t next_rec = im.transrec.next(), next_rc2 = im.transrc2.next(),
           next_pay = im.payments.next();
  for (size_t k = 0; k < transactions.size(); ++k) {
    const Transaction& t = transactions[k];
    switch (t.file) {
      // With the three files empty, a chain of TRANSREC, PAYMENTS, TRANSREC gets records 1, 1 and
      // 2 in their own files; the first record then links to PAYMENTS 1 and that one to TRANSREC
      // 2.
      case Transaction::kTransrec: links[k] = link_of(L::link::kTransrec, next_rec++); break;
      case Transaction::kTransrc2: links[k] = link_of(L::link::kTransrc2, next_rc2++); break;
      case Transaction::kPayments: links[k] = link_of(L::link::kPayments, next_pay++); break;
    }
  }
  for (size_t k = 0; k < transactions.size(); ++k) {
    const Transaction& t = transactions[k];
    // An explicit next link wins, even on the last transaction; otherwise the last one gets the
    // end mark.
    const std::string next = t.next ? *t.next
                             : k + 1 < links.size() ? links[k + 1]
                                                    : std::string(L::link::kEnd);
    // Without a patient doctor, as for loose transactions, a 0 stays 0.
    const int doctor = t.doctor > 0 || !patient_doctor ? t.doctor : *patient_doctor;
    switch (t.file) {
      case Transaction::kTransrec:
        im.transrec.append(L::transrec::kFields,
                           {date_of(t), static_cast<int16_t>(t.procedure),
                            t.provider.value_or(digits(doctor, 2)), t.open, t.spare, next,
                            static_cast<int16_t>(t.units)});
        break;
      case Transaction::kTransrc2: {
        // A payment here adds its type to the doctor: doctor 3 with type 12 gives 0312. An
        // explicit provider replaces the whole field.
        std::string provider = digits(doctor, 2);
        if (t.payment) provider += digits(t.type, 2);
        im.transrc2.append(L::transrc2::kFields,
                           {date_of(t),
                            t.payment ? std::string(L::transrc2::kPaymentCode) : t.code,
                            t.description, t.amount, t.provider.value_or(provider), t.open,
                            t.spare, next, static_cast<int16_t>(t.units)});
        break;
      }
      case Transaction::kPayments:
        im.payments.append(L::payments::kFields,
                           {t.date, t.amount, static_cast<int16_t>(t.type), int16_t{0},
                            int16_t{0}, static_cast<int16_t>(doctor), t.spare, next});
        break;
    }
  }
  return links[0];
}

// Gives a directory as the context record states it. Relative entries pass unchanged. Absolute
// ones are joined to the normalized root, which gets a closing slash first; the entry "./" stands
// for the root itself, so no "./" is left in the result.
std::string dir_text(const std::string& root, const std::string& rel, bool absolute) {
  if (!absolute) return rel;
  std::string abs = fs::absolute(root).lexically_normal().string();
  if (!abs.empty() && abs.back() != '/') abs += '/';
  return rel == "./" ? abs : abs + rel;
}

// dir is where the file is put now, final_dir the folder whose path it records; the two differ
// while build_practice works in its temporary folder.
void write_context(const Practice& pr, const std::string& dir, const std::string& final_dir,
                   WriteStats& stats) {
  const kx::ContextRecord ctx = context_record(pr, final_dir);
  SeqImage out(dir + "TMPV" + pr.context.workstation);
  // Context fields count from 1 and the characters of kContextFields from 0, so field f takes its
  // type from character f - 1. Each field gets a line of its own.
  for (int f = 1; f <= 51; ++f)
    out.items(kx::kContextFields.substr(static_cast<size_t>(f - 1), 1), {ctx.field[f]});
  out.write(stats);
}

// Name index: patients 1 .. indexed count, one line per named patient in
// the group of the name's first character.
void write_name_index(const Practice& pr, const std::string& ctl, WriteStats& stats) {
  const size_t n = pr.patients.size();
  // A negative count means that every patient is indexed. A count above the number of patients is
  // allowed: the loop stops at the last patient, and the surplus shows up in the control file's
  // last number.
  const long indexed = pr.indexed < 0 ? static_cast<long>(n) : pr.indexed;
  std::vector<SeqImage> groups;
  for (std::string_view g : L::name_index::kGroups) groups.emplace_back(ctl + std::string(g));
  std::vector<long> group_lines(L::name_index::kGroups.size(), 0);
  long lined = 0;
  for (long k = 1; k <= indexed && k <= static_cast<long>(n); ++k) {
    const Patient& pt = pr.patients[static_cast<size_t>(k - 1)];
    if (pt.deleted || pt.name.empty()) continue;
    const std::string_view g = L::name_index::group_of(pt.name[0]);
    if (g.empty()) continue;
    // The search has no end check. It relies on group_of returning either an empty group, skipped
    // above, or one of kGroups.
    size_t gi = 0;
    while (L::name_index::kGroups[gi] != g) ++gi;
    std::string line;
    // 031599 becomes 03/15/99; a list date of any length but six leaves the date empty.
    std::string date = pt.list_date.size() == 6 ? pt.list_date.substr(0, 2) + "/" +
                                                      pt.list_date.substr(2, 2) + "/" +
                                                      pt.list_date.substr(4, 2)
                                                : std::string();
    std::string name = pt.name;
    // Pads a short name or cuts a long one, so that the date starts in the same column on each
    // line.
    name.resize(L::pmas::kName.length, ' ');
    L::put(line, L::name_index::kText, name + "  " + date);
    char doc[16];
    std::snprintf(doc, sizeof doc, "%2d", pt.doctor);
    L::put(line, L::name_index::kDoctor, doc);
    line += digits(k, static_cast<int>(L::name_index::kPatientDigits));
    groups[gi].line(line);
    ++group_lines[gi];
    ++lined;
  }
  SeqImage control(ctl + std::string(L::kControl.name));
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    // One more than the group's number of lines, so an empty group has 1. The numbers stand in the
    // order of kGroups.
    control.items("i", {static_cast<int16_t>(group_lines[gi] + 1)});
    groups[gi].write(stats);
  }
  // How many of the indexed patients got no line: 10 indexed with 2 of them deleted and the rest
  // lined gives 2.
  control.items("i", {static_cast<int16_t>(indexed - lined)});
  control.write(stats);
}

// The name index as given.
void write_name_index(const NameIndex& index, const std::string& ctl, WriteStats& stats) {
  for (const auto& [group, lines] : index.groups) {
    SeqImage file(ctl + group);
    for (const std::string& line : lines) file.line(line);
    file.write(stats);
  }
  if (!index.control) return;
  SeqImage control(ctl + std::string(L::kControl.name));
  for (size_t gi = 0; gi < L::name_index::kGroups.size(); ++gi) control.items("i", {int16_t{1}});
  control.items("i", {static_cast<int16_t>(index.indexed)});
  control.write(stats);
}

}  // namespace

kx::ContextRecord context_record(const Practice& pr, const std::string& final_dir) {
  const ContextSpec& c = pr.context;
  kx::ContextRecord ctx;
  ctx[kx::ctx::kWorkingDate] = c.working_date.empty() ? today_mmddyy() : c.working_date;
  ctx[kx::ctx::kWorkstations] = 1;
  ctx[kx::ctx::kWorkstationId] = c.workstation;
  const Directories& d = pr.dirs;
  // Must stay in the order of the context's directory field numbers, since the loop below picks
  // entries by their distance from kProgramsDir.
  const std::string* rel[] = {&d.programs, &d.reference, &d.patients,
                              &d.transactions, &d.notes, &d.control};
  for (int f = kx::ctx::kProgramsDir.number; f <= kx::ctx::kControlDir.number; ++f) {
    ctx.s(f) = dir_text(final_dir, *rel[f - kx::ctx::kProgramsDir.number], c.absolute);
  }
  ctx[kx::ctx::kProgramCode] = "PL";
  ctx[kx::ctx::kOptionCodes] = "PP,AC,NP,";
  ctx[kx::ctx::kDoctors] = static_cast<int16_t>(pr.doctors.size());
  ctx[kx::ctx::kClearScreen] = "\x1b[2J";
  ctx[kx::ctx::kCursorLeadIn] = "ANSI";
  ctx[kx::ctx::kColumnOffset] = 1;
  ctx[kx::ctx::kRowOffset] = 1;
  ctx[kx::ctx::kClearToEnd] = "\x1b[J";
  ctx[kx::ctx::kHighlightOn] = "\x1b[7m";
  ctx[kx::ctx::kHighlightOff] = "\x1b[0m";
  ctx[kx::ctx::kPageEjectFirst] = 12;
  ctx[kx::ctx::kPageEjectSecond] = 13;
  ctx[kx::ctx::kDelayFactor] = 500;
  // Applied last, so that the practice's own values replace the defaults set above.
  for (const auto& [n, v] : c.fields) ctx.assign(n, {v});
  return ctx;
}

std::string today_mmddyy() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[48];
  // tm_mon counts from 0 and tm_year from 1900, so January gives 01 and the year 2024, held as
  // 124, gives 24.
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
  return buf;
}

// Builds the records and writes the files under root, while final_dir is used only for the paths
// in the context record. The record files are opened after the whole image set is built, so a text
// that does not fit or a record number past the limit throws before the first of them is touched.
static WriteStats write_all(const Practice& pr, const std::string& root,
                            const std::string& final_dir) {
  WriteStats stats;
  std::string base = root;
  if (base.empty() || base.back() != '/') base += '/';
  const Directories& d = pr.dirs;
  for (const std::string* rel : {&d.programs, &d.reference, &d.patients, &d.transactions,
                                 &d.notes, &d.control})
    fs::create_directories(base + *rel);
  const std::string ref = base + d.reference, pat = base + d.patients,
                    trn = base + d.transactions, notes = base + d.notes, ctl = base + d.control;

  Images im;
  // Reference files.
  for (size_t k = 0; k < pr.procedures.size(); ++k) {
    const Procedure& pc = pr.procedures[k];
    im.rvs.put(k + 1, L::rvs::kFields, {pc.code, pc.description, pc.fee});
  }
  for (const std::string& z : pr.zip) im.zip.append_text(z);
  for (const std::string& s : pr.insure) im.insure.append_text(s);
  for (size_t k = 0; k < pr.doctors.size(); ++k) {
    const Doctor& doc = pr.doctors[k];
    // Each doctor has a fixed block of records: the name, then the lines. Missing lines are
    // written as empty texts, and lines beyond the block are left out.
    const uint64_t first = static_cast<uint64_t>(L::doctors::record_of(static_cast<int>(k) + 1));
    for (int r = 0; r < L::doctors::kRecordsPerDoctor; ++r) {
      const std::string text = r == 0 ? doc.name
                               : static_cast<size_t>(r - 1) < doc.lines.size()
                                   ? doc.lines[static_cast<size_t>(r - 1)]
                                   : std::string();
      im.doctors.put_text(first + static_cast<uint64_t>(r), text);
    }
  }
  im.drglock.put_text(1, pr.lock);

  // Family chains: the head links to its first member, each member to the next.
  const size_t n = pr.patients.size();
  // Both are indexed by patient number, with entry 0 unused, so a head must be no greater than n.
  // If patients 2 and 5 have head 1, family[1] becomes the record of 2 and family[2] the record of
  // 5; family[5] stays 0 and ends the chain.
  std::vector<long> family(n + 1, 0), last_in_chain(n + 1, 0);
  for (size_t k = 1; k <= n; ++k) last_in_chain[k] = static_cast<long>(k);
  for (size_t k = 1; k <= n; ++k) {
    const int head = pr.patients[k - 1].head;
    if (head <= 0) continue;
    family[static_cast<size_t>(last_in_chain[static_cast<size_t>(head)])] =
        static_cast<long>(L::pmas::record_of(static_cast<double>(k)));
    last_in_chain[static_cast<size_t>(head)] = static_cast<long>(k);
  }

  // Loose transactions go first and so take the lowest record numbers. Their first link is
  // dropped, because no master record points to them.
  write_transactions(pr.loose_transactions, std::nullopt, im);

  // Patients.
  im.ups.put_text(1, L::ups::kNoDate);
  bool any_note = pr.has_ptnotes;
  for (const Patient& pt : pr.patients) any_note = any_note || pt.has_note;
  if (any_note) im.ptnotes.put(1, L::ptnotes::kHeaderFields, {L::ptnotes::kFirstFree});
  double next_note = L::ptnotes::kFirstFree;
  for (size_t k = 1; k <= n; ++k) {
    const Patient& pt = pr.patients[k - 1];
    const uint64_t rec = static_cast<uint64_t>(L::pmas::record_of(static_cast<double>(k)));
    long note_link = 0;
    // A deleted patient keeps the master record, so the numbers of later patients do not shift.
    // Their insureds, transactions and note are not written, but the PMAS2 and UPS records below
    // still are, with a note link of 0.
    if (pt.deleted) {
      im.pmas.put_text(rec, L::pmas::kDeleted);
    } else {
      const std::string zip = zip_field(pt.zip, im.resparty);
      const std::string codes = write_insureds(pt, zip, im);
      const std::string first_link =
          pt.first_link.value_or(write_transactions(pt.transactions, pt.doctor, im));
      const long head =
          pt.head > 0 ? static_cast<long>(L::pmas::record_of(static_cast<double>(pt.head))) : 0;
      im.pmas.put_text(rec, master_text(pt, zip, codes, first_link,
                                        pt.family_link.value_or(family[k]),
                                        pt.head_link.value_or(head)));
      // A note takes one record, or two when it has a second part, and the first names the second,
      // with 0 for none. With next_note at 7, a two-part note takes 7 and 8 and leaves 9.
      if (pt.has_note) {
        note_link = static_cast<long>(next_note++);
        double second = 0;
        if (!pt.note2.empty()) second = next_note++;
        im.ptnotes.put(static_cast<uint64_t>(note_link), L::ptnotes::kFirstFields,
                       {pt.note1, second});
        if (second > 0)
          im.ptnotes.put(static_cast<uint64_t>(second), L::ptnotes::kSecondFields,
                         {pt.note2, int16_t{0}});
      }
    }
    std::string p2(L::pmas2::kTextLength, ' ');
    L::put(p2, L::pmas2::kNoteLink, digits(note_link, 6));
    // PMAS2 is numbered by the patient number itself, not by the master record number.
    im.pmas2.put_text(static_cast<uint64_t>(k), p2);
    im.ups.put_text(static_cast<uint64_t>(L::ups::record_of(static_cast<double>(k))),
                    pt.statement_sent.empty() ? std::string(L::ups::kNoDate)
                                              : pt.statement_sent);
  }
  // Replaces the header put in before the loop, now that the first unused note number is known.
  if (any_note) im.ptnotes.put(1, L::ptnotes::kHeaderFields, {next_note});
  // Has to wait until the transactions are written: each count plus one is the number the next
  // record of that file would get.
  im.pmas.put(1, L::pmas::kHeaderFields,
              {pr.header_unused, pr.middle_number, static_cast<double>(n + 2),
               static_cast<double>(im.transrec.count() + 1),
               static_cast<double>(im.transrc2.count() + 1),
               static_cast<double>(im.payments.count() + 1)});

  im.pmas.write(pat, stats);
  im.resparty.write(pat, stats);
  im.respart2.write(pat, stats);
  im.transrec.write(trn, stats);
  im.transrc2.write(trn, stats);
  im.payments.write(trn, stats);
  im.ups.write(trn, stats);
  im.rvs.write(ref, stats);
  im.zip.write(ref, stats);
  im.insure.write(ref, stats);
  im.doctors.write(ref, stats);
  im.drglock.write(ref, stats);
  im.pmas2.write(notes, stats);
  if (any_note) im.ptnotes.write(notes, stats);

  if (pr.name_index) {
    write_name_index(*pr.name_index, ctl, stats);
  } else {
    write_name_index(pr, ctl, stats);
  }

  // Lists.
  for (const auto& [name, members] : pr.lists) {
    SeqImage list(notes + name);
    // Members are given as patient numbers and stored as master record numbers.
    for (long m : members) list.items("r", {L::pmas::record_of(static_cast<double>(m))});
    list.write(stats);
  }
  if (pr.has_dblist) {
    SeqImage db(notes + std::string(L::kDblist.name));
    for (const std::string& s : pr.dblist) db.items("s", {s});
    db.write(stats);
  }
  if (pr.context.write) write_context(pr, base, final_dir, stats);
  return stats;
}

// The files go straight into dir, so a failure partway leaves those already written.
WriteStats write_practice_files(const Practice& practice, const std::string& dir) {
  return write_all(practice, dir, dir);
}

WriteStats build_practice(const Practice& practice, const std::string& dir) {
  // A trailing slash leaves an empty file name, so data/x/ is taken back to data/x. A bare name
  // has no parent and gets the current folder.
  fs::path target = fs::path(dir).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  // Lies in the target's parent folder because rename cannot cross file systems. mkdtemp replaces
  // the six X characters in place, so tmpl holds the real name afterwards.
  std::string tmpl = (parent / ("." + target.filename().string() + ".kxdata-XXXXXX")).string();
  if (!mkdtemp(tmpl.data()))
    throw std::runtime_error("cannot make a folder beside " + dir + ": " + std::strerror(errno));
  // mkdtemp makes the folder for its owner alone; the practice's folder is for
  // every workstation's user that the umask lets in, as mkdir would make it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The umask can be read only by setting it, hence the set and restore above. A mask of 022 gives
  // mode 0755.
  if (::chmod(tmpl.c_str(), 0777 & ~mask) != 0) {
    // Saved first, since removing the folder may change errno.
    const int err = errno;
    std::error_code ec;
    fs::remove(tmpl, ec);
    throw std::runtime_error("cannot set the mode of " + tmpl + ": " + std::strerror(err));
  }
  const fs::path tmp = tmpl;
  try {
    WriteStats stats = write_all(practice, tmp.string(), target.string());
    // With no target yet, a single rename puts the complete folder in place.
    if (!fs::exists(target)) {
      fs::rename(tmp, target);
      return stats;
    }
    // Move every file into the existing folder.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(tmp)) {
      const fs::path rel = fs::relative(e.path(), tmp);
      if (e.is_directory()) {
        // The iterator gives a folder before its contents, so the target subfolder exists by the
        // time its files are moved.
        fs::create_directories(target / rel);
      } else {
        // Replaces a file of the same name. Files in the target that the practice does not produce
        // stay as they are.
        fs::rename(e.path(), target / rel);
      }
    }
    fs::remove_all(tmp);
    return stats;
  } catch (const std::exception&) {
    std::error_code ec;
    // Takes an error code so that a failed cleanup does not replace the exception passed on below.
    fs::remove_all(tmp, ec);
    throw;
  }
}

}  // namespace kxdata
