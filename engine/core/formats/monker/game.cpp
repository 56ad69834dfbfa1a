// A MonkerSolver save in a game: pairing the save's tree with the game's,
// writing the save's strategies as the game's average strategy, and the
// import that answers the spot and the game's compact snapshot.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "core/formats/monker/monker.h"
#include "core/json.h"
#include "core/solver/game.h"

namespace plo::monker {
namespace {

constexpr const char* kDamaged = "The file is damaged.";
constexpr const char* kUnknownRiver =
    "This save keeps the river in a way this reader does not know, so it cannot be opened.";
constexpr const char* kValuesDiffer = "This save's values do not come out as the file gives them, so it was not opened.";
// Marks a save hand that the game's range does not hold; its frequencies are dropped.
constexpr std::uint32_t kNoHand = 0xFFFFFFFFu;

// Decides whether the game's action can stand for the save's move. An all-in is recognised by its
// result: the child node has the player's whole stack committed.
bool accepts(const Game& game, const Node& node, std::size_t index, const Move& move) {
  const Action& action = node.actions[index];
  const bool wager = action.kind == ActionKind::kBet || action.kind == ActionKind::kRaise;
  switch (move.kind) {
    case MoveKind::fold:
      return action.kind == ActionKind::kFold;
    case MoveKind::call:
      return action.kind == ActionKind::kCheck || action.kind == ActionKind::kCall;
    case MoveKind::allin:
      return wager && game.tree.nodes[node.children[index]].commit[node.player] == game.tree.stack;
    case MoveKind::sized: {
      if (action.kind == ActionKind::kRaise) return true;
      if (action.kind != ActionKind::kBet) return false;
      const std::int64_t pot = std::int64_t{game.tree.pot} + node.commit[0] + node.commit[1];
      // Compares the bet with size percent of the pot, scaled by 100 to stay in integers; the
      // slack is two units of amount. With a pot of 100 and size 50, a bet of 52 gives 200 and
      // passes, 53 gives 300 and fails.
      const std::int64_t off = 100 * std::int64_t{action.amount} - std::int64_t{move.size} * pot;
      return off >= -200 && off <= 200;
    }
  }
  return false;
}

// A hand as the game keys it: highest card first.
std::uint32_t combo_of(SaveHand h) {
  std::sort(h.begin(), h.end(), std::greater<>());
  return hand_combo_index(h);
}

// Pairs the trees first, then maps the save's hands to the game's, writes one block per turn
// decision or per river card, and last recomputes the values as a check on the whole import. A
// failure can leave the game partly written, so the caller must drop it.
Status take_save_steps(Game& game, const Save& save) {
  std::vector<Decision> decisions;
  std::vector<PathStep> path;
  std::uint64_t counter = 0;
  if (Status s = match_tree(game, 0, save.tree, false, path, counter, decisions); !s) return s;
  game.unfold_twins();

  std::array<std::vector<std::uint32_t>, 2> game_hand;
  std::array<RiverRows, 2> rows;
  {
    std::vector<std::uint32_t> index(kHandCombos, kNoHand);
    for (int p = 0; p < 2; ++p) {
      const std::vector<Hand>& hands = game.ranges[p].hands;
      for (std::size_t h = 0; h < hands.size(); ++h) index[hand_combo_index(hands[h])] = static_cast<std::uint32_t>(h);
      game_hand[p].reserve(save.hands[p].size());
      for (const SaveHand& sh : save.hands[p]) game_hand[p].push_back(index[combo_of(sh)]);
      // Clears just the entries this player set, so the table can serve the other player without a
      // full refill.
      for (const Hand& h : hands) index[hand_combo_index(h)] = kNoHand;
      rows[p] = RiverRows::build(save.board, save.hands[p]);
    }
  }

  std::vector<float> block;
  std::vector<PathStep> steps;
  for (const Decision& d : decisions) {
    const auto& arrays = d.river ? save.river_arrays : save.turn_arrays;
    if (d.array_index >= arrays.size() || !arrays[d.array_index]) return fail(kDamaged);
    const ByteView bytes = *arrays[d.array_index];
    const int p = d.player;
    const std::uint64_t a = d.actions.size();
    const std::uint64_t h = game.ranges[p].size();
    const std::uint64_t row_count = d.river ? rows[p].count : save.hands[p].size();
    // The size check ties the derived river rows to the save: 200 rows with 3 actions need exactly
    // 600 bytes. Without it a different grouping would be read as wrong strategies or past the
    // end.
    if (bytes.size() != row_count * a) return fail(kUnknownRiver);
    // A signed byte from -100 to 100 becomes a frequency from 0 to 1: -100 gives 0, 0 gives 0.5,
    // 100 gives 1.
    auto frequency = [&](std::uint64_t at) { return (static_cast<std::int8_t>(bytes[at]) + 100) / 200.0f; };
    block.assign(a * h, 0.0f);
    if (!d.river) {
      for (std::size_t i = 0; i < save.hands[p].size(); ++i) {
        const std::uint32_t g = game_hand[p][i];
        if (g == kNoHand) continue;
        // The save stores a hand's actions side by side, the game an action's hands side by side,
        // and d.actions turns the save's action order into the game's. With h = 1000, hand 7 and
        // d.actions[0] = 2, the first byte goes to block[2007].
        for (std::uint64_t k = 0; k < a; ++k) block[d.actions[k] * h + g] = frequency(i * a + k);
      }
      if (Status s = game.set_average(d.path, block); !s) return s;
      continue;
    }
    steps = d.path;
    // The path holds a placeholder where the river card belongs. The loop overwrites it in this
    // copy for each card, so one decision fills a block per river card.
    const auto marker = std::find(steps.begin(), steps.end(), PathStep::card(kRiverMarker));
    for (std::size_t c = 0; c < rows[p].cards.size(); ++c) {
      // Hands skipped for this card must read zero, not the previous card's frequencies.
      std::fill(block.begin(), block.end(), 0.0f);
      const Card card = rows[p].cards[c];
      for (std::size_t i = 0; i < save.hands[p].size(); ++i) {
        const std::uint32_t g = game_hand[p][i];
        const std::uint32_t r = rows[p].row(c, i);
        if (g == kNoHand || r == kNoRow) continue;
        const SaveHand& sh = save.hands[p][i];
        // A row is shared by a class of hands, so one may exist through another hand even though
        // this hand holds the river card.
        if (std::find(sh.begin(), sh.end(), card) != sh.end()) continue;
        for (std::uint64_t k = 0; k < a; ++k) block[d.actions[k] * h + g] = frequency(std::uint64_t{r} * a + k);
      }
      if (marker != steps.end()) *marker = PathStep::card(card);
      if (Status s = game.set_average(steps, block); !s) return s;
    }
  }

  game.iteration = 1;
  // Only average strategies were loaded and the regrets are zero, so there is no solver state to
  // continue from.
  game.resumable = false;
  const Quality q = game.quality();
  const double tolerance = 0.005 * save.pot;
  // The tolerance is half a percent of the pot: 1 for a pot of 200. The negated comparison also
  // refuses a NaN, which a plain "greater than" would let through.
  for (int p = 0; p < 2; ++p)
    if (!(std::fabs(q.ev[p] - save.evs[p]) <= tolerance)) return fail(kValuesDiffer);
  return ok();
}

}  // namespace

// Sort key for a node's actions: check or call, then fold, then wagers from largest to smallest
// through the negated amount. Call, fold, raise 300 and raise 100 give {0,0}, {1,0}, {2,-300} and
// {2,-100}.
std::pair<int, std::int64_t> monker_order(const Action& action) {
  switch (action.kind) {
    case ActionKind::kCheck:
    case ActionKind::kCall:
      return {0, 0};
    case ActionKind::kFold:
      return {1, 0};
    case ActionKind::kBet:
    case ActionKind::kRaise:
      break;
  }
  return {2, -std::int64_t{action.amount}};
}

// Walks both trees in step and records each decision with its path and array number. The counter
// numbers nodes in visiting order, before their children, so any change in the order of the walk
// would attach arrays to the wrong decisions. path is restored before each return.
Status match_tree(const Game& game, std::uint32_t node_index, const MoveNode& save, bool river,
                  std::vector<PathStep>& path, std::uint64_t& counter, std::vector<Decision>& out) {
  const Node& node = game.tree.nodes[node_index];
  switch (node.kind) {
    case NodeKind::kDecision: {
      const std::uint64_t n = counter++;
      std::vector<std::uint64_t> order(node.actions.size());
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
      // Stable: equal keys keep the game's order (the index breaks ties;
      // std::stable_sort's buffer trips the sanitizers of this toolchain).
      std::sort(order.begin(), order.end(), [&](std::uint64_t x, std::uint64_t y) {
        return std::pair(monker_order(node.actions[x]), x) < std::pair(monker_order(node.actions[y]), y);
      });
      const std::size_t count = save.children.size();
      if (order.size() != count) return fail(kMismatch);
      for (std::size_t k = 0; k < count; ++k) {
        // The save lists children in the reverse of monker_order: with three of them, order[0]
        // pairs with children[2].
        const MoveChild& child = save.children[count - 1 - k];
        if (!accepts(game, node, order[k], child.move)) return fail(kMismatch);
        path.push_back(PathStep::action(static_cast<std::uint32_t>(order[k])));
        Status s = match_tree(game, node.children[order[k]], child.node, river, path, counter, out);
        path.pop_back();
        if (!s) return s;
      }
      // Appended after the children, so a decision's place in out is not its number; n carries
      // that.
      out.push_back(Decision{path, std::move(order), n, node.player, river});
      return ok();
    }
    case NodeKind::kFold:
    case NodeKind::kShowdown:
      if (!save.children.empty()) return fail(kMismatch);
      // End nodes take a number too, though they yield no decision; skipping them would shift the
      // numbers that follow.
      ++counter;
      return ok();
    case NodeKind::kChance: {
      const std::uint32_t child = node.children[0];
      if (game.tree.nodes[child].kind == NodeKind::kDecision) {
        // The save has no node of its own for the card, so the same save node goes on to the child
        // and nothing is counted here. The marker is replaced by real cards in take_save_steps.
        path.push_back(PathStep::card(kRiverMarker));
        Status s = match_tree(game, child, save, true, path, counter, out);
        path.pop_back();
        return s;
      }
      // Nothing is decided after this card: a save that goes on here plays a
      // different game, and its arrays would be numbered out of step.
      if (!save.children.empty()) return fail(kMismatch);
      ++counter;
      return ok();
    }
  }
  return fail(kMismatch);
}

// Rebuilds how river rows are shared: hands alike in ranks and flush-suit cards form a class,
// river cards alike in rank and flush suit form another, and each pair of classes that can occur
// gets one row. Rows are numbered on first use, so the order of cards and hands decides which
// bytes a hand reads.
RiverRows RiverRows::build(std::span<const Card> board, std::span<const SaveHand> hands) {
  RiverRows r;
  CardSet on_board = 0;
  std::array<int, 4> suit_count{};
  for (Card c : board) {
    on_board |= card_bit(c);
    ++suit_count[suit_of(c)];
  }
  for (int rank = 0; rank < 13; ++rank)
    for (int suit : {3, 2, 1, 0})
      if (!(on_board & card_bit(make_card(rank, suit)))) r.cards.push_back(make_card(rank, suit));
  std::array<int, 2> flush{-1, -1};
  int flushes = 0;
  // A suit needs two cards on the board before the river to make a flush possible; a four-card
  // board has at most two such suits.
  for (int s = 0; s < 4 && flushes < 2; ++s)
    if (suit_count[s] >= 2) flush[flushes++] = s;

  std::unordered_map<std::uint64_t, std::uint32_t> hand_ids;
  r.hand_class.reserve(hands.size());
  for (const SaveHand& h : hands) {
    std::array<int, 4> ranks{};
    for (int k = 0; k < 4; ++k) ranks[k] = rank_of(h[k]);
    std::sort(ranks.begin(), ranks.end());
    std::uint64_t key = 0;
    // Sorted ranks, four bits each, fill the low 16 bits: ranks 12, 5, 12, 3 give 0x35CC. The two
    // 13-bit flush masks go above them at bits 16 and 29, so the parts cannot overlap.
    for (int k = 0; k < 4; ++k) key = key * 16 + static_cast<std::uint64_t>(ranks[k]);
    for (int f = 0; f < 2; ++f) {
      std::uint64_t mask = 0;
      if (flush[f] >= 0)
        for (Card c : h)
          if (suit_of(c) == flush[f]) mask |= std::uint64_t{1} << rank_of(c);
      key |= mask << (16 + 13 * f);
    }
    // The size is taken before the insertion, so a new key gets the next free id and a known key
    // keeps its own.
    const auto [it, added] = hand_ids.emplace(key, static_cast<std::uint32_t>(hand_ids.size()));
    r.hand_class.push_back(it->second);
  }
  r.hand_classes = static_cast<std::uint32_t>(hand_ids.size());

  std::array<std::uint32_t, 13 * 5> river_ids;
  river_ids.fill(kNoRow);
  std::uint32_t river_classes = 0;
  for (Card c : r.cards) {
    const int s = suit_of(c);
    // Suits that cannot make a flush share slot 4. If spades are the one flush suit, 2h, 2d and 2c
    // are one class and 2s another.
    const int slot = (s == flush[0] || s == flush[1]) ? s : 4;
    std::uint32_t& id = river_ids[static_cast<std::size_t>(rank_of(c) * 5 + slot)];
    if (id == kNoRow) id = river_classes++;
    r.river_class.push_back(id);
  }
  r.table.assign(std::size_t{river_classes} * r.hand_classes, kNoRow);
  for (std::size_t c = 0; c < r.cards.size(); ++c)
    for (std::size_t i = 0; i < hands.size(); ++i) {
      const SaveHand& h = hands[i];
      // A hand holding the river card cannot occur, so it must not open a row; that would shift
      // the later row numbers.
      if (std::find(h.begin(), h.end(), r.cards[c]) != h.end()) continue;
      std::uint32_t& row = r.table[std::size_t{r.river_class[c]} * r.hand_classes + r.hand_class[i]];
      if (row == kNoRow) row = r.count++;
    }
  return r;
}

// Answers with a four-byte length in the machine's byte order, that many bytes of JSON, then the
// snapshot. Large objects are released as soon as they are done with, to keep the peak memory
// down, and running out of memory is reported as a file too large for the budget.
Result<Bytes> open(ByteView file, double budget_mb, std::uint64_t memory_limit_bytes) {
  SpotConfig probe;
  probe.max_memory_mb = budget_mb;
  const std::uint64_t budget = budget_bytes(probe);
  try {
    std::optional<Save> save;
    {
      Result<EntryMap> map = entries(file, budget, kSaveEntries);
      if (!map) return fail(map.error());
      Result<Save> read = read_save(*map, budget);
      if (!read) return fail(read.error());
      save.emplace(std::move(read).value());
    }  // the entries are released before the game is built
    Result<SpotConfig> config = spot_of(*save, budget_mb);
    if (!config) return fail(config.error());
    auto game = Game::create(*config, memory_limit_bytes);
    if (!game) return fail(game.error());
    if (Status s = (*game)->take_save(*save); !s) return fail(s.error());
    // Copied out because the save is released on the next line, before the snapshot is made.
    const auto iterations = static_cast<std::uint64_t>(save->iterations);
    save.reset();

    std::string text;
    json::Writer w(text);
    w.begin_object();
    w.key("config");
    write_json(w, *config);
    w.key("iterations");
    w.u64(iterations);
    w.end_object();
    Result<Bytes> snapshot = (*game)->snapshot_as(true);
    if (!snapshot) return fail(snapshot.error());
    // The game goes before the answer is put together: the game and two
    // copies of the snapshot are never held at once.
    (*game).reset();
    Bytes answer(4 + text.size() + snapshot->size());
    const auto j = static_cast<std::uint32_t>(text.size());
    std::memcpy(answer.data(), &j, 4);
    std::memcpy(answer.data() + 4, text.data(), text.size());
    // memcpy must not get a null source even for zero bytes, and an empty snapshot may have one.
    if (!snapshot->empty()) std::memcpy(answer.data() + 4 + text.size(), snapshot->data(), snapshot->size());
    return answer;
  } catch (const std::bad_alloc&) {
    return fail(too_large(budget));
  }
}

}  // namespace plo::monker

namespace plo {

Status Game::take_save(const monker::Save& save) { return monker::take_save_steps(*this, save); }

// Writes the average strategy of the one block the path leads to. The path must name a real river
// card where there is one, and frequencies must run action by action over the player's hands,
// filling the block exactly.
Status Game::set_average(std::span<const PathStep> path, std::span<const float> frequencies) {
  Result<BlockLocation> at = block_at(path);
  if (!at) return fail(at.error());
  std::optional<Store>& slot = stores[at->node];
  if (!slot) return fail("Only a decision has a strategy.");
  Store& store = *slot;
  if (frequencies.size() != store.block_len || at->block >= store.blocks) return fail("The file is damaged.");
  // Written in the store's own form: widening a packed store would double
  // memory that the spot's budget was checked against. A fresh game's
  // regrets are zero, and stay so.
  const std::vector<float> zeros(store.block_len, 0.0f);
  store.set_block(at->block, zeros, frequencies);
  return ok();
}

}  // namespace plo
