// The run-out report: one task per dealable card on the pool, each locating
// the node after its card and measuring it there. Only reads the game (the
// lazy turn buckets and the view's turn-deal cache have their own locks).

#include "core/solver/reports/runouts.h"

#include <limits>
#include <optional>

#include <tbb/task_arena.h>

#include "core/solver/game.h"
#include "core/solver/parallel.h"
#include "core/solver/reports/summary.h"

namespace plo {

Result<RunoutRow> Game::runout_row(std::span<const PathStep> path, Card card, bool river) const {
  std::vector<PathStep> after(path.begin(), path.end());
  after.push_back(PathStep::card(card));
  // Values only where they cost one river subtree: before the river they
  // would need every later card walked.
  auto located = locate_with(after, river);
  if (!located) return fail(located.error());
  const NodeView& view = *located;

  std::array<std::vector<float>, 2> mass;
  for (int p = 0; p < 2; ++p) {
    if (river) {
      mass[p] = view.mass[p];
    } else {
      mass[p].assign(ranges[p].size(), 0.0f);
      fold_values(static_cast<std::uint64_t>(p), view.reach[1 - p], 1.0, mass[p]);
    }
  }

  // The cards are the report's parallel work; a card's completions run on
  // its own thread, so that only one chunk's sums per card are alive.
  auto equities = equity(after, false);
  if (!equities) return fail(equities.error());

  RunoutRow row;
  row.card = card;
  row.frequency = range_frequencies(view);
  for (int p = 0; p < 2; ++p) {
    row.equity[p] = weighted_mean((*equities)[p], mass[p], view.reach[p]);
    row.ev[p] = river ? weighted_mean(view.ev[p], mass[p], view.reach[p]) : std::numeric_limits<float>::quiet_NaN();
  }
  return row;
}

Result<RunoutReport> Game::runouts(std::span<const PathStep> path) const {
  std::vector<Card> dealable;
  bool river = false;
  {
    auto located = locate_with(path, false);
    if (!located) return fail(located.error());
    if (located->kind != NodeKind::kChance) return fail(kNoCardDealt);
    CardSet on_board = 0;
    for (Card c : located->board) on_board |= card_bit(c);
    for (int c = 0; c < kCardCount; ++c)
      if (!(on_board & card_bit(static_cast<Card>(c)))) dealable.push_back(static_cast<Card>(c));
    river = located->board.size() == 4;
    // Every turn card's buckets first, one builder per card: a builder runs
    // on one thread and waits on nothing, so the tasks below, which would
    // otherwise queue on a cell's lock while its builder works, find them
    // ready.
    if (located->board.size() == 3 && abstraction) {
      const BucketSource source = bucket_source();
      for_each_index(dealable.size(), true, [&](std::size_t i) { turn_buckets(source, dealable[i]); });
    }
  }
  if (dealable.empty()) fatal("a chance node with no card to deal");

  // Each card lands in its own slot, so the report is the same for any
  // thread count, and the first failure in card order decides the message.
  // A card's value walks share their work over the pool; the task is
  // isolated so that a thread waiting for that work takes no other card's
  // task meanwhile: otherwise threads stack card upon card, each holding its
  // full-range buffers.
  std::vector<std::optional<Result<RunoutRow>>> results(dealable.size());
  for_each_index(dealable.size(), true, [&](std::size_t i) {
    tbb::this_task_arena::isolate([&] { results[i].emplace(runout_row(path, dealable[i], river)); });
  });

  RunoutReport report;
  report.rows.reserve(results.size());
  for (std::optional<Result<RunoutRow>>& r : results) {
    if (!*r) return fail(r->error());
    report.rows.push_back(std::move(*r).value());
  }
  std::vector<PathStep> lowest(path.begin(), path.end());
  lowest.push_back(PathStep::card(dealable.front()));
  auto view = locate_with(lowest, false);
  if (!view) return fail(view.error());
  report.view = std::move(view).value();
  return report;
}

}  // namespace plo
