#include "records/file_set.h"

#include "records/layouts.h"
#include "runtime/files.h"
#include "runtime/text.h"

namespace kx {

namespace {

std::string path_of(const Program& p, const layout::FileSpec& f) {
  return p.ctx.s(f.dir) + std::string(f.name);
}

RecordFile open_one(Program& p, int statement, const layout::FileSpec& f) {
  p.at(statement);
  return RecordFile::open_read_only(p.rt, path_of(p, f), f.reclen);
}

}  // namespace

void open_patient_file_set(Program& p) {
  PatientFileSet& s = p.files;
  s.pmas = open_one(p, 683, layout::kPmas);
  p.at(684);
  const std::vector<Value> h = s.pmas.read(1, layout::pmas::kHeaderFields);
  s.middle_number = as_int(h[layout::pmas::kHeaderMiddle]);
  s.patient_end = as_real(h[layout::pmas::kHeaderPatientEnd]);
  s.transrec_end = as_real(h[layout::pmas::kHeaderTransrecEnd]);
  s.transrc2_end = as_real(h[layout::pmas::kHeaderTransrc2End]);
  s.payments_end = as_real(h[layout::pmas::kHeaderPaymentsEnd]);
  s.resparty = open_one(p, 685, layout::kResparty);
  s.respart2 = open_one(p, 686, layout::kRespart2);
  s.transrec = open_one(p, 687, layout::kTransrec);
  s.transrc2 = open_one(p, 688, layout::kTransrc2);
  s.payments = open_one(p, 689, layout::kPayments);
  s.rvs = open_one(p, 690, layout::kRvs);
  s.open = true;
}

void close_patient_file_set(Program& p) {
  p.at(693);
  PatientFileSet& s = p.files;
  for (RecordFile* f : {&s.pmas, &s.resparty, &s.respart2, &s.transrec, &s.transrc2, &s.payments,
                        &s.rvs})
    if (f->is_open()) f->close();
  s.open = false;
}

}  // namespace kx
