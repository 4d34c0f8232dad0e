// kxdata check: every patient loaded as the program loads him, through the
// program's own readers on a runtime that only reads: a master record, an
// insured, a policy, a city line, a head of account or a family member that
// stops the program is a FAIL naming the patient and the program's error
// (which names the file and the record).
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ledger/totals.h"
#include "screens/program.h"
#include "records/file_set.h"
#include "records/layouts.h"
#include "records/patient_info.h"
#include "runtime/values/error.h"
#include "runtime/host/files_only_runtime.h"
#include "runtime/files/posix_file.h"
#include "runtime/values/text.h"
#include "tools/kxdata/check.h"

namespace kxdata {

namespace L = kx::layout;

namespace {

// The host the check runs the program's readers on: files opened for
// reading only; nothing printed, removed, handed off or run.
class ReadingRuntime : public kx::FilesOnlyRuntime {
 public:
  void printer_on(const kx::PrintJob&) override { refuse("print"); }
  void write_printer(std::string_view) override { refuse("print"); }
  int wait_key() override { refuse("wait for a key"); }
  std::unique_ptr<kx::File> open_file(const std::string& path, kx::FileMode) override {
    return kx::posix_open_file(path, kx::FileMode::kRead);
  }
  std::optional<kx::FileStamp> path_stamp(const std::string& path) override {
    return kx::posix_path_stamp(path);
  }
  void remove_file(const std::string&) override { refuse("remove a file"); }
  void hand_off(const std::string&, const std::vector<kx::Value>&) override { refuse("hand off"); }
  int run_program(const std::string&, const std::string&) override { refuse("run a program"); }
  [[noreturn]] void end_program(int) override { refuse("end"); }
  void append_journal(std::string_view) override { refuse("write the journal"); }

 private:
  [[noreturn]] static void refuse(const char* what) {
    throw kx::RuntimeError(std::string("kxdata check does not ") + what);
  }
};

}  // namespace

void check_patients(const PracticeDirs& d, CheckReport& report) {
  ReadingRuntime rt;
  kx::Program p(rt);
  for (int f = 17; f <= 21; ++f) p.ctx.s(f) = d.field[f];
  try {
    kx::open_patient_file_set(p);
  } catch (const kx::RuntimeError&) {
    return;  // the files are reported by check_files
  }
  std::vector<std::string> stops;
  const double patient_end = p.files.patient_end;
  const double last =
      std::isfinite(patient_end)
          ? std::min(patient_end - 1, static_cast<double>(p.files.pmas.record_count()))
          : 0;
  for (double record = 2; record <= last; ++record) {
    const std::string who = "patient " + kx::string_form(L::pmas::patient_of(record));
    try {
      kx::reset_ledger_totals(p);
      kx::load_patient_information(p, record, 0);
      if (p.patient.skip_mark == L::pmas::kDeleted) continue;
      // The family members, as a ledger walks them: each a master record.
      double members = 0;
      while (p.patient.head_link == 0 && p.patient.family_link != 0) {
        kx::count_family_member(p, members);
        const double member = p.patient.family_link;
        if (member == 1) throw kx::RuntimeError("family link 1 names the PMAS header");
        const std::string_view text = p.files.pmas.read_text(member);
        p.patient.family_link = kx::numeric_value(L::view(text, L::pmas::kFamilyLink));
      }
    } catch (const kx::RuntimeError& e) {
      stops.push_back(who + ": " + e.what());
    }
  }
  if (!stops.empty())
    report.add(Status::kFail, "patients", "the program stops at " + some_of(stops, 4));
  else
    report.add(Status::kOk, "patients",
               "every patient, insured, policy, city line and family member reads");
}

}  // namespace kxdata
