#include "sessions/session.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result_slot.h"
#include "core/spot_config.h"
#include "host/platform/system.h"

namespace engine::sessions {

Session* session_new(const std::uint8_t* bytes, std::size_t length) {
  const std::string text = plo::json::to_valid_utf8(
      std::string_view(reinterpret_cast<const char*>(bytes), length));
  auto config = plo::read_spot_config(text);
  if (!config) {
    plo::abi::set_owned(std::string_view(config.error()));
    return nullptr;
  }
  auto game = plo::Game::create(*config, platform::memory_status().available_bytes);
  if (!game) {
    plo::abi::set_owned(std::string_view(game.error()));
    return nullptr;
  }
  return new Session{std::move(game).value()};
}

void session_free(Session* session) { delete session; }

void session_info(Session* session) {
  const plo::Game& g = *session->game;
  std::string out;
  plo::json::Writer w(out);
  w.begin_object();
  w.key("hands");
  w.begin_array();
  w.u64(g.ranges[0].size());
  w.u64(g.ranges[1].size());
  w.end_array();
  w.key("nodes");
  w.u64(g.tree.nodes.size());
  w.key("decisions");
  w.u64(g.decision_count());
  w.key("memoryBytes");
  w.u64(g.memory_bytes);
  w.key("startStreet");
  w.u64(g.start_street());
  w.key("abstracted");
  w.boolean(g.abstracted());
  w.key("resumable");
  w.boolean(g.resumable);
  // Locks and play profiles come with their own operations; a new game has none.
  w.key("locks");
  w.u64(0);
  w.key("profiled");
  w.raw("[0,0]");
  w.key("profiles");
  w.raw("[null,null]");
  w.key("twins");
  w.u64(g.twin_cards());
  w.key("firstDeal");
  w.u64(g.first_deal_cards());
  w.key("iteration");
  w.u64(g.iteration);
  w.key("board");
  w.begin_array();
  for (plo::Card c : g.board) w.u64(c);
  w.end_array();
  w.end_object();
  plo::abi::set_owned(std::string_view(out));
}

namespace {

void set_quality(double exploitability, double ev0, double ev1) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Settling figures and aim distance belong to abstracted and steered games;
  // until a game has them they are absent.
  const double numbers[8] = {exploitability, ev0, ev1, nan, nan, nan, nan, nan};
  std::vector<std::uint8_t> bytes(sizeof numbers);
  std::memcpy(bytes.data(), numbers, sizeof numbers);
  plo::abi::set_owned(std::move(bytes));
}

}  // namespace

std::uint32_t session_iterate(Session* session, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) session->game->iterate();
  return session->game->iteration;
}

void session_reset_average(Session* session) { session->game->reset_average(); }

void session_measure(Session* session) {
  const plo::Quality q = session->game->quality();
  set_quality(q.exploitability, q.ev[0], q.ev[1]);
}

void session_quality(Session* session) { session_measure(session); }

std::int32_t session_hands(Session* session, std::uint32_t player) {
  if (player > 1) {
    plo::abi::set_owned(std::string_view("There is no such player."));
    return -1;
  }
  const plo::Range& range = session->game->ranges[player];
  std::vector<std::uint8_t> bytes;
  bytes.reserve(range.size() * 4);
  for (const plo::Hand& hand : range.hands) bytes.insert(bytes.end(), hand.begin(), hand.end());
  plo::abi::set_owned(std::move(bytes));
  return 0;
}

}  // namespace engine::sessions
