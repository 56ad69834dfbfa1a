#include "core/solver/strategy.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/solver/packed.h"
#include "core/solver/parallel.h"
#include "core/solver/simd.h"

namespace plo {

namespace {

// Both normalisations take four rows at a time, their totals in one
// register, summed in action order like the row-by-row loop of the tail.

void regret_match_rows(const float* regrets, std::uint64_t actions, std::uint64_t rows, float* out,
                       std::uint64_t begin, std::uint64_t end) {
  using namespace simd;
  const float uniform = 1.0f / static_cast<float>(actions);
  const F4 zero{}, uniform4 = splat(uniform);
  std::uint64_t r = begin;
  for (; r + kWidth <= end; r += kWidth) {
    F4 total = zero;
    for (std::uint64_t a = 0; a < actions; ++a) {
      const F4 x = load(regrets + a * rows + r);
      total += select(x > zero, x, zero);  // NaN is not above 0
    }
    const auto some = total > zero;
    for (std::uint64_t a = 0; a < actions; ++a) {
      const F4 x = load(regrets + a * rows + r);
      store(out + a * rows + r, select(some, select(x > zero, x, zero) / total, uniform4));
    }
  }
  for (; r < end; ++r) {
    float total = 0.0f;
    for (std::uint64_t a = 0; a < actions; ++a) {
      const float x = regrets[a * rows + r];
      total += x > 0.0f ? x : 0.0f;
    }
    for (std::uint64_t a = 0; a < actions; ++a) {
      const float x = regrets[a * rows + r];
      out[a * rows + r] = total > 0.0f ? (x > 0.0f ? x : 0.0f) / total : uniform;
    }
  }
}

void normalize_rows(const float* sums, std::uint64_t actions, std::uint64_t rows, float* out, std::uint64_t begin,
                    std::uint64_t end) {
  using namespace simd;
  const float uniform = 1.0f / static_cast<float>(actions);
  const F4 zero{}, uniform4 = splat(uniform);
  std::uint64_t r = begin;
  for (; r + kWidth <= end; r += kWidth) {
    F4 total = zero;
    for (std::uint64_t a = 0; a < actions; ++a) total += load(sums + a * rows + r);
    const auto some = total > zero;
    for (std::uint64_t a = 0; a < actions; ++a)
      store(out + a * rows + r, select(some, load(sums + a * rows + r) / total, uniform4));
  }
  for (; r < end; ++r) {
    float total = 0.0f;
    for (std::uint64_t a = 0; a < actions; ++a) total += sums[a * rows + r];
    for (std::uint64_t a = 0; a < actions; ++a)
      out[a * rows + r] = total > 0.0f ? sums[a * rows + r] / total : uniform;
  }
}

}  // namespace

void regret_match_into(std::span<const float> regrets, std::uint64_t actions, std::uint64_t rows,
                       std::span<float> out, bool parallel) {
  PLO_CHECK(actions > 0 && regrets.size() >= actions * rows && out.size() >= actions * rows);
  for_each_chunk(rows, parallel, [&](std::size_t begin, std::size_t end) {
    regret_match_rows(regrets.data(), actions, rows, out.data(), begin, end);
  });
}

std::vector<float> regret_match(std::span<const float> regrets, std::uint64_t actions, std::uint64_t rows) {
  std::vector<float> out(actions * rows);
  if (actions > 0) regret_match_into(regrets, actions, rows, out);
  return out;
}

void normalize_into(std::span<const float> sums, std::uint64_t actions, std::uint64_t rows, std::span<float> out,
                    bool parallel) {
  PLO_CHECK(actions > 0 && sums.size() >= actions * rows && out.size() >= actions * rows);
  for_each_chunk(rows, parallel, [&](std::size_t begin, std::size_t end) {
    normalize_rows(sums.data(), actions, rows, out.data(), begin, end);
  });
}

std::vector<float> normalize(std::span<const float> sums, std::uint64_t actions, std::uint64_t rows) {
  std::vector<float> out(actions * rows);
  if (actions > 0) normalize_into(sums, actions, rows, out);
  return out;
}

std::vector<float> expand(std::span<const float> strategy, std::uint64_t actions, std::uint64_t buckets,
                          std::span<const std::uint32_t> bucket_of_hand) {
  std::vector<float> out;
  expand_into(strategy, actions, buckets, bucket_of_hand, out);
  return out;
}

void expand_into(std::span<const float> strategy, std::uint64_t actions, std::uint64_t buckets,
                 std::span<const std::uint32_t> bucket_of_hand, std::vector<float>& out) {
  const std::size_t hands = bucket_of_hand.size();
  out.assign(actions * hands, 0.0f);
  for (std::size_t h = 0; h < hands; ++h) {
    const std::uint32_t b = bucket_of_hand[h];
    if (b == kNoBucket) continue;
    PLO_CHECK(b < buckets);
    for (std::uint64_t a = 0; a < actions; ++a) out[a * hands + h] = strategy[a * buckets + b];
  }
}

void current_strategy_into(const Store& store, std::uint64_t block, std::span<float> out, bool parallel) {
  PLO_CHECK(block < store.blocks);
  if (!store.is_packed()) {
    regret_match_into(std::span<const float>(store.regrets).subspan(block * store.block_len, store.block_len),
                      store.actions, store.rows, out, parallel);
    return;
  }
  packed::Scratch regrets(store.block_len);
  store.read_block_regrets(block, regrets.span());
  regret_match_into(regrets.span(), store.actions, store.rows, out);
}

std::vector<float> current_strategy(const Store& store, std::uint64_t block) {
  std::vector<float> out(store.block_len);
  current_strategy_into(store, block, out);
  return out;
}

void block_sums_normalized_into(const Store& store, std::uint64_t block, std::span<float> out, bool parallel) {
  PLO_CHECK(block < store.blocks);
  if (!store.is_packed()) {
    normalize_into(std::span<const float>(store.sums).subspan(block * store.block_len, store.block_len),
                   store.actions, store.rows, out, parallel);
    return;
  }
  packed::Scratch sums(store.block_len);
  store.read_block_sums(block, sums.span());
  normalize_into(sums.span(), store.actions, store.rows, out);
}

std::vector<float> block_sums_normalized(const Store& store, std::uint64_t block) {
  std::vector<float> out(store.block_len);
  block_sums_normalized_into(store, block, out);
  return out;
}

void overlay_pins(const Store& store, std::uint64_t block, std::span<float> strategy) {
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
  for (const BoardPins& pins : store.pins)
    if (pins.key == board_key) return &pins;
  return nullptr;
}

void overlay_board_pins(const Store& store, CardSet board_key, std::span<float> strategy) {
  const BoardPins* pins = find_pins(store, board_key);
  if (!pins) return;
  const std::size_t hands = pins->flags.size();
  for (std::size_t h = 0; h < hands; ++h) {
    if (pins->flags[h] != 1) continue;
    for (std::uint64_t a = 0; a < store.actions; ++a) strategy[a * hands + h] = pins->rows[a * hands + h];
  }
}

}  // namespace plo
