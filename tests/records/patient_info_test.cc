/*
 * Checks what loading a patient leaves in p.patient, using real record files written to the test's
 * folder. A typical test fills pr, calls open() to write the practice and open the file set, then
 * calls load() with a patient number and compares the fields. Later loads in one test run on the
 * same program state, so they also show which fields a load replaces, empties or keeps. Other
 * tests rewrite single records or remove files to exercise the lookups, the display name, the
 * order in which the set opens and the limit on a family chain.
 */
#include "records/patient_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "records/file_set.h"
#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "tests/support/fixture.h"
#include "tools/kxdata/writer.h"

namespace kx {
namespace {

namespace L = layout;
using kxdata::Insured;
using kxdata::Patient;
using kxdata::Practice;

// The zip 97301 matches two lines of the fixture's ZIP list, so a patient built here also
// exercises the rule that the first match wins.
Patient named(const std::string& name, int doctor = 1) {
  Patient pt;
  pt.name = name;
  pt.address = "1 MAIN ST";
  pt.zip.code = "97301";
  pt.doctor = doctor;
  return pt;
}

// Carries no address of its own: once loaded, this kind of insured shows the patient's "1 MAIN
// ST".
Insured rp(const std::string& name) {
  Insured i;
  i.kind = Insured::kResparty;
  i.name = name;
  return i;
}
// Unlike rp(), this kind brings its own address and zip, so its city line can differ from the
// patient's.
Insured rp2(const std::string& name, const std::string& zip) {
  Insured i;
  i.kind = Insured::kRespart2;
  i.name = name;
  i.address = "9 ELM ST";
  i.zip.code = zip;
  return i;
}
// A default Insured stands for the patient, which loads as the name "SAME  " with an empty
// address.
Insured self() { return Insured{}; }

class PatientInfoTest : public test::ProgramTest {
 protected:
  PatientInfoTest() {
    // Tests that need another middle number must change it before open(), because it is read back
    // from the written files.
    pr.middle_number = 1;
    pr.zip = {"SALEM, OR 97301", "KEIZER, OR 97303", "SECOND SALEM 97301"};
    pr.insure = {"CP CASCADE PEAK", "MC MEDICARE"};
    pr.context.write = false;
  }
  // Writes the practice and opens the file set.
  void open() {
    // The files are a snapshot of pr: changes made to pr after this call do not reach the program.
    kxdata::write_practice_files(pr, dir.path() + "/");
    open_patient_file_set(p);
  }
  // Takes a patient number counted from 1 and turns it into a PMAS record number, so load(1) reads
  // record 2. A filter of 0 accepts a patient of any doctor.
  void load(double patient, int16_t filter = 0) {
    load_patient_information(p, L::pmas::record_of(patient), filter);
  }
  Practice pr;
};

TEST_F(PatientInfoTest, PatientOneIsRecordTwoOfPmasOneOfPmas2TwoOfUps) {
  Patient a = named("DOE, JOHN");
  a.has_note = true;
  a.note1 = "FIRST";
  a.statement_sent = "031592";
  pr.patients = {a, named("ROE, JANE")};
  open();
  // Two patients occupy records 2 and 3, so the end is 4, one past the last.
  EXPECT_EQ(p.files.patient_end, 4);
  EXPECT_EQ(p.files.middle_number, 1);
  load(1);
  EXPECT_EQ(p.patient.name, "DOE, JOHN           ");
  EXPECT_EQ(p.patient.display_name, "JOHN DOE");
  // The raw records are read from disk to pin the offsets: patient 1 is record 1 of PMAS2 but
  // record 2 of UPS. A patient with no statement date gets "000000" in UPS.
  const std::string pmas2 = as_string(test::read_record(file("PMAS2"), 50, "s", 1)[0]);
  EXPECT_EQ(L::get(pmas2, L::pmas2::kNoteLink), "000002");
  EXPECT_EQ(as_string(test::read_record(file("UPS"), 35, "s", 2)[0]), "031592");
  EXPECT_EQ(as_string(test::read_record(file("UPS"), 35, "s", 3)[0]), "000000");
}

TEST_F(PatientInfoTest, DeletedPatientEmptiesOnlyInsuredsPoliciesAndCityLines) {
  Patient doe = named("DOE, JOHN", 3);
  doe.medical_record = "MR77";
  doe.insured = {rp("DOE, JANE")};
  doe.policies = {{"CP", "POL-1", "Y"}};
  doe.head = 1;
  Patient dead;
  dead.deleted = true;
  pr.patients = {named("HEAD, ANN"), dead, doe};
  open();
  // Patient 3 is loaded first so that there is something to empty. The two ASSERTs prove the
  // fields were filled; without them the later checks for empty text could pass on fields never
  // set.
  load(3);
  ASSERT_NE(p.patient.head_text, "");
  ASSERT_EQ(p.patient.city_line, "SALEM, OR 97301");
  load(2);
  EXPECT_EQ(p.patient.skip_mark, "*");
  // The patient last loaded stays identified (the option menu shows it).
  EXPECT_EQ(p.patient.name, "DOE, JOHN           ");
  EXPECT_EQ(p.patient.doctor, 3);
  EXPECT_EQ(p.patient.medical_record, "MR77      ");
  EXPECT_EQ(p.patient.city_line, "");
  EXPECT_EQ(p.patient.head_text, "");
  EXPECT_EQ(p.patient.insured1.name, "");
  EXPECT_EQ(p.patient.insured1.city_line, "");
  EXPECT_EQ(p.patient.policy1.policy_number, "");
  EXPECT_EQ(p.patient.policy1.insurance_line, "");
  EXPECT_EQ(p.patient.policy1.assignment, " ");
}

// A doctor who differs from a non-zero filter marks the patient as skipped. The next accepted load
// of the same patient must clear that mark.
TEST_F(PatientInfoTest, DoctorFilter) {
  pr.patients = {named("DOE, JOHN", 2)};
  open();
  load(1, 4);
  EXPECT_EQ(p.patient.skip_mark, "*");
  load(1, 0);
  EXPECT_NE(p.patient.skip_mark, "*");
  EXPECT_EQ(p.patient.doctor, 2);
  load(1, 2);
  EXPECT_NE(p.patient.skip_mark, "*");
}

TEST_F(PatientInfoTest, CityLines) {
  Patient z = named("ZED, AL");
  // With no zip code, the zip field starts with "Z" and the free text becomes the city line
  // without a ZIP lookup match.
  z.zip = {"", "RURAL ROUTE 2, PINE HOLLOW"};
  Patient missing = named("MISS, ING");
  missing.zip.code = "99999";
  missing.insured = {rp2("OTHER, PAYER", "99999")};
  missing.policies = {{"CP", "1", "Y"}};
  Patient same = named("SAME, ZIP");
  same.insured = {rp2("PAYER, ONE", "97301"), rp2("PAYER, TWO", "97303")};
  same.policies = {{"CP", "1", "Y"}};
  pr.patients = {z, missing, same};
  open();
  load(1);
  EXPECT_EQ(L::get(p.patient.zip_field, {1, 1}), "Z");
  EXPECT_EQ(p.patient.city_line, "RURAL ROUTE 2, PINE HOLLOW");
  load(2);
  EXPECT_EQ(p.patient.city_line, "");
  EXPECT_EQ(p.patient.insured1.city_line, "");  // same field as the patient's: its empty line
  load(3);
  EXPECT_EQ(p.patient.city_line, "SALEM, OR 97301");  // the first match
  EXPECT_EQ(p.patient.insured1.city_line, "SALEM, OR 97301");
  EXPECT_EQ(p.patient.insured2.city_line, "KEIZER, OR 97303");
}

// Runs each pairing of insured kinds through one load. A new row in the table becomes a new
// patient, with the expected text padded to the field width.
TEST_F(PatientInfoTest, InsuredCombinations) {
  struct Case {
    std::vector<Insured> insured;
    std::string name1, address1, name2, address2;
  };
  const std::vector<Case> cases = {
      {{self()}, "SAME  ", "", "", ""},
      {{self(), rp("RP, TWO")}, "SAME  ", "", "RP, TWO             ", "1 MAIN ST                "},
      {{self(), rp2("RP2, TWO", "97303")}, "SAME  ", "", "RP2, TWO            ", "9 ELM ST                 "},
      {{rp("RP, ONE")}, "RP, ONE             ", "1 MAIN ST                ", "", ""},
      {{rp("RP, ONE"), rp("RP, TWO")}, "RP, ONE             ", "1 MAIN ST                ", "RP, TWO             ", "1 MAIN ST                "},
      {{rp("RP, ONE"), rp2("RP2, TWO", "97303")}, "RP, ONE             ", "1 MAIN ST                ", "RP2, TWO            ", "9 ELM ST                 "},
      {{rp2("RP2, ONE", "97303")}, "RP2, ONE            ", "9 ELM ST                 ", "", ""},
      {{rp2("RP2, ONE", "97303"), rp("RP, TWO")}, "RP2, ONE            ", "9 ELM ST                 ", "RP, TWO             ", "1 MAIN ST                "},
      {{rp2("RP2, ONE", "97303"), rp2("RP2, TWO", "97303")}, "RP2, ONE            ", "9 ELM ST                 ", "RP2, TWO            ", "9 ELM ST                 "},
  };
  for (const Case& c : cases) {
    Patient pt = named("PAT, ONE");
    pt.insured = c.insured;
    // A patient without policies loads no insured at all, so each case needs one policy for its
    // insured to appear.
    pt.policies = {{"CP", "1", "Y"}};
    pr.patients.push_back(pt);
  }
  open();
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    // Patients were added in table order, so case k is patient k + 1.
    load(static_cast<double>(k + 1));
    EXPECT_EQ(p.patient.insured1.name, cases[k].name1);
    EXPECT_EQ(p.patient.insured1.address, cases[k].address1);
    EXPECT_EQ(p.patient.insured2.name, cases[k].name2);
    EXPECT_EQ(p.patient.insured2.address, cases[k].address2);
  }
}

// Assignment codes Y, N and H expand to Yes, No and Hosp; a blank stays a single space and an
// unknown code such as Q is shown as it is. With no policies, even a recorded insured is left
// empty.
TEST_F(PatientInfoTest, PolicyCountsAssignmentsAndInsuranceLines) {
  Patient none = named("NONE, AT ALL");
  none.insured = {rp("NEVER, READ")};
  Patient one = named("ONE, POLICY");
  one.policies = {{"MC", "M-1", "H"}};
  Patient two = named("TWO, POLICIES");
  two.policies = {{"CP", "C-1", "Y"}, {"ZZ", "Z-2", "N"}};
  Patient blank = named("BLANK, ASSIGN");
  blank.policies = {{"CP", "C-3", " "}, {"MC", "M-4", "Q"}};
  pr.patients = {none, one, two, blank};
  open();
  load(1);
  EXPECT_EQ(p.patient.insured1.name, "");
  EXPECT_EQ(p.patient.policy1.assignment, " ");
  EXPECT_EQ(p.patient.policy2.assignment, " ");
  EXPECT_EQ(p.patient.policy1.insurance_line, "");
  load(2);
  EXPECT_EQ(p.patient.policy1.policy_number, "M-1            ");
  EXPECT_EQ(p.patient.policy1.assignment, "Hosp");
  EXPECT_EQ(p.patient.policy1.insurance_line, "MC MEDICARE");
  EXPECT_EQ(p.patient.policy2.policy_number, "");
  EXPECT_EQ(p.patient.policy2.insurance_line, "");
  EXPECT_EQ(p.patient.policy2.assignment, " ");
  load(3);
  EXPECT_EQ(p.patient.policy1.assignment, "Yes");
  EXPECT_EQ(p.patient.policy1.insurance_line, "CP CASCADE PEAK");
  EXPECT_EQ(p.patient.policy2.assignment, "No");
  EXPECT_EQ(p.patient.policy2.insurance_line, "");  // code missing from INSURE
  load(4);
  EXPECT_EQ(p.patient.policy1.assignment, " ");
  EXPECT_EQ(p.patient.policy2.assignment, "Q");
}

TEST_F(PatientInfoTest, Telephones) {
  Patient with = named("AREA, CODE");
  with.area_code = "503";
  with.phone = "585-2210";
  Patient without = named("NO, AREA");
  without.phone = "399-4410";
  pr.patients = {with, without};
  open();
  load(1);
  EXPECT_EQ(p.patient.telephone, "503 585-2210");
  load(2);
  EXPECT_EQ(p.patient.telephone, "399-4410");
}

TEST_F(PatientInfoTest, HeadOfAccountText) {
  Patient head = named("DOE, JOHN", 3);
  Patient member = named("DOE, JANE", 1);
  member.head = 1;
  pr.middle_number = 7;
  pr.patients = {head, member};
  open();
  load(1);
  EXPECT_EQ(p.patient.head_text, "");
  // Links hold record numbers, not patient numbers: patient 2 is record 3 here, and the head,
  // patient 1, is record 2 below.
  EXPECT_EQ(p.patient.family_link, 3);
  load(2);
  EXPECT_EQ(p.patient.head_link, 2);
  // The account number is the head's: doctor 3, middle number 7, patient 1. The member's own
  // doctor, 1, does not appear.
  EXPECT_EQ(p.patient.head_text, " Head of Acct: JOHN DOE 3-7-1 ");
}

TEST_F(PatientInfoTest, UnknownInsuredCodeLoadsNoInsured) {
  Patient pt = named("ODD, CODE");
  pt.insured = {rp("RP, ONE"), rp("RP, TWO")};
  pt.policies = {{"CP", "1", "Y"}};
  pr.patients = {pt};
  // Writes the files without opening the set, because the PMAS record has to be altered first.
  kxdata::write_practice_files(pr, dir.path() + "/");
  // Turn insured #1's source code into "7".
  std::string m = as_string(test::read_record(file("PMAS"), 210, "s", 2)[0]);
  L::put(m, L::pmas::kInsured1Code, "7");
  {
    // The enclosing block destroys f before the file set opens PMAS.
    RecordFile f = RecordFile::open(rt, file("PMAS"), 210);
    f.write(2, "s", {m});
  }
  open_patient_file_set(p);
  load(1);
  // One unknown code empties both insureds, although only the first was changed, while the policy
  // still loads.
  EXPECT_EQ(p.patient.insured1.name, "");
  EXPECT_EQ(p.patient.insured2.name, "");
  EXPECT_EQ(p.patient.policy1.assignment, "Yes");
}

// Both writes happen while the file set is open, so a lookup that kept lines from an earlier call
// would fail here.
TEST_F(PatientInfoTest, ZipLookupSeesTheFileAsItIsNow) {
  pr.patients = {named("DOE, JOHN")};
  open();
  EXPECT_EQ(zip_lookup(p, "97399"), "");
  {
    RecordFile f = RecordFile::open(rt, file("ZIP"), 30);
    // The fixture wrote three ZIP lines, so record 4 extends the file.
    f.write(4, "s", {std::string("NEWTOWN 97399")});
  }
  EXPECT_EQ(zip_lookup(p, "97399"), "NEWTOWN 97399");
  {
    RecordFile f = RecordFile::open(rt, file("ZIP"), 30);
    // Now records 1 and 4 both end in 97399, and the lower record must win.
    f.write(1, "s", {std::string("FIRST NOW 97399")});
  }
  EXPECT_EQ(zip_lookup(p, "97399"), "FIRST NOW 97399");
  EXPECT_EQ(p.frame.statement, 318);
}

TEST_F(PatientInfoTest, LookupsStopAtTheLimitAtABadRecordAndWithoutAFile) {
  pr.patients = {named("DOE, JOHN")};
  open();
  {
    RecordFile f = RecordFile::open(rt, file("ZIP"), 30);
    // Record 32000 is the last one scanned. The gap after the fixture's three lines does not end
    // the scan, and record 32001 is never reached.
    f.write(32000, "s", {std::string("LAST 11111")});
    f.write(32001, "s", {std::string("BEYOND 22222")});
  }
  EXPECT_EQ(zip_lookup(p, "11111"), "LAST 11111");
  EXPECT_EQ(zip_lookup(p, "22222"), "");
  // A length byte running past the record is a failed read: the scan ends.
  test::write_text_file(file("INSURE"), std::string(1, '\x7f') + std::string(79, 'X'));
  // The record's text is all X, so an empty result comes from the failed read and not from a code
  // that does not match.
  EXPECT_EQ(insure_lookup(p, "XX"), "");
  std::filesystem::remove(file("INSURE"));
  EXPECT_EQ(insure_lookup(p, "CP"), "");
}

// The name is turned round at the comma and the one character after it is dropped, which is why
// "DOE,JOHN" loses its J. Padded names lose their trailing spaces, while the short input comes
// back unchanged.
TEST(DisplayName, Rule) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"DOE, JOHN           ", "JOHN DOE"},
                                         {"PLAIN NAME          ", "PLAIN NAME"},
                                         {"                    ", ""},
                                         {"DOE,JOHN            ", "OHN DOE"},
                                         {"SHORT ", "SHORT "},
                                         {"DOE, JOHN           EXTRA", "JOHN DOE"}}) {
    EXPECT_EQ(display_name(c.in), c.out) << c.in;
  }
  EXPECT_EQ(patient_account_number(3, 1, 245), "3-1-245");
}

// Has no open() helper, since its test calls open_patient_file_set itself while a file is missing.
class FileSetTest : public test::ProgramTest {};

TEST_F(FileSetTest, OpensInOrderAndStopsAtAMissingFile) {
  Practice pr;
  pr.context.write = false;
  pr.patients = {named("DOE, JOHN")};
  kxdata::write_practice_files(pr, dir.path() + "/");
  struct Case {
    const char* missing;
    int statement;
  };
  // The rows run backwards through the opening order. The statement number left in the frame shows
  // where the opening stopped: 683 for PMAS, up to 690 for RVS.
  for (const Case& c : std::vector<Case>{{"RVS", 690}, {"PAYMENTS", 689}, {"TRANSRC2", 688},
                                         {"TRANSREC", 687}, {"RESPART2", 686},
                                         {"RESPARTY", 685}, {"PMAS", 683}}) {
    std::filesystem::rename(file(c.missing), file(std::string(c.missing) + ".x"));
    EXPECT_THROW(open_patient_file_set(p), RuntimeError) << c.missing;
    EXPECT_EQ(p.frame.statement, c.statement) << c.missing;
    EXPECT_FALSE(p.files.open);
    // Puts the file back so that the next case lacks exactly one file.
    std::filesystem::rename(file(std::string(c.missing) + ".x"), file(c.missing));
  }
  open_patient_file_set(p);
  EXPECT_TRUE(p.files.open);
  // One patient in record 2 gives an end of 3; with no transactions, transrec_end is 1.
  EXPECT_EQ(p.files.patient_end, 3);
  EXPECT_EQ(p.files.transrec_end, 1);
  close_patient_file_set(p);
  EXPECT_EQ(p.frame.statement, 693);
  EXPECT_FALSE(p.files.open);
  EXPECT_FALSE(p.files.pmas.is_open());
}

// A family chain may hold as many members as the master file holds patients;
// one more means its links loop.
TEST_F(PatientInfoTest, FamilyChainLongerThanTheMasterFileIsDamaged) {
  // The fields are set by hand, as counting needs no open files: the end of 3 is the limit, and
  // link 2 is the one the message names.
  p.files.patient_end = 3;
  p.patient.family_link = 2;
  double members = 0;
  for (int k = 0; k < 3; ++k) count_family_member(p, members);
  EXPECT_EQ(members, 3);
  // A plain try block lets the message be compared as well as the type; FAIL() reports a call that
  // returns normally.
  try {
    count_family_member(p, members);
    FAIL() << "a fourth member was counted";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "Damaged family chain: member link 2 loops back");
  }
}

}  // namespace
}  // namespace kx
