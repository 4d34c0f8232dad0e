// kxdata check: what in a record would stop the program where it reads it. A
// text whose length runs past the end of its record, an amount or fee that is
// no number (an infinity, NaN), a transaction whose RVS record is past the
// end of RVS: each is a FAIL naming the file and the record.
#include <cmath>
#include <string>
#include <vector>

#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/record_codec.h"
#include "runtime/values/text.h"
#include "tools/kxdata/check.h"

namespace kxdata {

namespace L = kx::layout;

namespace {

// What is wrong with the records of one file.
struct Findings {
  std::vector<std::string> items;
  void add(uint64_t record, const std::string& what) {
    items.push_back("record " + std::to_string(record) + ": " + what);
  }
};

std::optional<RecordImage> image_of(const PracticeDirs& d, const L::FileSpec& f) {
  try {
    return read_record_file(d.path(f.dir, f.name), f.reclen);
  } catch (const std::exception&) {
    return std::nullopt;  // reported by check_files
  }
}

// Decodes records first..last of the image with `fields`; the values of each
// record that decodes go to `look`.
template <typename Look>
void decode_each(const RecordImage& im, uint64_t first, uint64_t last, std::string_view fields,
                 Findings& found, Look look) {
  for (uint64_t n = first; n <= last && n <= im.count(); ++n) {
    std::vector<kx::Value> v;
    try {
      v = kx::decode_record(fields, im.record(n));
    } catch (const kx::RuntimeError& e) {
      found.add(n, e.what());
      continue;
    }
    look(n, v);
  }
}

void no_number(Findings& found, uint64_t n, const char* what, double value) {
  if (!std::isfinite(value)) found.add(n, std::string(what) + " " + kx::string_form(value));
}

void report(CheckReport& r, std::string_view file, const Findings& found) {
  if (!found.items.empty())
    r.add(Status::kFail, std::string(file),
          "the program stops at " + some_of(found.items, 4));
}

}  // namespace

void check_record_contents(const PracticeDirs& d, CheckReport& r) {
  size_t failures_before = 0;
  for (const CheckLine& l : r.lines) failures_before += l.status == Status::kFail;

  const std::optional<RecordImage> pmas = image_of(d, L::kPmas);
  // The records in use lie below the end marks of the PMAS header.
  double ends[4] = {0, 0, 0, 0};
  if (pmas && pmas->count() > 0 && pmas->bytes.size() % pmas->reclen == 0) {
    try {
      const std::vector<kx::Value> h = kx::decode_record(L::pmas::kHeaderFields, pmas->record(1));
      ends[0] = kx::as_real(h[L::pmas::kHeaderPatientEnd]);
      ends[1] = kx::as_real(h[L::pmas::kHeaderTransrecEnd]);
      ends[2] = kx::as_real(h[L::pmas::kHeaderTransrc2End]);
      ends[3] = kx::as_real(h[L::pmas::kHeaderPaymentsEnd]);
    } catch (const kx::RuntimeError&) {
      // reported by check_files
    }
  }
  auto in_use = [](double end, const RecordImage& im) {
    return std::isfinite(end) && end > 1 ? std::min<uint64_t>(static_cast<uint64_t>(end) - 1, im.count())
                                         : uint64_t{0};
  };

  // RVS: every fee a number.
  const std::optional<RecordImage> rvs = image_of(d, L::kRvs);
  if (rvs) {
    Findings found;
    decode_each(*rvs, 1, rvs->count(), L::rvs::kFields, found,
                [&](uint64_t n, const std::vector<kx::Value>& v) {
                  no_number(found, n, "fee", kx::as_real(v[L::rvs::kFee]));
                });
    report(r, L::kRvs.name, found);
  }
  const uint64_t rvs_records = rvs ? rvs->count() : 0;

  if (const std::optional<RecordImage> im = image_of(d, L::kTransrec)) {
    Findings found;
    decode_each(*im, 1, in_use(ends[1], *im), L::transrec::kFields, found,
                [&](uint64_t n, const std::vector<kx::Value>& v) {
                  const double code = kx::as_int(v[L::transrec::kRvsRecord]);
                  if (code < 1 || code > static_cast<double>(rvs_records))
                    found.add(n, "RVS record " + kx::string_form(code) + " past the end of RVS (" +
                                     std::to_string(rvs_records) + " records)");
                  no_number(found, n, "open amount", kx::as_real(v[L::transrec::kOpen]));
                  no_number(found, n, "amount", kx::as_real(v[L::transrec::kSpare]));
                });
    report(r, L::kTransrec.name, found);
  }
  if (const std::optional<RecordImage> im = image_of(d, L::kTransrc2)) {
    Findings found;
    decode_each(*im, 1, in_use(ends[2], *im), L::transrc2::kFields, found,
                [&](uint64_t n, const std::vector<kx::Value>& v) {
                  no_number(found, n, "amount", kx::as_real(v[L::transrc2::kAmount]));
                  no_number(found, n, "open amount", kx::as_real(v[L::transrc2::kOpen]));
                  no_number(found, n, "amount", kx::as_real(v[L::transrc2::kSpare]));
                });
    report(r, L::kTransrc2.name, found);
  }
  if (const std::optional<RecordImage> im = image_of(d, L::kPayments)) {
    Findings found;
    decode_each(*im, 1, in_use(ends[3], *im), L::payments::kFields, found,
                [&](uint64_t n, const std::vector<kx::Value>& v) {
                  no_number(found, n, "amount", kx::as_real(v[L::payments::kAmount]));
                  no_number(found, n, "amount", kx::as_real(v[L::payments::kSpare]));
                });
    report(r, L::kPayments.name, found);
  }
  // The text files: every record's text within its record.
  if (pmas) {
    Findings found;
    decode_each(*pmas, 2, in_use(ends[0], *pmas), L::kTextFields, found,
                [](uint64_t, const std::vector<kx::Value>&) {});
    report(r, L::kPmas.name, found);
  }
  for (const L::FileSpec& f : {L::kResparty, L::kRespart2, L::kZip, L::kInsure, L::kDoctors,
                               L::kPmas2, L::kUps}) {
    if (const std::optional<RecordImage> im = image_of(d, f)) {
      Findings found;
      decode_each(*im, 1, im->count(), L::kTextFields, found,
                  [](uint64_t, const std::vector<kx::Value>&) {});
      report(r, f.name, found);
    }
  }

  size_t failures = 0;
  for (const CheckLine& l : r.lines) failures += l.status == Status::kFail;
  if (failures == failures_before)
    r.add(Status::kOk, "contents",
          "every text within its record, every amount and fee a number, every RVS record there");
}

}  // namespace kxdata
