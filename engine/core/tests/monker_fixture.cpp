/*
 * Builds complete save archives in memory, so that a reader can be tested against a game known in
 * advance. make_save creates the game from a spot, and save_parts turns that game into a move tree
 * and one byte array per matched decision. save_entries then serialises the layout into named
 * entries, which archive packs into a ZIP. Byte order changes between the layers: ZIP fields are
 * little-endian, while numbers inside the entries go through put_be.
 */
#include "monker_fixture.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace plo::monker::fixture {

void put16(Bytes& b, std::uint64_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint64_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// Writes the most significant byte first: 0x0102 at width 2 gives 01 02. Bits above the width are
// dropped silently.
void put_be(Bytes& b, std::uint64_t v, int width) {
  for (int k = width - 1; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

Bytes make_zip(const std::vector<ZipEntry>& list, std::vector<std::uint32_t>* offsets_out) {
  Bytes f;
  std::vector<std::uint32_t> offsets;
  for (const ZipEntry& e : list) {
    // Taken before the header is written, so it points at the entry's signature. The central
    // directory repeats it below.
    offsets.push_back(static_cast<std::uint32_t>(f.size()));
    put32(f, 0x04034B50);
    // These 22 bytes cover the local header's method, checksum and sizes, all left zero. A reader
    // has to take them from the central directory.
    for (int i = 0; i < 22; ++i) f.push_back(0);
    put16(f, e.name.size());
    put16(f, 0);
    f.insert(f.end(), e.name.begin(), e.name.end());
    f.insert(f.end(), e.data.begin(), e.data.end());
  }
  const std::uint32_t dir = static_cast<std::uint32_t>(f.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ZipEntry& e = list[i];
    put32(f, 0x02014B50);
    put32(f, 0);
    put16(f, 0);
    put16(f, e.method);
    put32(f, 0);
    // The checksum stays zero here too, so these archives only suit readers that do not verify it.
    put32(f, 0);
    put32(f, e.data.size());
    put32(f, e.unpacked_size);
    put16(f, e.name.size());
    put16(f, 0);
    put16(f, 0);
    for (int k = 0; k < 8; ++k) f.push_back(0);
    put32(f, offsets[i]);
    f.insert(f.end(), e.name.begin(), e.name.end());
  }
  const std::uint32_t dir_size = static_cast<std::uint32_t>(f.size()) - dir;
  put32(f, 0x06054B50);
  put32(f, 0);
  put16(f, list.size());
  put16(f, list.size());
  put32(f, dir_size);
  put32(f, dir);
  put16(f, 0);
  if (offsets_out) *offsets_out = offsets;
  return f;
}

Bytes zlib_deflate(const Bytes& data, int level, int strategy, int window_bits) {
  // Zero initialisation leaves the allocator hooks null, which tells zlib to use its own.
  z_stream s{};
  if (deflateInit2(&s, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  // The whole input is compressed by a single Z_FINISH call, so the buffer must hold the worst
  // case from the start.
  Bytes out(deflateBound(&s, data.size()) + 16);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int done = ::deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  // The stream is released before the result is checked, so the throw below does not leak it.
  deflateEnd(&s);
  if (done != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

Bytes java_stream(const std::vector<std::optional<Bytes>>& arrays) {
  Bytes s = {0xAC, 0xED, 0x00, 0x05, 0x77, 0x04, 0x00, 0x00, 0x00, 0x2A};
  bool described = false;
  for (const std::optional<Bytes>& a : arrays) {
    if (!a) {
      // A null array is a single marker byte and does not count as the first array: the class
      // description waits for the first real one.
      s.push_back(0x70);
      continue;
    }
    if (!described) {
      s.insert(s.end(), {0x75, 0x72, 0x00, 0x02, 0x5B, 0x42, 0xAC, 0xF3, 0x17, 0xF8, 0x06, 0x08, 0x54, 0xE0, 0x02,
                         0x00, 0x00, 0x78, 0x70});
      described = true;
    } else {
      // Refers back to the class description by its handle, the first one the stream hands out.
      // Writing another described object earlier would shift that number.
      s.insert(s.end(), {0x75, 0x71, 0x00, 0x7E, 0x00, 0x00});
    }
    put_be(s, a->size(), 4);
    s.insert(s.end(), a->begin(), a->end());
  }
  return s;
}

Bytes strategy_entry(const std::vector<std::optional<Bytes>>& arrays) {
  return zlib_deflate(java_stream(arrays), 6, Z_DEFAULT_STRATEGY, 15);
}

// Writes the tree in pre-order: a child count, then for each child its move code followed at once
// by its whole subtree. A leaf is just a zero count.
void write_moves(Bytes& out, const MoveNode& node) {
  put_be(out, node.children.size(), 2);
  for (const MoveChild& c : node.children) {
    std::uint32_t code = 0;
    switch (c.move.kind) {
      case MoveKind::fold: code = 0; break;
      case MoveKind::call: code = 1; break;
      case MoveKind::allin: code = 3; break;
      // A 50 per cent bet becomes 40050. The code is written in two bytes, so sizes above 25535
      // would wrap.
      case MoveKind::sized: code = 40000u + c.move.size; break;
    }
    put_be(out, code, 2);
    write_moves(out, c.node);
  }
}

Bytes tree_entry(std::int32_t players, std::int32_t street, std::int32_t pot_milli, std::int32_t stack_milli,
                 std::int32_t other_stack_milli, const MoveNode& tree) {
  Bytes t(20, 0x11);  // fields the reader skips
  // Players land at byte 20, the street at 32, the pot at 36, the stacks at 40 and 44, and the
  // moves start at 48. Changing a filler length shifts every later field.
  put_be(t, static_cast<std::uint32_t>(players), 4);
  t.insert(t.end(), 8, 0x22);
  put_be(t, static_cast<std::uint32_t>(street), 4);
  put_be(t, static_cast<std::uint32_t>(pot_milli), 4);
  put_be(t, static_cast<std::uint32_t>(stack_milli), 4);
  put_be(t, static_cast<std::uint32_t>(other_stack_milli), 4);
  write_moves(t, tree);
  t.insert(t.end(), {0xDE, 0xAD});  // after the root's subtree: not read
  return t;
}

Bytes board_entry(const std::vector<Card>& board) {
  // A serialised list around the card strings, as a Java writer leaves it.
  Bytes b = {0xAC, 0xED, 0x00, 0x05, 0x73, 0x72, 0x00, 0x13};
  for (Card c : board) {
    const std::string text = card_text(c);
    // The string length is fixed at two, so each card text must be exactly two characters.
    b.insert(b.end(), {0x74, 0x00, 0x02});
    b.insert(b.end(), text.begin(), text.end());
  }
  b.push_back(0x78);
  return b;
}

Bytes range_entry(const std::vector<double>& weights) {
  Bytes b = {0x00, 0x01};  // leading bytes before the weights are not read
  b.reserve(2 + kRangeBytes);
  for (double w : weights) put_be(b, std::bit_cast<std::uint64_t>(w), 8);
  return b;
}

Bytes archive(const std::map<std::string, Bytes>& entries, bool deflate) {
  std::vector<ZipEntry> list;
  for (const auto& [name, data] : entries) {
    ZipEntry e;
    e.name.assign(name.begin(), name.end());
    // Taken from the data before compression, as the directory needs both sizes.
    e.unpacked_size = static_cast<std::uint32_t>(data.size());
    if (deflate) {
      e.method = 8;
      // ZIP stores bare deflate data, hence the negative window bits: a zlib header here would
      // break method 8.
      e.data = zlib_deflate(data, 1, Z_DEFAULT_STRATEGY, -15);
    } else {
      e.data = data;
    }
    list.push_back(std::move(e));
  }
  return make_zip(list);
}

std::uint32_t save_hand_index(std::array<Card, 4> cards) {
  std::array<int, 4> k{};
  // Suits count downwards and ranks upwards within a suit. Sorting then makes the index
  // independent of the order of the cards.
  for (int i = 0; i < 4; ++i) k[i] = (3 - suit_of(cards[i])) * 13 + rank_of(cards[i]);
  std::sort(k.begin(), k.end());
  auto choose = [](int n, int r) {
    std::uint64_t c = 1;
    // Multiplying before dividing keeps each step exact, as every partial result is itself a
    // binomial. When n is below r a factor reaches zero, so the result is 0.
    for (int i = 0; i < r; ++i) c = c * static_cast<std::uint64_t>(n - i) / static_cast<std::uint64_t>(i + 1);
    return c;
  };
  // Ranks the sorted hand among all four-card sets. Keys 0,1,2,3 give 270724 - (249900 + 19600 +
  // 1176 + 48) = 0, and keys 48,49,50,51 give 270724, the last index. The four cards must be
  // distinct.
  return static_cast<std::uint32_t>(270724 - (choose(51 - k[0], 4) + choose(51 - k[1], 3) + choose(51 - k[2], 2) +
                                              choose(51 - k[3], 1)));
}

namespace {

MoveNode moves_of(const Game& game, const SpotConfig& config, std::uint32_t index) {
  const Node& node = game.tree.nodes[index];
  MoveNode out;
  // Dealt cards leave no trace in the move tree. Only the first child is followed, so the moves
  // below it stand for every card, and a deal that leads to no decision ends as a leaf.
  if (node.kind == NodeKind::kChance) {
    const std::uint32_t child = node.children[0];
    if (game.tree.nodes[child].kind == NodeKind::kDecision) return moves_of(game, config, child);
    return out;
  }
  if (node.kind != NodeKind::kDecision) return out;
  std::vector<std::size_t> order(node.actions.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    // The action's index breaks ties, because std::sort does not keep equal elements in order.
    return std::pair(monker_order(node.actions[x]), x) < std::pair(monker_order(node.actions[y]), y);
  });
  // The save lists the moves in the opposite order of their columns.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const Action& a = node.actions[*it];
    const std::uint32_t child = node.children[*it];
    Move m;
    if (a.kind == ActionKind::kFold) {
      m.kind = MoveKind::fold;
    } else if (a.kind == ActionKind::kCheck || a.kind == ActionKind::kCall) {
      m.kind = MoveKind::call;
    } else if (game.tree.nodes[child].commit[node.player] == game.tree.stack) {
      m.kind = MoveKind::allin;
    } else if (a.kind == ActionKind::kBet) {
      // The percentage is of the pot including both players' commitments: a bet of 5 into 10 gives
      // 50.
      const double pot = game.tree.pot + node.commit[0] + node.commit[1];
      m = {MoveKind::sized, static_cast<std::uint16_t>(std::lround(100.0 * a.amount / pot))};
    } else {
      const auto& raises = config.sizes[node.player][node.street].raise;
      m = {MoveKind::sized, static_cast<std::uint16_t>(raises.empty() ? 100 : std::lround(raises[0]))};
    }
    out.children.push_back({m, moves_of(game, config, child)});
  }
  return out;
}

}  // namespace

SaveParts save_parts(const Game& game, const SpotConfig& config, const std::array<std::vector<SaveHand>, 2>& hands,
                     const ByteOf& byte) {
  SaveParts parts;
  parts.tree = moves_of(game, config, 0);
  std::vector<Decision> decisions;
  std::vector<PathStep> path;
  std::uint64_t counter = 0;
  // A tree whose sizes a save cannot write (a bet that is no whole per cent
  // of the pot) does not match: the tests change such trees before using them.
  if (!match_tree(game, 0, parts.tree, false, path, counter, decisions)) return parts;
  // Turn and river decisions share one numbering, so both lists have the full length and slots
  // that no decision fills stay null.
  parts.turn_arrays.assign(counter, std::nullopt);
  parts.river_arrays.assign(counter, std::nullopt);
  std::array<std::uint32_t, 2> river_rows{};
  for (int p = 0; p < 2; ++p) river_rows[p] = RiverRows::build(game.board, hands[p]).count;
  for (const Decision& d : decisions) {
    // A turn array has one row per hand, but a river array has as many rows as RiverRows counts
    // for that player.
    const std::uint64_t rows = d.river ? river_rows[d.player] : hands[d.player].size();
    const std::uint64_t a = d.actions.size();
    Bytes bytes(rows * a);
    // Rows are contiguous: with three actions, row 2 and column 1 land at byte 7.
    for (std::uint64_t r = 0; r < rows; ++r)
      for (std::uint64_t k = 0; k < a; ++k) bytes[r * a + k] = static_cast<std::uint8_t>(byte(d, r, k));
    (d.river ? parts.river_arrays : parts.turn_arrays)[d.array_index] = std::move(bytes);
  }
  return parts;
}

std::map<std::string, Bytes> save_entries(const SaveLayout& layout) {
  std::map<std::string, Bytes> e;
  e["tree"] = tree_entry(2, 2, layout.pot_milli, layout.stack_milli, layout.stack_milli, layout.parts.tree);
  e["game"] = {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01};
  e["board"] = board_entry(layout.board);
  e["storedstrategy2"] = strategy_entry(layout.parts.turn_arrays);
  e["storedstrategy3"] = strategy_entry(layout.parts.river_arrays);
  // rng1 is the first player's range, rng0 the second's.
  for (int p = 0; p < 2; ++p) {
    // Hands without a given weight are written as zero, since the entry lists every hand by
    // position.
    std::vector<double> w(kSaveHands, 0.0);
    for (const auto& [index, weight] : layout.weights[p]) w[index] = weight;
    e[p == 0 ? "rng1" : "rng0"] = range_entry(w);
  }
  Bytes evs, iters, iterations;
  // The second player's value comes first, matching the rng0 and rng1 numbering. Values are stored
  // in thousandths as doubles, so 5 chips become 5000.0.
  put_be(evs, std::bit_cast<std::uint64_t>(layout.evs[1] * 1000), 8);
  put_be(evs, std::bit_cast<std::uint64_t>(layout.evs[0] * 1000), 8);
  put_be(iters, 1, 8);
  put_be(iters, 1, 8);
  put_be(iterations, static_cast<std::uint64_t>(layout.iterations), 8);
  e["evs"] = evs;
  e["eviters"] = iters;
  e["iterations"] = iterations;
  e["notes"] = {'x'};  // an entry the reader has no use for
  return e;
}

Made make_save(const std::string& json, const std::array<std::vector<std::pair<const char*, double>>, 2>& weights,
               const ByteOf& byte) {
  Made m;
  auto config = read_spot_config(json);
  if (!config) throw std::runtime_error(config.error());
  m.config = *config;
  auto game = Game::create(m.config);
  if (!game) throw std::runtime_error(game.error());
  m.game = std::move(game).value();
  m.layout.board = m.game->board;
  m.layout.pot_milli = static_cast<std::int32_t>(std::lround(m.config.pot * 1000));
  m.layout.stack_milli = static_cast<std::int32_t>(std::lround(m.config.stack * 1000));
  // Built once and shared by later calls. Looking hands up by index relies on this table having
  // the same order as save_hand_index.
  static const std::vector<SaveHand> order = all_hands();
  std::array<std::vector<SaveHand>, 2> hands;
  for (int p = 0; p < 2; ++p) {
    for (const auto& [text, w] : weights[p]) {
      const Hand h = *parse_hand(text);
      m.layout.weights[p][save_hand_index({h[0], h[1], h[2], h[3]})] = w;
    }
    // The map yields ascending save indices, so strategy rows follow the save's hand order however
    // the weights were listed. A hand given twice keeps its last weight, and one with weight zero
    // gets no row.
    for (const auto& [index, w] : m.layout.weights[p])
      if (w > 0) hands[p].push_back(order[index]);
  }
  m.layout.parts = save_parts(*m.game, m.config, hands, byte);
  return m;
}

Made known_save() {
  Made m = make_save(kKnownSpot, {{{{"AcAdKcKd", 1.0}}, {{"AhAsKhKs", 1.0}}}},
                     [](const Decision&, std::uint64_t, std::uint64_t) { return std::int8_t{100}; });
  // Set by hand because make_save does not compute values.
  m.layout.evs = {5.0, 5.0};
  return m;
}

}  // namespace plo::monker::fixture
