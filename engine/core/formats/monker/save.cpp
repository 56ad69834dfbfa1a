// Reading a MonkerSolver save into a `Save`, and the spot that rebuilds it.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>

#include "core/formats/monker/monker.h"

namespace plo::monker {
namespace {

// Turns the named entries of an unpacked save into a `Save`, then writes that `Save` out as the
// settings of a spot. Reading goes from the cheap header checks to the costly steps: tree,
// strategy streams, ranges, values. A single byte budget runs through it, so what the entries and
// the tree spend is gone for the streams. Ranges are matched to players only after the tree and
// the turn arrays are known, because the size of the first array tells who holds which. The
// strategy arrays are views, so a stream must stay alive and unchanged as long as they are used.
constexpr const char* kDamaged = "The file is damaged.";
constexpr const char* kEndsEarly = "The file ends early.";
constexpr const char* kUnknownAction = "This save's tree has an action this reader does not know.";
constexpr std::uint32_t kFirstHandle = 0x7E0000;

// The caller must have checked that `width` bytes exist at `at`, and `width` may be at most 8. The
// first byte ends up highest: bytes 01 02 give 1 * 256 + 2 = 258.
std::uint64_t be(ByteView b, std::uint64_t at, int width) {
  std::uint64_t v = 0;
  for (int k = 0; k < width; ++k) v = (v << 8) | b[at + static_cast<std::uint64_t>(k)];
  return v;
}
double be_f64(ByteView b, std::uint64_t at) { return std::bit_cast<double>(be(b, at, 8)); }

// The players' shares of the save's hands: (hands, weights) of one range.
struct SaveRange {
  std::vector<SaveHand> hands;
  std::vector<double> weights;
};

// Weight j belongs to hand j of `order`, so `order` must be the full list from all_hands(). Only
// hands with a positive weight are kept, which makes the two vectors equally long and lets spot_of
// take a logarithm of each weight.
Result<SaveRange> read_range(const EntryMap& map, const std::vector<SaveHand>& order, std::string_view name) {
  Result<ByteView> bytes = entry(map, name);
  if (!bytes) return fail(bytes.error());
  // The weights are the final 270,725 * 8 = 2,165,800 bytes; whatever precedes them is skipped
  // without being parsed.
  Result<ByteView> tail = last(*bytes, kRangeBytes);
  if (!tail) return fail(tail.error());
  SaveRange r;
  for (std::uint32_t j = 0; j < kSaveHands; ++j) {
    const double w = be_f64(*tail, std::uint64_t{j} * 8);
    // An infinite or undefined weight is no weight a solver writes: taking it
    // as "none" or "full" would open a different spot than the file's.
    if (std::isnan(w) || w == std::numeric_limits<double>::infinity()) return fail(kDamaged);
    if (w > 0) {
      r.hands.push_back(order[j]);
      r.weights.push_back(w);
    }
  }
  // An empty range text would read as every hand: a range with no hand at
  // all is a broken file, not the full range.
  if (r.hands.empty()) return fail(kDamaged);
  return r;
}

// May throw std::bad_alloc, which read_save turns into the budget sentence. Unsupported saves are
// refused from the header before the tree is built or a stream is decoded.
Result<Save> read_save_steps(const EntryMap& map, std::uint64_t budget_bytes) {
  Save save;
  Result<ByteView> tree = entry(map, "tree");
  if (!tree) return fail(tree.error());
  // The fixed fields read below end at byte 48, where the move tree starts, so this one check
  // covers them all.
  if (tree->size() < 52) return fail(kDamaged);
  const ByteView t = *tree;
  const auto players = static_cast<std::int32_t>(be(t, 20, 4));
  const auto street = static_cast<std::int32_t>(be(t, 32, 4));
  const auto pot = static_cast<std::int32_t>(be(t, 36, 4));
  const auto stack = static_cast<std::int32_t>(be(t, 40, 4));

  Result<ByteView> game = entry(map, "game");
  if (!game) return fail(game.error());
  Result<ByteView> game_type = last(*game, 4);
  if (!game_type) return fail(game_type.error());
  if (be(*game_type, 0, 4) != 1) return fail("Only four-card Omaha saves can be opened.");
  if (players != 2) return fail("Only heads-up saves can be opened.");
  if (street == 0) return fail("This save starts preflop. Only saves that start on the turn can be opened so far.");
  if (street == 1)
    return fail("This save starts on the flop. Only saves that start on the turn can be opened so far.");
  if (street != 2)
    return fail("This save starts on the river. Only saves that start on the turn can be opened so far.");
  // The two stacks are neighbouring four-byte fields, so equal bytes mean equal amounts and one
  // `stack` can serve both players.
  if (std::memcmp(t.data() + 40, t.data() + 44, 4) != 0) return fail("Only saves with equal stacks can be opened.");

  Result<ByteView> board_bytes = entry(map, "board");
  if (!board_bytes) return fail(board_bytes.error());
  Result<std::vector<Card>> board = read_board(*board_bytes);
  if (!board) return fail(board.error());
  if (board->size() != 4) return fail(kDamaged);
  save.board = std::move(board).value();

  // The entries already decoded count first.
  std::uint64_t held = 0;
  for (const auto& [name, bytes] : map) held += bytes.size();
  // Also keeps the subtraction that sets `allowance` from wrapping below zero.
  if (held > budget_bytes) return fail(too_large(budget_bytes));
  std::uint64_t pos = 48;
  std::uint64_t allowance = budget_bytes - held;
  Result<MoveNode> moves = read_moves(t, pos, 0, allowance, budget_bytes);
  if (!moves) return fail(moves.error());
  save.tree = std::move(moves).value();

  // read_moves has lowered `allowance` through its reference, so this is what entries and tree
  // together leave.
  std::uint64_t left = allowance;
  for (int k = 0; k < 2; ++k) {
    Result<ByteView> bytes = entry(map, k == 0 ? "storedstrategy2" : "storedstrategy3");
    if (!bytes) return fail(bytes.error());
    // Decoded straight into the `Save`, since the arrays point into this buffer and would dangle
    // if it were a local of the loop.
    Bytes& stream = k == 0 ? save.turn_stream : save.river_stream;
    auto arrays = read_arrays(*bytes, stream, left);
    // read_arrays knows only the remainder and names that in its refusal; the sentence is swapped
    // for one naming the caller's whole budget.
    if (!arrays) return fail(arrays.error() == too_large(left) ? too_large(budget_bytes) : arrays.error());
    // Cannot wrap: the stream was decoded with `left` as its limit.
    left -= stream.size();
    (k == 0 ? save.turn_arrays : save.river_arrays) = std::move(arrays).value();
  }

  const std::vector<SaveHand> order = all_hands();
  Result<SaveRange> rng0 = read_range(map, order, "rng0");
  if (!rng0) return fail(rng0.error());
  Result<SaveRange> rng1 = read_range(map, order, "rng1");
  if (!rng1) return fail(rng1.error());

  if (save.turn_arrays.empty() || !save.turn_arrays[0]) return fail(kDamaged);
  // A root without children counts as one action, so that the products below do not become zero.
  const std::uint64_t a = std::max<std::uint64_t>(save.tree.children.size(), 1);
  const std::uint64_t first = save.turn_arrays[0]->size();
  // The first turn array is expected to hold one byte per root action and hand of player 0. With 3
  // actions, 100 hands in rng0 and 120 in rng1, 360 bytes leave the order alone and 300 bytes swap
  // it. If both sizes fit, or neither does, rng1 stays with player 0.
  const bool swapped = first != a * rng1->hands.size() && first == a * rng0->hands.size();
  // Player 0 holds rng1 unless only rng0 fits the first turn array.
  SaveRange& p0 = swapped ? *rng0 : *rng1;
  SaveRange& p1 = swapped ? *rng1 : *rng0;

  Result<ByteView> evs = entry(map, "evs");
  if (!evs) return fail(evs.error());
  Result<ByteView> ev_tail = last(*evs, 16);
  if (!ev_tail) return fail(ev_tail.error());
  Result<ByteView> iters = entry(map, "eviters");
  if (!iters) return fail(iters.error());
  Result<ByteView> iter_tail = last(*iters, 16);
  if (!iter_tail) return fail(iter_tail.error());
  // Values are stored as running sums beside their counts, so each result is a mean, brought from
  // thousandths to chips.
  const double sum[2] = {be_f64(*ev_tail, 0), be_f64(*ev_tail, 8)};
  const double count[2] = {static_cast<double>(static_cast<std::int64_t>(be(*iter_tail, 0, 8))),
                           static_cast<double>(static_cast<std::int64_t>(be(*iter_tail, 8, 8)))};
  // First sum and count belong to rng0, second to rng1.
  const int of_rng1 = swapped ? 1 : 0;
  // `of_rng1` is the player holding rng1: unswapped, player 0 gets sum[1] / count[1]; swapped,
  // player 1 does.
  save.evs[of_rng1] = sum[1] / count[1] / 1000;
  save.evs[1 - of_rng1] = sum[0] / count[0] / 1000;

  Result<ByteView> iterations = entry(map, "iterations");
  if (!iterations) return fail(iterations.error());
  Result<ByteView> it_tail = last(*iterations, 8);
  if (!it_tail) return fail(it_tail.error());
  save.iterations = static_cast<std::int64_t>(be(*it_tail, 0, 8));

  save.pot = pot / 1000.0;
  save.stack = stack / 1000.0;
  // p0 and p1 are references to rng0 and rng1, emptied here; their sizes must not be needed after
  // this.
  save.hands = {std::move(p0.hands), std::move(p1.hands)};
  save.weights = {std::move(p0.weights), std::move(p1.weights)};
  return save;
}

}  // namespace

// Serves entries whose payload sits at the end, behind a header nobody has to parse. The result is
// a view, valid only while the entry's bytes live.
Result<ByteView> last(ByteView bytes, std::uint64_t n) {
  if (bytes.size() < n) return fail(kEndsEarly);
  return bytes.subspan(bytes.size() - n);
}

// Scans for Java's serialised string tag 0x74 followed by a length of 2, rather than parsing the
// objects around it. Finding none gives an empty list, not a failure; read_save_steps then refuses
// it for not having four cards.
Result<std::vector<Card>> read_board(ByteView b) {
  std::vector<Card> cards;
  // Five bytes are the tag, the length and the two letters, so a match never reads past the end.
  for (std::uint64_t i = 0; i + 5 <= b.size();) {
    if (b[i] == 0x74 && b[i + 1] == 0x00 && b[i + 2] == 0x02) {
      const std::optional<Card> c = parse_card(std::string_view(reinterpret_cast<const char*>(b.data() + i + 3), 2));
      if (!c) return fail(kDamaged);
      cards.push_back(*c);
      i += 5;
    } else {
      ++i;
    }
  }
  return cards;
}

// The tree is stored depth first: a two-byte child count, then for each child a two-byte move code
// and directly its own node. `pos` and `allowance` are shared by the whole recursion, so each call
// leaves `pos` at the next sibling's code.
Result<MoveNode> read_moves(ByteView tree, std::uint64_t& pos, std::uint32_t depth, std::uint64_t& allowance,
                            std::uint64_t budget_bytes) {
  // Bounds the recursion, so a file of long chains cannot exhaust the call stack.
  if (depth > 64) return fail(kDamaged);
  // The first test must precede the subtraction, which would wrap for a `pos` beyond the end.
  if (pos > tree.size() || tree.size() - pos < 2) return fail(kEndsEarly);
  const auto count = static_cast<std::uint32_t>(be(tree, pos, 2));
  pos += 2;
  MoveNode node;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (tree.size() - pos < 2) return fail(kEndsEarly);
    const auto code = static_cast<std::uint32_t>(be(tree, pos, 2));
    pos += 2;
    Move move;
    // File codes are not the values of MoveKind: all-in is 3 here but 2 in the enum, so a plain
    // cast would be wrong. Sized moves carry their percentage above 40000: 40075 is 75 per cent of
    // the pot.
    if (code == 0) move.kind = MoveKind::fold;
    else if (code == 1) move.kind = MoveKind::call;
    else if (code == 3) move.kind = MoveKind::allin;
    else if (code >= 40000) move = {MoveKind::sized, static_cast<std::uint16_t>(code - 40000)};
    else return fail(kUnknownAction);
    // Each child costs a node record; a file of a few bytes per node could
    // otherwise ask for several times its size in memory.
    if (allowance < sizeof(MoveChild)) return fail(too_large(budget_bytes));
    // Paid before descending, so the levels below see only what is left.
    allowance -= sizeof(MoveChild);
    Result<MoveNode> child = read_moves(tree, pos, depth + 1, allowance, budget_bytes);
    if (!child) return fail(child.error());
    node.children.push_back({move, std::move(child).value()});
  }
  return node;
}

// Walks a Java serialization stream by hand, as far as a list of byte arrays and nulls needs. The
// list ends at the first other item, which is not an error.
Result<std::vector<std::optional<ByteView>>> read_arrays(ByteView entry_bytes, Bytes& stream,
                                                         std::uint64_t budget_bytes) {
  if (entry_bytes.size() < 2) return fail(kEndsEarly);
  // Raw DEFLATE data starts after the two header bytes. Three times the packed size is only a
  // reservation hint; `budget_bytes` is the limit.
  Result<Bytes> decoded = inflate(entry_bytes.subspan(2), std::uint64_t{3} * entry_bytes.size(), budget_bytes);
  if (!decoded) return fail(decoded.error());
  stream = std::move(decoded).value();
  const ByteView s = stream;
  const std::uint64_t n = s.size();
  // Stream magic AC ED, version 5, then a block of plain data whose length is the byte at 5; the
  // walk starts behind that block.
  if (n < 6 || s[0] != 0xAC || s[1] != 0xED || s[2] != 0x00 || s[3] != 0x05 || s[4] != 0x77) return fail(kDamaged);
  std::vector<std::optional<ByteView>> list;
  std::map<std::uint32_t, ByteView> classes;
  std::uint64_t i = 6 + std::uint64_t{s[5]};
  // Java numbers class descriptors and arrays in order of appearance, and later arrays name their
  // class by that number. The first array's class gets 0x7E0000 and the array itself 0x7E0001.
  std::uint32_t handle = kFirstHandle;
  while (i < n) {
    if (s[i] == 0x70) {
      // A null keeps its place in the list, so the indices of later arrays stay right; it takes no
      // handle.
      list.emplace_back();
      ++i;
      continue;
    }
    if (s[i] != 0x75) break;
    if (i + 1 >= n || (s[i + 1] != 0x72 && s[i + 1] != 0x71)) return fail(kDamaged);
    ByteView name;
    std::uint64_t a = 0;
    if (s[i + 1] == 0x72) {
      if (n - i < 4) return fail(kEndsEarly);
      const std::uint64_t len = be(s, i + 2, 2);
      if (n - i - 4 < len) return fail(kEndsEarly);
      name = s.subspan(i + 4, len);
      classes[handle++] = name;
      // Past the name come an 8-byte class id, a flag byte, a 2-byte field count, an end mark and
      // a null superclass: 13 bytes, plus the 4 before the name.
      a = i + len + 17;
    } else {
      if (n - i < 6) return fail(kEndsEarly);
      const auto h = static_cast<std::uint32_t>(be(s, i + 2, 4));
      const auto found = classes.find(h);
      if (found == classes.end()) return fail(kDamaged);
      name = found->second;
      a = i + 6;
    }
    if (a > n || n - a < 4) return fail(kEndsEarly);
    // `[B` is Java's name for a byte array; an array of another type ends the list.
    if (name.size() != 2 || name[0] != '[' || name[1] != 'B') break;
    const std::uint64_t len = be(s, a, 4);
    if (n - a - 4 < len) return fail(kEndsEarly);
    list.emplace_back(s.subspan(a + 4, len));
    // The array's own handle; without this step the next new class would be filed under the wrong
    // number.
    ++handle;
    i = a + 4 + len;
  }
  return list;
}

// Lexicographic over increasing card numbers: 0 1 2 3 first, then 0 1 2 4. The position is the
// index of the hand's weight in the range entries, so the loop order must not change.
std::vector<SaveHand> all_hands() {
  std::vector<SaveHand> hands;
  hands.reserve(kSaveHands);
  for (int a = 0; a < 49; ++a)
    for (int b = a + 1; b < 50; ++b)
      for (int c = b + 1; c < 51; ++c)
        for (int d = c + 1; d < 52; ++d) hands.push_back({save_card(a), save_card(b), save_card(c), save_card(d)});
  return hands;
}

Result<Save> read_save(const EntryMap& map, std::uint64_t budget_bytes) {
  try {
    return read_save_steps(map, budget_bytes);
  } catch (const std::bad_alloc&) {
    return fail(too_large(budget_bytes));
  }
}

// Follows the betting from `player` to act on `street` (1 is the turn, 2 the river), `facing`
// telling whether a bet is open. Check, bet 75, call on the turn puts 75 in bets[1][1] and goes on
// at the river with player 0.
Status collect_sizes(const MoveNode& node, int player, int street, bool facing, SizeSets& bets, SizeSets& raises) {
  for (const MoveChild& child : node.children) {
    switch (child.move.kind) {
      case MoveKind::fold:
        break;
      case MoveKind::call: {
        // Only player 0's check keeps the street open; a call, or a check by player 1, closes it.
        const bool first_checks = player == 0 && !facing;
        Status s = first_checks ? collect_sizes(child.node, 1, street, false, bets, raises)
                                : collect_sizes(child.node, 0, street + 1, false, bets, raises);
        if (!s) return s;
        break;
      }
      case MoveKind::allin:
      case MoveKind::sized: {
        // A size after the river belongs to no street of a turn spot.
        if (street > 2) return fail(kMismatch);
        // An all-in has no size of its own in the tree, so it is entered as 100 per cent.
        const std::uint16_t value = child.move.kind == MoveKind::allin ? 100 : child.move.size;
        (facing ? raises : bets)[player][street].insert(value);
        if (Status s = collect_sizes(child.node, 1 - player, street, true, bets, raises); !s) return s;
        break;
      }
    }
  }
  return ok();
}

// Tries growing numbers of decimals until the text reads back as the same float. Expects a weight
// above zero. For 1/3, 33.3333 and 33.33333 miss, and 33.333333 is returned.
std::string weight_text(double weight) {
  // The range reader holds min(text / 100, 1) as a float: a weight above 1
  // is a full weight, written as one.
  const double percent = std::min(weight, 1.0) * 100;
  const float target = static_cast<float>(percent);
  // Decimals that reach the first significant digit, then enough for a
  // float's nine; never fewer than four.
  const int first = percent >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(percent)));
  char buf[400];  // at most three whole digits and 340 decimals
  auto text = [&](int decimals) {
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, percent);
    return std::string_view(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
  };
  if (target == 0) return std::string(text(std::min(first + 4, 340)));  // below any float: read as no weight
  for (int decimals = std::max(4, first);; ++decimals) {
    const std::string_view t = text(decimals);
    float back = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), back);
    // The second condition ends the loop even if no text reads back equal.
    if ((r.ec == std::errc() && back == target) || decimals >= first + 12) return std::string(t);
  }
}

Result<SpotConfig> spot_of(const Save& save, double budget_mb) {
  SpotConfig c;
  for (Card card : save.board) c.board += card_text(card);
  for (int p = 0; p < 2; ++p) {
    std::string& text = c.ranges[p];
    // Room for `@100.0000`, a comma and eight characters of cards; longer weights just make the
    // string grow.
    text.reserve(save.hands[p].size() * 18);
    for (std::size_t i = 0; i < save.hands[p].size(); ++i) {
      if (i > 0) text += ',';
      for (Card card : save.hands[p][i]) text += card_text(card);
      text += '@';
      text += weight_text(save.weights[p][i]);
    }
  }
  SizeSets bets, raises;
  // Starts on the turn with nothing bet, so the sets of street 0 stay empty.
  if (Status s = collect_sizes(save.tree, 0, 1, false, bets, raises); !s) return fail(s.error());
  for (int p = 0; p < 2; ++p)
    for (int s = 0; s < 3; ++s) {
      // The sets hand over their sizes in ascending order and without repeats, however often the
      // tree uses one.
      c.sizes[p][s].bet.assign(bets[p][s].begin(), bets[p][s].end());
      c.sizes[p][s].raise.assign(raises[p][s].begin(), raises[p][s].end());
    }
  c.pot = save.pot;
  c.stack = save.stack;
  // Apart from the memory budget, the settings from here on are fixed values, the same for every
  // save.
  c.big_blind = 1.0;
  c.max_raises = 4;
  c.allin_threshold = 0.15;
  c.river_allin_threshold.reset();
  c.rake_pct = 0;
  c.rake_cap = 0;
  c.max_memory_mb = budget_mb;
  c.abstraction.reset();
  return c;
}

}  // namespace plo::monker
