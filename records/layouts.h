#pragma once
// The practice's files named once: file names, record lengths, the directory
// (context field) each lives in, the field list of every read and write, and
// the character positions cut out of the string records.
//
// Positions are 1-based within the text of a string field, as {start, length}.
// get() slices a text (a short text gives what it has, possibly ""); put()
// writes a value into a text, padding the field with blanks and growing the
// text with blanks as needed. The readers use get(); kxdata uses put() to
// compose records from named fields.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "records/context.h"

namespace kx::layout {

// start is at least 1 in every span: put would write outside text otherwise.
// The helpers below are pure and throw nothing.
struct Span {
  int start;   // first character, from 1
  int length;  // characters
  constexpr int end() const { return start + length - 1; }  // last character
};

// Characters start..start+length-1 of text; fewer (or "") when text is shorter.
inline std::string get(std::string_view text, Span s) {
  const size_t from = static_cast<size_t>(s.start - 1);
  if (from >= text.size()) return {};
  return std::string(text.substr(from, static_cast<size_t>(s.length)));
}

// The same characters as get, referring to text.
inline std::string_view view(std::string_view text, Span s) {
  const size_t from = static_cast<size_t>(s.start - 1);
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<size_t>(s.length));
}

// Writes value into text at s: left-aligned, blank-padded to the field's
// length, cut to it when longer (callers that must refuse long values check
// fits() first). Grows text with blanks up to the field's end.
inline void put(std::string& text, Span s, std::string_view value) {
  const size_t end = static_cast<size_t>(s.end());
  if (text.size() < end) text.resize(end, ' ');
  const size_t from = static_cast<size_t>(s.start - 1);
  for (size_t k = 0; k < static_cast<size_t>(s.length); ++k)
    text[from + k] = k < value.size() ? value[k] : ' ';
}

// True when value is no longer than the field.
inline constexpr bool fits(std::string_view value, Span s) {
  return value.size() <= static_cast<size_t>(s.length);
}

// The last character of a text ("" for an empty text).
inline std::string last_char(std::string_view text) {
  return text.empty() ? std::string() : std::string(1, text.back());
}
// The last n characters (all of a shorter text).
inline std::string last(std::string_view text, size_t n) {
  return std::string(text.size() <= n ? text : text.substr(text.size() - n));
}

// ---- Files ------------------------------------------------------------------

// Directories are context fields (records/context.h), given here by number.
inline constexpr int kReferenceDir = ctx::kReferenceDir.number;
inline constexpr int kPatientDir = ctx::kPatientDir.number;
inline constexpr int kTransactionDir = ctx::kTransactionDir.number;
inline constexpr int kNotesDir = ctx::kNotesDir.number;
inline constexpr int kControlDir = ctx::kControlDir.number;

struct FileSpec {
  std::string_view name;
  size_t reclen;  // 0 for a sequential file
  int dir;        // context field of its directory
};

inline constexpr FileSpec kPmas{"PMAS", 210, kPatientDir};
inline constexpr FileSpec kResparty{"RESPARTY", 39, kPatientDir};
inline constexpr FileSpec kRespart2{"RESPART2", 70, kPatientDir};
inline constexpr FileSpec kTransrec{"TRANSREC", 65, kTransactionDir};
inline constexpr FileSpec kTransrc2{"TRANSRC2", 112, kTransactionDir};
inline constexpr FileSpec kPayments{"PAYMENTS", 50, kTransactionDir};
inline constexpr FileSpec kRvs{"RVS", 60, kReferenceDir};
inline constexpr FileSpec kZip{"ZIP", 30, kReferenceDir};
inline constexpr FileSpec kInsure{"INSURE", 80, kReferenceDir};
inline constexpr FileSpec kDoctors{"DOCTORS", 255, kReferenceDir};
inline constexpr FileSpec kDrglock{"DRGLOCK", 10, kReferenceDir};
inline constexpr FileSpec kPtnotes{"PTNOTES", 100, kNotesDir};
inline constexpr FileSpec kPmas2{"PMAS2", 50, kNotesDir};
inline constexpr FileSpec kUps{"UPS", 35, kTransactionDir};
inline constexpr FileSpec kControl{"CONTROL", 0, kControlDir};
inline constexpr FileSpec kDblist{"DBLIST", 0, kNotesDir};
// This program's own: the note change in progress whose two records are not
// neighbours (records/note_records.h). The suite's other programs ignore it.
inline constexpr FileSpec kNotePending{"NOTEPEND", 256, kNotesDir};
// The lock marker file is "DUMY" + workstation id in the reference directory.
inline constexpr std::string_view kLockMarkerPrefix = "DUMY";

// The record files, in the order the patient file set opens them.
inline constexpr std::array<FileSpec, 7> kPatientFileSet = {kPmas,     kResparty, kRespart2,
                                                            kTransrec, kTransrc2, kPayments,
                                                            kRvs};
// Every record file of a practice.
inline constexpr std::array<FileSpec, 14> kRecordFiles = {
    kPmas, kResparty, kRespart2, kTransrec, kTransrc2, kPayments, kRvs,
    kZip,  kInsure,   kDoctors,  kDrglock,  kPtnotes,  kPmas2,    kUps};

// Field list of a record holding one string (master, responsible party, ZIP, ...).
inline constexpr std::string_view kTextFields = "s";

// Largest string a record of length reclen holds under field list "s" (one
// length byte, at most 255 characters).
inline constexpr size_t max_text(size_t reclen) { return reclen - 1 < 255 ? reclen - 1 : 255; }

// Record numbers stored as text inside records are six digits.
inline constexpr int kLinkDigits = 6;

// ---- PMAS -------------------------------------------------------------------

namespace pmas {
// Record 1: the header.
inline constexpr std::string_view kHeaderFields = "iirrrr";
inline constexpr int kHeaderUnused = 0;   // value index in the header record
inline constexpr int kHeaderMiddle = 1;   // account middle number
inline constexpr int kHeaderPatientEnd = 2;
inline constexpr int kHeaderTransrecEnd = 3;
inline constexpr int kHeaderTransrc2End = 4;
inline constexpr int kHeaderPaymentsEnd = 5;

// Records 2 and up: the master text.
inline constexpr std::string_view kDeleted = "*";
inline constexpr Span kName{1, 20};
inline constexpr Span kAddress{21, 25};
inline constexpr Span kZipField{46, 7};
inline constexpr Span kListDate{53, 6};
inline constexpr Span kTelephone{60, 11};
inline constexpr Span kInsured1Code{108, 1};
inline constexpr Span kInsuredLink{109, 6};
inline constexpr Span kInsured2Code{115, 1};
inline constexpr Span kPolicyCount{116, 1};
inline constexpr Span kPolicyLink{117, 6};
inline constexpr Span kMedicalRecord{124, 10};
inline constexpr Span kDoctor{134, 2};
inline constexpr Span kFirstLink{162, 7};
inline constexpr Span kFamilyLink{176, 6};
inline constexpr Span kHeadLink{182, 6};
// Length of a master text as composed by kxdata (through the head link).
inline constexpr size_t kTextLength = 187;

// Master record of patient n, and back.
inline constexpr double record_of(double patient) { return patient + 1; }
inline constexpr double patient_of(double record) { return record - 1; }
}  // namespace pmas

// Telephone field: area code, then the number.
namespace telephone {
inline constexpr Span kAreaCode{1, 3};
inline constexpr size_t kNumberLength = 8;  // its last eight characters
}  // namespace telephone

// ZIP field of master and RESPART2 records: "Z" + six-digit RESPARTY record
// of a city line, otherwise its last five characters are the ZIP code.
namespace zip_field {
inline constexpr char kCityLineMark = 'Z';
inline constexpr size_t kCityRecordDigits = 6;  // its last six characters
inline constexpr size_t kCodeLength = 5;        // its last five characters
}  // namespace zip_field

// Insured source codes (master characters 108 and 115).
namespace insured_code {
inline constexpr std::string_view kPatient = "0";     // insured #1: the patient; #2: none
inline constexpr std::string_view kResparty = "1";
inline constexpr std::string_view kRespart2 = "2";
}  // namespace insured_code

// ---- RESPARTY ---------------------------------------------------------------

namespace resparty {
// Responsible-party record.
inline constexpr Span kName{1, 20};
inline constexpr Span kInsured2Link{22, 6};
// Insurance record; its last character is the assignment flag.
inline constexpr Span kCompany{1, 2};
inline constexpr Span kPolicy{3, 15};
// City-line record: the whole text.
}  // namespace resparty

namespace respart2 {
inline constexpr Span kName{1, 20};
inline constexpr Span kAddress{21, 25};
inline constexpr Span kZipField{46, 7};
inline constexpr Span kInsured2Link{54, 6};
}  // namespace respart2

// ZIP: whole text is the city line, found by its last five characters.
namespace zip {
inline constexpr size_t kCodeLength = 5;
}
// INSURE: whole text is the insurance line, found by its first two characters.
namespace insure {
inline constexpr Span kCompany{1, 2};
}
// The lookups scan at most this many records.
inline constexpr double kLookupLimit = 32000;

// DOCTORS: four records per doctor; record 4n-3 identifies doctor n.
namespace doctors {
inline constexpr int kRecordsPerDoctor = 4;
inline constexpr double record_of(int doctor) { return 4.0 * doctor - 3; }
}  // namespace doctors

// ---- Transactions -----------------------------------------------------------

namespace link {
// Seven characters: file digit, then a six-digit record number.
inline constexpr Span kFileDigit{1, 1};
inline constexpr Span kRecord{2, 6};
inline constexpr std::string_view kNone = "0000000";  // as a first link
inline constexpr std::string_view kEnd = "END";       // as a next link
inline constexpr char kTransrec = '0';
inline constexpr char kTransrc2 = '1';
inline constexpr char kPayments = '2';
}  // namespace link

namespace transrec {
inline constexpr std::string_view kFields = "sisrrsi";
enum : int { kDate, kRvsRecord, kProvider, kOpen, kSpare, kNext, kUnits };
}  // namespace transrec

namespace transrc2 {
inline constexpr std::string_view kFields = "sssrsrrsi";
enum : int { kDate, kCode, kDescription, kAmount, kProvider, kOpen, kSpare, kNext, kUnits };
inline constexpr std::string_view kPaymentCode = "PMT";
}  // namespace transrc2

namespace payments {
inline constexpr std::string_view kFields = "sriiiirs";
enum : int { kDate, kAmount, kType, kUnused1, kUnused2, kDoctor, kSpare, kNext };
}  // namespace payments

namespace rvs {
inline constexpr std::string_view kFields = "ssr";
enum : int { kCode, kDescription, kFee };
}  // namespace rvs

// Provider text of TRANSREC and TRANSRC2 records.
namespace provider {
inline constexpr Span kDoctor{1, 2};
inline constexpr Span kPaymentType{3, 2};  // TRANSRC2 "PMT" records
}  // namespace provider

// Dates: MMDDYY, or a span MMDDYYnnn (first day, then days covered).
inline constexpr size_t kDateLength = 6;
inline constexpr size_t kDateSpanLength = 9;

// ---- Notes, statement-sent, lock --------------------------------------------

namespace pmas2 {
// Record n belongs to patient n.
inline constexpr Span kNoteLink{15, 6};
inline constexpr Span kKeepBefore{1, 14};
inline constexpr Span kKeepAfter{21, 22};
inline constexpr size_t kTextLength = 42;
}  // namespace pmas2

namespace ptnotes {
inline constexpr std::string_view kHeaderFields = "r";  // record 1: next free record
inline constexpr std::string_view kFirstFields = "sr";  // line 1, second record
inline constexpr std::string_view kSecondFields = "si"; // line 2, 0
inline constexpr double kFirstFree = 2;                 // next free record of a new file
inline constexpr size_t kLineLength = 70;
}  // namespace ptnotes

namespace note_pending {
// Record 1: sequence number (one more at every change through it), state
// (1 while the change is in progress, 0 once done), patient, first and
// second note record, their two lines, and a check of the bytes before it.
inline constexpr std::string_view kFields = "rrrrrssr";
inline constexpr std::string_view kCheckedFields = "rrrrrss";
inline constexpr double kInProgress = 1;
inline constexpr double kDone = 0;
}  // namespace note_pending

namespace ups {
// Record patient + 1: the statement-sent date MMDDYY, "000000" for none.
inline constexpr std::string_view kFields = "s";
inline constexpr std::string_view kNoDate = "000000";
inline constexpr double record_of(double patient) { return patient + 1; }
}  // namespace ups

namespace drglock {
inline constexpr std::string_view kFields = "s";
inline constexpr std::string_view kFree = "0";
}  // namespace drglock

// ---- Name index -------------------------------------------------------------

namespace name_index {
// CONTROL: 18 integers; indexed count = sum(first 17 - 1) + the 18th.
inline constexpr int kControlValues = 18;
// The index groups in order; each group file is named as written here.
inline constexpr std::array<std::string_view, 17> kGroups = {
    "A", "B", "C", "D", "EF", "G", "HI", "JK", "L", "M", "NO", "PQ", "R", "S", "T", "UV", "WXYZ"};
// A line of a group file.
inline constexpr Span kText{1, 30};
inline constexpr Span kDoctor{31, 2};
inline constexpr size_t kPatientDigits = 5;  // its last five characters
inline constexpr int kMaxLines = 20000;

// Group of a name by its first character; "" when it has none (before "A").
// Characters compare as unsigned bytes: those above 127 come after "W".
inline std::string_view group_of(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 'A') return {};
  if (u >= 'W') return kGroups.back();  // "WXYZ"
  for (std::string_view g : kGroups)
    if (g.find(c) != std::string_view::npos) return g;
  return {};
}
}  // namespace name_index

// ---- Lists ------------------------------------------------------------------

namespace lists {
// List files: sequential numeric items, master record numbers (patient + 1).
inline constexpr std::string_view kBilling = "BILLING";
inline constexpr std::string_view kAlpha = "ALPHA";
// DBLIST: string items naming list files; "*" is an empty slot.
inline constexpr std::string_view kEmptySlot = "*";
inline constexpr int kMaxDblistItems = 100;
inline constexpr int kMaxListItems = 65535;
}  // namespace lists

}  // namespace kx::layout
