// Showdown shares at the end of a line: per hand against the other seats'
// reach (`equity`), and per next card for the whole seats (`runouts`).

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/eval.h"
#include "core/solver/parallel.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {

namespace {

// Limits the redraws for one seat whose hand shares a card with the board or a hand already drawn.
// After 16 clashes the whole deal is given up, so ranges that block each other cannot loop
// forever.
constexpr int kMaxAttempts = 16;

// A reach sampler: the alias table over one seat's reach; none without reach.
struct Sampler {
  Alias table;
  bool live = false;

  explicit Sampler(std::span<const float> reach) {
    // alias_table divides by the total weight, so a reach of zeros must not get there. Without a
    // table keep is empty and draw would take a remainder by zero, so callers check live first.
    live = std::any_of(reach.begin(), reach.end(), [](float r) { return r > 0; });
    if (live) table = alias_table(reach);
  }
  std::size_t draw(std::uint64_t& state) const { return alias_draw(table.keep, table.alias, state); }
};

// Hands of one seat handled by one task of a run-out.
constexpr std::size_t kHandChunk = 512;

}  // namespace

// Picks the run-outs by how much of the board is known, then copies what the job needs. A full
// board gets one empty run-out with 240 deals per hand, a turn board its 48 live cards with 240 /
// 48 = 5 deals each, and a flop 48 random pairs with 5 each, so a hand gets up to 240 deals either
// way.
Result<EquityJob> ThreeWaySolver::equity_job(std::span<const std::uint32_t> actions,
                                             std::span<const Card> cards) const {
  Result<WalkedLine> walked = walk_line(actions, cards);
  if (!walked) return fail(walked.error());
  WalkedLine& w = *walked;
  EquityJob job;
  job.players = players;
  job.board = board_of(w.cards);
  CardSet board_mask = 0;
  for (Card c : job.board) board_mask |= card_bit(c);
  std::vector<Card> live;
  for (int c = 0; c < 52; ++c)
    if (!(board_mask & card_bit(Card(c)))) live.push_back(Card(c));

  job.samples = 5;
  if (job.board.size() == 5) {
    job.runs.emplace_back();
    job.samples = 240;
  } else if (job.board.size() == 4) {
    for (Card c : live) job.runs.push_back({c});
    job.samples = std::max(5, 240 / static_cast<int>(job.runs.size()));
  } else {
    // The seed depends only on how many actions and cards the line has, so asking again for the
    // same line gives the same run-outs.
    std::uint64_t state = std::uint64_t{actions.size()} ^ (std::uint64_t{cards.size()} * 256) ^ 0x5EEDE9ULL;
    for (int i = 0; i < 48; ++i) {
      const Card turn = live[splitmix64(state) % live.size()];
      // Both cards come from one list, so the river is redrawn until it differs from the turn.
      // Whole pairs may still repeat among the 48.
      Card river = live[splitmix64(state) % live.size()];
      while (river == turn) river = live[splitmix64(state) % live.size()];
      job.runs.push_back({turn, river});
    }
  }

  job.all_live = true;
  for (int s = 0; s < players; ++s) {
    const Hands& h = hands[s];
    job.cards.push_back(h.cards);
    job.masks.push_back(h.masks);
    const bool live_seat = std::any_of(w.reach[s].begin(), w.reach[s].end(), [](float r) { return r > 0; });
    // A seat without reach gets an empty table. It also clears all_live, which makes pieces()
    // zero, so step never draws from that table.
    job.draws.push_back(live_seat ? alias_table(w.reach[s]) : Alias{});
    job.all_live = job.all_live && live_seat;
    job.tally.emplace_back(h.size(), std::array<std::uint32_t, 4>{});
  }
  // Moved only here, because the loop above still reads each seat's reach.
  job.reach = std::move(w.reach);
  return job;
}

// Works in two parallel passes: the first rates every hand of every seat on the full board, the
// second deals opponents and compares. They cannot be merged, since a task of the second pass
// reads the strengths of other seats' hands.
void EquityJob::step() {
  if (done()) return;
  const std::size_t r = next;
  std::vector<Card> full = board;
  full.insert(full.end(), runs[r].begin(), runs[r].end());
  CardSet full_mask = 0;
  for (Card c : full) full_mask |= card_bit(c);
  const BoardEval eval = BoardEval::build(full);

  // Tasks: every seat's hands in chunks; each task writes only its own hands.
  std::vector<std::pair<int, std::size_t>> tasks;
  for (int s = 0; s < players; ++s)
    for (std::size_t i = 0; i < cards[s].size(); i += kHandChunk) tasks.emplace_back(s, i);

  std::vector<std::vector<std::uint32_t>> strength(players);
  for (int s = 0; s < players; ++s) strength[s].resize(cards[s].size());
  for_each_index(tasks.size(), true, [&](std::size_t t) {
    const auto [s, from] = tasks[t];
    const std::size_t to = std::min(from + kHandChunk, cards[s].size());
    for (std::size_t i = from; i < to; ++i)
      strength[s][i] = (masks[s][i] & full_mask) ? 0 : eval.hand_value(cards[s][i].data());
  });

  for_each_index(tasks.size(), true, [&](std::size_t t) {
    const auto [s, from] = tasks[t];
    const std::size_t to = std::min(from + kHandChunk, cards[s].size());
    for (std::size_t i = from; i < to; ++i) {
      if (reach[s][i] == 0 || strength[s][i] == 0) continue;
      // Each hand of each run-out draws from its own stream: the split into tasks changes nothing.
      std::uint64_t state = ((r + 1) * 0x9E3779B97F4A7C15ULL) ^ (std::uint64_t(s) << 56) ^
                            ((i + 1) * 0xBF58476D1CE4E5B9ULL) ^ 0xE0;
      std::array<std::uint32_t, 4>& cell = tally[s][i];
      for (int k = 0; k < samples; ++k) {
        // Starts from the hand's own cards and the board, then grows with each opponent's hand, so
        // no card is dealt twice within one deal.
        CardSet dead = masks[s][i] | full_mask;
        std::uint32_t best = 0;
        // Counts only the opponents that hold the best opposing strength, not the hand being
        // rated.
        int holders = 0;
        bool dropped = false;
        for (int o = 0; o < players && !dropped; ++o) {
          if (o == s) continue;
          bool drawn = false;
          for (int attempt = 0; attempt < kMaxAttempts && !drawn; ++attempt) {
            const std::size_t j = alias_draw(draws[o].keep, draws[o].alias, state);
            // A clash costs one attempt and draws again from the seat's whole reach.
            if (masks[o][j] & dead) continue;
            drawn = true;
            dead |= masks[o][j];
            const std::uint32_t v = strength[o][j];
            if (v > best) {
              best = v;
              holders = 1;
            } else if (v == best) {
              ++holders;
            }
          }
          dropped = !drawn;
        }
        // A deal without a hand for every seat counts nowhere, not even in the showdown total that
        // result divides by.
        if (dropped) continue;
        const std::uint32_t mine = strength[s][i];
        // One opponent at the same strength makes a two-way split (cell 1), two make a three-way
        // split (cell 2). A loss shows only in cell 3, the count of showdowns.
        if (mine > best) ++cell[0];
        else if (mine == best) ++cell[holders == 1 ? 1 : 2];
        ++cell[3];
      }
    }
  });
  // Moves on only once both passes are complete; the run-out's index is also part of the random
  // streams above.
  ++next;
}

std::vector<std::vector<float>> EquityJob::result() const {
  std::vector<std::vector<float>> out(players);
  for (int s = 0; s < players; ++s) {
    out[s].assign(cards[s].size(), std::nanf(""));
    // With a seat missing no showdown can be dealt, so every hand keeps its NaN.
    if (!all_live) continue;
    for (std::size_t i = 0; i < cards[s].size(); ++i) {
      const std::array<std::uint32_t, 4>& c = tally[s][i];
      if (c[3] == 0) continue;
      // Sixths keep the two- and three-way splits whole: one division per hand.
      const std::uint64_t sixths = 6 * std::uint64_t{c[0]} + 3 * std::uint64_t{c[1]} + 2 * std::uint64_t{c[2]};
      // With 10 pots won alone, 4 split two ways and 3 split three ways in 30 showdowns, sixths is
      // 60 + 12 + 6 = 78, and 78 / 180 gives 0.433.
      out[s][i] = static_cast<float>(static_cast<double>(sixths) / (6.0 * static_cast<double>(c[3])));
    }
  }
  return out;
}

// Runs every piece of the job in one call. When some seat has no reach the job is done at once and
// the answer is NaN throughout.
Result<std::vector<std::vector<float>>> ThreeWaySolver::equity(std::span<const std::uint32_t> actions,
                                                               std::span<const Card> cards) const {
  Result<EquityJob> job = equity_job(actions, cards);
  if (!job) return fail(job.error());
  while (!job->done()) job->step();
  return job->result();
}

Result<std::vector<RunoutRow>> ThreeWaySolver::runouts(std::span<const std::uint32_t> actions,
                                                       std::span<const Card> cards) const {
  Result<WalkedLine> walked = walk_line(actions, cards);
  if (!walked) return fail(walked.error());
  // The line must be waiting for a card: with as many cards given as it deals, there is no next
  // card to report on.
  if (walked->cards.size() >= walked->deals) return fail(kNoCardDealt);
  const std::vector<Card> board = board_of(walked->cards);
  CardSet board_mask = 0;
  for (Card c : board) board_mask |= card_bit(c);
  std::vector<Card> next;
  for (int c = 0; c < 52; ++c)
    if (!(board_mask & card_bit(Card(c)))) next.push_back(Card(c));

  // One slot per card lets the parallel tasks write their rows and errors without sharing
  // anything.
  std::vector<RunoutRow> rows(next.size());
  std::vector<std::string> errors(next.size());
  for_each_index(next.size(), true, [&](std::size_t k) {
    const Card c = next[k];
    RunoutRow& row = rows[k];
    row.card = c;
    std::vector<Card> with(cards.begin(), cards.end());
    with.push_back(c);
    // A view that fails, such as for a line that does not end at a decision, only leaves the
    // frequencies empty; the equity below is still worked out.
    if (Result<NodeView> v = view(actions, with)) {
      const std::size_t n = v->reach.size();
      double total = 0;
      for (float r : v->reach) total += r;
      row.frequency.assign(v->labels.size(), 0.0);
      for (std::size_t a = 0; a < v->labels.size(); ++a) {
        double sum = 0;
        // The strategy is action-major, so action a's entries start at a * n.
        for (std::size_t h = 0; h < n; ++h) sum += double(v->reach[h]) * v->strategy[a * n + h];
        // The floor turns a seat without reach into frequencies of 0 instead of a division by
        // zero.
        row.frequency[a] = sum / std::max(total, 1e-12);
      }
    }
    Result<WalkedLine> after = walk_line(actions, with);
    if (!after) {
      errors[k] = after.error();
      return;
    }
    row.equity.assign(players, std::nan(""));
    std::vector<Sampler> samplers;
    for (int s = 0; s < players; ++s) {
      samplers.emplace_back(after->reach[s]);
      // Leaves the row's equity at NaN, while its frequencies stay filled in.
      if (!samplers.back().live) return;
    }
    // The card is part of the seed, so a row does not depend on which thread works it out or when.
    std::uint64_t state = (std::uint64_t{c} * 65536) ^ std::uint64_t{actions.size()} ^ 0xC0FFEEULL;
    std::vector<Card> base = board;
    base.push_back(c);
    CardSet base_mask = board_mask | card_bit(c);
    std::vector<Card> rest;
    for (int x = 0; x < 52; ++x)
      if (!(base_mask & card_bit(Card(x)))) rest.push_back(Card(x));
    // Both cases try 6,000 deals: one full board with 6,000, or 12 random rivers with 500 each.
    const int completions = base.size() == 5 ? 1 : 12;
    const int samples = base.size() == 5 ? 6000 : 500;
    std::array<double, 3> sum{};
    std::uint64_t done = 0;
    for (int m = 0; m < completions; ++m) {
      std::vector<Card> full = base;
      CardSet mask = base_mask;
      while (full.size() < 5) {
        const Card x = rest[splitmix64(state) % rest.size()];
        if (mask & card_bit(x)) continue;
        full.push_back(x);
        mask |= card_bit(x);
      }
      const BoardEval eval = BoardEval::build(full);
      for (int k2 = 0; k2 < samples; ++k2) {
        CardSet dead = mask;
        std::array<std::uint32_t, 3> strength{};
        bool dropped = false;
        for (int s = 0; s < players && !dropped; ++s) {
          bool drawn = false;
          for (int attempt = 0; attempt < kMaxAttempts && !drawn; ++attempt) {
            const std::size_t j = samplers[s].draw(state);
            // Here all seats are drawn from their reach in seat order, and each must avoid the
            // board and the seats before it.
            if (hands[s].masks[j] & dead) continue;
            drawn = true;
            dead |= hands[s].masks[j];
            strength[s] = eval.hand_value(hands[s].cards[j].data());
          }
          dropped = !drawn;
        }
        if (dropped) continue;
        const std::uint32_t best = *std::max_element(strength.begin(), strength.begin() + players);
        int holders = 0;
        // The winners share one pot: two tied seats add 0.5 each, so every counted deal adds 1
        // over all seats.
        for (int s = 0; s < players; ++s) holders += strength[s] == best;
        for (int s = 0; s < players; ++s)
          if (strength[s] == best) sum[s] += 1.0 / holders;
        ++done;
      }
    }
    // If every deal was dropped the equities stay NaN.
    if (done > 0)
      for (int s = 0; s < players; ++s) row.equity[s] = sum[s] / static_cast<double>(done);
  });
  // Read in card order after the parallel part, so the error returned does not depend on thread
  // timing.
  for (const std::string& e : errors)
    if (!e.empty()) return fail(e);
  return rows;
}

}  // namespace plo::preflop::threeway
