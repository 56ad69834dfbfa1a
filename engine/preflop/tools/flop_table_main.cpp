// quorvanta-flop-table OUT [--flops 2c2d2h,AsKsQs,...]
// Writes a flop table file for the listed flops (any card order or suits; each
// is stored in its canonical form), or for all 1,755 flop classes when none
// are listed. A full table is about 1.49 GB and takes a while; it is written
// to a temporary file beside OUT and renamed over it when complete.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cards.h"
#include "preflop/tables.h"

namespace {

void report(std::size_t done, std::size_t total) { std::fprintf(stderr, "\r%zu / %zu flops", done, total); }

int usage() {
  std::fprintf(stderr, "usage: quorvanta-flop-table OUT [--flops 2c2d2h,AsKsQs,...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return usage();
  const std::string out = argv[1];
  std::vector<plo::preflop::Flop> flops;
  if (argc == 4) {
    if (std::strcmp(argv[2], "--flops") != 0) return usage();
    std::string list = argv[3];
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      const std::string text = list.substr(start, comma - start);
      start = comma + 1;
      if (text.empty()) continue;
      plo::Result<std::vector<plo::Card>> cards = plo::parse_cards(text);
      if (!cards) {
        std::fprintf(stderr, "%s\n", cards.error().c_str());
        return 1;
      }
      if (cards->size() != 3) {
        std::fprintf(stderr, "'%s' is not a flop of three cards\n", text.c_str());
        return 1;
      }
      flops.push_back({(*cards)[0], (*cards)[1], (*cards)[2]});
    }
    if (flops.empty()) return usage();
  } else {
    flops = plo::preflop::canonical_flops();
  }
  const plo::Status st = plo::preflop::write_flop_table(out, flops, &report);
  std::fprintf(stderr, "\n");
  if (!st) {
    std::fprintf(stderr, "%s\n", st.error().c_str());
    return 1;
  }
  return 0;
}
