/*
 * Builds the per-hand tables of a seat's range and groups hands that differ only by a harmless
 * change of suits. hands_of comes first and gives every hand a class of its own. symmetries then
 * compares the masks and weights of all seats together, and assign_classes uses its list to merge
 * classes. The weighted draws rest on alias_table, which also serves reaches worked out elsewhere.
 */
#include "preflop/threeway/hands.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/range.h"
#include "core/utf8.h"

namespace plo::preflop::threeway {

CardSet map_mask(const SuitMap& sigma, CardSet mask) {
  // Suit s's 13 cards sit at bits 4r + s; moving a whole suit is one shift of
  // its spread-out bits.
  constexpr CardSet kSuit0 = 0x0001111111111111ULL;
  CardSet out = 0;
  for (int s = 0; s < 4; ++s) {
    const CardSet bits = (mask >> s) & kSuit0;
    // With sigma {1, 0, 2, 3}, bit 8 (rank 2, suit 0) is first read at bit 8 and then lands on bit
    // 9, the same rank in suit 1.
    out |= bits << sigma[s];
  }
  return out;
}

Alias alias_table(std::span<const float> weights) {
  const std::size_t n = weights.size();
  Alias a;
  a.keep.assign(n, 1.0f);
  a.alias.resize(n);
  for (std::size_t i = 0; i < n; ++i) a.alias[i] = static_cast<std::uint32_t>(i);
  if (n == 0) return a;
  double total = 0;
  for (float w : weights) total += w;
  std::vector<double> scaled(n);
  // Scales the weights to a mean of 1, which needs a total above zero. Weights 1 and 3 become 0.5
  // and 1.5.
  for (std::size_t i = 0; i < n; ++i) scaled[i] = double(weights[i]) * double(n) / total;
  std::vector<std::uint32_t> small, large;
  for (std::size_t i = 0; i < n; ++i) (scaled[i] < 1 ? small : large).push_back(static_cast<std::uint32_t>(i));
  while (!small.empty() && !large.empty()) {
    const std::uint32_t s = small.back();
    small.pop_back();
    const std::uint32_t l = large.back();
    a.keep[s] = static_cast<float>(scaled[s]);
    a.alias[s] = l;
    // The large entry gives up what the small one lacks. In the example keep[0] is 0.5 with alias
    // 1, and entry 1 falls from 1.5 to 1.
    scaled[l] -= 1 - scaled[s];
    if (scaled[l] < 1) {
      large.pop_back();
      small.push_back(l);
    }
  }
  // Entries left in either list, by rounding or by being exactly 1, still have keep 1 and
  // themselves as alias.
  return a;
}

Result<Hands> hands_of(std::string_view text, CardSet flop_mask) {
  Range range;
  if (is_blank(text)) {
    range = Range::full(flop_mask);
  } else {
    Result<Range> r = parse_range(text);
    if (!r) return fail(r.error());
    range = std::move(*r);
  }
  // Parsed text may name hands that use a flop card, so the check for an empty range has to follow
  // this.
  range.remove_dead(flop_mask);
  if (range.size() == 0) return fail(kNoHandsLeft);
  Hands h;
  const std::size_t n = range.size();
  h.cards.resize(n);
  h.masks.resize(n);
  h.weights = range.weights;
  h.classes.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::array<Card, 4> c{range.hands[i][0], range.hands[i][1], range.hands[i][2], range.hands[i][3]};
    std::sort(c.begin(), c.end());
    h.cards[i] = c;
    h.masks[i] = hand_mask(range.hands[i]);
    h.classes[i] = static_cast<std::uint32_t>(i);
  }
  Alias a = alias_table(h.weights);
  h.keep = std::move(a.keep);
  h.alias = std::move(a.alias);
  h.class_weights = h.weights;
  return h;
}

std::vector<SuitMap> symmetries(CardSet flop_mask, std::span<const Hands> seats) {
  std::vector<SuitMap> list{SuitMap{0, 1, 2, 3}};
  std::vector<std::unordered_map<CardSet, std::uint32_t>> index(seats.size());
  for (std::size_t s = 0; s < seats.size(); ++s) {
    index[s].reserve(seats[s].size() * 2);
    for (std::size_t i = 0; i < seats[s].size(); ++i) index[s].emplace(seats[s].masks[i], std::uint32_t(i));
  }
  SuitMap sigma{0, 1, 2, 3};
  // Starting from the sorted identity, this visits the other 23 permutations; the identity is
  // already in the list.
  while (std::next_permutation(sigma.begin(), sigma.end())) {
    if (map_mask(sigma, flop_mask) != flop_mask) continue;
    bool fits = true;
    for (std::size_t s = 0; s < seats.size() && fits; ++s) {
      const Hands& h = seats[s];
      for (std::size_t i = 0; i < h.size() && fits; ++i) {
        const auto it = index[s].find(map_mask(sigma, h.masks[i]));
        // A hand whose image is missing from the same seat's range rules the permutation out for
        // all seats.
        if (it == index[s].end()) {
          fits = false;
          break;
        }
        const float wi = h.weights[i], wj = h.weights[it->second];
        // The tolerance is relative, one millionth of the weight, with a floor for tiny weights.
        fits = std::fabs(wj - wi) <= std::max(wi, 1e-6f) * 1e-6f;
      }
    }
    if (fits) list.push_back(sigma);
  }
  return list;
}

void assign_classes(std::span<Hands> seats, std::span<const SuitMap> symmetry_list) {
  // With the identity alone, the one class per hand set by hands_of already holds.
  if (symmetry_list.size() <= 1) return;
  for (Hands& h : seats) {
    std::unordered_map<CardSet, std::uint32_t> by_key;
    by_key.reserve(h.size());
    h.class_weights.clear();
    for (std::size_t i = 0; i < h.size(); ++i) {
      // The smallest image serves as the key, so hands that map onto each other meet in one class.
      // If suits 0 and 1 may swap, masks differing only by that swap share a key.
      CardSet key = h.masks[i];
      for (const SuitMap& sigma : symmetry_list) key = std::min(key, map_mask(sigma, h.masks[i]));
      // Classes are numbered in the order their first hand appears.
      const auto [it, fresh] = by_key.emplace(key, static_cast<std::uint32_t>(h.class_weights.size()));
      if (fresh) h.class_weights.push_back(0.0f);
      h.class_weights[it->second] += h.weights[i];
      h.classes[i] = it->second;
    }
  }
}

}  // namespace plo::preflop::threeway
