#include "core/solver/strategy.h"

#include <cmath>

#include "core/fatal.h"
#include "core/solver/packed.h"

namespace plo {

std::vector<float> regret_match(std::span<const float> regrets, std::uint64_t actions, std::uint64_t rows) {
  PLO_CHECK(regrets.size() >= actions * rows);
  std::vector<float> out(actions * rows);
  const float uniform = 1.0f / static_cast<float>(actions);
  for (std::uint64_t r = 0; r < rows; ++r) {
    float total = 0.0f;
    for (std::uint64_t a = 0; a < actions; ++a) {
      const float x = regrets[a * rows + r];
      total += x > 0.0f ? x : 0.0f;  // NaN is not above 0
    }
    for (std::uint64_t a = 0; a < actions; ++a) {
      const float x = regrets[a * rows + r];
      out[a * rows + r] = total > 0.0f ? (x > 0.0f ? x : 0.0f) / total : uniform;
    }
  }
  return out;
}

std::vector<float> normalize(std::span<const float> sums, std::uint64_t actions, std::uint64_t rows) {
  PLO_CHECK(sums.size() >= actions * rows);
  std::vector<float> out(actions * rows);
  const float uniform = 1.0f / static_cast<float>(actions);
  for (std::uint64_t r = 0; r < rows; ++r) {
    float total = 0.0f;
    for (std::uint64_t a = 0; a < actions; ++a) total += sums[a * rows + r];
    for (std::uint64_t a = 0; a < actions; ++a)
      out[a * rows + r] = total > 0.0f ? sums[a * rows + r] / total : uniform;
  }
  return out;
}

std::vector<float> expand(std::span<const float> strategy, std::uint64_t actions, std::uint64_t buckets,
                          std::span<const std::uint32_t> bucket_of_hand) {
  const std::size_t hands = bucket_of_hand.size();
  std::vector<float> out(actions * hands, 0.0f);
  for (std::size_t h = 0; h < hands; ++h) {
    const std::uint32_t b = bucket_of_hand[h];
    if (b == kNoBucket) continue;
    PLO_CHECK(b < buckets);
    for (std::uint64_t a = 0; a < actions; ++a) out[a * hands + h] = strategy[a * buckets + b];
  }
  return out;
}

std::vector<float> current_strategy(const Store& store, std::uint64_t block) {
  PLO_CHECK(block < store.blocks);
  if (!store.is_packed())
    return regret_match(std::span<const float>(store.regrets).subspan(block * store.block_len, store.block_len),
                        store.actions, store.rows);
  packed::Scratch regrets(store.block_len);
  store.read_block_regrets(block, regrets.span());
  return regret_match(regrets.span(), store.actions, store.rows);
}

std::vector<float> block_sums_normalized(const Store& store, std::uint64_t block) {
  PLO_CHECK(block < store.blocks);
  if (!store.is_packed())
    return normalize(std::span<const float>(store.sums).subspan(block * store.block_len, store.block_len),
                     store.actions, store.rows);
  packed::Scratch sums(store.block_len);
  store.read_block_sums(block, sums.span());
  return normalize(sums.span(), store.actions, store.rows);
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
