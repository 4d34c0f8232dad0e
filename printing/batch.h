#pragma once
// Batch printing: all patients, a range, or a list file.

#include <string>

#include "frame/program.h"

namespace kx {

void range_batch(Program& p);
void list_batch(Program& p);
void list_search(Program& p, const std::string& name);  // sets p.batch.found, list_dir
void show_lists(Program& p);

}  // namespace kx
