/*
 * Builds a small practice folder byte by byte with its own encoders, so the result does not depend
 * on the program's record code. s, i16 and r64 give the bytes of single fields, which are joined
 * in field order; write_records pads them to a fixed length and write_lines makes text files.
 * read_fields goes the other way and returns the values grouped by type. The records of
 * write_practice refer to each other by position, so inserting or reordering one breaks links
 * elsewhere.
 */
#include "tests/support/independent_practice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace kx::indep {

std::string s(std::string_view text) {
  // The length takes one byte, so 255 is the most it can state; s("02") gives the three bytes 02
  // 30 32.
  if (text.size() > 255) throw std::logic_error("string field longer than 255");
  std::string out(1, static_cast<char>(static_cast<unsigned char>(text.size())));
  out += text;
  return out;
}

std::string i16(int value) {
  // Low byte first: 258 gives 02 01, and -1 gives FF FF.
  const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
  return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}

std::string r64(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  std::string out;
  // Shifting puts the low byte first on any host: 1.0, with bits 3FF0000000000000, becomes six
  // zero bytes, F0, 3F.
  for (int k = 0; k < 8; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xff);
  return out;
}

void write_records(const std::string& path, size_t reclen, const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& record : records) {
    // An overlong record would shift those after it. The throw comes before the file is opened, so
    // an existing file stays as it was.
    if (record.size() > reclen) throw std::logic_error("record longer than its file's length: " + path);
    bytes += record;
    bytes.append(reclen - record.size(), '\0');
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string q(std::string_view text) { return "\"" + std::string(text) + "\""; }

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

Text& Text::at(size_t pos, std::string_view piece) {
  // pos counts from 1 and must not be 0. Short text grows with blanks first, as replace throws
  // when its start lies past the end: six characters at column 22 need a length of 27.
  if (t_.size() < pos - 1 + piece.size()) t_.resize(pos - 1 + piece.size(), ' ');
  t_.replace(pos - 1, piece.size(), piece);
  return *this;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Fields read_fields(const std::string& path, size_t reclen, double n, std::string_view list) {
  Fields f;
  const std::string all = file_bytes(path);
  // n counts from 1: record 3 of 65-byte records starts at byte 130. A missing file reads as
  // empty, so it fails the size test below just like a cut last record.
  const size_t start = static_cast<size_t>(n - 1) * reclen;
  if (all.size() < start + reclen) {
    ADD_FAILURE() << path << " holds no whole record " << n;
    return f;
  }
  const std::string rec = all.substr(start, reclen);
  size_t at = 0;
  for (char type : list) {
    if (type == 's') {
      const size_t len = static_cast<unsigned char>(rec[at]);
      if (at + 1 + len > reclen) {
        ADD_FAILURE() << path << " record " << n << ": string runs past the record";
        return f;
      }
      f.strings.push_back(rec.substr(at + 1, len));
      at += 1 + len;
    } else if (type == 'i') {
      const auto lo = static_cast<unsigned char>(rec[at]);
      const auto hi = static_cast<unsigned char>(rec[at + 1]);
      f.ints.push_back(static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8))));
      at += 2;
    } else {
      uint64_t bits = 0;
      for (int k = 0; k < 8; ++k) bits |= uint64_t{static_cast<unsigned char>(rec[at + k])} << (8 * k);
      double v;
      std::memcpy(&v, &bits, 8);
      f.reals.push_back(v);
      at += 8;
    }
  }
  // Also true when the fields fill the record exactly and nothing is left to look at.
  f.zero_filled = rec.find_first_not_of('\0', at) == std::string::npos;
  return f;
}

Folder::Folder() {
  char name[] = "/tmp/kx-indep-XXXXXX";
  if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

Folder::~Folder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// The context file: 51 values by the context field list, one per line.
void write_context(const std::string& dir) {
  const std::string d = dir + "/";
  const std::string_view list = "sssiiiiisssssissssssssisssiiissiisssiiiiiiiiiiiiirr";
  std::map<int, std::string> value = {
      {1, q("123192")}, {14, "2"},  {15, q("1")},          {16, q(d)},
      {17, q(d)},       {18, q(d)}, {19, q(d)},            {20, q(d)},
      {21, q(d)},       {24, q("")}, {26, q("PP,")},       {27, "3"},
      {29, "0"},        {30, q("\x1b[2J")},                {31, q("ANSI")},
      {32, "1"},        {33, "1"},  {34, q("\x1b[J")},     {35, q("\x1b[7m")},
      {36, q("\x1b[0m")}, {37, "0"}, {46, "12"},           {47, "13"},
      {50, "1"},        {51, "0"},
  };
  std::vector<std::string> lines;
  for (int field = 1; field <= 51; ++field) {
    auto it = value.find(field);
    if (it != value.end()) {
      lines.push_back(it->second);
    } else {
      // A field not in the map gets the empty value of its type: field 2 is an s and becomes a
      // pair of quotes, field 4 is an i and becomes 0.
      lines.push_back(list[field - 1] == 's' ? q("") : "0");
    }
  }
  write_lines(dir + "/TMPV1", lines);
}

// Lays out one patient's text in fixed columns. Widths are not checked and pieces are set from
// left to right, so a name of 21 characters would lose its last one to the address at column 21.
std::string master(std::string_view name, std::string_view address, std::string_view zip,
                   std::string_view list_date, std::string_view phone, std::string_view ins1_code,
                   std::string_view ins_link, std::string_view ins2_code, std::string_view policies,
                   std::string_view policy_link, std::string_view mr, std::string_view doctor,
                   std::string_view first_link, std::string_view family, std::string_view head) {
  return Text(190)
      .at(1, name)
      .at(21, address)
      .at(46, zip)
      .at(53, list_date)
      .at(60, phone)
      .at(108, ins1_code)
      .at(109, ins_link)
      .at(115, ins2_code)
      .at(116, policies)
      .at(117, policy_link)
      .at(124, mr)
      .at(134, doctor)
      .at(162, first_link)
      .at(176, family)
      .at(182, head)
      .str();
}

}  // namespace

// Each end mark in the PMAS header is one more than its file's records: five in PMAS give 6, three
// in TRANSREC give 4, so a new record means a higher mark. A transaction link's first digit picks
// the file (0 TRANSREC, 1 TRANSRC2, 2 PAYMENTS), the rest the record. The first patient's chain
// runs 0000001, 1000001, 1000002, 2000001, 0000002, 2000002, END, with dates rising from 090192 to
// 122192. Patient n sits in PMAS record n + 1, after the header.
void write_practice(const std::string& dir) {
  const std::string d = dir + "/";
  write_context(dir);

  // PMAS header: unused, middle number 1, end marks of PMAS, TRANSREC, TRANSRC2, PAYMENTS.
  write_records(d + "PMAS", 210,
                {i16(0) + i16(1) + r64(6) + r64(4) + r64(3) + r64(3),
                 s(master("DOE, JOHN", "123 MAIN ST", "  93101", "011592", "805555-1234", "1",
                          "000003", "2", "2", "000001", "MR00001234", " 2", "0000001", "000003",
                          "000000")),
                 s(master("DOE, JANE", "123 MAIN ST", "Z000005", "020292", "   555-9876", "0",
                          "000000", "0", "0", "000000", "MR00005678", " 2", "0000003", "000000",
                          "000002")),
                 s(master("DOLAN, MARY", "9 ELM ST", "  90001", "030392", "213555-0000", "0",
                          "000000", "0", "0", "000000", "MR00009999", " 3", "0000000", "000000",
                          "000000")),
                 s(master("DOWNS, PETER", "40 OAK AVE", "  90001", "040492", "213555-1111", "0",
                          "000000", "0", "0", "000000", "MR00004444", " 1", "0000000", "000000",
                          "000000"))});

  // Positions count: policy link 000001 in PMAS meets the BC policy in record 1, and 000002 in
  // record 3 meets record 2 of RESPART2. The UNUSED records hold a place so that the next one
  // keeps its number.
  write_records(d + "RESPARTY", 39,
                {s(Text(18).at(1, "BC").at(3, "XYZ123456789").at(18, "Y").str()),
                 s(Text(21).at(1, "MC").at(3, "555667777A").at(21, "H").str()),
                 s(Text(27).at(1, "DOE, RICHARD").at(22, "000002").str()),
                 s("UNUSED"),
                 s("GOLETA, CA 93117")});
  write_records(d + "RESPART2", 70,
                {s("UNUSED"), s(Text(59)
                                    .at(1, "SMITH, ANNA")
                                    .at(21, "77 HARBOR WAY")
                                    .at(46, "  90210")
                                    .at(54, "000000")
                                    .str())});
  write_records(d + "ZIP", 30,
                {s("LOS ANGELES, CA 90001"), s("SANTA BARBARA, CA 93101"),
                 s("BEVERLY HILLS, CA 90210")});
  write_records(d + "INSURE", 80, {s("MC MEDICARE PART B"), s("BC BLUE SHIELD OF CA")});
  // Four records to a doctor: the names stand in records 1, 5 and 9, three doctors as in context
  // field 27. An empty s is one zero byte, so the other records are all zeros.
  std::vector<std::string> doctors(12, s(""));
  doctors[0] = s("DR. ONE");
  doctors[4] = s("DR. TWO");
  doctors[8] = s("DR. THREE");
  write_records(d + "DOCTORS", 255, doctors);
  // The injection sits at record 258 (bytes 02 01), so that both bytes of the
  // integer link count.
  std::vector<std::string> rvs(300, s("00000") + s("UNUSED") + r64(0));
  // TRANSREC counts RVS records from 1, so its 1 is rvs[0] and its 258 is rvs[257]. This record
  // takes 6 + 13 + 8 = 27 bytes and is padded to 60.
  rvs[0] = s("99213") + s("OFFICE VISIT") + r64(45.0);
  rvs[257] = s("90782") + s("INJECTION") + r64(12.5);
  write_records(d + "RVS", 60, rvs);

  // TRANSREC: date, RVS record, provider, open amount, spare, next link, units.
  write_records(d + "TRANSREC", 65,
                {s("090192") + i16(1) + s("02") + r64(0) + r64(11) + s("1000001") + i16(2),
                 s("122092") + i16(258) + s("02") + r64(-1) + r64(12) + s("2000002") + i16(1),
                 s("123092") + i16(1) + s("02") + r64(0) + r64(13) + s("END") + i16(1)});
  // TRANSRC2: date, code, description, amount, provider, open amount, spare, next, units.
  write_records(d + "TRANSRC2", 112,
                {s("111592") + s("71020") + s("CHEST X-RAY") + r64(60) + s("03") + r64(25) + r64(21) +
                     s("1000002") + i16(1),
                 s("112092") + s("PMT") + s("INS CHECK 4411") + r64(35) + s("0202") + r64(-1) +
                     r64(22) + s("2000001") + i16(1)});
  // PAYMENTS: date, amount, type, two unused, doctor, spare, next link.
  write_records(d + "PAYMENTS", 50,
                {s("121092") + r64(20) + i16(7) + i16(0) + i16(0) + i16(2) + r64(31) + s("0000002"),
                 s("122192") + r64(10) + i16(10) + i16(0) + i16(0) + i16(2) + r64(32) + s("END")});

  write_records(d + "UPS", 35, {s(""), s("121592"), s("121892"), s("000000"), s("000000")});
  write_records(d + "PMAS2", 50,
                {s("PATIENT-ONE-AB000002PATIENT-ONE-KEPT-TEXT!"), s(kPatient2Pmas2),
                 s("PATIENT-THREE!000000PATIENT-THREE-TEXT!!!!"),
                 s("PATIENT-FOUR!!000000PATIENT-FOUR-TEXT!!!!!")});
  // Record 1 holds 4, one more than the three records, and record 2 ends with the number of record
  // 3. The closing i16(0) reads as a zero real too, since the padding supplies the other zero
  // bytes.
  write_records(d + "PTNOTES", 100,
                {r64(4), s("CALL BEFORE BILLING") + r64(3), s("-SCREEN ONLY LINE") + i16(0)});
  write_records(d + "DRGLOCK", 10, {s("0")});

  // Name index: group D holds three lines, so its count is 4; patients 1-3 indexed.
  std::vector<std::string> control(18, "1");
  // Index 3 is the fourth letter, D. The count is one more than the group's lines, which is why
  // groups without lines hold 1.
  control[3] = "4";
  control[17] = "0";
  write_lines(d + "CONTROL", control);
  // Thirty columns of text, two for the doctor and five for the patient number make 37 characters;
  // the date fills columns 23 to 30.
  write_lines(d + "D", {Text(30).at(1, "DOE, JOHN").at(23, "01/15/92").str() + " 2" + "00001",
                        Text(30).at(1, "DOE, JANE").at(23, "02/02/92").str() + " 2" + "00002",
                        Text(30).at(1, "DOLAN, MARY").at(23, "03/03/92").str() + " 3" + "00003"});

  // List files: DBLIST names MYLIST and an empty slot; MYLIST holds master records 0
  // and 3, BILLING master record 5.
  write_lines(d + "DBLIST", {q("MYLIST"), q("*")});
  // MYLIST as a Unix tool might leave it: one line, blanks around the items, LF alone.
  std::ofstream(d + "MYLIST", std::ios::binary | std::ios::trunc) << " 0 ,  3\n";
  write_lines(d + "BILLING", {"5"});
}

}  // namespace kx::indep
