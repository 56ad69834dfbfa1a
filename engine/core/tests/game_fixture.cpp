/*
 * Shared helpers for tests that need a whole Game: they build one from JSON, write out ranges,
 * turn its stores into bytes that can be compared, and check a Quality result against single walks
 * of the tree.
 */
#include "game_fixture.h"

#include <gtest/gtest.h>

namespace plo::testing {

// Records a test failure and returns null if the text or the game is refused, so callers must
// check the pointer.
std::unique_ptr<Game> make_game(const std::string& json) {
  auto config = read_spot_config(json);
  EXPECT_TRUE(config) << config.error();
  if (!config) return nullptr;
  auto game = Game::create(*config);
  EXPECT_TRUE(game) << game.error();
  return game ? std::move(game).value() : nullptr;
}

// Lists each choice of four cards once, two characters per card: five cards give 5 hands, and
// fewer than four give an empty string.
std::string hands_of(const std::string& cards) {
  const std::size_t n = cards.size() / 2;
  std::string out;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (std::size_t c = b + 1; c < n; ++c)
        for (std::size_t d = c + 1; d < n; ++d)
          out += cards.substr(2 * a, 2) + cards.substr(2 * b, 2) + cards.substr(2 * c, 2) + cards.substr(2 * d, 2) +
                 ' ';
  return out;
}

// Appends the arrays of each store and of those chained behind it, in slot order. No lengths or
// slot marks are written, so compare images only between games of the same layout.
std::vector<std::uint8_t> store_image(const Game& game) {
  std::vector<std::uint8_t> bytes;
  auto add = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  for (const auto& slot : game.stores)
    for (const Store* s = slot ? &*slot : nullptr; s != nullptr; s = s->next.get()) {
      if (s->is_packed()) {
        add(s->packed->regrets16.data(), s->packed->regrets16.size() * 2);
        add(s->packed->sums16.data(), s->packed->sums16.size() * 2);
        add(s->packed->scales.data(), s->packed->scales.size() * 4);
      } else {
        add(s->regrets.data(), s->regrets.size() * 4);
        add(s->sums.data(), s->sums.size() * 4);
      }
    }
  return bytes;
}

// Demands exact equality, not closeness. The average result is read before the best-response walk
// gets the same buffer.
void expect_separate_walks_give(Game& game, const Quality& q) {
  const WalkContext root = game.root_context();
  for (int p = 0; p < 2; ++p) {
    std::vector<float> out(game.ranges[p].size());
    WalkParams params;
    params.mode = WalkMode::average;
    game.walk(0, root, p, game.ranges[1 - p].weights, out, params);
    EXPECT_EQ(q.ev[p], game.expected_value(p, out)) << p;
    params.mode = WalkMode::best_response;
    game.walk(0, root, p, game.ranges[1 - p].weights, out, params);
    EXPECT_EQ(q.best_response[p], game.expected_value(p, out)) << p;
  }
}

}  // namespace plo::testing
