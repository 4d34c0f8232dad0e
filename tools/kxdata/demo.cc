// The demonstration practice: a small office with three doctors and 47
// patients, showing every kind of record the ledger program reads.
#include <cstdio>
#include <ctime>
#include <tuple>
#include <string>
#include <vector>

#include "tools/kxdata/synth.h"

namespace kxdata {

using nlohmann::json;

namespace {

// The date `days` days before the working date MMDDYY.
class Dates {
 public:
  // Does not check its input: mmddyy must be six digits, which cmd_demo ensures for a --date value
  // with valid_mmddyy. tm_year counts from 1900, so 24 is stored as 124, the year 2024. Noon
  // leaves room for a one-hour daylight saving shift without changing the day.
  explicit Dates(const std::string& mmddyy) {
    base_.tm_mon = std::stoi(mmddyy.substr(0, 2)) - 1;
    base_.tm_mday = std::stoi(mmddyy.substr(2, 2));
    base_.tm_year = 100 + std::stoi(mmddyy.substr(4, 2));
    base_.tm_hour = 12;
  }
  // Subtracts from the day of the month and lets mktime carry into earlier months and years. From
  // 010503, ago(10) gives day -5 of January, which mktime turns into December 26, so the result is
  // 122602. It works on a copy, so base_ keeps the working date.
  std::string ago(int days) const {
    std::tm t = base_;
    t.tm_mday -= days;
    // Makes mktime work out daylight saving for the resulting date, which may lie on the other
    // side of a clock change from the working date.
    t.tm_isdst = -1;
    std::mktime(&t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
    return buf;
  }

 private:
  std::tm base_{};
};

// Units of 1 and an open amount of 0 are left out of the JSON, so the reader's own defaults apply
// to them. Any other open value, -1 included, is written as given.
json tr(const std::string& date, const std::string& procedure, int units = 1, double open = 0) {
  json t = {{"file", "TRANSREC"}, {"date", date}, {"procedure", procedure}};
  if (units != 1) t["units"] = units;
  if (open != 0) t["open"] = open;
  return t;
}
// Carries its own text and amount where tr names a procedure. Mind the argument order: open comes
// before units here, but after units in tr.
json charge2(const std::string& date, const std::string& code, const std::string& text,
             double amount, double open = 0, int units = 1) {
  json t = {{"file", "TRANSRC2"}, {"date", date}, {"code", code}, {"description", text},
            {"amount", amount}};
  if (open != 0) t["open"] = open;
  if (units != 1) t["units"] = units;
  return t;
}
// Takes a payment type where charge2 takes a code; both produce TRANSRC2 entries. The payments
// made by pay go to PAYMENTS and have no description.
json pay2(const std::string& date, int type, const std::string& text, double amount) {
  return {{"file", "TRANSRC2"}, {"date", date}, {"type", type}, {"description", text},
          {"amount", amount}};
}
json pay(const std::string& date, int type, double amount) {
  return {{"file", "PAYMENTS"}, {"date", date}, {"type", type}, {"amount", amount}};
}

}  // namespace

// Builds the whole description in memory from fixed data, with every date counted back from
// working_date. The same date therefore gives the same practice, and a different one moves all
// dates together. The order in which patients are added matters: their record numbers and the
// limit of the name index depend on it.
json demo_description(const std::string& working_date) {
  const Dates d(working_date);
  json p;
  p["middle_number"] = 1;
  // The patients below use doctor numbers 1 to 3, matching the three entries.
  p["doctors"] = json::array({
      {{"name", "ALAN MORROW, M.D."}, {"lines", {"FAMILY PRACTICE", "LIC. G-20417", "UPIN A11204"}}},
      {{"name", "BEATRICE CHEN, M.D."}, {"lines", {"INTERNAL MEDICINE", "LIC. G-31188", "UPIN B20931"}}},
      {{"name", "CARLOS REYES, D.O."}, {"lines", {"PEDIATRICS", "LIC. D-07752", "UPIN C30077"}}},
  });
  // The same twelve ZIP codes are repeated in zips below, from which the loops pick addresses. A
  // code added only there would be missing from this list.
  p["zip"] = json::array({"SALEM, OR 97301", "SALEM, OR 97302", "KEIZER, OR 97303",
                          "SALEM, OR 97304", "SILVERTON, OR 97381", "STAYTON, OR 97383",
                          "WOODBURN, OR 97071", "DALLAS, OR 97338", "MONMOUTH, OR 97361",
                          "INDEPENDENCE, OR 97351", "ALBANY, OR 97321", "CORVALLIS, OR 97330"});
  // Insurance lines fit the 30 columns the patient header gives them.
  p["insure"] = json::array({"CP CASCADE PEAK INSURANCE", "MC MEDICARE PART B",
                             "MD STATE MEDICAL ASSISTANCE", "GH GREENHILL HEALTH PLAN",
                             "WC WORKERS COMPENSATION FUND"});
  // Every procedure code passed to tr below is listed here; a new one needs an entry as well.
  p["procedures"] = json::array({
      {{"code", "99201"}, {"description", "NEW PATIENT VISIT"}, {"fee", 55.0}},
      {{"code", "99213"}, {"description", "OFFICE VISIT"}, {"fee", 45.0}},
      {{"code", "85025"}, {"description", "COMPLETE BLOOD COUNT"}, {"fee", 18.5}},
      {{"code", "71020"}, {"description", "CHEST X-RAY 2 VIEWS"}, {"fee", 62.0}},
      {{"code", "93000"}, {"description", "ELECTROCARDIOGRAM"}, {"fee", 38.0}},
      {{"code", "90658"}, {"description", "FLU VACCINE"}, {"fee", 22.0}},
      {{"code", "36415"}, {"description", "VENIPUNCTURE"}, {"fee", 12.5}},
      {{"code", "99223"}, {"description", "HOSPITAL ADMISSION"}, {"fee", 180.0}},
      {{"code", "99231"}, {"description", "HOSPITAL VISIT"}, {"fee", 60.0}},
      {{"code", "97110"}, {"description", "THERAPEUTIC EXERCISE"}, {"fee", 31.25}},
  });

  json pts = json::array();
  // Makes the fields the patients have in common; the caller adds the rest and pushes the result.
  // The medical record number comes from the current length of pts: the first patient gets
  // MR10000, the second MR10037. Each patient therefore has to be pushed before the next is made,
  // or two would share a number, and inserting one renumbers those after it.
  auto patient = [&](const std::string& id, const std::string& name, int doctor,
                     const std::string& address, const std::string& zip, int list_ago) {
    json pt = {{"id", id},          {"name", name},     {"doctor", doctor},
               {"address", address}, {"list_date", d.ago(list_ago)},
               {"medical_record", "MR" + std::to_string(10000 + pts.size() * 37)}};
    // Without a ZIP code the key is left out altogether, as for patient 20, who gets a city_line
    // instead.
    if (!zip.empty()) pt["zip"] = zip;
    return pt;
  };
  const std::vector<std::string> zips = {"97301", "97302", "97303", "97304", "97381", "97383",
                                         "97071", "97338", "97361", "97351", "97321", "97330"};

  // 1-3: family of three: head with two members. The head carries the
  // aging showcase: unpaid charges in every aging bucket.
  {
    json h = patient("anderson-robert", "ANDERSON, ROBERT", 1, "1420 MAPLE ST", "97301", 900);
    h["area_code"] = "503";
    h["phone"] = "585-2210";
    h["insured"] = {{{"self", true}}};
    h["policies"] = {{{"company", "CP"}, {"number", "CP4471-0092"}, {"assignment", "Y"}}};
    // The charges are 400, 150, 105, 75, 45 and 10 days old, so changing an age can move a charge
    // out of the aging bucket it is meant to show.
    h["transactions"] = {tr(d.ago(400), "99213"), tr(d.ago(150), "71020"),
                         tr(d.ago(105), "99213"), tr(d.ago(75), "85025", 2),
                         tr(d.ago(45), "93000"),  tr(d.ago(10), "99213"),
                         pay2(d.ago(8), 2, "CASCADE PEAK EOB 5521", 30.0)};
    h["statement_sent"] = d.ago(20);
    h["note"] = {"Prefers statements by mail.", "-Internal: verify new insurance card"};
    pts.push_back(h);
    json m1 = patient("anderson-mary", "ANDERSON, MARY", 1, "1420 MAPLE ST", "97301", 900);
    // Members point to their head by id, so this text has to match the head's id exactly. In each
    // family here the head is added before its members.
    m1["head"] = "anderson-robert";
    m1["area_code"] = "503";
    m1["phone"] = "585-2210";
    m1["insured"] = json::array({{{"name", "ANDERSON, ROBERT"}}});
    m1["policies"] = {{{"company", "CP"}, {"number", "CP4471-0092"}, {"assignment", "Y"}}};
    m1["transactions"] = {tr(d.ago(60), "99213"), tr(d.ago(60), "36415"),
                          pay(d.ago(40), 2, 40.0)};
    pts.push_back(m1);
    json m2 = patient("anderson-timmy", "ANDERSON, TIMMY", 3, "1420 MAPLE ST", "97301", 700);
    m2["head"] = "anderson-robert";
    m2["insured"] = json::array({{{"name", "ANDERSON, ROBERT"}}, {{"name", "ANDERSON, MARY"}}});
    m2["policies"] = {{{"company", "CP"}, {"number", "CP4471-0092"}, {"assignment", "Y"}},
                      {{"company", "GH"}, {"number", "GH-88120"}, {"assignment", "N"}}};
    // Only 20.00 of the 45.00 office visit is given as open. The units have to be written out to
    // reach that argument.
    m2["transactions"] = {tr(d.ago(35), "90658"), tr(d.ago(35), "99213", 1, 20.0)};
    pts.push_back(m2);
  }
  // 4-5: family of two; the member has no transactions.
  {
    json h = patient("baker-susan", "BAKER, SUSAN", 2, "88 ORCHARD LN", "97302", 600);
    h["phone"] = "399-4410";
    // The payment equals the 55.00 fee of the visit and has the same date.
    h["transactions"] = {tr(d.ago(25), "99201"), pay(d.ago(25), 7, 55.0)};
    pts.push_back(h);
    json m = patient("baker-lily", "BAKER, LILY", 3, "88 ORCHARD LN", "97302", 500);
    m["head"] = "baker-susan";
    pts.push_back(m);
  }
  // 6-9: family of four: head with three members.
  {
    json h = patient("carter-james", "CARTER, JAMES", 2, "3001 STATE ST", "97304", 1200);
    h["area_code"] = "503";
    h["phone"] = "362-7781";
    h["insured"] = {{{"self", true}}};
    h["policies"] = {{{"company", "MC"}, {"number", "540-22-1187A"}, {"assignment", "H"}}};
    h["transactions"] = {tr(d.ago(95), "99223"), json(tr(d.ago(94), "99231", 4)),
                         pay(d.ago(70), 3, 300.0), pay(d.ago(70), 9, 80.0)};
    // tr has no argument for days, so the key is added afterwards. Index 1 is the 99231 hospital
    // visit; putting an entry before it would attach the days to the wrong transaction.
    h["transactions"][1]["days"] = 4;
    pts.push_back(h);
    for (const auto& [id, name, doc] : std::vector<std::tuple<std::string, std::string, int>>{
             {"carter-ellen", "CARTER, ELLEN", 2},
             {"carter-sam", "CARTER, SAM", 3},
             {"carter-nora", "CARTER, NORA", 3}}) {
      json m = patient(id, name, doc, "3001 STATE ST", "97304", 1100);
      m["head"] = "carter-james";
      // The doctor number also shifts the visit date: 35 days ago for doctor 2 and 36 for doctor
      // 3.
      m["transactions"] = {tr(d.ago(33 + doc), "99213"), pay(d.ago(20), 1, 25.0)};
      pts.push_back(m);
    }
    // The last patient pushed is carter-nora, so the note goes to her as long as she stays last in
    // the loop.
    pts.back()["note"] = {"Allergic to penicillin."};
  }
  // 10-18: every insured combination (#1 code 0/1/2 with #2 code 0/1/2).
  {
    const std::vector<std::string> names = {"DAVIS, HELEN",  "EVANS, MARK",   "FOSTER, GRACE",
                                            "GARCIA, LUIS",  "HUGHES, PAULA", "IRWIN, DEAN",
                                            "JENSEN, KARL",  "KELLY, ROSE",   "LOPEZ, ANA"};
    const json rp = {{"name", "SPOUSE OF PATIENT"}};
    const std::vector<std::string> assign = {"Y", "N", "H", ""};
    for (int k = 0; k < 9; ++k) {
      // Reads k as two base-three digits, so the nine rounds give each pair once. For k = 5 this
      // is c1 = 1 and c2 = 2, and the id is "ins-12".
      const int c1 = k / 3, c2 = k % 3;
      json pt = patient("ins-" + std::to_string(c1) + std::to_string(c2), names[static_cast<size_t>(k)],
                        1 + k % 3, std::to_string(200 + k * 11) + " CENTER ST",
                        zips[static_cast<size_t>(k % zips.size())], 400 + k);
      if (k % 2) {
        pt["area_code"] = "971";
      }
      pt["phone"] = "555-01" + std::to_string(10 + k);
      json ins = json::array();
      // Code 0 is the patient in person, code 1 a name alone, and code 2 a name with an address of
      // its own.
      json i1 = c1 == 0 ? json{{"self", true}}
                : c1 == 1 ? json{{"name", "POLICYHOLDER " + std::to_string(k)}}
                          : json{{"name", "GUARDIAN " + std::to_string(k)},
                                 {"address", "PO BOX " + std::to_string(900 + k)},
                                 {"zip", k == 8 ? "97330" : "97071"}};
      ins.push_back(i1);
      // For the second insured, code 0 means that there is none, so nothing is added and the list
      // keeps one entry.
      if (c2 == 1) ins.push_back({{"name", "SECOND INSURED " + std::to_string(k)}});
      if (c2 == 2)
        ins.push_back({{"name", "SECOND GUARDIAN " + std::to_string(k)},
                       {"address", "77 RIVER RD"},
                       {"zip", "97338"}});
      pt["insured"] = ins;
      pt["policies"] = json::array();
      // The assignment cycles through Y, N, H and empty with k, and the second policy is one step
      // ahead. For k = 2 the first policy has H and the second an empty assignment.
      pt["policies"].push_back({{"company", k % 2 ? "GH" : "CP"},
                                {"number", "P" + std::to_string(7000 + k)},
                                {"assignment", assign[static_cast<size_t>(k % 4)]}});
      if (c2 != 0)
        pt["policies"].push_back({{"company", "MC"},
                                  {"number", "M" + std::to_string(3300 + k)},
                                  {"assignment", assign[static_cast<size_t>((k + 1) % 4)]}});
      // The payment comes 7 + 3k days after the charges, so it never precedes them: 12 and 5 days
      // ago for k = 0, 84 and 53 for k = 8.
      pt["transactions"] = {tr(d.ago(12 + k * 9), "99213"), tr(d.ago(12 + k * 9), "85025"),
                            pay2(d.ago(5 + k * 6), 2, "INSURANCE PAYMENT", 30.0)};
      pts.push_back(pt);
    }
    (void)rp;
  }
  // 19: insured and address but no policies (count 0).
  {
    json pt = patient("morgan-ted", "MORGAN, TED", 2, "12 HILLTOP DR", "97383", 300);
    pt["insured"] = json::array({{{"name", "MORGAN, JUNE"}}});
    pt["phone"] = "769-3320";
    pt["transactions"] = {tr(d.ago(14), "99213", 1, -1), pay(d.ago(14), 7, 45.0)};
    pts.push_back(pt);
  }
  // 20: a "Z" city line; the insured has a city line of its own.
  {
    json pt = patient("nelson-ivy", "NELSON, IVY", 1, "RURAL ROUTE 2 BOX 41", "", 800);
    pt["city_line"] = "PINE HOLLOW, OR  (NO DELIVERY)";
    pt["insured"] = json::array(
        {{{"name", "NELSON, OSCAR"}, {"address", "STAR ROUTE 9"}, {"city_line", "BEAR CREEK, OR"}}});
    pt["policies"] = {{{"company", "WC"}, {"number", "WC-2019-0047"}, {"assignment", "Y"}}};
    pt["transactions"] = {tr(d.ago(52), "97110", 6), pay(d.ago(30), 8, 100.0)};
    pts.push_back(pt);
  }
  // 21: a ZIP code missing from ZIP; a policy with a code missing from INSURE.
  {
    json pt = patient("ortiz-ray", "ORTIZ, RAY", 3, "5 LAKE VIEW CT", "99999", 260);
    pt["insured"] = {{{"self", true}}};
    pt["policies"] = {{{"company", "ZZ"}, {"number", "UNLISTED-1"}, {"assignment", "N"}}};
    pt["transactions"] = {tr(d.ago(3), "99213")};
    pts.push_back(pt);
  }
  // 22: the long ledger: more than 30 transactions, every payment type 1-13
  // and an out-of-range one, in PAYMENTS and in TRANSRC2.
  {
    json pt = patient("quinn-walter", "QUINN, WALTER", 2, "901 COMMERCIAL ST SE", "97302", 1500);
    pt["area_code"] = "503";
    pt["phone"] = "581-0042";
    pt["insured"] = {{{"self", true}}, {{"name", "QUINN, EDNA"}}};
    pt["policies"] = {{{"company", "MC"}, {"number", "543-11-0907A"}, {"assignment", "Y"}},
                      {{"company", "MD"}, {"number", "MA-448102"}, {"assignment", "H"}}};
    json t = json::array();
    // Fourteen rounds give 28 transactions, and the lines after the loop add eight more, 36 in
    // all. The age falls from 200 to 18 days, and each payment follows its charge by three days.
    // Many more rounds would run past the working date: k = 15 already gives an age of -10.
    for (int k = 0; k < 14; ++k) {
      const int age = 200 - k * 14;
      // Every third charge is 93000, starting with the first. The first ten carry an open value of
      // -1, and the last four have no open key.
      t.push_back(tr(d.ago(age), k % 3 ? "99213" : "93000", 1, k < 10 ? -1 : 0));
      t.push_back(pay(d.ago(age - 3), k + 1, 5.0 + k));  // types 1-14
    }
    t.push_back(pay(d.ago(15), 0, 4.0));  // type 0: out of range too
    // Gives types 1, 4, 7, 10 and 13, with amounts from 2.00 to 26.00.
    for (int k = 1; k <= 13; k += 3) t.push_back(pay2(d.ago(12), k, "POSTED WITH VISIT", 2.0 * k));
    t.push_back(charge2(d.ago(9), "LAB", "OUTSIDE LAB FEE", 48.0, 18.0));
    // The 0 is there only to reach units, which comes last in charge2; being 0, it leaves no open
    // key.
    t.push_back(charge2(d.ago(6), "SUP", "SUPPLIES", 9.75, 0, 3));
    pt["transactions"] = t;
    pt["statement_sent"] = d.ago(35);
    pt["note"] = {"Medicare primary, state assistance secondary.", "Call before sending to collections."};
    pts.push_back(pt);
  }
  // 23: an unapplied credit: paid more than was charged.
  {
    json pt = patient("reed-carla", "REED, CARLA", 1, "44 BIRCH AVE", "97381", 220);
    pt["phone"] = "873-1188";
    // The 45.00 visit is paid in full by the first payment, so the second leaves a credit of
    // 60.00.
    pt["transactions"] = {tr(d.ago(40), "99213"), pay(d.ago(38), 13, 45.0), pay(d.ago(10), 1, 60.0)};
    pts.push_back(pt);
  }
  // 24: a deleted patient.
  pts.push_back({{"id", "deleted-1"}, {"deleted", true}});
  // 25-44: everyday patients.
  const std::vector<std::string> everyday = {
      "SANDERS, BILL",   "TURNER, AMY",    "UNDERWOOD, JOE",  "VAUGHN, LISA",    "WALKER, PETE",
      "YOUNG, DORIS",    "ZIMMER, FRANK",  "ADAMS, RUTH",     "BROOKS, HENRY",   "COLLINS, JEAN",
      "DIXON, WAYNE",    "ELLIS, MARTHA",  "FLEMING, ROY",    "GRANT, OLIVE",    "HAYES, VICTOR",
      "IVERSON, KATE",   "JORDAN, NEIL",   "KRAMER, BETTY",   "LAMBERT, GUS",    "MILLER, ANNE"};
  for (size_t k = 0; k < everyday.size(); ++k) {
    // The same number as an int: k indexes the vectors, while i goes into the ages and doctor
    // numbers, which are int.
    const int i = static_cast<int>(k);
    json pt = patient("p" + std::to_string(k), everyday[k], 1 + i % 3,
                      std::to_string(100 + i * 37) + " " + (k % 2 ? "OAK ST" : "PINE AVE"),
                      zips[k % zips.size()], 100 + i * 17);
    if (k % 3 == 0) pt["area_code"] = "503";
    pt["phone"] = "55" + std::to_string(k % 10) + "-" + std::to_string(1000 + i * 71);
    // Applies to k = 0, 4, 8, 12 and 16. Of these only 4 and 12 have assignment Y; the multiples
    // of 8 have an empty one.
    if (k % 4 == 0) {
      pt["insured"] = {{{"self", true}}};
      pt["policies"] = {{{"company", "GH"}, {"number", "GH-" + std::to_string(40000 + i)},
                         {"assignment", k % 8 ? "Y" : ""}}};
    }
    // The remainder keeps the age between 5 and 174 days while scattering it: k = 7 gives 166 and
    // k = 8 gives 19.
    const int age = 5 + (i * 23) % 170;
    pt["transactions"] = {tr(d.ago(age), "99213"),
                          tr(d.ago(age), k % 2 ? "85025" : "36415", 1, k % 5 == 0 ? 6.0 : 0.0)};
    // The remainder of k by 3 decides the payment: none for 0, one in PAYMENTS for 1, and one in
    // TRANSRC2 for 2. The type 1 + i % 13 stays within 1 to 13.
    if (k % 3 == 1) pt["transactions"].push_back(pay(d.ago(age > 4 ? age - 4 : 0), 1 + i % 13, 20.0));
    if (k % 3 == 2) pt["transactions"].push_back(pay2(d.ago(age), 7, "CASH AT DESK", 10.0));
    // Half the age places the statement between the visit and the working date: for k = 3 the
    // visit is 74 days old and the statement 37.
    if (k % 5 == 3) pt["statement_sent"] = d.ago(age / 2);
    if (k == 7) pt["note"] = {"New address as of this month."};
    pts.push_back(pt);
  }
  // 45-47: names with accented letters, stored in the practice's code page.
  const std::vector<std::string> accented = {"MÜLLER, JÖRG", "MÜNCH, HANNA", "MUÑOZ, JOSÉ"};
  for (size_t k = 0; k < accented.size(); ++k) {
    const int i = static_cast<int>(k);
    json pt = patient("accented-" + std::to_string(k), accented[k], 1 + i, "7" + std::to_string(k) + " ELM ST",
                      zips[k % zips.size()], 300 + i * 25);
    pt["transactions"] = {tr(d.ago(30 + i), "99213"), pay(d.ago(20 + i), 1, 15.0)};
    if (k == 0) pt["note"] = {"Spricht Deutsch: Grüße an Frau Müller."};
    pts.push_back(pt);
  }
  // Counting from 1, the last seven are p16 to p19 and the three accented names. Patients inserted
  // earlier would push others past the limit of 40 set below.
  p["patients"] = pts;
  // Patients 41 to 47 are not in the name index yet: found by the master
  // scan only.
  p["indexed_patients"] = 40;
  // Each pair starts with a string, so nlohmann::json builds an object keyed by list name, not an
  // array of arrays. The entries are patient ids and must match those above. ALPHA is put in name
  // order by hand, which is why p7 (ADAMS) comes first and p8 (BROOKS) follows the Bakers. BILLING
  // includes the deleted patient.
  p["lists"] = {{"BILLING", {"anderson-robert", "quinn-walter", "reed-carla", "p1", "p4", "deleted-1"}},
                {"ALPHA", {"p7", "anderson-mary", "anderson-robert", "anderson-timmy", "baker-lily",
                           "baker-susan", "p8", "carter-ellen", "carter-james"}},
                {"RECALL", {"carter-james", "morgan-ted", "p12"}},
                {"COLLECT", {"ortiz-ray", "quinn-walter"}}};
  // RECALL and COLLECT repeat names from the lists above, so renaming a list means changing both
  // places.
  p["dblist"] = {"RECALL", "*", "COLLECT"};
  p["lock"] = "0";
  // The same date that the ages were counted from; with another one here, the ages described above
  // would no longer hold.
  p["context"] = {{"workstation", "1"}, {"working_date", working_date}};
  return p;
}

}  // namespace kxdata
