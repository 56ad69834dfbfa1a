#pragma once
// Synthetic MonkerSolver saves for the tests, written from the format alone:
// ZIP archives built field by field, Java serialisation streams of byte
// arrays, and save entries laid out as the reader expects them. The move tree
// comes from a game of our own, so a save and the game it should rebuild are
// made together.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/monker/monker.h"
#include "core/solver/game.h"

namespace plo::monker::fixture {

// One entry as it lies in the file.
struct ZipEntry {
  Bytes name;
  std::uint16_t method = 0;
  Bytes data;
  std::uint32_t unpacked_size = 0;
};

void put16(Bytes& b, std::uint64_t v);  // little-endian
void put32(Bytes& b, std::uint64_t v);
void put_be(Bytes& b, std::uint64_t v, int width);
Bytes make_zip(const std::vector<ZipEntry>& list, std::vector<std::uint32_t>* offsets_out = nullptr);
// zlib's deflate with the given window bits (-15 raw, 15 with the zlib header).
Bytes zlib_deflate(const Bytes& data, int level, int strategy, int window_bits);

// A Java object stream of byte arrays (null where none): the first array
// carries the class description, the later ones refer to it.
Bytes java_stream(const std::vector<std::optional<Bytes>>& arrays);
// A strategy entry: a zlib stream of the Java stream.
Bytes strategy_entry(const std::vector<std::optional<Bytes>>& arrays);
// The "tree" entry: header fields, then the move tree.
Bytes tree_entry(std::int32_t players, std::int32_t street, std::int32_t pot_milli, std::int32_t stack_milli,
                 std::int32_t other_stack_milli, const MoveNode& tree);
void write_moves(Bytes& out, const MoveNode& node);
Bytes board_entry(const std::vector<Card>& board);
// A range entry: 270,725 weights in the save's hand order.
Bytes range_entry(const std::vector<double>& weights);
// The archive of named entries, stored or deflated.
Bytes archive(const std::map<std::string, Bytes>& entries, bool deflate);

// Our save card numbering, inverted: the save's index of a hand of codes.
std::uint32_t save_hand_index(std::array<Card, 4> cards);

// A save of a game: its move tree in reverse `monker_order`, arrays at the
// decisions' pre-order numbers. `byte(decision, row, column)` gives each
// strategy byte. Raises are written with the first raise size of the game's
// spot for that player and street. A tree the save cannot write comes
// without arrays.
struct SaveParts {
  MoveNode tree;
  std::vector<std::optional<Bytes>> turn_arrays, river_arrays;
};
using ByteOf = std::function<std::int8_t(const Decision&, std::uint64_t row, std::uint64_t column)>;
SaveParts save_parts(const Game& game, const SpotConfig& config, const std::array<std::vector<SaveHand>, 2>& hands,
                     const ByteOf& byte);

// Every entry of a heads-up turn save; the players' weights are given per
// save hand index. evs in chips (written as sums over one sample each).
struct SaveLayout {
  std::vector<Card> board;
  std::int32_t pot_milli = 10000;
  std::int32_t stack_milli = 50000;
  std::array<std::map<std::uint32_t, double>, 2> weights;  // [player]: save hand index -> weight
  SaveParts parts;
  std::array<double, 2> evs{};
  std::int64_t iterations = 1;
};
std::map<std::string, Bytes> save_entries(const SaveLayout& layout);

// A save of the spot `json`, made from our own game of it, with each
// player's weights given by hand text (values left at zero).
struct Made {
  SpotConfig config;
  std::unique_ptr<Game> game;
  SaveLayout layout;
};
Made make_save(const std::string& json, const std::array<std::vector<std::pair<const char*, double>>, 2>& weights,
               const ByteOf& byte);

// Board 2c 7d 9h Js, AcAdKcKd against AhAsKhKs, nothing but checks: no flush
// can be made and every river ties, so each player's value is half the pot
// (5 chips of 10). Every strategy byte is 100.
inline constexpr const char* kKnownSpot =
    R"({"board":"2c7d9hJs","pot":10,"stack":50,"ranges":["AcAdKcKd","AhAsKhKs"]})";
Made known_save();

}  // namespace plo::monker::fixture
