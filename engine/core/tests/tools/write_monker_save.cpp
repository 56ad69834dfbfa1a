// Writes the tests' synthetic MonkerSolver turn save (the known spot: one
// hand each on 2c7d9hJs, checks only) to a file, so the window checks can
// open it the way a user would. Built with the tests; never shipped.
// Usage: write_monker_save OUT [ITERATIONS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "monker_fixture.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "Usage: write_monker_save OUT [ITERATIONS]\n");
    return 2;
  }
  namespace fixture = plo::monker::fixture;
  fixture::Made known = fixture::known_save();
  if (argc == 3) known.layout.iterations = std::strtoll(argv[2], nullptr, 10);
  const plo::monker::Bytes file = fixture::archive(fixture::save_entries(known.layout), true);
  // Written beside the target and renamed over it, so a reader never sees half a file.
  const std::string part = std::string(argv[1]) + ".part";
  std::FILE* out = std::fopen(part.c_str(), "wb");
  if (!out) {
    std::perror(part.c_str());
    return 1;
  }
  bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  written = std::fflush(out) == 0 && written && ::fsync(::fileno(out)) == 0;
  if (std::fclose(out) != 0 || !written || std::rename(part.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "%s could not be written.\n", argv[1]);
    std::remove(part.c_str());
    return 1;
  }
  return 0;
}
