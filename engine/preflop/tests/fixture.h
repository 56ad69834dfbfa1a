#pragma once
// One class table per test binary, built on first use, and card-text helpers.

#include <algorithm>
#include <vector>

#include "core/cards.h"
#include "preflop/classes.h"
#include "preflop/showdown.h"

namespace plo::preflop::testing {

inline const Classes& classes() {
  static const Classes c = Classes::build();
  return c;
}

inline const std::vector<ComboPairs>& pairs() {
  static const std::vector<ComboPairs> p = combo_pairs(classes().hands);
  return p;
}

// Four cards of card text, ascending.
inline Hand4 hand(const char* text) {
  const std::vector<Card> c = *parse_cards(text);
  Hand4 h{c[0], c[1], c[2], c[3]};
  std::sort(h.begin(), h.end());
  return h;
}

inline std::uint16_t class_of(const char* text) { return classes().class_of[hand_index(hand(text))]; }

}  // namespace plo::preflop::testing
