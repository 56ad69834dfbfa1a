// Play profiles: the profile rule on one decision's frequencies, its JSON
// form, the reading of a player's range play, and the installation of a
// profile as aims on that player's decisions.

#include "core/solver/steering/profile.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include <tbb/parallel_for.h>

#include "core/solver/frames.h"
#include "core/solver/game.h"

namespace plo {

namespace {

// Stands for "no reading". apply_profile fills a base with it first, so blocks the walk never
// recorded can be told from real frequencies, zero included.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Both ends are allowed, so 0 and hi pass; a NaN or an infinity is refused.
bool within(float x, float hi) { return std::isfinite(x) && x >= 0.0f && x <= hi; }

}  // namespace

bool Profile::valid() const {
  return within(fold, 10) && within(raise, 10) && within(bet, 10) && within(bet_min, 1) && within(raise_min, 1);
}

std::vector<float> Profile::apply(std::span<const Action> actions, std::span<const float> f) const {
  std::vector<float> out(f.begin(), f.end());
  const std::size_t n = std::min(actions.size(), f.size());
  const auto has = [&](ActionKind kind) {
    for (const Action& a : actions)
      if (a.kind == kind) return true;
    return false;
  };
  const auto total = [&](ActionKind kind) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
      if (actions[i].kind == kind) sum += f[i];
    return sum;
  };
  // At least 1, so the division in spread holds even when no action is of that kind.
  const auto count = [&](ActionKind kind) {
    std::size_t c = 0;
    for (std::size_t i = 0; i < n; ++i) c += actions[i].kind == kind;
    return std::max<std::size_t>(c, 1);
  };
  // Scales the frequencies of one kind to `share` in all, or spreads it
  // evenly when the kind was never played.
  const auto spread = [&](ActionKind kind, float played, float share) {
    // Raises of 0.1 and 0.3 brought to a share of 0.6 are scaled by 1.5 to 0.15 and 0.45, keeping
    // their ratio. Two raises never played, with a share of 0.2, get 0.1 each.
    const float each = share / static_cast<float>(count(kind));
    for (std::size_t i = 0; i < n; ++i)
      if (actions[i].kind == kind) out[i] = played > 0.0f ? f[i] * (share / played) : each;
  };
  // Writes one action at most; without an action of this kind nothing changes.
  const auto set_first = [&](ActionKind kind, float value) {
    for (std::size_t i = 0; i < n; ++i)
      if (actions[i].kind == kind) {
        out[i] = value;
        return;
      }
  };

  if (has(ActionKind::kFold)) {
    float folds = fold * total(ActionKind::kFold);
    const float raised = total(ActionKind::kRaise);
    float raises = raise * raised;
    // The minimum counts only where a raise exists; otherwise it would take frequency from the
    // call with no action to receive it.
    if (has(ActionKind::kRaise) && raise_min > raises) raises = raise_min;  // a NaN minimum is ignored
    // Too much was asked for, so both shrink in proportion and nothing is left for the call: folds
    // of 1.0 and raises of 0.25 become 0.8 and 0.2.
    if (folds + raises > 1.0f) {
      const float scale = folds + raises;
      folds /= scale;
      raises /= scale;
    }
    set_first(ActionKind::kFold, std::max(folds, 0.0f));
    spread(ActionKind::kRaise, raised, raises);
    // The floor at zero absorbs rounding when folds and raises already fill the whole.
    set_first(ActionKind::kCall, std::max(1.0f - folds - raises, 0.0f));
    return out;
  }
  const float bets_played = total(ActionKind::kBet);
  float bets = bet * bets_played;
  if (has(ActionKind::kBet) && bet_min > bets) bets = bet_min;
  // Bets are the only kind scaled here, so a cap is enough: 0.4 played with factor 3 gives 1.2,
  // cut to 1, and the check gets 0.
  bets = std::min(bets, 1.0f);
  spread(ActionKind::kBet, bets_played, bets);
  set_first(ActionKind::kCheck, std::max(1.0f - bets, 0.0f));
  return out;
}

Status read(const json::Value& v, Profile& out) {
  Profile p;
  // The required factors do not keep their default of 1. Everything is read into `p`, so `out` is
  // untouched when reading fails.
  p.fold = p.raise = p.bet = 0;
  // The order is shared by the array form and by kNames; the two lists must be changed together.
  float* fields[5] = {&p.fold, &p.raise, &p.bet, &p.bet_min, &p.raise_min};
  if (v.kind == json::Kind::array) {
    // Elements are read before the length is judged, so a bad element is reported ahead of a wrong
    // count. Those past the fifth are not read.
    for (std::size_t i = 0; i < v.items.size() && i < 5; ++i)
      if (Status st = json::read(v.items[i], *fields[i]); !st) return st;
    if (v.items.size() < 3) return json::invalid_length(v, "struct Profile with 5 elements");
    if (v.items.size() > 5) return json::invalid_length(v, "fewer elements in array");
    out = p;
    return ok();
  }
  constexpr std::string_view kNames[5] = {"fold", "raise", "bet", "betMin", "raiseMin"};
  Status st = json::read_object(v, "struct Profile", {kNames[0], kNames[1], kNames[2], kNames[3], kNames[4]},
                                {kNames[0], kNames[1], kNames[2]},
                                [&](std::string_view key, const json::Value& value) {
                                  // The search has no end test and relies on the key being one of
                                  // kNames, the same names handed to read_object.
                                  std::size_t i = 0;
                                  while (kNames[i] != key) ++i;
                                  return json::read(value, *fields[i]);
                                });
  if (!st) return st;
  out = p;
  return ok();
}

// Checks the form only; the ranges of the numbers are left to Profile::valid, which apply_profile
// calls.
Result<std::optional<Profile>> read_profile(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  std::optional<Profile> profile;
  if (Status st = json::read(*doc, profile); !st) return fail(st.error());
  return profile;
}

namespace {

// Added up in double, since a float sum over a long list of small weights would lose precision.
double total_of(std::span<const float> xs) {
  double sum = 0.0;
  for (float x : xs) sum += x;
  return sum;
}

// The walk of `Game::read_play`. It appends every visit of a decision of the
// player; the caller keeps the first record of each (node, block).
struct PlayReader {
  const Game& game;
  int player;
  std::array<double, 2> range_total;  // own, opponent

  // `own` and `opp` hold each hand's reach before this node acts. A decision multiplies only the
  // acting player's vector by the strategy, and a deal clears blocked hands from both.
  void read(std::uint64_t n, const WalkContext& context, std::span<const float> own, std::span<const float> opp,
            std::vector<Seen>& seen) const {
    const Node& node = game.tree.nodes[n];
    if (node.kind == NodeKind::kFold || node.kind == NodeKind::kShowdown) return;
    if (node.kind == NodeKind::kChance) {
      // An abstracted game is read only up to its first deal.
      if (game.abstracted()) return;
      std::vector<Card> cards;
      for (int c = 0; c < kCardCount; ++c)
        if (!(context.dead & card_bit(static_cast<Card>(c)))) cards.push_back(static_cast<Card>(c));
      // One task per dealt card, each with its own records, joined in card
      // order: the records and their order are those of a walk on one
      // thread, whatever the pool does. Full-range turn spots spend nearly
      // all of the reading below this node.
      std::vector<std::vector<Seen>> per_card(cards.size());
      tbb::parallel_for(std::size_t{0}, cards.size(), [&](std::size_t i) {
        const Card card = cards[i];
        const Frames dealt(2);
        std::vector<float>& own_dealt = dealt.vector(0);
        std::vector<float>& opp_dealt = dealt.vector(1);
        own_dealt.assign(own.begin(), own.end());
        opp_dealt.assign(opp.begin(), opp.end());
        // A hand containing the dealt card can no longer be held, so its reach drops to zero for
        // both players.
        for (std::uint32_t h : game.holders[player][card]) own_dealt[h] = 0.0f;
        for (std::uint32_t h : game.holders[1 - player][card]) opp_dealt[h] = 0.0f;
        // One child serves all cards; the context tells which card was dealt.
        read(node.children[0], game.deal(context, card), own_dealt, opp_dealt, per_card[i]);
      });
      for (std::vector<Seen>& rows : per_card)
        for (Seen& row : rows) seen.push_back(std::move(row));
      return;
    }
    if (!game.stores[n]) fatal("decision store");
    const Store& store = *game.stores[n];
    const std::size_t actions = node.actions.size();
    // Vectors from the thread's frame stacks: a full-range spot reads
    // hundreds of decisions of a few MB each, and fresh allocations would
    // cost more in page faults and zeroing than the reading itself.
    const Frames strategy(1, FrameKind::strategies);
    const Frames reach(1);
    std::vector<float>& s = strategy.vector(0);
    std::vector<float>& next = reach.vector(0);
    if (node.player == player) {
      if (store.bucketed) return;
      game.average_strategy(static_cast<std::uint32_t>(n), store, context, player, s);
      const std::size_t hands = own.size();
      Seen row;
      row.node = n;
      row.block = context.canonical;
      const double reach = total_of(own);
      // Stays NaN when no hand of the player gets here, as a frequency would then be a division by
      // zero.
      row.shares.assign(actions, kNaN);
      if (reach > 0) {
        for (std::size_t a = 0; a < actions; ++a) {
          double played = 0.0;
          // Weights each hand by its reach: hands with reach 1 and 0.5 that take the action 0.2
          // and 0.8 of the time give 0.6 / 1.5 = 0.4.
          for (std::size_t h = 0; h < hands; ++h) played += static_cast<double>(own[h]) * s[a * hands + h];
          row.shares[a] = static_cast<float>(played / reach);
        }
      }
      const double opp_reach = total_of(opp);
      const double own_ratio = range_total[0] > 0 ? reach / range_total[0] : 0.0;
      const double opp_ratio = range_total[1] > 0 ? opp_reach / range_total[1] : 0.0;
      double sequences = 1.0;
      // Counts ordered deals since the starting board: from three cards to five it is 49 x 48 =
      // 2352.
      for (int dealt = static_cast<int>(game.board.size()); dealt < context.board_len; ++dealt)
        sequences *= 52 - dealt;
      row.weight = own_ratio * opp_ratio / sequences;
      // Stored before going deeper, so a decision comes ahead of those below it in walk order.
      seen.push_back(std::move(row));
      next.resize(hands);
      for (std::size_t a = 0; a < actions; ++a) {
        bool any = false;
        for (std::size_t h = 0; h < hands; ++h) {
          next[h] = own[h] * s[a * hands + h];
          any |= next[h] > 0.0f;
        }
        // An action no hand takes is not followed, so decisions met only behind it get no record.
        if (any) read(node.children[a], context, next, opp, seen);
      }
      return;
    }
    game.average_strategy(static_cast<std::uint32_t>(n), store, context, 1 - player, s);
    const std::size_t hands = opp.size();
    next.resize(hands);
    for (std::size_t a = 0; a < actions; ++a) {
      for (std::size_t h = 0; h < hands; ++h) next[h] = opp[h] * s[a * hands + h];
      // Followed even when the opponent never plays the action: the player's shares do not depend
      // on the opponent's reach, and only the weight falls to zero.
      read(node.children[a], context, own, next, seen);
    }
  }
};

// Node in the high half, block in the low half; keys are unique only while both fit in 32 bits.
std::uint64_t seen_key(std::uint64_t node, std::uint64_t block) { return node << 32 | block; }

}  // namespace

void Game::read_play(std::uint64_t node, const WalkContext& context, int player, std::span<const float> own_reach,
                     std::span<const float> opp_reach, std::vector<Seen>& seen) const {
  PLO_CHECK(player == 0 || player == 1);
  const PlayReader reader{*this, player, {total_of(ranges[player].weights), total_of(ranges[1 - player].weights)}};
  std::vector<Seen> visits;
  reader.read(node, context, own_reach, opp_reach, visits);
  // Twin runouts fold onto one block: the first visit in walk order stands.
  std::unordered_set<std::uint64_t> met;
  // Records the caller already holds count as met, so repeated calls can gather into one list
  // without duplicates.
  for (const Seen& row : seen) met.insert(seen_key(row.node, row.block));
  for (Seen& row : visits)
    if (met.insert(seen_key(row.node, row.block)).second) seen.push_back(std::move(row));
}

Status Game::apply_profile(std::uint32_t seat, const std::optional<Profile>& profile) {
  // Seats come from request payloads: any index is refused, never fatal.
  if (seat > 1 || (profile && !profile->valid())) return fail(kProfileRefused);
  const auto mine = [&](std::size_t n) {
    return stores[n].has_value() && tree.nodes[n].player == seat;
  };
  if (!profile) {
    // Only aims with a base came from a profile; a range lock has none and survives switching the
    // profile off.
    for (std::size_t n = 0; n < stores.size(); ++n)
      if (mine(n) && stores[n]->aim && stores[n]->aim->base) stores[n]->aim.reset();
    profiles[seat].on = false;
    return ok();
  }
  // Before the first iteration there is no average play to read.
  if (iteration == 0) return fail(kProfileUnsolved);

  const int p = static_cast<int>(seat);
  std::vector<Seen> seen;
  read_play(0, root_context(), p, ranges[p].weights, ranges[1 - p].weights, seen);
  // The pointers lead into `seen`, which must not grow or move from here on.
  std::vector<std::vector<const Seen*>> by_node(tree.nodes.size());
  for (const Seen& row : seen) by_node[row.node].push_back(&row);

  for (std::size_t n = 0; n < stores.size(); ++n) {
    if (!mine(n)) continue;
    Store& store = *stores[n];
    if (store.locked || store.locked_rows > 0 || store.bucketed) continue;
    if (store.aim && !store.aim->base) continue;  // a range lock stays as the user set it
    const std::uint64_t actions = store.actions;
    std::vector<float> base;
    // Reuses the first reading, so a changed profile does not build on the last one: a fold of 0.4
    // at factor 1.5 aims at 0.6, and a later factor of 2 aims at 0.8, not at twice 0.6.
    if (store.aim) {
      base = *store.aim->base;
    } else {
      base.assign(store.blocks * actions, kNaN);
      for (const Seen* row : by_node[n])
        std::copy(row->shares.begin(), row->shares.end(), base.begin() + row->block * actions);
    }
    Aim aim;
    aim.targets = base;
    for (std::uint64_t b = 0; b < store.blocks; ++b) {
      const std::span<const float> block(base.data() + b * actions, actions);
      // Shares of a block are all NaN or all numbers, so the first one decides. The NaN targets
      // stay and leave the block unsteered.
      if (std::isnan(block[0])) continue;
      const std::vector<float> target = profile->apply(tree.nodes[n].actions, block);
      std::copy(target.begin(), target.end(), aim.targets.begin() + b * actions);
    }
    // Steering starts afresh, with both arrays as long as the targets.
    aim.offsets.assign(aim.targets.size(), 0.0f);
    aim.measured = aim.targets;
    // Moved only now, because the spans in the loop above pointed into it.
    aim.base = std::move(base);
    store.aim = std::move(aim);
  }
  profiles[seat] = ProfileSlot{true, *profile};
  return ok();
}

}  // namespace plo
