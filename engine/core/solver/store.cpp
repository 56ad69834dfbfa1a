/*
 * Works out how much storage a decision needs, allocates it as a chain of zero-filled levels, and
 * gives access to regrets and strategy sums by block and action. The estimate and the allocation
 * draw on the same block, row and packing rules, so a change to one of those rules reaches both.
 * Callers either work in place through spans and references, which insist on the matching form, or
 * use the read and write calls, which accept both forms and convert packed rows. Widening replaces
 * the codes with floats, after which the packed accessors refuse the store.
 */
#include "core/solver/store.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/fatal.h"

namespace plo {

namespace {

constexpr const char* kNoMemoryToBuild = "There is not enough free memory to build this spot.";
constexpr const char* kNoMemoryToWiden =
    "There is not enough free memory to unpack this decision's strategy.";

// Streets are absolute numbers with the flop at 0, whatever street the game starts on.
constexpr std::uint8_t kTurn = 1;
constexpr std::uint8_t kRiver = 2;

// The rules below lean on these checks: the street is never before the start, which keeps the
// subtraction in street_blocks from wrapping, and the number of levels fits the fixed array of
// ChainBlocks.
void check_street(const GameShape& shape, std::uint8_t street) {
  PLO_CHECK(street <= kRiver && street >= shape.start_street);
  if (shape.abstracted) {
    PLO_CHECK(shape.start_street == 0);
    PLO_CHECK(!shape.turn_classes.empty() && shape.turn_classes.size() <= kMaxTextureLevels);
    PLO_CHECK(shape.river_classes.size() == shape.turn_classes.size());
  }
}

// Flop decisions of an abstracted game keep one row per hand; only the later streets use buckets.
bool street_bucketed(const GameShape& shape, std::uint8_t street) {
  return shape.abstracted && street > 0;
}

bool street_squared(const GameShape& shape, std::uint8_t street) {
  return street_bucketed(shape, street) && shape.turn_classes.size() == 1 && !shape.turn_exact;
}

}  // namespace

std::uint64_t ChainBlocks::total() const {
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < levels; ++i) sum = saturating_add(sum, blocks[i]);
  return sum;
}

// An exact game has one block per runout. With 49 live cards and a flop start that is 1 on the
// flop, 49 on the turn and 49 x 49 = 2401 on the river. An abstracted game has one block per board
// class on each texture level.
ChainBlocks street_blocks(const GameShape& shape, std::uint8_t street) {
  check_street(shape, street);
  ChainBlocks chain;
  // Cards dealt since the start, not the street itself: a river decision in a game that starts on
  // the turn has 1 and needs only one block per live card.
  const std::uint8_t dealt = street - shape.start_street;
  if (!shape.abstracted || dealt == 0) {
    const std::uint64_t l = shape.live_count;
    chain.blocks[0] = dealt == 0 ? 1 : dealt == 1 ? l : saturating_mul(l, l);
    chain.levels = 1;
    return chain;
  }
  // An exact turn needs no coarser levels, so the chain stops at the first.
  if (street == kTurn && shape.turn_exact) {
    chain.blocks[0] = shape.turn_classes[0];
    chain.levels = 1;
    return chain;
  }
  const std::vector<std::uint64_t>& classes =
      street == kTurn ? shape.turn_classes : shape.river_classes;
  chain.levels = static_cast<std::uint32_t>(classes.size());
  std::copy(classes.begin(), classes.end(), chain.blocks.begin());
  return chain;
}

std::uint64_t street_rows(const GameShape& shape, std::uint8_t street, std::uint8_t player) {
  check_street(shape, street);
  PLO_CHECK(player <= 1);
  if (!street_bucketed(shape, street)) return shape.hands[player];
  return street == kTurn ? shape.turn_rows[player] : shape.river_rows[player];
}

// Games that start on the river stay in 32-bit form, as do the bucketed stores apart from an exact
// turn.
bool street_packed(const GameShape& shape, std::uint8_t street) {
  check_street(shape, street);
  if (!shape.abstracted) return shape.start_street != kRiver;
  return street == kTurn && shape.turn_exact;
}

// A packed entry takes two 16-bit codes, and each action row two float scales. With 49 blocks, 3
// actions and 1000 rows there are 147000 entries: 588000 + 147 x 8 = 589176 bytes packed, against
// 1176000 as floats.
std::uint64_t store_bytes(const GameShape& shape, std::uint8_t street, std::uint8_t player,
                          std::uint64_t actions) {
  const std::uint64_t b = street_blocks(shape, street).total();
  const std::uint64_t rows = street_rows(shape, street, player);
  const std::uint64_t block_rows = saturating_mul(b, actions);
  const std::uint64_t e = saturating_mul(block_rows, rows);
  if (street_packed(shape, street)) {
    return saturating_add(saturating_mul(e, 4), saturating_mul(block_rows, 8));
  }
  return saturating_mul(e, 8);
}

Result<Store> Store::create(const StoreLayout& layout) {
  // The products saturate instead of wrapping, so an impossible size stays huge and is caught by
  // the limit rather than passing as a small one.
  const std::uint64_t block_len = saturating_mul(layout.actions, layout.rows);
  const std::uint64_t entries = saturating_mul(layout.blocks, block_len);
  const std::uint64_t scales = saturating_mul(saturating_mul(layout.blocks, layout.actions), 2);
  // The vectors' own limits sit far below 2^64; a saturated or oversized
  // count can never be had and is refused like any failed allocation.
  const std::uint64_t limit = std::numeric_limits<std::ptrdiff_t>::max() / sizeof(float);
  if (entries > limit || scales > limit) return fail(kNoMemoryToBuild);
  Store store;
  store.blocks = layout.blocks;
  store.block_len = block_len;
  store.actions = layout.actions;
  store.rows = layout.rows;
  store.level = layout.level;
  store.bucketed = layout.bucketed;
  store.squared = layout.squared;
  try {
    if (layout.packed) {
      packed::Arrays arrays;
      // Sized once from fresh memory: zero without a fill.
      arrays.regrets16 = FreshVector<std::int16_t>(entries);
      arrays.sums16 = FreshVector<std::uint16_t>(entries);
      arrays.scales.resize(scales);
      store.packed = std::move(arrays);
    } else {
      store.regrets.resize(entries);
      store.sums.resize(entries);
    }
    // Exact stores keep this empty, so the range checks in visit_count and add_visit refuse them.
    if (layout.bucketed) store.visits.resize(layout.blocks);
  } catch (const std::bad_alloc&) {
    return fail(kNoMemoryToBuild);
  } catch (const std::length_error&) {
    // A vector asked for more than its own maximum throws this instead of bad_alloc; to the caller
    // both mean the same.
    return fail(kNoMemoryToBuild);
  }
  return store;
}

Result<Store> Store::create(const GameShape& shape, std::uint8_t street, std::uint8_t player,
                            std::uint64_t actions) {
  const ChainBlocks chain = street_blocks(shape, street);
  StoreLayout layout;
  layout.actions = actions;
  layout.rows = street_rows(shape, street, player);
  layout.packed = street_packed(shape, street);
  layout.bucketed = street_bucketed(shape, street);
  layout.squared = street_squared(shape, street);
  // Built from the coarsest level back to the first, each new store taking
  // the chain so far as its `next`; a failure drops what was built.
  std::unique_ptr<Store> tail;
  // Runs from the last level down to 1 and leaves level 0 for the head, which is returned by
  // value. With three levels it builds 2 and then 1; with one level it does nothing.
  for (std::uint32_t i = chain.levels; i-- > 1;) {
    layout.blocks = chain.blocks[i];
    layout.level = i;
    Result<Store> made = Store::create(layout);
    if (!made.ok()) return fail(made.error());
    // Linked before the store moves to the heap, so each new tail owns all the coarser levels.
    made->next = std::move(tail);
    try {
      tail = std::make_unique<Store>(std::move(made).value());
    } catch (const std::bad_alloc&) {
      return fail(kNoMemoryToBuild);
    }
  }
  layout.blocks = chain.blocks[0];
  layout.level = 0;
  Result<Store> head = Store::create(layout);
  if (!head.ok()) return head;
  head->next = std::move(tail);
  return head;
}

// Block 2, action 1 with 3 actions of 1000 rows starts at 2 x 3000 + 1000 = 7000. The span points
// into the store's vector and must not be kept across anything that replaces it.
std::span<float> Store::regret_row(std::uint64_t block, std::uint64_t action) {
  PLO_CHECK(!packed && block < blocks && action < actions);
  return {regrets.data() + row_start(block, action), rows};
}

std::span<float> Store::sum_row(std::uint64_t block, std::uint64_t action) {
  PLO_CHECK(!packed && block < blocks && action < actions);
  return {sums.data() + row_start(block, action), rows};
}

std::span<const float> Store::regret_row(std::uint64_t block, std::uint64_t action) const {
  PLO_CHECK(!packed && block < blocks && action < actions);
  return {regrets.data() + row_start(block, action), rows};
}

std::span<const float> Store::sum_row(std::uint64_t block, std::uint64_t action) const {
  PLO_CHECK(!packed && block < blocks && action < actions);
  return {sums.data() + row_start(block, action), rows};
}

// Covers all action rows of the block at once, since they lie next to each other.
std::span<float> Store::block_regrets(std::uint64_t block) {
  PLO_CHECK(!packed && block < blocks);
  return {regrets.data() + block * block_len, block_len};
}

// A code means something only together with its row's scale; whoever changes one in place must
// keep the other in step.
std::span<std::int16_t> Store::regret_codes(std::uint64_t block, std::uint64_t action) {
  PLO_CHECK(packed && block < blocks && action < actions);
  return {packed->regrets16.data() + row_start(block, action), rows};
}

std::span<std::uint16_t> Store::sum_codes(std::uint64_t block, std::uint64_t action) {
  PLO_CHECK(packed && block < blocks && action < actions);
  return {packed->sums16.data() + row_start(block, action), rows};
}

// Each block has its regret scales first and its sum scales after them: with 3 actions, block 1
// has regret scales at 6 to 8 and sum scales at 9 to 11.
float& Store::regret_scale(std::uint64_t block, std::uint64_t action) {
  PLO_CHECK(packed && block < blocks && action < actions);
  return packed->scales[regret_scale_index(block, action)];
}

float& Store::sum_scale(std::uint64_t block, std::uint64_t action) {
  PLO_CHECK(packed && block < blocks && action < actions);
  return packed->scales[sum_scale_index(block, action)];
}

// The output must be exactly one row long, whichever form the store has.
void Store::read_regrets(std::uint64_t block, std::uint64_t action, std::span<float> out) const {
  PLO_CHECK(block < blocks && action < actions && out.size() == rows);
  const std::uint64_t at = row_start(block, action);
  if (packed) {
    packed::unpack_signed(std::span(packed->regrets16).subspan(at, rows),
                          packed->scales[regret_scale_index(block, action)], out);
  } else {
    std::copy_n(regrets.begin() + at, rows, out.begin());
  }
}

void Store::read_sums(std::uint64_t block, std::uint64_t action, std::span<float> out) const {
  PLO_CHECK(block < blocks && action < actions && out.size() == rows);
  const std::uint64_t at = row_start(block, action);
  if (packed) {
    packed::unpack_unsigned(std::span(packed->sums16).subspan(at, rows),
                            packed->scales[sum_scale_index(block, action)], out);
  } else {
    std::copy_n(sums.begin() + at, rows, out.begin());
  }
}

// The packed form gets a fresh scale for this row alone, so other rows keep their codes and
// values. Sixteen bits cannot hold every float, so a later read may differ slightly from what was
// written.
void Store::write_regrets(std::uint64_t block, std::uint64_t action,
                          std::span<const float> values) {
  PLO_CHECK(block < blocks && action < actions && values.size() == rows);
  const std::uint64_t at = row_start(block, action);
  if (packed) {
    packed->scales[regret_scale_index(block, action)] =
        packed::pack_signed(values, std::span(packed->regrets16).subspan(at, rows));
  } else {
    std::copy(values.begin(), values.end(), regrets.begin() + at);
  }
}

void Store::write_sums(std::uint64_t block, std::uint64_t action, std::span<const float> values) {
  PLO_CHECK(block < blocks && action < actions && values.size() == rows);
  const std::uint64_t at = row_start(block, action);
  if (packed) {
    packed->scales[sum_scale_index(block, action)] =
        packed::pack_unsigned(values, std::span(packed->sums16).subspan(at, rows));
  } else {
    std::copy(values.begin(), values.end(), sums.begin() + at);
  }
}

// Goes row by row because each packed row is decoded with its own scale; the result is laid out
// action after action.
void Store::read_block_regrets(std::uint64_t block, std::span<float> out) const {
  PLO_CHECK(out.size() == block_len);
  for (std::uint64_t a = 0; a < actions; ++a) read_regrets(block, a, out.subspan(a * rows, rows));
}

void Store::read_block_sums(std::uint64_t block, std::span<float> out) const {
  PLO_CHECK(out.size() == block_len);
  for (std::uint64_t a = 0; a < actions; ++a) read_sums(block, a, out.subspan(a * rows, rows));
}

// Both inputs are action-major like the store itself, and their sizes are checked before the first
// row is written.
void Store::set_block(std::uint64_t block, std::span<const float> regrets_in,
                      std::span<const float> sums_in) {
  PLO_CHECK(regrets_in.size() == block_len && sums_in.size() == block_len);
  for (std::uint64_t a = 0; a < actions; ++a) {
    write_regrets(block, a, regrets_in.subspan(a * rows, rows));
    write_sums(block, a, sums_in.subspan(a * rows, rows));
  }
}

Status Store::widen() {
  if (!packed) return ok();
  try {
    // Both vectors are complete before a member changes, which is what keeps the store intact on
    // failure. Until the codes are dropped both forms exist side by side, so the peak is about 12
    // bytes per entry.
    std::vector<float> wide_regrets(entries());
    std::vector<float> wide_sums(entries());
    packed::unpack_all(actions, rows, *packed, wide_regrets, wide_sums);
    regrets = std::move(wide_regrets);
    sums = std::move(wide_sums);
  } catch (const std::bad_alloc&) {
    return fail(kNoMemoryToWiden);
  }
  // Dropped last, since decoding reads from it and its presence is what tells every accessor which
  // form holds the data.
  packed.reset();
  return ok();
}

// Relaxed order is enough for the number itself, but it says nothing about whether other data of
// the block is visible.
std::uint32_t Store::visit_count(std::uint64_t block) const {
  PLO_CHECK(block < visits.size());
  // The counters are not const objects; the cast only lets atomic_ref take one.
  return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(visits[block]))
      .load(std::memory_order_relaxed);
}

// Concurrent callers each get a different earlier count, so on a fresh block exactly one of them
// sees 0.
std::uint32_t Store::add_visit(std::uint64_t block) {
  PLO_CHECK(block < visits.size());
  return std::atomic_ref<std::uint32_t>(visits[block]).fetch_add(1, std::memory_order_relaxed);
}

}  // namespace plo
