/*
 * Opens the seven patient files read-only in a fixed order and closes them as a group. PMAS comes
 * first, and its header gives the middle number and end marks kept in p.files beside the handles.
 * A statement number is recorded before each step, so an error leaves the number of the step that
 * raised it.
 */
#include "records/file_set.h"

#include "records/file_path.h"
#include "records/layouts.h"
#include "records/statements.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

RecordFile open_one(const RecordsAccess& p, Statement statement, const layout::FileSpec& f) {
  p.statement(statement);
  return RecordFile::open_read_only(p.host, file_path(p.ctx, f), f.reclen);
}

}  // namespace

void open_patient_file_set(const RecordsAccess& p) {
  PatientFileSet& s = p.files;
  s.pmas = open_one(p, stmt::kOpenPmas, layout::kPmas);
  p.statement(stmt::kReadPmasHeader);
  std::vector<Value> h;
  {
    // The end marks as the file server holds them: the set is opened again
    // to see what other workstations added.
    ReadsFromServer fresh(s.pmas);
    // The block ends the life of fresh right after this read, before the other files are opened.
    h = s.pmas.read(1, layout::pmas::kHeaderFields);
  }
  s.middle_number = as_int(h[layout::pmas::kHeaderMiddle]);
  s.patient_end = as_real(h[layout::pmas::kHeaderPatientEnd]);
  s.transrec_end = as_real(h[layout::pmas::kHeaderTransrecEnd]);
  s.transrc2_end = as_real(h[layout::pmas::kHeaderTransrc2End]);
  s.payments_end = as_real(h[layout::pmas::kHeaderPaymentsEnd]);
  // The header values are already stored here, so a failure in a later open leaves them updated.
  s.resparty = open_one(p, stmt::kOpenResparty, layout::kResparty);
  s.respart2 = open_one(p, stmt::kOpenRespart2, layout::kRespart2);
  s.transrec = open_one(p, stmt::kOpenTransrec, layout::kTransrec);
  s.transrc2 = open_one(p, stmt::kOpenTransrc2, layout::kTransrc2);
  s.payments = open_one(p, stmt::kOpenPayments, layout::kPayments);
  s.rvs = open_one(p, stmt::kOpenRvs, layout::kRvs);
  s.open = true;
}

void close_patient_file_set(const RecordsAccess& p) {
  p.statement(stmt::kClosePatientFileSet);
  PatientFileSet& s = p.files;
  // A failed open can leave the set partly open, so each file is tested before it is closed.
  for (RecordFile* f : {&s.pmas, &s.resparty, &s.respart2, &s.transrec, &s.transrc2, &s.payments,
                        &s.rvs})
    if (f->is_open()) f->close();
  s.open = false;
}

}  // namespace kx
