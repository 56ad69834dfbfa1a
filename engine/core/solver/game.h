#pragma once
// The heads-up postflop game: the spot, its betting tree, the indexes the
// walk needs, the showdown tables of every complete board and one decision
// store per decision node.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/cards.h"
#include "core/hand_index.h"
#include "core/range.h"
#include "core/result.h"
#include "core/solver/showdown.h"
#include "core/solver/store.h"
#include "core/spot_config.h"
#include "core/suit_swap.h"
#include "core/tree.h"

namespace plo {

inline constexpr std::uint32_t kNoRunout = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint64_t kFirstSeed = 0x5EED0FF10Bull;
inline constexpr std::size_t kBlockLocks = 256;

// What travels down a walk from node to node: one per dealt situation.
struct WalkContext {
  std::uint64_t other_levels = 0;  // abstracted games: classes at texture levels 2 and 3
  CardSet dead = 0;                // the board and every card dealt so far
  const ShowdownTable* table = nullptr;  // once the board has five cards
  const void* buckets = nullptr;         // abstracted games after the flop
  const void* turn_deal = nullptr;       // abstracted games once the turn is dealt
  std::uint32_t canonical = 0;  // block of every store below (after suit-swap folding)
  std::uint32_t raw = 0;        // the runout as dealt, numbered by live numbers
  std::uint8_t swap = 0;        // k > 0: the first dealt card was folded by swap k - 1
  std::uint8_t board_len = 0;
  std::uint8_t parallel = 0;    // 1 only at the root of an iteration or a quality walk
};

// Pass modes of the tree walk.
enum class WalkMode : std::uint32_t { update = 0, average = 1, best_response = 2, statistics = 3 };

struct WalkParams {
  WalkMode mode = WalkMode::update;
  float alpha = 0, beta = 0, gamma = 0;  // discounts of mode 0
};

// Quality of the average strategies, in chips per unit of pair weight.
struct Quality {
  std::array<double, 2> ev{};
  std::array<double, 2> best_response{};
  double exploitability = 0;
};

struct Game {
  Tree tree;
  std::vector<Card> board;
  std::array<Range, 2> ranges;
  std::array<HandIndex, 2> hand_index;
  std::array<std::vector<std::uint32_t>, 2> same_hand;
  std::array<CardHolders, 2> holders;
  std::vector<ShowdownTable> tables;       // by runout number; exact games
  std::vector<std::uint32_t> runout_index;  // live numbers of the dealt cards -> runout number
  std::vector<std::optional<Store>> stores;  // present exactly at decision nodes
  std::unique_ptr<std::array<std::mutex, kBlockLocks>> block_locks;
  std::vector<SuitSwap> swaps;
  GameShape shape;
  LiveIndex live_index{};
  std::uint64_t live_count = 0;
  std::uint64_t triple_count = 0;
  double rake = 0;
  double rake_cap = 0;  // infinite without a cap
  double pair_weight = 0;
  std::uint64_t memory_bytes = 0;
  std::uint64_t rng = kFirstSeed;
  std::array<double, 8> sample_sums{};
  std::uint32_t iteration = 0;
  std::uint32_t next_mark = 10;
  bool resumable = true;

  // Checks the spot in a fixed order and builds the game, or refuses with one
  // sentence and builds nothing. `memory_limit_bytes` is what the machine can
  // give (0 = unknown): a spot larger than it is refused like one over its
  // budget, rather than left for the kernel to kill. Builds the showdown
  // tables on the caller's oneTBB arena.
  static Result<std::unique_ptr<Game>> create(const SpotConfig& config,
                                               std::uint64_t memory_limit_bytes = 0);

  std::uint8_t start_street() const { return tree.street; }
  bool abstracted() const { return shape.abstracted; }
  std::size_t decision_count() const;
  // Cards the first deal can bring (0 for a river spot), and how many of them
  // are solved through a suit twin.
  std::uint64_t first_deal_cards() const;
  std::uint64_t twin_cards() const;

  WalkContext root_context() const;
  // The context of a chance node's child after `card` is dealt (exact games).
  WalkContext deal(const WalkContext& context, Card card) const;

  // One discounted iteration: an update walk for player 0, then player 1.
  void iterate();
  // Both players' values under the average strategies and against a best
  // response. Changes no solver state.
  Quality quality();
  // Forgets the strategy sums (not of locked decisions or locked rows), the
  // statistics and the running sums; regrets stay.
  void reset_average();

  // The traverser's counterfactual values of `node` for every hand, written
  // into `out`; in modes 0 and 3 also updates stores and statistics.
  void walk(std::uint32_t node, const WalkContext& context, int player, std::span<const float> opp_reach,
            std::span<float> out, const WalkParams& params);

  // Decision passes at one node (block = the context's canonical runout).
  std::vector<float> own_strategy(std::uint32_t node, const Store& store, const WalkContext& context,
                                  WalkMode mode, int player) const;
  std::vector<float> opponent_strategy(std::uint32_t node, Store& store, const WalkContext& context,
                                       WalkMode mode, float gamma, int acting, std::span<const float> reach);
  void finish_own(std::uint32_t node, Store& store, const WalkContext& context, const WalkParams& params,
                  int player, std::span<const float> strategy, std::span<const std::vector<float>> children,
                  std::span<float> out);
  // Normalised strategy sums of the context's block for `player`, hands
  // permuted through the context's suit swap.
  std::vector<float> average_strategy(std::uint32_t node, const Store& store, const WalkContext& context,
                                      int player) const;

  // Expected value of a value vector for `player` per unit of pair weight.
  double expected_value(int player, std::span<const float> values) const;

  // out[i] = payoff x the opponent reach compatible with traverser hand i.
  void fold_values(std::uint64_t traverser, std::span<const float> opp_reach, double payoff,
                   std::span<float> out) const;
};

// The memory estimate of a spot, from its tree, before anything is allocated.
std::uint64_t estimate_memory(const Tree& tree, const GameShape& shape);

}  // namespace plo
