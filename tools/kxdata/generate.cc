// Large synthetic practices for benchmarks: deterministic for a seed.
#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/kxdata/synth.h"
#include "tools/kxdata/writer.h"

namespace kxdata {

namespace {

// splitmix64: small, fast and the same on every host.
class Rng {
 public:
  // Multiplying by the odd constant spreads neighbouring seeds far apart in the state, and seed 0
  // starts from 1. Each draw moves this one state on, so adding, dropping or reordering a draw
  // changes everything generated after it for the same seed.
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n-1. n must be above 0, since it is the divisor.
  long below(long n) { return static_cast<long>(next() % static_cast<uint64_t>(n)); }
  // The top 53 bits over 2^53, so at least 0 and below 1: a share of 1.0 is then always met and a
  // share of 0 never.
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

 private:
  uint64_t s_;
};

const char* const kFirst[] = {"JOHN", "MARY", "ROBERT", "LINDA", "JAMES", "SUSAN", "PAUL",
                              "KAREN", "MARK", "NANCY", "GEORGE", "BETTY", "FRANK", "HELEN",
                              "CARL", "ROSE"};
const char* const kSyllable[] = {"AN", "BER", "COL", "DEN", "ER", "FIN", "GAR", "HOL", "IV",
                                 "JOR", "KEL", "LAM", "MOR", "NEL", "OR", "PAR", "QUI", "RAN",
                                 "SAN", "TOR", "UL", "VAN", "WIL", "YOR", "ZEL"};
constexpr int kSyllables = sizeof kSyllable / sizeof kSyllable[0];

std::string two(long v) {
  char b[32];
  std::snprintf(b, sizeof b, "%02ld", v);
  return b;
}

// Takes 0 to 17 months off today's month and borrows years until it is 1 or more. With today
// 031525 and 17 months back, the month goes 3, -14, -2, 10 and the year 25, 24, 23, giving 10dd23.
// The day stops at 28 so that it exists in every month.
std::string date_in(Rng& rng, const std::string& today) {
  // Up to about a year and a half back, as MMDDYY on the two-digit year.
  long yy = std::stol(today.substr(4, 2));
  const long back = rng.below(18);
  long mm = std::stol(today.substr(0, 2)) - back;
  while (mm < 1) {
    mm += 12;
    // Adding 99 modulo 100 is one year back that stays in two digits: 00 becomes 99.
    yy = (yy + 99) % 100;
  }
  return two(mm) + two(1 + rng.below(28)) + two(yy);
}

}  // namespace

// The reference lists are filled first because the patients pick their ZIP codes and insurance
// companies from them.
Practice generate_practice(const GenerateOptions& o) {
  Rng rng(o.seed);
  const std::string today = o.working_date.empty() ? today_mmddyy() : o.working_date;
  Practice pr;
  pr.context.working_date = today;
  pr.doctors = {{"ALAN MORROW, M.D.", {}}, {"BEATRICE CHEN, M.D.", {}}, {"CARLOS REYES, D.O.", {}}};
  pr.zip.reserve(static_cast<size_t>(o.zip_records));
  for (long k = 0; k < o.zip_records; ++k) {
    char b[40];
    // The line must end in the five-digit code: the patients' ZIP codes are cut from its last five
    // characters.
    std::snprintf(b, sizeof b, "TOWN %ld, OR %05ld", k, (10000 + k) % 100000);
    pr.zip.push_back(b);
  }
  for (long k = 0; k < o.insure_records; ++k) {
    // Two letters counted in base 26: record 0 is AA, record 27 is BB, and the default 200 records
    // end at HR (199 = 7 * 26 + 17).
    std::string code = {static_cast<char>('A' + k / 26), static_cast<char>('A' + k % 26)};
    pr.insure.push_back(code + " INSURANCE COMPANY " + std::to_string(k));
  }
  // Fifty procedures with fees from 10.00 to 132.50. The transactions below draw their procedure
  // number from 1 to 50 and so rely on this count.
  for (int k = 0; k < 50; ++k)
    pr.procedures.push_back({std::to_string(99000 + k), "PROCEDURE " + std::to_string(k),
                             10.0 + 2.5 * k});

  pr.patients.resize(static_cast<size_t>(o.patients));
  // The patient who heads the current family and how many members have joined so far.
  long head = 0;
  int members = 0;
  for (long n = 1; n <= o.patients; ++n) {
    Patient& pt = pr.patients[static_cast<size_t>(n - 1)];
    // About one patient in a thousand is deleted but keeps its place, since patients are numbered
    // by position. Skipping here leaves head and members alone, so a family may continue past a
    // deleted patient.
    if (rng.below(1000) == 0) {
      pt.deleted = true;
      continue;
    }
    std::string last = kSyllable[rng.below(kSyllables)];
    last += kSyllable[rng.below(kSyllables)];
    if (rng.below(2)) last += kSyllable[rng.below(kSyllables)];
    pt.name = last + ", " + kFirst[rng.below(16)];
    if (pt.name.size() > 20) pt.name.resize(20);
    pt.address = std::to_string(1 + rng.below(9999)) + " MAIN ST";
    {
      const long local = std::min<long>(40, o.zip_records);
      const long pick = rng.unit() < o.local_share ? rng.below(local) : rng.below(o.zip_records);
      const std::string& z = pr.zip[static_cast<size_t>(pick)];
      pt.zip.code = z.substr(z.size() - 5);
    }
    pt.list_date = date_in(rng, today);
    if (rng.below(2)) pt.area_code = "503";
    pt.phone = std::to_string(200 + rng.below(800)) + "-" + std::to_string(1000 + rng.below(9000));
    pt.medical_record = "MR" + std::to_string(n);
    pt.doctor = 1 + static_cast<int>(rng.below(3));
    // A member joins the latest head, who therefore has a lower number and is not deleted. After
    // three members the next patient starts a new family whatever the share.
    if (head > 0 && members < 3 && rng.unit() < o.family_share) {
      pt.head = static_cast<int>(head);
      ++members;
    } else {
      head = n;
      members = 0;
    }
    const long policies = rng.below(3);
    if (policies > 0) {
      const long kind = rng.below(3);
      Insured i1;
      i1.kind = kind == 0 ? Insured::kPatient : kind == 1 ? Insured::kResparty : Insured::kRespart2;
      if (i1.kind != Insured::kPatient) i1.name = "INSURED " + std::to_string(n);
      if (i1.kind == Insured::kRespart2) {
        i1.address = "PO BOX " + std::to_string(n % 10000);
        i1.zip.code = pt.zip.code;
      }
      pt.insured.push_back(i1);
      if (policies == 2) {
        Insured i2;
        i2.kind = Insured::kResparty;
        i2.name = "SECOND " + std::to_string(n);
        pt.insured.push_back(i2);
      }
      for (long k = 0; k < policies; ++k) {
        const std::string& ins = pr.insure[static_cast<size_t>(rng.below(o.insure_records))];
        // The number n * 2 + k is not used twice: patient 5 can have POL10 and POL11, patient 6
        // starts at POL12.
        pt.policies.push_back({ins.substr(0, 2), "POL" + std::to_string(n * 2 + k), "Y"});
      }
    }
    pt.transactions.reserve(static_cast<size_t>(o.transactions));
    for (int k = 0; k < o.transactions; ++k) {
      Transaction t;
      t.date = date_in(rng, today);
      // Of ten draws, five give a TRANSREC charge, two a TRANSRC2 lab charge, one a TRANSRC2
      // payment and two a PAYMENTS record.
      const long kind = rng.below(10);
      if (kind < 5) {
        t.file = Transaction::kTransrec;
        t.procedure = 1 + static_cast<int>(rng.below(50));
        t.units = 1 + static_cast<int>(rng.below(2));
        t.open = rng.below(3) == 0 ? -1 : 0;
      } else if (kind < 7) {
        t.file = Transaction::kTransrc2;
        t.code = "LAB";
        t.description = "OUTSIDE LAB";
        t.amount = 20 + static_cast<double>(rng.below(80));
      } else if (kind < 8) {
        t.file = Transaction::kTransrc2;
        t.payment = true;
        t.type = 1 + static_cast<int>(rng.below(13));
        t.description = "PAYMENT";
        t.amount = 10 + static_cast<double>(rng.below(40));
      } else {
        t.file = Transaction::kPayments;
        t.type = 1 + static_cast<int>(rng.below(13));
        t.amount = 10 + static_cast<double>(rng.below(40));
      }
      pt.transactions.push_back(std::move(t));
    }
    if (rng.below(10) == 0) {
      pt.has_note = true;
      pt.note1 = "GENERATED NOTE " + std::to_string(n);
    }
    if (rng.below(3) == 0) pt.statement_sent = date_in(rng, today);
  }
  pr.indexed = o.patients < 99999 ? o.patients : 99999;
  pr.lists.push_back({"BILLING", {}});
  // Every seventh patient of the first thousand (1, 8, 15 up to 995), less the deleted ones.
  for (long n = 1; n <= o.patients && n <= 1000; n += 7)
    if (!pr.patients[static_cast<size_t>(n - 1)].deleted) pr.lists.back().second.push_back(n);
  return pr;
}

}  // namespace kxdata
