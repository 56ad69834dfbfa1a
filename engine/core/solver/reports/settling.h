#pragma once
// Settling marks: how much the average strategy of an abstracted game still
// moves between marks taken about 20 % of the iteration count apart.

#include <cstdint>
#include <vector>

namespace plo {

struct SettlingState {
  std::uint32_t state = 2;  // 2: no figures; 0: figures; 1: figures with a turn change
  float turn_change = 0;
  std::uint32_t iteration = 0;  // of the newest mark
  std::uint32_t since = 0;      // of the mark it was compared with
  float change = 0;
};

struct SettlingMark {
  std::uint32_t iteration = 0;
  std::vector<std::vector<float>> strategies;  // one per first-street line, empty if unreached
  std::vector<std::uint16_t> shares;           // sampled next-street strategy shares
};

// One first-street decision while a mark is taken.
struct LineRecord {
  std::vector<float> strategy;  // actions x hands of the acting player
  std::vector<float> reach;     // the acting player's reach per hand
  float weight = 0;
};

// Iteration of the mark after one taken at `t`: max(ceil(1.2 t), t + 1).
std::uint32_t next_mark_after(std::uint32_t t);

}  // namespace plo
