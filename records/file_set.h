#pragma once
// The patient file set: PMAS, RESPARTY, RESPART2, TRANSREC, TRANSRC2, PAYMENTS
// and RVS, opened and closed together.

#include "records/records_access.h"

namespace kx {

// Opens the seven files in order and reads the PMAS header (statements 683-690).
// Sets every member of p.files: the files (read only), the header's middle
// number and end marks, and open once all seven are open. Throws RuntimeError
// when a file is missing or the header cannot be read; the files opened
// before stay open, p.files.open as it was.
void open_patient_file_set(const RecordsAccess& p);
// Closes the seven files (statement 693).
// Clears p.files.open; the header values stay. Throws nothing.
void close_patient_file_set(const RecordsAccess& p);

}  // namespace kx
