// LOCAL ONLY: stand-ins until the file set and patient info land.
#include "records/file_set.h"
#include "records/patient_info.h"
#include "records/layouts.h"
#include "runtime/text.h"
namespace kx {
// PMAS is opened first because its record 1 supplies the middle number and the end marks; the six
// other files follow with their own record lengths.
void open_patient_file_set(Program& p) {
  auto path=[&](const layout::FileSpec& f){ return p.ctx.s(f.dir)+std::string(f.name);};
  p.files.pmas = RecordFile::open(p.rt, path(layout::kPmas), 210);
  // Two integers, then four reals; the first integer is read only to reach the values after it.
  auto h = p.files.pmas.read(1, "iirrrr");
  p.files.middle_number = as_int(h[1]); p.files.patient_end = as_real(h[2]);
  p.files.transrec_end = as_real(h[3]); p.files.transrc2_end = as_real(h[4]); p.files.payments_end = as_real(h[5]);
  p.files.resparty = RecordFile::open(p.rt, path(layout::kResparty), 39);
  p.files.respart2 = RecordFile::open(p.rt, path(layout::kRespart2), 70);
  p.files.transrec = RecordFile::open(p.rt, path(layout::kTransrec), 65);
  p.files.transrc2 = RecordFile::open(p.rt, path(layout::kTransrc2), 112);
  p.files.payments = RecordFile::open(p.rt, path(layout::kPayments), 50);
  p.files.rvs = RecordFile::open(p.rt, path(layout::kRvs), 60);
  // Set last, so an open or read that throws never marks a partly opened set as open.
  p.files.open = true;
}
void close_patient_file_set(Program& p) {
  // Skipping files that are not open lets this run after a partial opening or a second time.
  for (RecordFile* f : {&p.files.pmas,&p.files.resparty,&p.files.respart2,&p.files.transrec,&p.files.transrc2,&p.files.payments,&p.files.rvs}) if (f->is_open()) f->close();
  p.files.open = false;
}
std::string display_name(std::string_view name) {
  // Trailing blanks go first, or they would end up between the names: "DOE, JOHN   " splits at 3
  // into "JOHN" and "DOE", giving "JOHN DOE".
  std::string n(name); while(!n.empty()&&n.back()==' ') n.pop_back();
  size_t c = n.find(", "); if (c==std::string::npos) return n;
  return n.substr(c+2)+" "+n.substr(0,c);
}
std::string patient_account_number(int d, int m, double pt) { return string_form(d)+"-"+string_form(m)+"-"+string_form(pt); }
void load_patient_information(Program&, double, int16_t) {}
}
