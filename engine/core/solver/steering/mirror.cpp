// Twin unfolding: while suit swaps are in force a twin card's store blocks
// are never trained, because every walk and view reads the twin through its
// solved card. Unfolding copies the solved blocks into the twin blocks with
// the hands mirrored, after which every card is dealt as itself.

#include <algorithm>
#include <vector>

#include "core/solver/game.h"

namespace plo {

namespace {

struct TwinCard {
  std::uint64_t live = 0;  // the twin's live number
  Card solved = 0;
  std::size_t swap = 0;
};

void copy_aim_block(Aim& aim, std::uint64_t actions, std::uint64_t source, std::uint64_t target) {
  const auto copy = [&](std::vector<float>& v) {
    std::copy_n(v.begin() + source * actions, actions, v.begin() + target * actions);
  };
  copy(aim.targets);
  copy(aim.offsets);
  copy(aim.measured);
  if (aim.base) copy(*aim.base);
}

}  // namespace

void Game::unfold_twins() {
  if (swaps.empty()) return;

  std::vector<Card> live_cards;  // by live number
  std::vector<TwinCard> twins;
  for (int c = 0; c < kCardCount; ++c) {
    const Card card = static_cast<Card>(c);
    if (live_index[card] == kBoardCard) continue;
    live_cards.push_back(card);
    for (std::size_t j = 0; j < swaps.size(); ++j)
      if (swaps[j].suits[1] == suit_of(card)) {
        twins.push_back({live_index[card], make_card(rank_of(card), swaps[j].suits[0]), j});
        break;
      }
  }
  const std::uint64_t l = live_count;
  PLO_CHECK(live_cards.size() == l);

  for (std::size_t n = 0; n < tree.nodes.size(); ++n) {
    const Node& node = tree.nodes[n];
    if (node.kind != NodeKind::kDecision || node.street <= start_street() || !stores[n]) continue;
    Store& store = *stores[n];
    PLO_CHECK(store.blocks % l == 0);
    const std::uint64_t per = store.blocks / l;  // 1 on the first dealt street, L on the second
    const std::uint64_t rows = store.rows;
    std::vector<float> regrets(store.block_len), sums(store.block_len);
    std::vector<float> out_regrets(store.block_len), out_sums(store.block_len);
    for (const TwinCard& twin : twins) {
      const SuitSwap& swap = swaps[twin.swap];
      const std::vector<std::uint32_t>& hand_map = swap.maps[node.player];
      PLO_CHECK(hand_map.size() == rows);
      const std::uint64_t solved_live = live_index[twin.solved];
      for (std::uint64_t j = 0; j < per; ++j) {
        std::uint64_t source = solved_live, target = twin.live;
        if (per > 1) {
          const Card mirrored = exchange_suits(live_cards[j], swap.suits[0], swap.suits[1]);
          PLO_CHECK(live_index[mirrored] != kBoardCard);
          source = solved_live * l + live_index[mirrored];
          target = twin.live * l + j;
        }
        store.read_block_regrets(source, regrets);
        store.read_block_sums(source, sums);
        for (std::uint64_t a = 0; a < store.actions; ++a)
          for (std::uint64_t h = 0; h < rows; ++h) {
            out_regrets[a * rows + h] = regrets[a * rows + hand_map[h]];
            out_sums[a * rows + h] = sums[a * rows + hand_map[h]];
          }
        store.set_block(target, out_regrets, out_sums);
        // An aim is range-level: the twin's block steers to the same shares.
        if (store.aim) copy_aim_block(*store.aim, store.actions, source, target);
      }
    }
  }
  swaps.clear();
}

}  // namespace plo
