// What the writer keeps as given when a practice asks for it: a name index,
// transaction records outside any patient's chain, stored master fields, and
// a notes file without notes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "records/layouts.h"
#include "runtime/values/value.h"
#include "tests/support/fixture.h"
#include "tools/kxdata/writer.h"

namespace kx {
namespace {

namespace L = layout;
using kxdata::Transaction;

// Each test fills pr, writes it and reads the files back from dir, mostly by the layouts the
// program itself uses.
class WriterAsGiven : public ::testing::Test {
 protected:
  WriterAsGiven() { pr.context.write = false; }
  void write() { kxdata::write_practice_files(pr, dir.path()); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
  // Reads the whole master record as one text, from which the tests cut single fields with L::get.
  // Patient numbers start at 1 while record 1 is the header, so record_of must do the conversion.
  std::string master(double patient) const {
    return as_string(test::read_record(dir.file("PMAS"), L::kPmas.reclen, L::kTextFields,
                                       L::pmas::record_of(patient)).at(0));
  }

  test::TempDir dir;
  kxdata::Practice pr;
};

TEST_F(WriterAsGiven, NameIndexGroupsHoldTheLinesAndControlTheCount) {
  kxdata::Patient jones;
  jones.name = "JONES, A";
  pr.patients = {jones};
  // The values are at odds with the practice on purpose: a count of 14 and two lines under JK for
  // a single patient. Written files that show them cannot have been worked out from the patients.
  pr.name_index = kxdata::NameIndex{true, 14, {{"JK", {"ONE LINE", "ANOTHER"}}}};
  write();
  std::string control;
  // With a given index, each group's line in CONTROL stays at 1, even that of JK with its two
  // lines, and the given count follows as the last line.
  for (size_t g = 0; g < L::name_index::kGroups.size(); ++g) control += "1\r\n";
  EXPECT_EQ(test::read_text_file(dir.file("CONTROL")), control + "14\r\n");
  EXPECT_EQ(test::read_text_file(dir.file("JK")), "ONE LINE\r\nANOTHER\r\n");
  EXPECT_FALSE(exists("A"));  // no group file but those given

  // A fresh folder is needed, since the CONTROL file of the first write would still be lying in
  // dir.
  test::TempDir other;
  pr.name_index->control = false;
  kxdata::write_practice_files(pr, other.path());
  EXPECT_FALSE(std::filesystem::exists(other.file("CONTROL")));
  EXPECT_TRUE(std::filesystem::exists(other.file("JK")));
}

// Loose records are written ahead of the patients' own, so they take record 1 of each file and the
// patient's chain starts at record 2.
TEST_F(WriterAsGiven, LooseTransactionsComeFirstWithTheirOwnLinksAndDoctors) {
  Transaction loose_charge;
  loose_charge.file = Transaction::kTransrec;
  loose_charge.date = "120192";
  loose_charge.provider = "0300";
  loose_charge.next = "0000007";  // loops on a record of its own choosing
  Transaction loose_payment;
  loose_payment.file = Transaction::kPayments;
  loose_payment.date = "120292";
  loose_payment.amount = 5;
  // An empty link is a value to be stored and differs from one that was never set, which the
  // writer fills in.
  loose_payment.next = "";
  pr.loose_transactions = {loose_charge, loose_payment};

  kxdata::Patient pt;
  pt.name = "DOE, JOHN";
  pt.doctor = 4;
  Transaction own_charge = loose_charge, own_payment = loose_payment;
  // Resetting the copied fields hands them back to the writer: the links then come from the chain
  // and the provider from doctor 4.
  own_charge.next.reset();
  own_charge.provider.reset();
  own_payment.next.reset();
  pt.transactions = {own_charge, own_payment};
  pr.patients = {pt};
  write();

  auto transrec = [&](double n) {
    return test::read_record(dir.file("TRANSREC"), L::kTransrec.reclen, L::transrec::kFields, n);
  };
  auto payment = [&](double n) {
    return test::read_record(dir.file("PAYMENTS"), L::kPayments.reclen, L::payments::kFields, n);
  };
  EXPECT_EQ(as_string(transrec(1)[L::transrec::kNext]), "0000007");
  EXPECT_EQ(as_string(transrec(1)[L::transrec::kProvider]), "0300");
  EXPECT_EQ(as_string(payment(1)[L::payments::kNext]), "");
  EXPECT_EQ(as_real(payment(1)[L::payments::kDoctor]), 0);  // no patient's doctor to take
  // The patient's chain follows them and is linked by the writer.
  EXPECT_EQ(L::get(master(1), L::pmas::kFirstLink), "0000002");
  // The first digit 2 stands for PAYMENTS, so the charge leads to the patient's own payment in
  // record 2, past the loose one.
  EXPECT_EQ(as_string(transrec(2)[L::transrec::kNext]), "2000002");
  EXPECT_EQ(as_string(transrec(2)[L::transrec::kProvider]), "04");
  EXPECT_EQ(as_string(payment(2)[L::payments::kNext]), "END");
  EXPECT_EQ(as_real(payment(2)[L::payments::kDoctor]), 4);
  const auto header =
      test::read_record(dir.file("PMAS"), L::kPmas.reclen, L::pmas::kHeaderFields, 1);
  // Both files hold two records, one loose and one of the patient, so each end mark is 3, one past
  // the last.
  EXPECT_EQ(as_real(header[L::pmas::kHeaderTransrecEnd]), 3);
  EXPECT_EQ(as_real(header[L::pmas::kHeaderPaymentsEnd]), 3);
}

TEST_F(WriterAsGiven, StoredMasterFieldsReplaceTheWritersOwn) {
  kxdata::Patient head, member;
  head.name = "DOE, JOHN";
  member.name = "DOE, MARY";
  member.head = 1;  // the writer would link 1 -> 2 and 2 -> 1
  pr.patients = {head, member};
  // The vector holds copies, so the stored fields are set on its elements and not on head and
  // member.
  pr.patients[0].doctor_field = "01";
  pr.patients[0].policy_link = "";
  pr.patients[0].first_link = "1000005";
  pr.patients[0].family_link = 9;
  // Zero is given here as a value and must be kept; left unset, the field would get the link to
  // the head.
  pr.patients[1].head_link = 0;
  write();
  const std::string m = master(1);
  EXPECT_EQ(L::get(m, L::pmas::kDoctor), "01");
  // An empty text still fills its six columns with spaces, while the number 9 below is padded with
  // zeros.
  EXPECT_EQ(L::get(m, L::pmas::kPolicyLink), "      ");
  EXPECT_EQ(L::get(m, L::pmas::kFirstLink), "1000005");
  EXPECT_EQ(L::get(m, L::pmas::kFamilyLink), "000009");
  EXPECT_EQ(L::get(master(2), L::pmas::kHeadLink), "000000");
  EXPECT_EQ(L::get(master(2), L::pmas::kDoctor), " 1");  // the writer's own
}

// Notes in a practice bring the file with them; without any, has_ptnotes decides. The file then
// has a header whose first free record is the starting value, as no note has moved it on.
TEST_F(WriterAsGiven, NotesFileWithoutNotes) {
  write();
  EXPECT_FALSE(exists("PTNOTES"));
  pr.has_ptnotes = true;
  write();
  EXPECT_EQ(as_real(test::read_record(dir.file("PTNOTES"), L::kPtnotes.reclen,
                                      L::ptnotes::kHeaderFields, 1).at(0)),
            L::ptnotes::kFirstFree);
}

}  // namespace
}  // namespace kx
