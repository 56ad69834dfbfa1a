#pragma once
// Hand and board abstraction of large flop spots (its configuration record is
// in core/abstraction_config.h): the board classes of every texture level, the strength-bucket boundaries
// and the once-only cells that hold per-turn-card data built during solving.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/cards.h"
#include "core/eval.h"
#include "core/hand_index.h"
#include "core/abstraction_config.h"
#include "core/result.h"
#include "core/solver/store.h"

namespace plo {

// A value built at most once, by the first thread that asks for it; threads
// asking meanwhile block until it is in place, later ones read it without a
// lock. Blocking (not work-stealing) while waiting is safe only because no
// builder waits on pool tasks: a builder that did could steal a task asking
// for its own cell and deadlock. Builders therefore run sequentially.
template <class T>
class OnceCell {
 public:
  OnceCell() : slot_(std::make_unique<Slot>()) {}

  // The value, built by `build()` if this is the first call. Filling is
  // logically const: the value never changes once set.
  template <class Build>
  const T& get(Build&& build) const {
    Slot& s = *slot_;
    if (!s.ready.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (!s.ready.load(std::memory_order_relaxed)) {
        s.value.emplace(std::forward<Build>(build)());
        s.ready.store(true, std::memory_order_release);
      }
    }
    return *s.value;
  }

  // The value, or null while the cell is empty.
  const T* peek() const {
    return slot_->ready.load(std::memory_order_acquire) ? &*slot_->value : nullptr;
  }

 private:
  // Behind a pointer so that the owning record can move (before any thread
  // shares it); mutexes and atomics cannot.
  struct Slot {
    std::mutex mutex;
    std::atomic<bool> ready{false};
    std::optional<T> value;
  };
  std::unique_ptr<Slot> slot_;
};

// Per player, one u32 per hand of the player's range: its row in the turn or
// river decision stores, or kNoBucket for a hand that holds a dealt card.
using HandBuckets = std::array<std::vector<std::uint32_t>, 2>;
inline constexpr std::uint32_t kNoBucket = 0xFFFFFFFFu;

// Turn-card and turn-and-river-pair classes of one texture level. Ids are
// dense, numbered by first appearance in ascending card order; 0 where a
// card is on the flop (and on the diagonal of river_class).
struct TextureLevel {
  std::array<std::uint16_t, kCardCount> turn_class{};
  std::uint64_t turn_classes = 0;
  std::array<std::uint16_t, kCardCount * kCardCount> river_class{};  // turn x 52 + river
  std::uint64_t river_classes = 0;
};

struct Abstraction {
  std::vector<float> boundaries;     // N ascending strength boundaries, the last exactly 1
  std::vector<TextureLevel> levels;  // finest first: 1 level, 2 for large, 3 for perfect
  std::array<OnceCell<HandBuckets>, kCardCount> turn_buckets;  // by turn card code
  BoardEval flop_eval;
  std::array<OnceCell<BoardEval>, kCardCount> turn_evals;  // flop + turn, by turn card code
  AbstractionConfig config;
  std::array<std::uint64_t, 2> turn_rows{};  // rows of a turn decision store per player

  // Validates `config` and builds the class tables of `flop` (three cards)
  // over the game's live index table. `rows` holds the two hand counts on
  // entry; on success they become the river decision row counts (N when
  // N > 0, else unchanged). On failure neither `rows` nor anything else is
  // touched.
  static Result<Abstraction> build(const AbstractionConfig& config, std::span<const Card> flop,
                                   const LiveIndex& live, std::array<std::uint64_t, 2>& rows);
};

// Medium texture key of `card` added to `board` (three or four cards): a bit
// set of pairing (1), a straight window (2), a new top rank (4) and the suit
// count (8 on the turn for a second card of a suit, 16 for a third, 24 for
// more).
std::uint32_t event(std::span<const Card> board, Card card, bool river);

// Small texture key of `card` on `board`: 1 pairs the board, 2 makes exactly
// three of a suit, 3 makes a straight window, 0 otherwise.
std::uint32_t small_key(std::span<const Card> board, Card card);

// Sets the abstracted parts of `shape` (turn_exact, per-level class counts,
// turn and river row counts). `shape.hands` must already hold the hand
// counts: they are the river rows when the abstraction keeps hands exact.
void fill_shape(const Abstraction& abstraction, GameShape& shape);

}  // namespace plo
