// Lines of play from the root and what the solve says at their end.

#include <algorithm>
#include <cmath>

#include "core/eval.h"
#include "core/fatal.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {

namespace {

using multiway::GameKind;

// Largest pair value of a hand; 0 when it holds a dead card.
std::uint32_t score_of(const BoardEval& eval, const Hands& h, std::size_t i, CardSet dead) {
  // The caller decides what is dead: view passes only the turn and river, seats passes the whole
  // board.
  if (h.masks[i] & dead) return 0;
  return eval.hand_value(h.cards[i].data());
}

}  // namespace

// The arguments are positions in runout_data.live, not card numbers. The flop comes first and the
// rest keep their given order, so view can treat entries from index 3 on as turn and river.
std::vector<Card> ThreeWaySolver::board_of(std::span<const std::uint8_t> live_cards) const {
  std::vector<Card> board(runout_data.flop.begin(), runout_data.flop.end());
  for (std::uint8_t l : live_cards) {
    PLO_CHECK(l < kLive);
    board.push_back(runout_data.live[l]);
  }
  return board;
}

// Finds the table row that a hand plays from on a street. It is null when the street needs a card
// that was not given, or when the hand holds that card. The layout must stay the same as the one
// deal() writes into table_rows, or the views would read other cells than the walks fill.
std::optional<std::uint64_t> ThreeWaySolver::row(int seat, std::size_t hand, int street,
                                                 std::optional<std::uint8_t> turn,
                                                 std::optional<std::uint8_t> river) const {
  PLO_CHECK(seat >= 0 && seat < players && hand < hands[seat].size());
  PLO_CHECK((!turn || *turn < kLive) && (!river || *river < kLive));
  const Hands& h = hands[seat];
  const Runouts& r = runout_data;
  if (street == 1) return h.classes[hand];
  if (street == 2) {
    if (!turn || (h.masks[hand] & card_bit(r.live[*turn]))) return std::nullopt;
    // Each turn class owns a block of 9 * grades.turn rows and the bucket picks one inside it.
    // With grades.turn = 10, class 2 and bucket 5 give 2 * 90 + 5 = 185.
    return std::uint64_t{r.turn_class[*turn]} * (9ull * config.grades.turn) + r.turn[*turn].of(h.cards[hand].data()).first;
  }
  if (!turn || !river || (h.masks[hand] & (card_bit(r.live[*turn]) | card_bit(r.live[*river])))) return std::nullopt;
  // River buckets are looked up by the unordered pair, smaller index first, while runout_id is
  // indexed with the turn first. Swapping the two cards therefore reaches the same buckets but a
  // separate runout_id entry.
  const int lo = std::min(*turn, *river), hi = std::max(*turn, *river);
  const StreetBuckets& b = r.river[lo * kLive + hi];
  if (b.values.empty()) fatal("two different cards");
  return std::uint64_t{r.runout_id[*turn * kLive + *river]} * (2ull * config.grades.river) + b.of(h.cards[hand].data()).first;
}

// Normalises the accumulated sums. Where nothing has accumulated yet it falls back to the positive
// regrets, and to a uniform split if there are none: regrets 3, -1, 1 give 0.75, 0, 0.25.
void ThreeWaySolver::average_at(std::uint64_t offset, std::span<float> out) const {
  const std::size_t n = out.size();
  float total = 0;
  for (std::size_t i = 0; i < n; ++i) total += sums.get(offset + i);
  if (total > 0) {
    for (std::size_t i = 0; i < n; ++i) out[i] = sums.get(offset + i) / total;
    return;
  }
  float positive = 0;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = std::max(regrets.get(offset + i), 0.0f);
    positive += out[i];
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = positive > 0 ? out[i] / positive : 1.0f / static_cast<float>(n);
}

void ThreeWaySolver::average(std::uint32_t node, std::uint64_t row_index, std::span<float> out) const {
  PLO_CHECK(node < steps.size());
  const Step& n = steps[node];
  PLO_CHECK(n.kind == StepKind::decision && out.size() == n.actions && row_index < rows_of(n.street, n.seat));
  // Lock rows are indexed by flop class, which equals row_index only on street 1. A NaN in a row's
  // first slot marks a class the lock leaves free, and that class gets the learned average.
  if (n.lock != kNone && n.street == 1) {
    const float* q = &locks[n.lock].rows[row_index * n.actions];
    if (!std::isnan(q[0])) {
      std::copy(q, q + n.actions, out.begin());
      return;
    }
  }
  average_at(n.start + row_index * n.stride, out);
}

// Replays a line from the root and multiplies each acting seat's reach by the average probability
// of the action taken. Bad cards or actions come back as failures. In the result, cards holds live
// indexes and deals counts the street ends passed, whether or not a card was given for them.
Result<WalkedLine> ThreeWaySolver::walk_line(std::span<const std::uint32_t> actions, std::span<const Card> cards) const {
  WalkedLine w;
  for (Card c : cards) {
    if (c >= 52) return fail(kNoCard);
    const std::uint8_t l = runout_data.live_index[c];
    // 255 marks a card that has no live index; it is reported with the same error as a repeated
    // card.
    if (l == 255 || std::find(w.cards.begin(), w.cards.end(), l) != w.cards.end()) return fail(kCardTwice);
    w.cards.push_back(l);
  }
  // Only a turn and a river exist; a third card would make a six-card board.
  if (w.cards.size() > 2) return fail(kTooManyCards);
  std::optional<std::uint8_t> turn, river;
  if (!w.cards.empty()) turn = w.cards[0];
  if (w.cards.size() > 1) river = w.cards[1];
  w.reach.resize(players);
  // Reach starts at the hand's starting weight, so it ends as weight times the seat's own action
  // probabilities.
  for (int s = 0; s < players; ++s) w.reach[s] = hands[s].weights;
  std::uint32_t node = 0;
  std::array<float, kMaxActions> p{};
  for (std::uint32_t a : actions) {
    const multiway::GameNode& g = game.nodes[node];
    switch (g.kind) {
      case GameKind::kDecision: {
        const Step& st = steps[node];
        if (a >= st.actions || a >= g.children.size()) return fail(kNoLine);
        std::vector<float>& reach = w.reach[st.seat];
        for (std::size_t h = 0; h < reach.size(); ++h) {
          if (reach[h] == 0) continue;
          const std::optional<std::uint64_t> r = row(st.seat, h, st.street, turn, river);
          // No row means that the hand is blocked or that the street's card was not given, so it
          // cannot have taken this action.
          if (!r) {
            reach[h] = 0;
            continue;
          }
          average(node, *r, std::span<float>(p.data(), st.actions));
          reach[h] *= p[a];
        }
        node = g.children[a];
        break;
      }
      // A street end uses up one entry of actions as well, as an index into its children.
      case GameKind::kStreetEnd:
        if (a >= g.children.size()) return fail(kNoLine);
        ++w.deals;
        node = g.children[a];
        break;
      default:
        return fail(kLineEnded);
    }
  }
  // Street ends left at the end of the line are passed through their first child, so the walk
  // stops on a decision or a finished hand. Counting them in deals lets view notice a card that
  // has yet to be picked.
  while (game.nodes[node].kind == GameKind::kStreetEnd) {
    node = game.nodes[node].children.at(0);
    ++w.deals;
  }
  w.node = node;
  CardSet dead = 0;
  // The loop above only drops blocked hands of seats that acted after the card came. This pass
  // covers the other seats, and cards given ahead of the street reached.
  for (std::uint8_t l : w.cards) dead |= card_bit(runout_data.live[l]);
  for (int s = 0; s < players; ++s)
    for (std::size_t h = 0; h < hands[s].size(); ++h)
      if (hands[s].masks[h] & dead) w.reach[s][h] = 0;
  return w;
}

// These sizes must cover every index row() can return: 441 is 49 turn classes of 9 rows, and 4802
// or 400 is 2401 or 200 runout ids of 2 rows, each times the street's grades.
std::uint64_t ThreeWaySolver::rows_of(int street, int seat) const {
  if (street == 1) return hands[seat].class_count();
  if (street == 2) return 441ull * config.grades.turn;
  return (config.grades.every_river ? 4802ull : 400ull) * config.grades.river;
}

// Unpacks the pair that fold_value stores: mean in the low 32 bits, weight in the high 32. When
// seen comes back false the cell has no weight and the returned number means nothing.
float ThreeWaySolver::value_mean(std::uint32_t node, int seat, std::uint32_t cls, bool& seen) const {
  const std::uint64_t cell = values.load(steps[node].value_offset + value_bases[seat] + cls);
  const float mean = std::bit_cast<float>(static_cast<std::uint32_t>(cell));
  const float weight = std::bit_cast<float>(static_cast<std::uint32_t>(cell >> 32));
  seen = weight > 0;
  return mean + starting_share;
}

Result<NodeView> ThreeWaySolver::view(std::span<const std::uint32_t> actions, std::span<const Card> cards) const {
  Result<WalkedLine> walked = walk_line(actions, cards);
  if (!walked) return fail(walked.error());
  const WalkedLine& w = *walked;
  const multiway::GameNode& g = game.nodes[w.node];
  if (g.kind != GameKind::kDecision) return fail(kNotDecision);
  const Step& st = steps[w.node];
  // A line that has run into the turn with no card given has deals 1 against 0 cards and asks for
  // a turn. Extra cards are accepted.
  if (w.deals > w.cards.size()) return fail(st.street == 2 ? kPickTurn : kPickRiver);
  NodeView v;
  v.seat = st.seat;
  v.street = st.street;
  const Hands& h = hands[st.seat];
  const std::size_t n = h.size(), k = st.actions;
  std::optional<std::uint8_t> turn, river;
  if (!w.cards.empty()) turn = w.cards[0];
  if (w.cards.size() > 1) river = w.cards[1];
  // Stored action by action: hand i under action a sits at a * n + i. Hands without a row keep 0
  // throughout.
  v.strategy.assign(k * n, 0.0f);
  std::array<float, kMaxActions> p{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<std::uint64_t> r = row(st.seat, i, st.street, turn, river);
    if (!r) continue;
    average(w.node, *r, std::span<float>(p.data(), k));
    for (std::size_t a = 0; a < k; ++a) v.strategy[a * n + i] = p[a];
  }
  // NaN stands for no value. The walks fold values in at street 1 decisions only, so later streets
  // stay NaN.
  v.values.assign(n, std::nanf(""));
  if (st.street == 1)
    for (std::size_t i = 0; i < n; ++i) {
      bool seen = false;
      const float m = value_mean(w.node, st.seat, h.classes[i], seen);
      if (seen) v.values[i] = m;
    }
  for (std::size_t a = 0; a < k; ++a) {
    v.labels.push_back(multiway::label(g, a));
    std::uint32_t child = g.children[a];
    const GameKind kind = game.nodes[child].kind;
    // Looks past the deal: "card" if a decision follows it, "showdown" if the board simply runs
    // out.
    if (kind == GameKind::kStreetEnd) {
      while (game.nodes[child].kind == GameKind::kStreetEnd) child = game.nodes[child].children.at(0);
      v.children.push_back(game.nodes[child].kind == GameKind::kDecision ? "card" : "showdown");
    } else {
      v.children.push_back(kind == GameKind::kDecision ? "decision" : kind == GameKind::kFold ? "fold" : "showdown");
    }
  }
  for (int s = 0; s < players; ++s) {
    v.commit.push_back(g.commit[s]);
    double sum = 0;
    for (float x : w.reach[s]) sum += x;
    v.seat_reach.push_back(sum);
  }
  v.reach = w.reach[st.seat];
  std::vector<Card> board = board_of(w.cards);
  board.resize(std::min<std::size_t>(board.size(), 5));
  const BoardEval eval = BoardEval::build(board);
  CardSet dead = 0;
  for (std::size_t c = 3; c < board.size(); ++c) dead |= card_bit(board[c]);
  v.scores.resize(n);
  for (std::size_t i = 0; i < n; ++i) v.scores[i] = score_of(eval, h, i, dead);
  v.nuts = *std::max_element(eval.values.begin(), eval.values.end());
  v.locked = locked_at(w.node);
  return v;
}

// Accepts any node a line can end on, finished hands included, and reports all seats rather than
// just the one to act. Values appear only at flop decisions, where every seat has its own block of
// cells through value_bases.
Result<std::vector<SeatFigures>> ThreeWaySolver::seats(std::span<const std::uint32_t> actions,
                                                       std::span<const Card> cards) const {
  Result<WalkedLine> walked = walk_line(actions, cards);
  if (!walked) return fail(walked.error());
  const WalkedLine& w = *walked;
  const std::vector<Card> board = board_of(w.cards);
  const BoardEval eval = BoardEval::build(board);
  CardSet dead = 0;
  for (Card c : board) dead |= card_bit(c);
  const bool flop_decision = flop_position[w.node] != kNone;
  std::vector<SeatFigures> out(players);
  for (int s = 0; s < players; ++s) {
    const Hands& h = hands[s];
    SeatFigures& f = out[s];
    f.reach = w.reach[s];
    f.scores.resize(h.size());
    f.values.assign(h.size(), std::nanf(""));
    for (std::size_t i = 0; i < h.size(); ++i) {
      f.scores[i] = score_of(eval, h, i, dead);
      if (!flop_decision) continue;
      bool seen = false;
      const float m = value_mean(w.node, s, h.classes[i], seen);
      if (seen) f.values[i] = m;
    }
  }
  return out;
}

}  // namespace plo::preflop::threeway
