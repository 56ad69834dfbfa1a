// Showdown shares at the end of a line: per hand against the other seats'
// reach (`equity`), and per next card for the whole seats (`runouts`).

#include <algorithm>
#include <cmath>

#include "core/eval.h"
#include "core/solver/parallel.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {

namespace {

constexpr int kMaxAttempts = 16;

// A reach sampler: the alias table over one seat's reach; none without reach.
struct Sampler {
  Alias table;
  bool live = false;

  explicit Sampler(std::span<const float> reach) {
    live = std::any_of(reach.begin(), reach.end(), [](float r) { return r > 0; });
    if (live) table = alias_table(reach);
  }
  std::size_t draw(std::uint64_t& state) const { return alias_draw(table.keep, table.alias, state); }
};

// Runouts of the equity are split into this many fixed groups, each with its
// own accumulators added in group order, so the sums do not depend on the
// number of threads.
constexpr std::size_t kEquityGroups = 8;

}  // namespace

Result<std::vector<std::vector<float>>> ThreeWaySolver::equity(std::span<const std::uint32_t> actions,
                                                               std::span<const Card> cards) const {
  Result<WalkedLine> walked = walk_line(actions, cards);
  if (!walked) return fail(walked.error());
  const WalkedLine& w = *walked;
  const std::vector<Card> board = board_of(w.cards);
  CardSet board_mask = 0;
  for (Card c : board) board_mask |= card_bit(c);
  std::vector<Card> live;
  for (int c = 0; c < 52; ++c)
    if (!(board_mask & card_bit(Card(c)))) live.push_back(Card(c));

  std::vector<std::vector<Card>> runs;
  int samples = 5;
  if (board.size() == 5) {
    runs.emplace_back();
    samples = 240;
  } else if (board.size() == 4) {
    for (Card c : live) runs.push_back({c});
    samples = std::max(5, 240 / static_cast<int>(runs.size()));
  } else {
    std::uint64_t state = std::uint64_t{actions.size()} ^ (std::uint64_t{cards.size()} * 256) ^ 0x5EEDE9ULL;
    for (int i = 0; i < 48; ++i) {
      const Card turn = live[splitmix64(state) % live.size()];
      Card river = live[splitmix64(state) % live.size()];
      while (river == turn) river = live[splitmix64(state) % live.size()];
      runs.push_back({turn, river});
    }
  }

  std::vector<Sampler> samplers;
  bool all_live = true;
  for (int s = 0; s < players; ++s) {
    samplers.emplace_back(w.reach[s]);
    all_live = all_live && samplers.back().live;
  }
  struct Acc {
    std::vector<std::vector<double>> sum;
    std::vector<std::vector<std::uint32_t>> count;
  };
  const std::size_t groups = std::min(kEquityGroups, runs.size());
  std::vector<Acc> acc(groups);
  if (all_live) {
    for_each_index(groups, true, [&](std::size_t g) {
      Acc& a = acc[g];
      a.sum.resize(players);
      a.count.resize(players);
      for (int s = 0; s < players; ++s) {
        a.sum[s].assign(hands[s].size(), 0.0);
        a.count[s].assign(hands[s].size(), 0);
      }
      std::array<std::vector<std::uint32_t>, 3> strength;
      for (std::size_t r = g * runs.size() / groups; r < (g + 1) * runs.size() / groups; ++r) {
        std::vector<Card> full = board;
        full.insert(full.end(), runs[r].begin(), runs[r].end());
        CardSet full_mask = 0;
        for (Card c : full) full_mask |= card_bit(c);
        const BoardEval eval = BoardEval::build(full);
        for (int s = 0; s < players; ++s) {
          const Hands& h = hands[s];
          strength[s].resize(h.size());
          for (std::size_t i = 0; i < h.size(); ++i)
            strength[s][i] = (h.masks[i] & full_mask) ? 0 : eval.hand_value(h.cards[i].data());
        }
        std::uint64_t state = ((r + 1) * 0x9E3779B97F4A7C15ULL) ^ 0xE0;
        for (int s = 0; s < players; ++s) {
          const Hands& h = hands[s];
          for (std::size_t i = 0; i < h.size(); ++i) {
            if (w.reach[s][i] == 0 || strength[s][i] == 0) continue;
            for (int k = 0; k < samples; ++k) {
              CardSet dead = h.masks[i] | full_mask;
              std::uint32_t best = 0;
              int holders = 0;
              bool dropped = false;
              for (int o = 0; o < players && !dropped; ++o) {
                if (o == s) continue;
                bool drawn = false;
                for (int attempt = 0; attempt < kMaxAttempts && !drawn; ++attempt) {
                  const std::size_t j = samplers[o].draw(state);
                  if (hands[o].masks[j] & dead) continue;
                  drawn = true;
                  dead |= hands[o].masks[j];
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
              if (dropped) continue;
              const std::uint32_t mine = strength[s][i];
              a.sum[s][i] += mine > best ? 1.0 : mine == best ? 1.0 / (holders + 1) : 0.0;
              ++a.count[s][i];
            }
          }
        }
      }
    });
  }
  std::vector<std::vector<float>> out(players);
  for (int s = 0; s < players; ++s) {
    out[s].assign(hands[s].size(), std::nanf(""));
    if (!all_live) continue;
    for (std::size_t i = 0; i < hands[s].size(); ++i) {
      double sum = 0;
      std::uint64_t count = 0;
      for (const Acc& a : acc) {
        sum += a.sum[s][i];
        count += a.count[s][i];
      }
      if (count > 0) out[s][i] = static_cast<float>(sum / static_cast<double>(count));
    }
  }
  return out;
}

Result<std::vector<RunoutRow>> ThreeWaySolver::runouts(std::span<const std::uint32_t> actions,
                                                       std::span<const Card> cards) const {
  Result<WalkedLine> walked = walk_line(actions, cards);
  if (!walked) return fail(walked.error());
  if (walked->cards.size() >= walked->deals) return fail(kNoCardDealt);
  const std::vector<Card> board = board_of(walked->cards);
  CardSet board_mask = 0;
  for (Card c : board) board_mask |= card_bit(c);
  std::vector<Card> next;
  for (int c = 0; c < 52; ++c)
    if (!(board_mask & card_bit(Card(c)))) next.push_back(Card(c));

  std::vector<RunoutRow> rows(next.size());
  std::vector<std::string> errors(next.size());
  for_each_index(next.size(), true, [&](std::size_t k) {
    const Card c = next[k];
    RunoutRow& row = rows[k];
    row.card = c;
    std::vector<Card> with(cards.begin(), cards.end());
    with.push_back(c);
    if (Result<NodeView> v = view(actions, with)) {
      const std::size_t n = v->reach.size();
      double total = 0;
      for (float r : v->reach) total += r;
      row.frequency.assign(v->labels.size(), 0.0);
      for (std::size_t a = 0; a < v->labels.size(); ++a) {
        double sum = 0;
        for (std::size_t h = 0; h < n; ++h) sum += double(v->reach[h]) * v->strategy[a * n + h];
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
      if (!samplers.back().live) return;
    }
    std::uint64_t state = (std::uint64_t{c} * 65536) ^ std::uint64_t{actions.size()} ^ 0xC0FFEEULL;
    std::vector<Card> base = board;
    base.push_back(c);
    CardSet base_mask = board_mask | card_bit(c);
    std::vector<Card> rest;
    for (int x = 0; x < 52; ++x)
      if (!(base_mask & card_bit(Card(x)))) rest.push_back(Card(x));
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
        for (int s = 0; s < players; ++s) holders += strength[s] == best;
        for (int s = 0; s < players; ++s)
          if (strength[s] == best) sum[s] += 1.0 / holders;
        ++done;
      }
    }
    if (done > 0)
      for (int s = 0; s < players; ++s) row.equity[s] = sum[s] / static_cast<double>(done);
  });
  for (const std::string& e : errors)
    if (!e.empty()) return fail(e);
  return rows;
}

}  // namespace plo::preflop::threeway
