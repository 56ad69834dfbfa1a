#pragma once
// The three-way flop solver: a two- or three-seat spot from the flop on,
// solved by external-sampling regret minimisation over one regret table and
// one strategy-sum table (rows: hand classes on the flop, strength buckets per
// turn class and per runout on the turn and river), with lines and views,
// equities, the next-card report, locks, aims from play profiles and the
// deviation measure.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/cards.h"
#include "core/result.h"
#include "core/solver/steering/profile.h"
#include "preflop/buckets.h"
#include "preflop/large.h"
#include "preflop/multiway.h"
#include "preflop/sampled/config.h"
#include "preflop/sampled/value_store.h"
#include "preflop/shared.h"
#include "preflop/threeway/config.h"
#include "preflop/threeway/hands.h"

namespace plo::preflop::threeway {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;
inline constexpr int kMaxActions = 8;
inline constexpr int kLive = 49;

enum class StepKind : std::uint8_t { decision = 0, fold = 1, showdown = 2 };

struct Step {
  std::uint64_t start = 0;
  std::uint64_t stride = 0;
  std::uint32_t first_child = 0;
  std::uint32_t value_offset = kNone;
  std::uint32_t lock = kNone;
  std::uint32_t aim = kNone;
  std::array<float, 3> amounts{};  // fold end: payoffs; elsewhere commitments (big blinds)
  float pot = 0;                   // after rake at a showdown, before rake elsewhere
  StepKind kind = StepKind::decision;
  std::uint8_t seat = 0;
  std::uint8_t street = 0;  // 1 flop, 2 turn, 3 river at a decision, else 0
  std::uint8_t actions = 0;
  std::uint8_t active = 0;  // showdown: seats still in
};

struct Runouts {
  std::array<Card, 3> flop{};
  std::array<Card, kLive> live{};
  std::array<std::uint8_t, 52> live_index{};  // 255 for a flop card
  std::vector<StreetBuckets> turn;            // 49
  std::vector<StreetBuckets> river;           // 2,401 slots; only t < r filled
  std::array<std::uint8_t, kLive> turn_class{};
  std::vector<std::uint16_t> runout_id;       // 2,401, turn x 49 + river

  static Runouts build(std::span<const Card> flop, const PostGrades& grades, std::span<const SuitMap> symmetry_list);
};

struct Lock {
  std::uint32_t node = 0;
  std::vector<float> rows;  // classes x actions, class-major; a NaN first entry leaves the class free
};

struct Aim {
  std::vector<float> target;
  std::vector<float> base;
  std::vector<float> offsets;
  std::uint32_t node = 0;
};

struct Mark {
  std::uint32_t iteration = 0;
  std::vector<std::vector<std::uint16_t>> rows;  // per flop decision: actions x sampled classes
};

struct Estimate {
  std::array<std::uint64_t, 3> decisions{};  // flop, turn, river
  std::uint64_t memory_bytes = 0;
  std::vector<std::uint64_t> hands;
  std::uint64_t entries = 0;  // cells (codes) of the regret table, as many in the sum table
  WalkNodes walk;                 // what one walk from the flop visits, by seat
  std::uint64_t walk_weight = 0;  // what one walk costs, in steps of a heads-up walk
};

struct Deal {
  std::array<std::array<std::uint64_t, 3>, 3> table_rows{};  // per seat: flop, turn, river row
  std::array<std::uint64_t, 3> hand{};
  std::array<std::uint32_t, 3> strength{};
};

struct WalkedLine {
  std::vector<std::vector<float>> reach;  // per seat, per hand
  std::vector<std::uint8_t> cards;        // live indexes
  std::uint32_t node = 0;
  std::uint32_t deals = 0;
};

struct NodeView {
  std::vector<std::string> labels;
  std::vector<std::int32_t> commit;
  std::vector<std::string> children;
  std::vector<double> seat_reach;
  std::vector<float> strategy;  // actions x hands, action-major
  std::vector<float> reach;
  std::vector<float> values;
  std::vector<std::uint32_t> scores;
  std::vector<bool> locked;
  std::uint8_t seat = 0;
  std::uint32_t nuts = 0;
  std::uint8_t street = 0;
};

struct SeatFigures {
  std::vector<float> reach;
  std::vector<std::uint32_t> scores;
  std::vector<float> values;
};

// Equity over every run-out of a line, worked out one run-out at a time so
// that the engine can serve other requests between them. It reads only its
// own copies, taken when it was made: the solve may iterate, or be dropped,
// meanwhile, and the answer stays the one of that moment. Per hand it counts
// pots won and shared in integers, so the run-outs add up exactly in any
// order and any split.
struct EquityJob {
  int players = 0;
  std::vector<Card> board;
  std::vector<std::vector<Card>> runs;  // the cards each run-out adds
  int samples = 0;                      // opponent deals per hand and run-out
  std::vector<std::vector<std::array<Card, 4>>> cards;  // per seat, per hand
  std::vector<std::vector<CardSet>> masks;
  std::vector<std::vector<float>> reach;
  std::vector<Alias> draws;  // per seat, over its reach
  bool all_live = false;     // every seat reaches the line with some hand
  // Per seat, per hand: pots won alone, split two ways, split three ways, showdowns.
  std::vector<std::vector<std::array<std::uint32_t, 4>>> tally;
  std::size_t next = 0;  // run-outs done

  std::size_t pieces() const { return all_live ? runs.size() : 0; }
  bool done() const { return next >= pieces(); }
  // Adds the showdowns of the next run-out, on the calling pool's threads.
  void step();
  // Per seat, per hand: the share of the pot won, ties split; NaN without a showdown.
  std::vector<std::vector<float>> result() const;
};

struct RunoutRow {
  std::vector<double> frequency;
  std::vector<double> equity;
  Card card = 0;
};

struct Gains {
  double gain = 0;
  double error = 0;
  float margin = 1;
};

// A deviation measurement of one solve; it only reads the solver.
struct Deviation {
  std::vector<std::uint32_t> settles{0};
  std::vector<std::array<std::array<std::array<double, 3>, 3>, 3>> samples;  // [seat][option]{count, sum, squares}
  large::Buffer<std::uint16_t> action_gain;
  large::Buffer<std::uint16_t> visit_weight;
  large::Buffer<std::uint16_t> choice;
  std::uint64_t walks = 0;
  std::uint32_t steps = 0;

  std::vector<Gains> gains(int players) const;
};

inline constexpr const char* kTwoOrThree = "A spot here has two or three players.";
inline constexpr const char* kLevels = "Turn strength levels go from 2 to 28, river ones from 2 to 127.";
inline constexpr const char* kThreeCards = "Give the three cards of the flop.";
inline constexpr const char* kAboveZero = "The pot and the stacks behind must both be above zero.";
inline constexpr const char* kTooManyChips = "The pot and both stacks together must stay below 10,000,000 chips.";
inline constexpr const char* kNoWalks = "A spot needs at least one batch of at least one walk.";
inline constexpr const char* kNoDeal = "The ranges leave no deal in which the players hold different cards.";
inline constexpr const char* kTooLarge = "The spot is too large.";
inline constexpr const char* kNoCard = "There is no such card.";
inline constexpr const char* kCardTwice = "A card dealt is on the flop or dealt twice.";
inline constexpr const char* kNoLine = "There is no such line.";
inline constexpr const char* kLineEnded = "That line has ended.";
inline constexpr const char* kTooManyCards = "At most the turn and the river can be dealt.";
inline constexpr const char* kNotDecision = "That line does not end at a decision.";
inline constexpr const char* kPickTurn = "Pick the turn card.";
inline constexpr const char* kPickRiver = "Pick the river card.";
inline constexpr const char* kNoCardDealt = "No card is dealt at this point.";
inline constexpr const char* kLockMisfit = "A lock in the file does not fit its spot.";
inline constexpr const char* kAimMisfit = "A profile in the file does not fit its spot.";

// The checks and layout shared by `estimate` and `create`.
struct Built;

class ThreeWaySolver {
 public:
  // The regret and sum tables of a spot of `entries` entries in the forms
  // its precision keeps, every entry 0.
  struct Tables {
    Shared regrets;
    Shared sums;
  };
  static Tables empty_tables(const ThreeWayConfig& config, std::uint64_t entries);
  // Bytes those tables take in memory.
  static std::uint64_t tables_memory_bytes(Precision precision, std::uint64_t entries);

  // Builds the whole solver (tables, runout data) on the calling thread's pool.
  // Without `make_tables` the regret and sum tables stay empty for the
  // caller to supply (an open reads them from the file meanwhile).
  static Result<std::unique_ptr<ThreeWaySolver>> create(ThreeWayConfig config, bool make_tables = true);
  static Result<Estimate> estimate(const ThreeWayConfig& config);
  std::uint64_t memory_bytes() const;

  // ---- Iteration ----
  void iterate();
  void reset_average();
  Deal deal(std::uint64_t& state) const;
  float row_now(std::uint64_t row, std::uint32_t node, int action) const;

  // ---- Lines and views ----
  Result<WalkedLine> walk_line(std::span<const std::uint32_t> actions, std::span<const Card> cards) const;
  Result<NodeView> view(std::span<const std::uint32_t> actions, std::span<const Card> cards) const;
  Result<std::vector<SeatFigures>> seats(std::span<const std::uint32_t> actions, std::span<const Card> cards) const;
  std::optional<std::uint64_t> row(int seat, std::size_t hand, int street, std::optional<std::uint8_t> turn,
                                   std::optional<std::uint8_t> river) const;
  std::vector<Card> board_of(std::span<const std::uint8_t> live_cards) const;
  void average(std::uint32_t node, std::uint64_t row, std::span<float> out) const;
  void average_at(std::uint64_t offset, std::span<float> out) const;

  // ---- Equity and the next-card report ----
  Result<std::vector<std::vector<float>>> equity(std::span<const std::uint32_t> actions,
                                                 std::span<const Card> cards) const;
  // The same equity as a job to be stepped through one run-out at a time.
  Result<EquityJob> equity_job(std::span<const std::uint32_t> actions, std::span<const Card> cards) const;
  Result<std::vector<RunoutRow>> runouts(std::span<const std::uint32_t> actions, std::span<const Card> cards) const;

  // ---- Locks, aims and profiles ----
  std::vector<bool> locked_at(std::uint32_t node) const;
  void index_aims();
  Status unlock(std::span<const std::uint32_t> actions);
  Result<std::uint32_t> apply_profile(int seat, const Profile& profile);
  std::uint32_t remove_profile(int seat);
  Status restore_locks(std::vector<Lock> locks);
  Status restore_aims(std::vector<Aim> aims, std::array<std::optional<Profile>, 3> profiles);
  std::optional<double> off_target() const;
  // The seat's reach-weighted play at a flop decision; NaN for every action
  // when the seat never gets there.
  std::vector<float> range_play(std::uint32_t node) const;

  // ---- Deviation ----
  Deviation deviation() const;
  void deviate(Deviation& d) const;
  void settle(Deviation& d) const;

  // ---- Fields (read by the service and the saved solves) ----
  ThreeWayConfig config;
  multiway::Game game;
  std::vector<Hands> hands;
  Runouts runout_data;
  std::vector<Step> steps;
  std::vector<std::uint32_t> children;
  std::vector<std::int32_t> parent;
  std::vector<std::uint8_t> parent_action;
  std::vector<std::uint32_t> flop_decisions;
  std::vector<std::uint32_t> flop_position;  // node -> position in flop_decisions, kNone elsewhere
  Shared regrets;
  Shared sums;
  large::Buffer<std::uint64_t> values;
  std::array<std::uint64_t, 3> value_bases{};
  std::uint64_t entries = 0;
  std::vector<Lock> locks;
  std::vector<Aim> aims;
  std::array<std::optional<Profile>, 3> profiles;
  std::vector<Mark> marks;
  std::optional<Settling> settling;
  std::uint32_t iterations = 0;
  float weight = 1.0f;
  std::uint64_t total_walks = 0;
  std::array<double, 3> seat_values{};
  float starting_share = 0;
  std::uint32_t next_mark = 5;
  int players = 0;

  // Table rows of a decision of `seat` on `street` (1 flop, 2 turn, 3 river).
  std::uint64_t rows_of(int street, int seat) const;

 private:
  void steer();
  void take_mark();
  float value_mean(std::uint32_t node, int seat, std::uint32_t cls, bool& seen) const;
};

// A node's step without its layout and links: kind, seat, street, action
// count, the amounts and pot in big blinds (dead money and rake from the
// spot), the seats still in at a showdown.
Step node_step(const multiway::GameNode& node, float dead_big_blinds, const Rake& rake);

// Sampled classes of a seat with C classes: every d-th with d = max(1, ceil(C / 8192)).
std::uint32_t sample_step(std::uint64_t classes);
std::uint32_t sample_count(std::uint64_t classes);

using plo::preflop::splitmix64;
using plo::preflop::uniform24;

// An alias-table draw: an index below n from one output, a fraction from the next.
inline std::size_t alias_draw(std::span<const float> keep, std::span<const std::uint32_t> alias,
                              std::uint64_t& state) {
  const std::size_t i = (splitmix64(state) >> 11) % keep.size();
  const float f = uniform24(state);
  return keep[i] > f ? i : alias[i];
}

}  // namespace plo::preflop::threeway
