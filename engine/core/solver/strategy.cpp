/*
 * Turns stored regrets or strategy sums into per-row action probabilities, then lets locked or
 * pinned rows replace them. The span, vector and block entry points share one templated kernel,
 * whose flag decides whether negative entries are dropped or kept. A block is read in place when
 * its store is plain and decoded first when it is packed. The overlays write into a strategy that
 * is already filled, so they must run after the fill, which would otherwise overwrite their rows.
 * Nothing here changes the store.
 */
#include "core/solver/strategy.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/solver/packed.h"
#include "core/solver/parallel.h"
#include "core/solver/simd.h"

namespace plo {

namespace {

// Rows normalised four at a time, their totals in one register, summed in
// action order like the row-by-row loop of the tail. Regret matching keeps
// the positive entries only (a NaN is not above 0); strategy sums are taken
// as they are. A row whose total is not above 0 gets 1 / actions.
template <bool kPositive>
void normalize_rows(const float* x, std::uint64_t actions, std::uint64_t rows, float* out, std::uint64_t begin,
                    std::uint64_t end) {
  using namespace simd;
  const float uniform = 1.0f / static_cast<float>(actions);
  const F4 zero{}, uniform4 = splat(uniform);
  const auto take4 = [&](F4 v) { return kPositive ? select(v > zero, v, zero) : v; };
  const auto take = [](float v) { return kPositive ? (v > 0.0f ? v : 0.0f) : v; };
  std::uint64_t r = begin;
  for (; r + kWidth <= end; r += kWidth) {
    F4 total = zero;
    // With the action-major layout, neighbouring entries are the same action of neighbouring rows,
    // so each lane builds the total of its own row.
    for (std::uint64_t a = 0; a < actions; ++a) total += take4(load(x + a * rows + r));
    const auto some = total > zero;
    // The division runs in every lane, even where the total is 0; the select then discards those
    // quotients in favour of the uniform share.
    for (std::uint64_t a = 0; a < actions; ++a)
      store(out + a * rows + r, select(some, take4(load(x + a * rows + r)) / total, uniform4));
  }
  for (; r < end; ++r) {
    float total = 0.0f;
    // With regrets 3, -1 and 1 the total is 4 and the row becomes 0.75, 0 and 0.25; with no
    // positive regret, each of the three actions gets 1/3.
    for (std::uint64_t a = 0; a < actions; ++a) total += take(x[a * rows + r]);
    for (std::uint64_t a = 0; a < actions; ++a)
      out[a * rows + r] = total > 0.0f ? take(x[a * rows + r]) / total : uniform;
  }
}

template <bool kPositive>
void normalize_span(std::span<const float> x, std::uint64_t actions, std::uint64_t rows, std::span<float> out,
                    bool parallel) {
  // Actions must be above 0 because the kernel divides by them. Larger spans pass, and entries
  // beyond actions x rows stay untouched.
  PLO_CHECK(actions > 0 && x.size() >= actions * rows && out.size() >= actions * rows);
  // A row is computed from its own entries alone, so chunks write separate rows and need no
  // locking.
  for_each_chunk(rows, parallel, [&](std::size_t begin, std::size_t end) {
    normalize_rows<kPositive>(x.data(), actions, rows, out.data(), begin, end);
  });
}

template <bool kPositive>
std::vector<float> normalized(std::span<const float> x, std::uint64_t actions, std::uint64_t rows) {
  std::vector<float> out(actions * rows);
  // With no actions the result is an empty vector rather than a failed check.
  if (actions > 0) normalize_span<kPositive>(x, actions, rows, out, false);
  return out;
}

// One block of a store normalised: regrets (kPositive) or strategy sums,
// decoding a packed block into the thread's scratch first.
template <bool kPositive>
void block_into(const Store& store, std::uint64_t block, std::span<float> out, bool parallel) {
  PLO_CHECK(block < store.blocks);
  if (!store.is_packed()) {
    const std::vector<float>& rows = kPositive ? store.regrets : store.sums;
    // Blocks lie back to back, block_len floats apart.
    normalize_span<kPositive>(std::span<const float>(rows).subspan(block * store.block_len, store.block_len),
                              store.actions, store.rows, out, parallel);
    return;
  }
  packed::Scratch decoded(store.block_len);
  // Taken before the loop so that the pool's tasks all write into the calling thread's buffer,
  // each to its own action's stretch.
  float* rows = decoded.data();
  for_each_index(store.actions, parallel, [&](std::size_t a) {
    const std::span<float> row(rows + a * store.rows, store.rows);
    if (kPositive)
      store.read_regrets(block, a, row);
    else
      store.read_sums(block, a, row);
  });
  normalize_span<kPositive>(decoded.span(), store.actions, store.rows, out, parallel);
}

}  // namespace

void regret_match_into(std::span<const float> regrets, std::uint64_t actions, std::uint64_t rows,
                       std::span<float> out, bool parallel) {
  normalize_span<true>(regrets, actions, rows, out, parallel);
}

std::vector<float> regret_match(std::span<const float> regrets, std::uint64_t actions, std::uint64_t rows) {
  return normalized<true>(regrets, actions, rows);
}

void normalize_into(std::span<const float> sums, std::uint64_t actions, std::uint64_t rows, std::span<float> out,
                    bool parallel) {
  normalize_span<false>(sums, actions, rows, out, parallel);
}

std::vector<float> normalize(std::span<const float> sums, std::uint64_t actions, std::uint64_t rows) {
  return normalized<false>(sums, actions, rows);
}

void expand_into(std::span<const float> strategy, std::uint64_t actions, std::uint64_t buckets,
                 std::span<const std::uint32_t> bucket_of_hand, std::vector<float>& out) {
  const std::size_t hands = bucket_of_hand.size();
  // Clears values left from an earlier use of the buffer, which hands without a bucket would
  // otherwise keep.
  out.assign(actions * hands, 0.0f);
  for (std::size_t h = 0; h < hands; ++h) {
    const std::uint32_t b = bucket_of_hand[h];
    if (b == kNoBucket) continue;
    PLO_CHECK(b < buckets);
    // The stride changes from buckets to hands: with 3 buckets and 4 hands, action 1 of hand 3 in
    // bucket 2 goes from index 5 to index 7.
    for (std::uint64_t a = 0; a < actions; ++a) out[a * hands + h] = strategy[a * buckets + b];
  }
}

void current_strategy_into(const Store& store, std::uint64_t block, std::span<float> out, bool parallel) {
  block_into<true>(store, block, out, parallel);
}

void block_sums_normalized_into(const Store& store, std::uint64_t block, std::span<float> out, bool parallel) {
  block_into<false>(store, block, out, parallel);
}

void overlay_pins(const Store& store, std::uint64_t block, std::span<float> strategy) {
  // Leaving here first lets a packed store without locks through; the check below rejects packed
  // stores only when rows are locked.
  if (store.locked_rows == 0) return;
  const std::uint64_t rows = store.rows, actions = store.actions;
  PLO_CHECK(!store.is_packed() && strategy.size() >= actions * rows);
  const float uniform = 1.0f / static_cast<float>(actions);
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (store.row_locks[block * rows + r] != 1) continue;
    float total = 0.0f;
    for (std::uint64_t a = 0; a < actions; ++a) total += store.sums[block * store.block_len + a * rows + r];
    for (std::uint64_t a = 0; a < actions; ++a)
      strategy[a * rows + r] = total > 0.0f ? store.sums[block * store.block_len + a * rows + r] / total : uniform;
  }
}

const BoardPins* find_pins(const Store& store, CardSet board_key) {
  // The first matching record wins, and the result points into the store's own pins, so it must
  // not outlive them.
  for (const BoardPins& pins : store.pins)
    if (pins.key == board_key) return &pins;
  return nullptr;
}

void overlay_board_pins(const Store& store, CardSet board_key, std::span<float> strategy) {
  const BoardPins* pins = find_pins(store, board_key);
  if (!pins) return;
  // The record's hand count is the stride of both arrays, so the strategy must be laid out by
  // hand, not by bucket.
  const std::size_t hands = pins->flags.size();
  for (std::size_t h = 0; h < hands; ++h) {
    if (pins->flags[h] != 1) continue;
    // Pinned rows are copied as they stand, without the normalising that locked rows get.
    for (std::uint64_t a = 0; a < store.actions; ++a) strategy[a * hands + h] = pins->rows[a * hands + h];
  }
}

}  // namespace plo
