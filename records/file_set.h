#pragma once
// The patient file set: PMAS, RESPARTY, RESPART2, TRANSREC, TRANSRC2, PAYMENTS
// and RVS, opened and closed together.

#include "frame/program.h"

namespace kx {

// Opens the seven files in order and reads the PMAS header (statements 683-690).
void open_patient_file_set(Program& p);
// Closes the seven files (statement 693).
void close_patient_file_set(Program& p);

}  // namespace kx
