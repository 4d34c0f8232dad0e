// The floor of the PDF benchmark: the bytes of a folder's files written again
// the way the PDF printer writes a file (replace_file: a temporary name
// in the folder, then a rename over the final name), and nothing else.
//
//   pdf_floor SOURCE TARGET     prints the seconds the writing took
//
// Every file of SOURCE is read into memory first; only the writing into
// TARGET (which must exist) is timed.
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/printers/output_file.h"
#include "runtime/files/posix_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pdf_floor SOURCE TARGET\n");
    return 2;
  }
  const std::string source = argv[1], target = argv[2];
  std::vector<std::pair<std::string, std::string>> files;
  DIR* dir = ::opendir(source.c_str());
  if (dir == nullptr) {
    std::perror(source.c_str());
    return 1;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    std::string bytes;
    if (std::FILE* f = std::fopen((source + "/" + name).c_str(), "rb")) {
      char block[65536];
      size_t n = 0;
      while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
      std::fclose(f);
    }
    files.emplace_back(name, std::move(bytes));
  }
  ::closedir(dir);
  try {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [name, bytes] : files) kx::replace_file(target + "/" + name, bytes, "Cannot write");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
  } catch (const kx::RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
