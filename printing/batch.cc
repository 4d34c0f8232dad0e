// Placeholder until this operation is built.
#include "printing/batch.h"

namespace kx {

void range_batch(Program&) {}
void list_batch(Program&) {}
void list_search(Program&, const std::string&) {}
void show_lists(Program&) {}

}  // namespace kx
