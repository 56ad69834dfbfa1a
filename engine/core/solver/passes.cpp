// The four passes at a decision node: the traverser's strategy, the node
// value with the regret update, the opponent's strategy with the strategy-sum
// update, and the average strategy they fall back on.

#include <algorithm>
#include <cmath>

#include "core/solver/frames.h"
#include "core/solver/game.h"
#include "core/solver/packed.h"
#include "core/solver/parallel.h"
#include "core/solver/simd.h"
#include "core/solver/strategy.h"

namespace plo {

namespace {

// A row is frozen by a nonzero lock. With `locked_rows` at 0 the lock array isn't read at all. The
// unpacked updates below skip frozen rows, so their regrets and sums keep their values.
bool row_free(const Store& store, std::uint64_t block, std::uint64_t row) {
  return store.locked_rows == 0 || store.row_locks[block * store.rows + row] == 0;
}

// Only the first action's target is tested, so it speaks for the whole block: a block without an
// aim must hold NaN there.
bool aim_steers(const Store& store, std::uint64_t block) {
  return store.aim.has_value() && !std::isnan(store.aim->targets[block * store.actions]);
}

// The context carries the table as an untyped pointer, so whoever sets `buckets` must point it at
// a `HandBuckets`.
const HandBuckets& context_buckets(const WalkContext& context) {
  if (context.buckets == nullptr) fatal("an abstracted street has buckets");
  return *static_cast<const HandBuckets*>(context.buckets);
}

// Hands that play their pinned row on this board, or null.
const std::vector<std::uint8_t>* pinned_hands(const Store& store, CardSet board) {
  const BoardPins* pins = find_pins(store, board);
  return pins ? &pins->flags : nullptr;
}

// Only a flag of exactly 1 takes a hand out of the bucket totals; hands past the end of the flags
// still count.
bool counts(const std::vector<std::uint8_t>* pinned, std::size_t h) {
  return pinned == nullptr || h >= pinned->size() || (*pinned)[h] != 1;
}

// The elementwise updates, four hands at a time and the rest one by one,
// each entry computed by the same operations in the same order.

// S = S x gamma + reach x sigma.
void update_sums(float* sums, const float* reach, const float* sigma, float gamma, std::size_t begin,
                 std::size_t end) {
  using namespace simd;
  const F4 g = splat(gamma);
  std::size_t h = begin;
  for (; h + kWidth <= end; h += kWidth)
    store(sums + h, load(sums + h) * g + load(reach + h) * load(sigma + h));
  for (; h < end; ++h) sums[h] = sums[h] * gamma + reach[h] * sigma[h];
}

// R = R x (alpha when R > 0, else beta) + v + bias - u.
void update_regrets(float* r, const float* v, const float* u, float bias, float alpha, float beta,
                    std::size_t begin, std::size_t end) {
  using namespace simd;
  const F4 a4 = splat(alpha), b4 = splat(beta), bias4 = splat(bias), zero{};
  std::size_t h = begin;
  for (; h + kWidth <= end; h += kWidth) {
    // `x > zero` is false for 0 and for NaN, so both take beta, just as in the scalar tail.
    const F4 x = load(r + h);
    // The additions run in the tail's order, ((x * factor + v) + bias) - u. Float addition is not
    // associative, so regrouping one loop alone would make a hand's result depend on which loop
    // reached it.
    store(r + h, x * select(x > zero, a4, b4) + load(v + h) + bias4 - load(u + h));
  }
  for (; h < end; ++h) r[h] = r[h] * (r[h] > 0.0f ? alpha : beta) + v[h] + bias - u[h];
}

// out += s x v.
void add_product(float* out, const float* s, const float* v, std::size_t begin, std::size_t end) {
  using namespace simd;
  std::size_t h = begin;
  for (; h + kWidth <= end; h += kWidth) store(out + h, load(out + h) + load(s + h) * load(v + h));
  for (; h < end; ++h) out[h] += s[h] * v[h];
}

// Whether a pass shares its hand loops over the pool: only where the walk
// itself has not split (a river-start walk, whose batches run on one thread
// and spread the work of each node instead, and the turn street of a
// turn-start walk, whose passes run on the calling thread between the river
// stages). Packed rows are shared an action row at a time, since each row
// has its own scale.
bool share_hands(const WalkContext& context, const Store& store) {
  return context.parallel != 0 && !store.bucketed;
}

}  // namespace

// Fills `s` with one row of hands per action. A bucketed store is normalized per bucket and then
// spread to hands; otherwise the canonical block is used directly, or with its hands permuted when
// the context carries a swap.
void Game::average_strategy(std::uint32_t node, const Store& store, const WalkContext& context, int player,
                            std::vector<float>& s) const {
  PLO_CHECK(player == 0 || player == 1);
  if (store.bucketed) {
    const HandBuckets& buckets = context_buckets(context);
    expand_into(block_average(node, store, context), store.actions, store.rows, buckets[player], s);
    // Pins go on after the expansion, since hands sharing a bucket get the same row while a pin
    // belongs to a single hand.
    overlay_board_pins(store, context.dead, s);
    return;
  }
  s.resize(store.block_len);
  if (context.swap == 0) {
    block_sums_normalized_into(store, context.canonical, s, share_hands(context, store));
    return;
  }
  // The block holds the folded hands' rows: hand h plays its swapped hand's.
  packed::Scratch avg(store.block_len);
  // The rows go to a separate buffer because the permuted copy below would overwrite entries of
  // `s` that it still has to read.
  block_sums_normalized_into(store, context.canonical, avg.span());
  // `swap` counts from 1, with 0 meaning none, so swap 3 reads `swaps[2]`. If `map[5]` is 9, hand
  // 5 gets the entries of hand 9 for every action.
  const std::vector<std::uint32_t>& map = swaps[context.swap - 1].maps[player];
  const std::size_t hands = store.rows;
  PLO_CHECK(map.size() == hands);
  for (std::uint64_t a = 0; a < store.actions; ++a)
    for (std::size_t h = 0; h < hands; ++h) s[a * hands + h] = avg[a * hands + map[h]];
}

// Picks what the traverser plays: regret matching in an update, the average otherwise. A plain
// best response needs no strategy, because `finish_own` then takes the maximum over the children.
void Game::own_strategy(std::uint32_t node, const Store& store, const WalkContext& context, WalkMode mode,
                        int player, std::vector<float>& s) const {
  // A best response against a store with an aim plays the average instead of the maximum.
  // `finish_own` tests the same conditions, and the two must agree or it would find `s` empty
  // where it needs a full block.
  if (store.locked || (mode == WalkMode::best_response && store.aim)) {
    average_strategy(node, store, context, player, s);
    return;
  }
  if (mode == WalkMode::update) {
    if (store.bucketed) {
      const HandBuckets& buckets = context_buckets(context);
      const std::vector<float> sigma = regret_match(block_regrets(node, store, context), store.actions, store.rows);
      expand_into(sigma, store.actions, store.rows, buckets[player], s);
      overlay_board_pins(store, context.dead, s);
      return;
    }
    s.resize(store.block_len);
    current_strategy_into(store, context.canonical, s, share_hands(context, store));
    overlay_pins(store, context.canonical, s);
    return;
  }
  if (mode == WalkMode::best_response) {
    s.clear();
    return;
  }
  average_strategy(node, store, context, player, s);
}

// Returns the acting player's strategy and, in an update on an unlocked store, also adds that
// strategy weighted by reach to the sums. The other cases only read the average.
void Game::opponent_strategy(std::uint32_t node, Store& store, const WalkContext& context, WalkMode mode,
                             float gamma, int acting, std::span<const float> reach, std::vector<float>& s) {
  if (mode != WalkMode::update || store.locked) {
    average_strategy(node, store, context, acting, s);
    return;
  }
  if (store.bucketed) {
    // Strategy weight goes to buckets: the reach of the hands in each bucket.
    const HandBuckets& buckets = context_buckets(context);
    const std::vector<std::uint32_t>& bucket_of = buckets[acting];
    const std::vector<std::uint8_t>* pinned = pinned_hands(store, context.dead);
    // Totals are kept in double because many small float reaches may land in one bucket. Reaches
    // 0.2 and 0.3 in one bucket give 0.5, and a sigma of 0.6 then adds 0.3 to that action's sum.
    std::vector<double> bucket_reach(store.rows, 0.0);
    for (std::size_t h = 0; h < reach.size(); ++h)
      if (bucket_of[h] != kNoBucket && counts(pinned, h)) bucket_reach[bucket_of[h]] += reach[h];
    const std::vector<float> sigma = regret_match(block_regrets(node, store, context), store.actions, store.rows);
    std::vector<float> additions(sigma.size());
    for (std::uint64_t a = 0; a < store.actions; ++a)
      for (std::uint64_t b = 0; b < store.rows; ++b)
        additions[a * store.rows + b] = sigma[a * store.rows + b] * static_cast<float>(bucket_reach[b]);
    // This pass supplies only sum additions, hence the null regret deltas; `finish_own` makes the
    // opposite call.
    block_update(node, store, context, nullptr, additions.data());
    expand_into(sigma, store.actions, store.rows, bucket_of, s);
    overlay_board_pins(store, context.dead, s);
    return;
  }
  const std::uint64_t b = context.canonical;
  const std::uint64_t actions = store.actions, rows = store.rows;
  PLO_CHECK(rows > 0 && reach.size() == rows);
  const bool shared = share_hands(context, store);
  s.resize(store.block_len);
  // `s` is both the result and the weights for the sums below, so the pins must be in place before
  // either use.
  current_strategy_into(store, b, s, shared);
  overlay_pins(store, b, s);
  const std::span<const float> sigma(s);

  // Measures how often each action is played, weighted by reach: reaches 1 and 3 with sigmas 0.5
  // and 0.1 give 0.8 / 4 = 0.2. `finish_own` compares this with the target.
  if (aim_steers(store, b)) {
    double total = 0.0;
    for (float r : reach) total += r;
    // With no reach there is no frequency to measure; the previous measurement stays and a
    // division by zero is avoided.
    if (total > 0) {
      for (std::uint64_t a = 0; a < actions; ++a) {
        double played = 0.0;
        for (std::uint64_t h = 0; h < rows; ++h) played += static_cast<double>(reach[h]) * sigma[a * rows + h];
        store.aim->measured[b * actions + a] = static_cast<float>(played / total);
      }
    }
  }

  // S = S x gamma + reach x sigma, one action row at a time.
  if (!store.is_packed()) {
    // Chunks cut the hands, not the actions, so each task runs all action rows over its own range
    // and no two tasks write the same entry.
    for_each_chunk(rows, shared, [&](std::size_t begin, std::size_t end) {
      for (std::uint64_t a = 0; a < actions; ++a) {
        float* sums = store.sums.data() + store.row_start(b, a);
        const float* s = sigma.data() + a * rows;
        if (store.locked_rows == 0) {
          update_sums(sums, reach.data(), s, gamma, begin, end);
          continue;
        }
        for (std::uint64_t h = begin; h < end; ++h)
          if (row_free(store, b, h)) sums[h] = sums[h] * gamma + reach[h] * s[h];
      }
    });
  } else {
    for_each_index(actions, shared, [&](std::size_t a) {
      // The buffer is taken inside the task because a lease must end on the thread that took it,
      // and concurrent tasks each need their own.
      packed::Scratch row(rows);
      store.read_sums(b, a, row.span());
      const float* s = sigma.data() + a * rows;
      update_sums(row.data(), reach.data(), s, gamma, 0, rows);
      store.write_sums(b, a, row.span());
    });
  }
}

// The strategy frame must outlive the `finish_own` call, which only holds a view of it.
void Game::close_own(std::uint32_t node, Store& store, const WalkContext& context, const WalkParams& params,
                     int player, std::span<const std::span<const float>> children, std::span<float> out) {
  const Frames strategy(1, FrameKind::strategies);
  own_strategy(node, store, context, params.mode, player, strategy.vector(0));
  finish_own(node, store, context, params, player, strategy[0], children, out);
}

// Writes the node value of every hand to `out`, then in an update on an unlocked store turns the
// children's values into regret changes. `out` must be complete first, since each regret is
// measured against it.
void Game::finish_own(std::uint32_t node, Store& store, const WalkContext& context, const WalkParams& params,
                      int player, std::span<const float> strategy, std::span<const std::span<const float>> children,
                      std::span<float> out) {
  const std::uint64_t b = context.canonical;
  const std::size_t hands = out.size();
  const std::uint64_t actions = children.size();
  const bool shared = share_hands(context, store);
  for (const std::span<const float> child : children) PLO_CHECK(child.size() == hands);

  if (params.mode == WalkMode::best_response && !store.aim && !store.locked) {
    for_each_chunk(hands, shared, [&](std::size_t begin, std::size_t end) {
      std::copy(children[0].begin() + begin, children[0].begin() + end, out.begin() + begin);
      for (std::uint64_t a = 1; a < actions; ++a)
        for (std::size_t h = begin; h < end; ++h) {
          const float v = children[a][h];
          // NaN marks no value here: any number replaces it and it never replaces a number.
          // Children NaN, 2, 1 give 2, and the result is NaN only if every child is.
          if (std::isnan(out[h]) ? !std::isnan(v) : v > out[h]) out[h] = v;
        }
    });
    // A hand locked with 1 may not choose, so its maximum is replaced by the value of its locked
    // row. Other nonzero locks keep the maximum here.
    if (store.locked_rows > 0) {
      std::vector<float> locked(actions * hands, 0.0f);
      overlay_pins(store, b, locked);
      for (std::size_t h = 0; h < hands; ++h) {
        if (store.row_locks[b * hands + h] != 1) continue;
        float v = 0.0f;
        for (std::uint64_t a = 0; a < actions; ++a) v += locked[a * hands + h] * children[a][h];
        out[h] = v;
      }
    }
    // Board pins come last, so for a hand that is also locked the pinned row decides the value.
    if (const BoardPins* pins = find_pins(store, context.dead)) {
      for (std::size_t h = 0; h < hands && h < pins->flags.size(); ++h) {
        if (pins->flags[h] != 1) continue;
        float v = 0.0f;
        for (std::uint64_t a = 0; a < actions; ++a) v += pins->rows[a * hands + h] * children[a][h];
        out[h] = v;
      }
    }
    return;
  }

  PLO_CHECK(strategy.size() == actions * hands);
  for_each_chunk(hands, shared, [&](std::size_t begin, std::size_t end) {
    float* o = out.data();
    std::fill(o + begin, o + end, 0.0f);
    for (std::uint64_t a = 0; a < actions; ++a) {
      const float* s = strategy.data() + a * hands;
      const float* v = children[a].data();
      add_product(o, s, v, begin, end);
    }
  });
  if (params.mode != WalkMode::update || store.locked) return;
  if (store.bucketed) {
    const HandBuckets& buckets = context_buckets(context);
    const std::vector<std::uint32_t>& bucket_of = buckets[player];
    const std::vector<std::uint8_t>* pinned = pinned_hands(store, context.dead);
    const std::vector<float>& w = ranges[player].weights;
    std::vector<double> deltas(store.block_len, 0.0);
    for (std::uint64_t a = 0; a < actions; ++a)
      for (std::size_t h = 0; h < hands; ++h) {
        if (bucket_of[h] == kNoBucket || !counts(pinned, h)) continue;
        // Each hand's gain over the node value is weighted by its range weight: child 3, value 1
        // and weight 0.5 add 1 to the bucket's delta.
        deltas[a * store.rows + bucket_of[h]] += static_cast<double>(children[a][h] - out[h]) * w[h];
      }
    block_update(node, store, context, deltas.data(), nullptr);
    return;
  }
  PLO_CHECK(store.rows > 0 && store.rows == hands);

  // Aim steering moves the regrets towards the target frequencies by a bias
  // that grows with how much the hands' choices matter here.
  packed::Scratch bias(actions);
  // Without steering `bias` stays zero-filled and `steered` is empty, so the same regret update
  // serves both cases.
  const bool steer = aim_steers(store, b);
  packed::Scratch steered(steer ? hands : 0);
  if (steer) {
    const std::vector<float>& w = ranges[player].weights;
    double spread = 0.0, weight = 0.0;
    for (std::size_t h = 0; h < hands; ++h) {
      float hi = -INFINITY, lo = INFINITY;
      bool any = false;
      for (std::uint64_t a = 0; a < actions; ++a) {
        const float v = children[a][h];
        if (std::isnan(v)) continue;
        hi = std::max(hi, v);
        lo = std::min(lo, v);
        any = true;
      }
      // Hands whose children are all equal or all NaN have nothing at stake and stay out of the
      // average. Spreads 4 and 2 with weights 1 and 3 give a scale of 10 / 4 = 2.5.
      if (any && hi > lo) {
        spread += static_cast<double>(hi - lo) * w[h];
        weight += w[h];
      }
    }
    const double scale = weight > 0 ? spread / weight : 0.0;
    Aim& aim = *store.aim;
    for (std::uint64_t a = 0; a < actions; ++a) {
      const std::size_t i = b * actions + a;
      // The offset accumulates the miss from pass to pass, within -8..8. Target 0.30, measured
      // 0.25 and offset 0.10 give 0.15; at scale 2 the bias is 0.30.
      aim.offsets[i] = std::clamp((aim.targets[i] - aim.measured[i]) + aim.offsets[i], -8.0f, 8.0f);
      bias[a] = static_cast<float>(aim.offsets[i] * scale);
    }
    // The baseline gets the strategy's average bias too, so only an action's bias relative to the
    // others moves its regret. `out` itself stays unbiased for the caller.
    std::copy(out.begin(), out.end(), steered.data());
    for (std::size_t h = 0; h < hands; ++h)
      for (std::uint64_t a = 0; a < actions; ++a) steered[h] += strategy[a * hands + h] * bias[a];
  }
  const std::span<const float> u = steer ? std::span<const float>(steered.span()) : std::span<const float>(out);

  // R = R x (alpha or beta) + v + bias - u, row by row over contiguous
  // memory; rows without locked hands take the four-wide loop, which has no
  // lock test.
  const float alpha = params.alpha, beta = params.beta;
  const float* uu = u.data();
  const auto update = [&](float* r, const float* v, float bias_a, std::size_t begin, std::size_t end) {
    update_regrets(r, v, uu, bias_a, alpha, beta, begin, end);
  };
  if (!store.is_packed()) {
    for_each_chunk(hands, shared, [&](std::size_t begin, std::size_t end) {
      for (std::uint64_t a = 0; a < actions; ++a) {
        float* r = store.regrets.data() + store.row_start(b, a);
        const float* v = children[a].data();
        const float bias_a = bias[a];
        if (store.locked_rows == 0) {
          update(r, v, bias_a, begin, end);
          continue;
        }
        for (std::size_t h = begin; h < end; ++h)
          if (row_free(store, b, h)) r[h] = r[h] * (r[h] > 0.0f ? alpha : beta) + v[h] + bias_a - uu[h];
      }
    });
  } else {
    // A packed row is decoded, updated and encoded again as a whole, because its new largest
    // magnitude sets the scale of all its codes.
    for_each_index(actions, shared, [&](std::size_t a) {
      packed::Scratch row(hands);
      store.read_regrets(b, a, row.span());
      update(row.data(), children[a].data(), bias[a], 0, hands);
      store.write_regrets(b, a, row.span());
    });
  }
}

}  // namespace plo
