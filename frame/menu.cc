// Placeholder until this operation is built.
#include "frame/menu.h"

namespace kx {

void main_menu(Program&) {}
void option_menu(Program&) {}

}  // namespace kx
