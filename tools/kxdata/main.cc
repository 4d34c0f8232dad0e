// kxdata: builds, shows and generates the practice's data files.
#include <cstdio>

int main() {
  std::fputs("kxdata: not built yet\n", stderr);
  return 2;
}
