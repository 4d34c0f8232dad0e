#pragma once
// A practice written byte by byte from the documented file formats, without
// the program's own codecs or record layouts: record files of fixed-length
// records (a string is a length byte and its bytes, an integer two bytes
// little-endian, a real eight IEEE bytes little-endian, the rest zeros) and
// sequential files of comma-separated items with quoted strings and CR LF
// line ends. Master and other record texts are composed by character
// position. Used to check that the program reads files that other programs
// of the suite wrote, and that what it writes back is in the same form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::indep {

// Field bytes of one record.
std::string s(std::string_view text);
std::string i16(int value);
std::string r64(double value);

// Writes a record file of record length reclen: records[k] (already composed
// field bytes) is record k + 1, zero-filled to reclen.
void write_records(const std::string& path, size_t reclen, const std::vector<std::string>& records);

// Sequential items and lines.
std::string q(std::string_view text);  // a quoted string item
void write_lines(const std::string& path, const std::vector<std::string>& lines);

// A text of n blanks with pieces put at 1-based character positions.
class Text {
 public:
  explicit Text(size_t n) : t_(n, ' ') {}
  // Puts piece at position pos (1-based); the text grows when needed.
  Text& at(size_t pos, std::string_view piece);
  const std::string& str() const { return t_; }

 private:
  std::string t_;
};

// Decoding what the program wrote, with the same documented rules.
struct Fields {
  std::vector<std::string> strings;
  std::vector<double> reals;
  std::vector<int> ints;
  bool zero_filled = false;  // every byte after the fields is zero
};
// Record n (from 1) of the file, decoded by a field list of s, i and r.
// Fails the current test (and returns what it had) on short data.
Fields read_fields(const std::string& path, size_t reclen, double n, std::string_view list);
std::string file_bytes(const std::string& path);

// A folder under /tmp removed with its contents.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The practice of the conformance tests, written into dir (every directory of
// the context record is dir + "/"), with the context file TMPV1 for
// workstation 1: ANSI sequences, working date 123192, shared use (field 14 = 2),
// page eject 12 then 13, delay factor 1.
//
// Patients (account middle number 1):
//   1 DOE, JOHN   doctor 2, head of a family with patient 2; ZIP city line,
//                 telephone with area code, insured #1 from RESPARTY, insured
//                 #2 from RESPART2, two policies; six transactions from all
//                 three files; a two-line note; statement sent 121592.
//   2 DOE, JANE   doctor 2, member of patient 1's family; "Z" city line,
//                 telephone without area code, no policies; one charge; no
//                 note (PMAS2 link 000000); statement sent 121892.
//   3 DOLAN, MARY indexed, no transactions.
//   4 DOWNS, PETER not indexed (found by the master scan), no transactions.
// The name index covers patients 1 to 3 (group file "D"). Doctors 1-3 in DOCTORS;
// list files BILLING (patient 4) and MYLIST (items 0 and 3), DBLIST naming MYLIST.
void write_practice(const std::string& dir);

// The PMAS2 text of patient 2 as written (42 characters, link 000000).
inline constexpr std::string_view kPatient2Pmas2 = "KEEP-ME-1-14!!" "000000" "KEEP-ALSO-21-TO-42-OK!";

}  // namespace kx::indep
