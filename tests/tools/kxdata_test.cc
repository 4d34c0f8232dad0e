/*
 * Drives the kxdata command line through build, demo, generate and dump, and compares exit status,
 * messages and the files left on disk with what each command was given. Most checks start from one
 * JSON practice, build it into a temporary folder and read it back as dump text or raw bytes. The
 * demo checks also load the folder through the program's own context, patient and search code, so
 * writer and readers are held to the same layouts. Status 1 stands for refused data and status 2
 * for a wrong command line, and the refusal tests that look at the disk expect no target folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "records/context.h"
#include "records/file_set.h"
#include "records/layouts.h"
#include "records/patient_info.h"
#include "screens/menus/search.h"
#include "runtime/values/charset.h"
#include "runtime/files/files.h"
#include "tests/support/fixture.h"
#include "tests/support/kxdata_run.h"
#include "tools/kxdata/commands.h"
#include "tools/kxdata/writer.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One small practice that touches each kind of record the round trip reads. References are by id
// (kid names doe as head, BILLING lists both) or by a number counted from 1 (doctor 2 is BEATRICE
// CHEN), so changing an id or the order of entries changes the expected record numbers. It is
// parsed anew on each call, so a test may alter its copy freely.
json small_practice() {
  return json::parse(R"({
    "middle_number": 4,
    "doctors": [{"name": "ALAN MORROW, M.D."}, "BEATRICE CHEN, M.D."],
    "zip": ["SALEM, OR 97301"],
    "insure": ["CP CASCADE PEAK"],
    "procedures": [{"code": "99213", "description": "OFFICE VISIT", "fee": 45}],
    "patients": [
      {"id": "doe", "name": "DOE, JOHN", "address": "1 MAIN ST", "zip": "97301",
       "list_date": "010292", "area_code": "503", "phone": "585-2210",
       "medical_record": "MR77", "doctor": 2,
       "insured": [{"self": true}, {"name": "DOE, JANE", "address": "9 ELM", "zip": "97301"}],
       "policies": [{"company": "CP", "number": "POL-1", "assignment": "Y"},
                    {"company": "MC", "number": "POL-2", "assignment": "H"}],
       "transactions": [
         {"file": "TRANSREC", "date": "110192", "procedure": "99213", "units": 3, "days": 2},
         {"file": "TRANSRC2", "date": "110592", "code": "LAB", "description": "OUTSIDE LAB",
          "amount": 48.5, "open": 18},
         {"file": "TRANSRC2", "date": "110692", "type": 2, "description": "EOB 17", "amount": 20},
         {"file": "PAYMENTS", "date": "111092", "type": 13, "amount": 12.25}],
       "note": ["CALL FIRST", "-INTERNAL"], "statement_sent": "120192"},
      {"id": "kid", "name": "DOE, KID", "head": "doe", "city_line": "PINE HOLLOW"},
      {"deleted": true}
    ],
    "lists": {"BILLING": ["doe", "kid"]},
    "dblist": ["RECALL", "*"],
    "context": {"workstation": "3", "working_date": "123192"}
  })");
}

using Result = test::KxdataResult;

Result run(const std::vector<std::string>& args) { return test::run_kxdata(args); }

// Gives each test its own temporary folder. The target path is only named here, not created, which
// lets the refusal tests check that it never came into being.
class KxdataTest : public ::testing::Test {
 protected:
  // The name is fixed, so a later call overwrites the earlier description, and the test of refused
  // descriptions can expect this one file and nothing else. The stream is a temporary that closes
  // at the end of its statement, so the text is on disk before the command runs.
  std::string write_json(const json& j) {
    const std::string path = tmp.file("practice.json");
    std::ofstream(path) << j.dump(1);
    return path;
  }
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
  // a string. After a failed dump the caller still gets the output and goes on to its own checks.
  std::string dump(const std::string& name) {
    const Result r = run({"dump", target + "/" + name});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  // Must stay declared before target, whose initializer calls it; members are initialized in order
  // of declaration.
  test::TempDir tmp;
  std::string target = tmp.file("practice");
};

TEST_F(KxdataTest, RoundTripShowsWhatTheDescriptionSaid) {
  const Result b = run({"build", write_json(small_practice()), target});
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string pmas = dump("PMAS");
  // After the 0 come the middle number 4 and the end marks, each one past the last record used.
  // Three patients in records 2 to 4 give 5; one TRANSREC, two TRANSRC2 and one PAYMENTS record
  // give 2, 3 and 2.
  EXPECT_NE(pmas.find("1: 0, 4, 5, 2, 3, 2\n"), std::string::npos) << pmas;
  // The fields run on without separators, so a shift of one column breaks the match. The name is
  // padded to 20 characters, and 97301010292 is the ZIP code followed at once by the list date.
  EXPECT_NE(pmas.find("\"DOE, JOHN           1 MAIN ST                  97301010292 503585-2210"),
            std::string::npos);
  // The deleted patient still takes a master record, the fourth, which holds the mark in place of
  // patient data.
  EXPECT_NE(pmas.find("4: \"*\"\n"), std::string::npos);
  // Insured #1 the patient, insured #2 in RESPART2 record 1, two policies at RESPARTY 1.
  EXPECT_NE(pmas.find("000000122000001 MR77       2"), std::string::npos) << pmas;
  EXPECT_NE(dump("RESPART2").find("1: \"DOE, JANE           9 ELM                      97301\"\n"),
            std::string::npos);
  const std::string resparty = dump("RESPARTY");
  EXPECT_NE(resparty.find("1: \"CPPOL-1          Y\""), std::string::npos) << resparty;
  EXPECT_NE(resparty.find("2: \"MCPOL-2          H\""), std::string::npos);
  EXPECT_NE(resparty.find("3: \"PINE HOLLOW\""), std::string::npos);
  // The date carries the 2 days as three digits, 110192 and 002, and doctor 2 becomes 02. The link
  // 1000001 is a file digit and a six-digit record: 0 is TRANSREC, 1 TRANSRC2 and 2 PAYMENTS, so
  // the next entry is TRANSRC2 record 1. The final 3 is the units.
  EXPECT_NE(dump("TRANSREC").find("1: \"110192002\", 1, \"02\", 0, 0, \"1000001\", 3"),
            std::string::npos);
  const std::string rc2 = dump("TRANSRC2");
  // The chain goes on inside the same file: 1000002 is TRANSRC2 record 2. The open amount 18 is
  // kept apart from the charge of 48.5.
  EXPECT_NE(rc2.find("1: \"110592\", \"LAB\", \"OUTSIDE LAB\", 48.5, \"02\", 18, 0, \"1000002\", 1"),
            std::string::npos) << rc2;
  // This entry was given a type and no code, and is expected as PMT with 0202 where the charge
  // above has 02. Its link 2000001 crosses over to PAYMENTS record 1.
  EXPECT_NE(rc2.find("2: \"110692\", \"PMT\", \"EOB 17\", 20, \"0202\", 0, 0, \"2000001\", 1"),
            std::string::npos);
  // The last entry of a chain carries END in place of a link, and the patient's doctor as the
  // number 2.
  EXPECT_NE(dump("PAYMENTS").find("1: \"111092\", 12.25, 13, 0, 0, 2, 0, \"END\""),
            std::string::npos);
  EXPECT_NE(dump("RVS").find("1: \"99213\", \"OFFICE VISIT\", 45"), std::string::npos);
  // Record 1 holds the first free record, 4, since the two notes take records 2 and 3. Each note
  // names the record of the next one, and 0 ends the chain.
  EXPECT_NE(dump("PTNOTES").find("1: 4\n2: \"CALL FIRST\", 3\n3: \"-INTERNAL\", 0"),
            std::string::npos);
  // The statement date stands at record 2, the same number as the patient's master record.
  EXPECT_NE(dump("UPS").find("2: \"120192\""), std::string::npos);
  EXPECT_NE(dump("D").find("1: \"DOE, JOHN             01/02/92 200001\""), std::string::npos);
  EXPECT_NE(dump("CONTROL").find("4: 3\n"), std::string::npos);
  // The ids are resolved to master record numbers, not patient numbers: the first patient is
  // record 2 because record 1 is the header.
  EXPECT_NE(dump("BILLING").find("1: \"2\"\n2: \"3\""), std::string::npos);
  EXPECT_NE(dump("DBLIST").find("1: \"RECALL\"\n2: \"*\""), std::string::npos);
  EXPECT_NE(dump("DOCTORS").find("5: \"BEATRICE CHEN, M.D.\""), std::string::npos);
  EXPECT_NE(dump("DRGLOCK").find("1: \"0\""), std::string::npos);
  // The workstation number is part of the file name, so workstation 3 writes TMPV3. The working
  // date is field 1 and the workstation field 15.
  const std::string ctx = dump("TMPV3");
  EXPECT_NE(ctx.find("1: \"123192\"\n"), std::string::npos);
  EXPECT_NE(ctx.find("15: \"3\"\n"), std::string::npos);
  // A field list given on the command line.
  const Result custom = run({"dump", target + "/PMAS", "--reclen", "210", "--fields", "ii"});
  // Two integer fields decode just the first two numbers of the header, so the line ends after the
  // 4 where the default dump shows six.
  EXPECT_NE(custom.out.find("1: 0, 4\n"), std::string::npos) << custom.out;
}

// Each case spoils one value of a good description, so the message can come from that value alone.
// The expected text begins with the path as the user would look for it in the JSON, with array
// positions counted from 0.
TEST_F(KxdataTest, RefusesABadDescriptionNamingThePathAndWritesNothing) {
  struct Case {
    const char* pointer;
    json value;
    const char* path;
  };
  // The cases cover an unknown key, wrong types, references that resolve to nothing, a text past
  // its width, short dates and a rule between entries. The date given as the number 120192 is
  // refused although its digits are right, because dates are strings.
  const std::vector<Case> cases = {
      {"/patients/0/colour", "red", "patients[0].colour: unknown key"},
      {"/patients/0/doctor", "two", "patients[0].doctor: expected a whole number"},
      {"/patients/1/head", "nobody", "patients[1].head: no patient with id \"nobody\""},
      {"/lists/BILLING/1", "ghost", "lists.BILLING[1]: no patient with id \"ghost\""},
      {"/patients/0/name", "A NAME FAR TOO LONG FOR IT", "patients[0].name: text of 26 characters"},
      {"/patients/0/transactions/0/date", "1192", "patients[0].transactions[0].date: a date is six digits"},
      {"/patients/0/statement_sent", 120192, "patients[0].statement_sent: expected a date string"},
      {"/patients/0/insured/1/self", true, "patients[0].insured[1].self: only the first insured"},
      {"/patients/0/transactions/0/procedure", "00000", "patients[0].transactions[0].procedure: no procedure"},
      {"/context/working_date", "12319", "context.working_date: a date is six digits"},
      {"/context/fields", json{{"50", "fast"}}, "context.fields.50: expected a number"},
  };
  for (const Case& c : cases) {
    json j = small_practice();
    // Indexing by a JSON pointer creates a key that is not there yet, which is how colour and the
    // context fields get into the description.
    j[json::json_pointer(c.pointer)] = c.value;
    const Result r = run({"build", write_json(j), target});
    EXPECT_EQ(r.status, 1) << c.pointer;
    EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
    // No round clears the target, so a folder left by one case would also fail the cases after it.
    EXPECT_FALSE(fs::exists(target)) << c.pointer;
  }
  // Nothing beside the target either (no temporary folder left over).
  for (const fs::directory_entry& e : fs::directory_iterator(tmp.path()))
    EXPECT_EQ(e.path().filename(), "practice.json");
}

// The second build goes into the folder of the first and must succeed; the new name has to be in
// PMAS afterwards.
TEST_F(KxdataTest, RebuildIntoAnExistingFolderReplacesItsFiles) {
  ASSERT_EQ(run({"build", write_json(small_practice()), target}).status, 0);
  json j = small_practice();
  j["patients"][0]["name"] = "ROE, RICHARD";
  ASSERT_EQ(run({"build", write_json(j), target}).status, 0);
  EXPECT_NE(dump("PMAS").find("ROE, RICHARD"), std::string::npos);
}

// The practice's folders are for every workstation's user the umask lets
// in, as mkdir would make them (not the owner alone).
TEST_F(KxdataTest, FoldersFollowTheUmask) {
  // The three masks should leave modes 0755, 0750 and 0700.
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    // Without this the second round would meet the folder of the first, which already has its
    // mode, and the new mask would not be tested.
    fs::remove_all(target);
    // The mask belongs to the whole process, so the old one is put back right after the run,
    // before an assertion can return from the test.
    const mode_t old = ::umask(mask);
    const Result r = run({"build", write_json(small_practice()), target});
    ::umask(old);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // st_mode also holds the file type; the mask 0777 leaves the permission bits to compare.
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
  }
}

// Links name records by six digits: a practice with more records in a linked
// file is refused, naming the file, and nothing is written.
TEST_F(KxdataTest, RefusesRecordNumbersPastSixDigits) {
  // 2100 patients with 1000 transactions each ask for up to 2,100,000 entries, enough for TRANSREC
  // alone to reach record 1000000, the first number with seven digits.
  const Result r = run({"generate", "--patients", "2100", "--transactions", "1000", "--seed", "1",
                        "--date", "123192", target});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("TRANSREC would hold record 1000000; links name records by six digits, "
                       "999999 at most"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(target));
  // generate reads no description, so here the temporary folder must be wholly empty, without even
  // the practice.json of the other tests.
  for (const fs::directory_entry& e : fs::directory_iterator(tmp.path())) {
    ADD_FAILURE() << "left behind: " << e.path();
  }
}

// The base fixture supplies dir and the program state p that the loading and searching tests work
// on.
class DemoTest : public test::ProgramTest {};

// Reads the demo back with the program's own code: first the context file under its field list,
// then each master record. It checks counts and not names, so patients can be added as long as the
// special cases keep their numbers.
TEST_F(DemoTest, DemoBuildsAndEveryPatientLoads) {
  const std::string target = dir.file("demo");
  const Result r = run({"demo", "--date", "022932", target});
  ASSERT_EQ(r.status, 0) << r.err;
  // The context file reads back under the context field list.
  test::FakeRuntime here(target);
  SeqInput in = SeqInput::open(here, "TMPV1");
  // The vector counts from 0 and context fields from 1, so field f is v[f - 1]; the working date,
  // field 1, is v[0].
  const std::vector<Value> v = in.read_items(kContextFields);
  EXPECT_EQ(as_string(v[0]), "022932");
  EXPECT_EQ(as_int(v[13]), 1);
  EXPECT_EQ(as_string(v[14]), "1");
  for (int f = ctx::kProgramsDir.number; f <= ctx::kControlDir.number; ++f) {
    EXPECT_EQ(as_string(v[static_cast<size_t>(f - 1)]), "./");
  }
  EXPECT_EQ(as_string(v[25]), "PP,AC,NP,");
  EXPECT_EQ(as_int(v[26]), 3);
  // This and the three sequences below are standard ANSI terminal controls: clear the screen,
  // clear from the cursor to the end, reverse video, and back to normal.
  EXPECT_EQ(as_string(v[29]), "\x1b[2J");
  EXPECT_EQ(as_string(v[30]), "ANSI");
  EXPECT_EQ(as_int(v[31]), 1);
  EXPECT_EQ(as_int(v[32]), 1);
  EXPECT_EQ(as_string(v[33]), "\x1b[J");
  EXPECT_EQ(as_string(v[34]), "\x1b[7m");
  EXPECT_EQ(as_string(v[35]), "\x1b[0m");
  EXPECT_EQ(as_int(v[45]), 12);
  EXPECT_EQ(as_int(v[46]), 13);
  EXPECT_EQ(as_real(v[49]), 500);

  // The stored directories are relative, and the test does not run inside the demo folder, so the
  // program is pointed at the full path. The closing slash is part of the value, as it is in the
  // stored one.
  for (int f = ctx::kProgramsDir.number; f <= ctx::kControlDir.number; ++f) {
    p.ctx.s(f) = target + "/";

  }
  open_patient_file_set(p);
  // Patients start at record 2 and patient_end is one past the last, so the difference is their
  // number: an end mark of 42 means 40 patients.
  EXPECT_GE(p.files.patient_end - 2, 40);
  int deleted = 0, heads = 0, city_z = 0, empty_city = 0;
  for (double rec = 2; rec < p.files.patient_end; ++rec) {
    load_patient_information(p, rec, 0);
    if (p.patient.skip_mark == "*") ++deleted;
    if (!p.patient.head_text.empty()) ++heads;
    // The empty check must come first, since a patient may have no ZIP field to take a first
    // character from.
    if (!p.patient.zip_field.empty() && p.patient.zip_field[0] == 'Z') ++city_z;
    // Deleted records are left out, so the count of 1 speaks of a live patient whose city could
    // not be found.
    if (p.patient.skip_mark != "*" && p.patient.city_line.empty()) ++empty_city;
  }
  EXPECT_EQ(deleted, 1);
  EXPECT_GE(heads, 6);
  EXPECT_EQ(city_z, 1);
  EXPECT_EQ(empty_city, 1);  // the ZIP code missing from ZIP
  close_patient_file_set(p);
}

// The demo's dates count back from its working date: the given one, or today.
TEST_F(DemoTest, DatesCountBackFromTheWorkingDate) {
  // Gives an empty string when the patient is not in the description, so a renamed demo patient
  // shows up as a failed comparison and not as an exception.
  auto carter_list_date = [&](const std::string& target) {
    std::ifstream in(target + "/demo-practice.json");
    const json practice = json::parse(in);
    for (const json& pt : practice["patients"])
      if (pt["id"] == "carter-james") return pt["list_date"].get<std::string>();
    return std::string();
  };
  ASSERT_EQ(run({"demo", dir.file("leap"), "--date", "022932"}).status, 0);
  // From 11/16/28 to 11/16/31 are three years of 365 days, 1095, and 105 more days lead to
  // 02/29/32.
  EXPECT_EQ(carter_list_date(dir.file("leap")), "111628");  // 1200 days back

  // Today is read on both sides of the run because the command takes its own reading somewhere
  // between them.
  const std::string before = kxdata::today_mmddyy();
  const Result r = run({"demo", dir.file("today")});
  const std::string after = kxdata::today_mmddyy();
  ASSERT_EQ(r.status, 0) << r.err;
  test::FakeRuntime here(dir.file("today"));
  const std::string date = as_string(SeqInput::open(here, "TMPV1").read_items(kContextFields)[0]);
  EXPECT_TRUE(date == before || date == after) << date;  // midnight may pass meanwhile
}

// Covers wrong length, a character that is no digit, months 13 and 00, day 00, and days past the
// month's end, including 29 February in a common year. These are errors of the command line, so
// the status is 2 and no folder is made.
TEST(Demo, RefusesADateThatIsNoDayOfTheCalendar) {
  test::TempDir tmp;
  for (const char* date : {"123", "1231922", "12319x", "133192", "003192", "023092", "022931",
                           "043192", "120092"}) {
    SCOPED_TRACE(date);
    const Result r = run({"demo", "--date", date, tmp.file("d")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--date takes MMDDYY"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp.file("d")));
  }
  EXPECT_EQ(run({"demo", "--date"}).status, 2);
  EXPECT_EQ(run({"demo", "--date", "022932"}).status, 2);  // no folder
  EXPECT_EQ(run({"demo", tmp.file("a"), tmp.file("b")}).status, 2);
  EXPECT_EQ(run({"generate", "--patients", "1", "--date", "023092", tmp.file("g")}).status, 2);
  // The year 00 has to be read as 2000, which is divisible by 400; read as 1900 it would have no
  // 29 February and be refused.
  EXPECT_EQ(run({"demo", "--date", "022900", tmp.file("d")}).status, 0);  // 2000 was a leap year
}

TEST_F(DemoTest, NameIndexGroupsAsTheSearchReadsThem) {
  // A first character above 127 goes to WXYZ, where the search looks for it.
  kxdata::Practice pr;
  pr.context.write = false;
  // The order fixes the patient numbers: the accented name is 1 and ZED is 2, which are the
  // results the searches below must give.
  for (const char* name : {"\xD1UNEZ, ANA", "ZED, BO", "ABEL, CY"}) {
    kxdata::Patient pt;
    pt.name = name;
    pr.patients.push_back(pt);
  }
  kxdata::write_practice_files(pr, dir.path() + "/");
  open_patient_file_set(p);
  // The search takes the first letters of a name and returns the patient number as text, not the
  // master record, which would be 2.
  EXPECT_EQ(patient_search(p, "\xD1UN"), "1");
  EXPECT_EQ(p.search.indexed_count, 3);
  EXPECT_EQ(p.search.last_master, 0);  // found in the index, no master record read
  EXPECT_EQ(patient_search(p, "ZED"), "2");
  close_patient_file_set(p);
}

// The date is given as well as the seed, because without it the two runs might fall on different
// days.
TEST(Generate, SameSeedSameFiles) {
  test::TempDir tmp;
  const std::vector<std::string> base = {"generate", "--patients", "300", "--zip-size", "500",
                                         "--seed", "7", "--date", "123192"};
  auto a = base, b = base;
  a.push_back(tmp.file("a"));
  b.push_back(tmp.file("b"));
  ASSERT_EQ(run(a).status, 0);
  ASSERT_EQ(run(b).status, 0);
  // Compares whole files byte by byte, among them the index group S, so the order of records has
  // to repeat as well as their content.
  for (const char* f : {"PMAS", "RESPARTY", "TRANSREC", "TRANSRC2", "PAYMENTS", "ZIP", "S"})
    EXPECT_EQ(test::read_text_file(tmp.file(std::string("a/") + f)),
              test::read_text_file(tmp.file(std::string("b/") + f)))
        << f;
  // 500 records of 30 bytes make 15000, so the file holds nothing besides its records.
  EXPECT_EQ(fs::file_size(tmp.file("a/ZIP")), 500u * 30u);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// Texts are UTF-8 in the description and one byte a character in the code page
// on disk; dump shows them in UTF-8 again, or as their bytes with --raw.
TEST_F(KxdataTest, TextsAreStoredInTheCodePage) {
  json d = small_practice();
  // The name fills its field of 20 exactly when characters are counted; counted in bytes it would
  // be refused.
  d["patients"][0]["name"] = "MÜLLER-LÜDENSCHEIDT,";  // 20 characters, 22 bytes of UTF-8
  d["patients"][0]["note"] = {"Grüße, José"};
  struct Case {
    const char* charset;
    // The literals are split after the escape because D and E are hex digits and would otherwise
    // be read as part of it.
    std::string name_bytes;
  } cases[] = {{"CP437", "M\x9ALLER-L\x9A" "DENSCHEIDT,"},
               {"ISO-8859-1", "M\xDCLLER-L\xDC" "DENSCHEIDT,"},
               {"CP850", "M\x9ALLER-L\x9A" "DENSCHEIDT,"}};
  for (const Case& c : cases) {
    fs::remove_all(target);
    const Result b = run({"build", "--charset", c.charset, write_json(d), target});
    ASSERT_EQ(b.status, 0) << c.charset << ": " << b.err;
    const std::string pmas = test::read_text_file(target + "/PMAS");
    EXPECT_NE(pmas.find(c.name_bytes), std::string::npos) << c.charset;
    const Result shown = run({"dump", "--charset", c.charset, target + "/PMAS"});
    // The address follows the name with no space between, which shows that the name took 20 bytes
    // on disk and not 22.
    EXPECT_NE(shown.out.find("\"MÜLLER-LÜDENSCHEIDT,1 MAIN ST"), std::string::npos) << shown.out;
    EXPECT_NE(run({"dump", target + "/PTNOTES", "--charset", c.charset}).out.find("\"Grüße, José\""),
              std::string::npos);
  }
  // CP437 is the default; --raw shows the bytes themselves.
  fs::remove_all(target);
  ASSERT_EQ(run({"build", write_json(d), target}).status, 0);
  EXPECT_NE(dump("PMAS").find("\"MÜLLER-LÜDENSCHEIDT,"), std::string::npos);
  const Result raw = run({"dump", target + "/PMAS", "--raw"});
  // In raw output the byte is written out as a backslash, x and two hex digits, so the source
  // needs a double backslash.
  EXPECT_NE(raw.out.find("\"M\\x9ALLER-L\\x9ADENSCHEIDT,1 MAIN ST"), std::string::npos) << raw.out;
}

// Every byte a text can hold is shown as JSON writes its character (UTF-8 from
// the code page, or \xNN with --raw); an index group line with a letter of
// the code page is shown like any other text; a record that does not decode
// under its fields says so and the next one is shown.
TEST_F(KxdataTest, DumpShowsEveryByteOfATextAsJsonWritesIt) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  const std::string first = bytes.substr(0, 128), second = bytes.substr(128);
  fs::create_directories(target);
  // Record 1 holds bytes 0-127, record 2 bytes 128-255, record 3 a length byte
  // past its end.
  std::string file = static_cast<char>(128) + first + static_cast<char>(128) + second;
  // The length byte says 200, but only 128 bytes follow it in a record of 129.
  file += std::string(1, static_cast<char>(200)) + std::string(128, 'x');
  test::write_text_file(target + "/X", file);
  const std::string reclen = "129";
  const Result shown = run({"dump", target + "/X", "--reclen", reclen, "--fields", "s"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string expect =
      "# X: record file, record length 129, 3 records\n1: " + json(first).dump() + "\n2: " +
      json(code_page_to_utf8(second, "CP437")).dump() + "\n3: (unreadable under \"s\": ";
  // Only the start is compared, so the reason given for the unreadable record may be worded
  // freely; the next check just asks that the output ends its line.
  EXPECT_EQ(shown.out.substr(0, expect.size()), expect);
  EXPECT_EQ(shown.out.back(), '\n');

  const Result raw = run({"dump", target + "/X", "--reclen", reclen, "--fields", "s", "--raw"});
  std::string hex;
  for (int b = 128; b < 256; ++b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The high half of the byte picks the first digit and the low half the second: 154 is 9 and
    // 10, written \x9A.
    hex += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
  }
  EXPECT_NE(raw.out.find("\n1: " + json(first).dump() + "\n2: \"" + hex + "\"\n3: (unreadable"),
            std::string::npos)
      << raw.out;

  // The file name alone makes dump treat this as an index group, and the line ending is not shown
  // as part of the text.
  test::write_text_file(target + "/M", "M\x9A" "LLER, HANS\r\n");
  EXPECT_EQ(dump("M"), "# M: index group file, one line per indexed patient\n1: \"MÜLLER, HANS\"\n");
}

// The same letter may be accepted or refused depending on the code page: Ł is in ISO-8859-2 but
// not in ISO-8859-1. One space more than the 20 characters that fit is already too long.
TEST_F(KxdataTest, LengthsCountCharactersAndMissingCharactersAreRefused) {
  struct Case {
    const char* charset;
    const char* name;
    const char* message;  // empty: accepted
  } cases[] = {
      {"CP437", "MÜLLER-LÜDENSCHEIDT,", ""},
      {"CP437", "MÜLLER-LÜDENSCHEIDT, ",
       "patients[0].name: text of 21 characters is longer than its field (20)"},
      {"CP437", "EURO €", "patients[0].name: the character \"€\" is not in CP437"},
      {"ISO-8859-1", "ŁUKASZ", "patients[0].name: the character \"Ł\" is not in ISO-8859-1"},
      {"ISO-8859-2", "ŁUKASZ", ""},
  };
  for (const Case& c : cases) {
    json d = small_practice();
    d["patients"][0]["name"] = c.name;
    // An accepted case leaves its folder behind, and the refused case after it would then fail its
    // check that no folder exists.
    fs::remove_all(target);
    const Result b = run({"build", "--charset", c.charset, write_json(d), target});
    if (c.message[0] == '\0') {
      EXPECT_EQ(b.status, 0) << c.name << ": " << b.err;
    } else {
      EXPECT_EQ(b.status, 1) << c.name;
      EXPECT_NE(b.err.find(c.message), std::string::npos) << b.err;
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

// An unknown set or a missing value is a command line error, status 2. The environment variable is
// set for one run and removed before its result is asserted, so that a failure here cannot change
// the code page of later tests.
TEST_F(KxdataTest, CodePageComesFromTheOptionOrKxCharset) {
  const Result unknown = run({"demo", "--charset", "NOSUCHSET", target});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("NOSUCHSET"), std::string::npos) << unknown.err;
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(run({"dump", "x", "--charset"}).status, 2);

  ::setenv("KX_CHARSET", "ISO-8859-1", 1);
  const Result demo = run({"demo", "--date", test::kDemoDate, target});
  ::unsetenv("KX_CHARSET");
  ASSERT_EQ(demo.status, 0) << demo.err;
  const std::string pmas = test::read_text_file(target + "/PMAS");
  // In ISO-8859-1 the bytes DC, D6, D1 and C9 are Ü, Ö, Ñ and É; under the default CP437 the Ü
  // would be 9A.
  EXPECT_NE(pmas.find("M\xDCLLER, J\xD6RG"), std::string::npos);
  EXPECT_NE(pmas.find("MU\xD1OZ, JOS\xC9"), std::string::npos);
}

}  // namespace
}  // namespace kx
