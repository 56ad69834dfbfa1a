// Strategy locks, hand locks and board pins: the ways a user forces the
// solver's hand at a decision, and their release. The walks honour what these
// leave in the stores (passes.cpp); here they are only written.
//
// Every operation runs all of its checks before it changes anything, in the
// order the user reads the sentences, so a refused call leaves the game as it
// was (twins stay folded, no store is widened).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "core/solver/game.h"

namespace plo {

namespace {

constexpr const char* kBadShares =
    "A locked strategy needs one frequency per action, none negative and not all zero.";
constexpr const char* kAlreadyLocked = "This decision is already locked for every hand. Unlock it first.";
constexpr const char* kNotInRange = "A hand to lock is not in the range.";
constexpr const char* kNoneHeld = "None of these hands can be held on this board.";

std::string gigabytes(std::uint64_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e9);
  return buf;
}

Failure beyond_budget(std::uint64_t needed, std::uint64_t budget) {
  return fail("Holding hands here needs " + gigabytes(needed) + " GB more memory, beyond the " +
              gigabytes(budget) + " GB available to this spot.");
}

// Clears one block's slice of the hand locks; empties them when none is left.
void release_rows(Store& store, std::uint64_t block) {
  if (store.locked_rows == 0 || block >= store.blocks) return;
  for (std::uint64_t r = 0; r < store.rows; ++r) {
    std::uint8_t& flag = store.row_locks[block * store.rows + r];
    if (flag == 1) --store.locked_rows;
    flag = 0;
  }
  if (store.locked_rows == 0) store.row_locks = {};
}

void release_all(Store& store) {
  store.locked = false;
  store.aim.reset();
  store.pins = {};
  store.locked_rows = 0;
  store.row_locks = {};
}

}  // namespace

Result<std::vector<float>> Game::shares(std::span<const float> frequencies, std::uint64_t actions) {
  if (frequencies.size() != actions) return fail(kBadShares);
  // Summed in f64: finite f32 values near the top of the range must not
  // overflow into an infinite total that would turn every share into 0.
  double sum = 0.0;
  for (float x : frequencies) {
    if (!std::isfinite(x) || x < 0.0f) return fail(kBadShares);
    sum += x;
  }
  if (!(sum > 0.0)) return fail(kBadShares);
  std::vector<float> out(frequencies.size());
  for (std::size_t a = 0; a < out.size(); ++a) out[a] = static_cast<float>(frequencies[a] / sum);
  return out;
}

Result<std::uint32_t> Game::follow_actions(std::span<const PathStep> path) const {
  // The lock covers every block, but a card the path names must still be
  // one the spot can deal there.
  auto at = block_at(path);
  if (!at) return fail(at.error());
  return at->node;
}

Status Game::lock(std::span<const PathStep> path, std::optional<std::span<const float>> frequencies) {
  auto node = follow_actions(path);
  if (!node) return fail(node.error());
  if (!stores[*node]) return fail(kNotDecision);
  Store& store = *stores[*node];
  if (frequencies) {
    auto s = shares(*frequencies, store.actions);
    if (!s) return fail(s.error());
    for (Store* level = &store; level != nullptr; level = level->next.get()) {
      std::vector<float> row(level->rows);
      for (std::uint64_t a = 0; a < level->actions; ++a) {
        std::fill(row.begin(), row.end(), (*s)[a]);
        for (std::uint64_t b = 0; b < level->blocks; ++b) level->write_sums(b, a, row);
      }
    }
  }
  release_all(store);
  store.locked = true;
  return ok();
}

Status Game::unlock(std::optional<std::span<const PathStep>> path) {
  if (!path) {
    for (auto& slot : stores)
      if (slot) release_all(*slot);
    return ok();
  }
  auto at = block_at(*path);
  if (!at) return fail(at.error());
  if (!stores[at->node]) return ok();
  Store& store = *stores[at->node];
  store.locked = false;
  store.aim.reset();
  if (store.bucketed) {
    store.unpin_on_board(at->dead, std::nullopt);
  } else {
    release_rows(store, at->block);
  }
  return ok();
}

Status Game::lock_hands(std::span<const PathStep> path, std::span<const std::uint32_t> hands,
                        std::span<const float> rows, bool fix) {
  auto at = block_at(path);
  if (!at) return fail(at.error());
  if (tree.nodes[at->node].kind != NodeKind::kDecision || !stores[at->node]) return fail(kNotDecision);
  Store& store = *stores[at->node];
  const std::uint64_t block = at->block;

  if (!fix) {
    if (store.bucketed) {
      store.unpin_on_board(at->dead, hands);
    } else if (store.locked_rows > 0 && block < store.blocks) {
      for (std::uint32_t h : hands) {
        if (h >= store.rows) continue;
        std::uint8_t& flag = store.row_locks[block * store.rows + h];
        if (flag == 1) --store.locked_rows;
        flag = 0;
      }
      if (store.locked_rows == 0) store.row_locks = {};
    }
    return ok();
  }

  const int p = tree.nodes[at->node].player;
  const std::size_t range_size = ranges[p].size();
  // Pinned hands without rows keep the play the view shows on this board.
  std::vector<float> present;
  if (rows.empty() && store.bucketed) {
    auto view = locate_with(path, false);
    if (!view) return fail(view.error());
    present = std::move(view->strategy);
  }
  if (store.locked) return fail(kAlreadyLocked);
  std::optional<std::vector<float>> s;
  if (!rows.empty()) {
    auto made = shares(rows, store.actions);
    if (!made) return fail(made.error());
    s = std::move(made).value();
  }
  for (std::uint32_t h : hands)
    if (h >= range_size) return fail(kNotInRange);
  std::vector<std::uint64_t> kept;
  for (std::uint32_t h : hands)
    if ((hand_mask(ranges[p].hands[h]) & at->dead) == 0) kept.push_back(h);
  if (kept.empty()) return fail(kNoneHeld);

  if (store.bucketed) {
    const std::uint64_t actions = store.actions;
    std::vector<float> pinned(kept.size() * actions);
    for (std::size_t i = 0; i < kept.size(); ++i)
      for (std::uint64_t a = 0; a < actions; ++a)
        pinned[i * actions + a] = s ? (*s)[a] : present[a * range_size + kept[i]];
    store.pin_on_board(at->dead, range_size, kept, pinned);
    return ok();
  }

  // Hand locks need 32-bit rows. Widening holds the new arrays and the
  // packed ones together for a moment, so the check counts that peak (two
  // 4-byte arrays of every entry) and the first lock flags of the store on
  // top of what the game already uses. Only the lasting growth of widening
  // is kept in `widened_bytes`; the flags go with the locks.
  if (block >= store.blocks) return fail(kPathMismatch);
  const std::uint64_t flag_bytes = store.row_locks.empty() ? saturating_mul(store.blocks, store.rows) : 0;
  const std::uint64_t wide_bytes = store.is_packed() ? saturating_mul(store.entries(), 8) : 0;
  const std::uint64_t peak = saturating_add(wide_bytes, flag_bytes);
  if (saturating_add(saturating_add(complete_memory_bytes, widened_bytes), peak) > memory_budget_bytes)
    return beyond_budget(peak, memory_budget_bytes);
  std::vector<std::uint8_t> flags;
  try {
    flags.resize(flag_bytes);
  } catch (const std::bad_alloc&) {
    return beyond_budget(peak, memory_budget_bytes);
  }
  if (store.is_packed()) {
    const std::uint64_t packed_bytes = saturating_add(saturating_mul(store.entries(), 4),
                                                      saturating_mul(store.blocks * store.actions, 8));
    if (!store.widen()) return beyond_budget(peak, memory_budget_bytes);
    widened_bytes = saturating_add(widened_bytes, wide_bytes - std::min(wide_bytes, packed_bytes));
  }
  // Every runout block needs rows of its own before single hands are held.
  // Nothing here fails any more; unfolding after widening keeps a failed
  // widening from leaving the twins unfolded.
  unfold_twins();
  if (store.row_locks.empty()) store.row_locks = std::move(flags);
  for (std::uint64_t h : kept) {
    if (s)
      for (std::uint64_t a = 0; a < store.actions; ++a) store.sums[store.row_start(block, a) + h] = (*s)[a];
    std::uint8_t& flag = store.row_locks[block * store.rows + h];
    if (flag == 0) ++store.locked_rows;
    flag = 1;
  }
  return ok();
}

std::uint64_t Game::steered_count() const {
  std::uint64_t n = 0;
  for (const auto& slot : stores)
    if (slot && (slot->locked || slot->locked_rows > 0 || !slot->pins.empty() || slot->aim)) ++n;
  return n;
}

void Store::pin_on_board(std::uint64_t key, std::uint64_t hands, std::span<const std::uint64_t> list,
                         std::span<const float> values) {
  PLO_CHECK(values.size() == list.size() * actions);
  auto found = std::find_if(pins.begin(), pins.end(), [&](const BoardPins& b) { return b.key == key; });
  if (found == pins.end()) {
    BoardPins fresh;
    fresh.key = key;
    fresh.flags.assign(hands, 0);
    fresh.rows.assign(hands * actions, 0.0f);
    pins.push_back(std::move(fresh));
    found = pins.end() - 1;
  }
  PLO_CHECK(found->flags.size() == hands);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::uint64_t h = list[i];
    PLO_CHECK(h < hands);
    found->flags[h] = 1;
    for (std::uint64_t a = 0; a < actions; ++a) found->rows[a * hands + h] = values[i * actions + a];
  }
}

void Store::unpin_on_board(std::uint64_t key, std::optional<std::span<const std::uint32_t>> list) {
  for (BoardPins& board : pins) {
    if (board.key != key) continue;
    if (!list) {
      std::fill(board.flags.begin(), board.flags.end(), 0);
    } else {
      for (std::uint32_t h : *list)
        if (h < board.flags.size()) board.flags[h] = 0;
    }
  }
  std::erase_if(pins, [](const BoardPins& b) {
    return std::find(b.flags.begin(), b.flags.end(), std::uint8_t{1}) == b.flags.end();
  });
}

}  // namespace plo
