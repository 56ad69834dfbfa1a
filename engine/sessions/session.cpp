/*
 * Implements the calls made on a Session and on the Views taken from it. Results and error
 * sentences go out through a shared result slot, while return values carry a handle, a count or a
 * status: nullptr or -1 means the slot holds an error sentence. A stepwise measure is kept in the
 * session between calls until it finishes, is cancelled, or is run to its end by a full measure.
 */
#include "sessions/session.h"

#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/iterations.h"
#include "core/json.h"
#include "core/result_slot.h"
#include "core/spot_config.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "sessions/view_json.h"

namespace engine::sessions {

Session* session_new(const std::uint8_t* bytes, std::size_t length) {
  return session_new(bytes, length, platform::memory_status().available_bytes, {});
}

// Makes the text valid UTF-8 before parsing it. On failure the slot holds the sentence and the
// result is nullptr; on success the caller owns the session until session_free.
Session* session_new(const std::uint8_t* bytes, std::size_t length, std::uint64_t available_bytes,
                     std::string_view limit_note) {
  const std::string text = plo::json::to_valid_utf8(
      std::string_view(reinterpret_cast<const char*>(bytes), length));
  auto config = plo::read_spot_config(text);
  if (!config) {
    plo::abi::set_owned(std::string_view(config.error()));
    return nullptr;
  }
  auto game = plo::Game::create(*config, available_bytes, limit_note);
  if (!game) {
    plo::abi::set_owned(std::string_view(game.error()));
    return nullptr;
  }
  return new Session{std::move(game).value(), nullptr};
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
  w.key("locks");
  w.u64(g.steered_count());
  const std::array<std::uint64_t, 2> profiled = g.profiled_counts();
  w.key("profiled");
  w.begin_array();
  w.u64(profiled[0]);
  w.u64(profiled[1]);
  w.end_array();
  // A profile shows only while some decision of its player still carries it.
  w.key("profiles");
  w.begin_array();
  for (int p = 0; p < 2; ++p) {
    const plo::ProfileSlot& slot = g.profiles[p];
    if (!slot.on || profiled[p] == 0) {
      w.null();
      continue;
    }
    w.begin_object();
    w.key("fold");
    w.f32(slot.profile.fold);
    w.key("raise");
    w.f32(slot.profile.raise);
    w.key("bet");
    w.f32(slot.profile.bet);
    w.key("betMin");
    w.f32(slot.profile.bet_min);
    w.key("raiseMin");
    w.f32(slot.profile.raise_min);
    w.end_object();
  }
  w.end_array();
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
  // What the game holds at its peak while it iterates ("memoryBytes" is its
  // stores' estimate alone): the figure its create was checked against.
  w.key("requiredBytes");
  w.u64(g.complete_memory_bytes);
  w.end_object();
  plo::abi::set_owned(std::string_view(out));
}

namespace {

void set_quality(const plo::Game& game, double exploitability, double ev0, double ev1) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Settling figures exist once an abstracted game has compared two marks;
  // the aim distance only where some decision carries an aim.
  const plo::SettlingState& s = game.settling;
  // State 2 has no settling figures; state 1 alone also has the turn change.
  const bool settled = s.state != 2;
  const double numbers[8] = {exploitability,
                             ev0,
                             ev1,
                             settled ? static_cast<double>(s.change) : nan,
                             settled ? static_cast<double>(s.iteration) : nan,
                             settled ? static_cast<double>(s.since) : nan,
                             s.state == 1 ? static_cast<double>(s.turn_change) : nan,
                             game.off_target()};
  std::vector<std::uint8_t> bytes(sizeof numbers);
  std::memcpy(bytes.data(), numbers, sizeof numbers);
  plo::abi::set_owned(std::move(bytes));
}

}  // namespace

// Stops early at kMostIterations, so the return value is the game's total, not how many ran. A
// count of 0 just reads it.
std::uint32_t session_iterate(Session* session, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count && session->game->iteration < plo::kMostIterations; ++i) session->game->iterate();
  return session->game->iteration;
}

void session_reset_average(Session* session) { session->game->reset_average(); }

namespace {

// An abstracted game's measure builds its arrays and walks on the pool: what
// it freed there would otherwise stand beside the next request (a save after
// a measure at 8 threads held 14 MB more than the measure itself).
void end_measure(Session* session) {
  // Freed first, because only memory already freed can be released from the heap.
  session->measure.reset();
  if (session->game->abstracted()) engine::platform::release_free_heap();
}

}  // namespace

void session_measure(Session* session) {
  plo::Game& game = *session->game;
  plo::Quality q;
  if (session->measure) {
    // A measure under way goes on to its end.
    while (!game.measure_step(*session->measure, std::chrono::steady_clock::time_point::max())) {
    }
    q = game.finish_measure(*session->measure);
  } else {
    q = game.quality();
  }
  end_measure(session);
  set_quality(game, q.exploitability, q.ev[0], q.ev[1]);
}

// Returns 1 while more steps are needed, with two 32-bit progress numbers in the slot, and 0 when
// done, with the eight figures of set_quality. An ms of 0 drops a measure under way and gives NaN
// for its values. Any other ms measures a game that isn't abstracted in full at once.
std::int32_t session_measure_step(Session* session, std::uint32_t ms) {
  plo::Game& game = *session->game;
  if (ms == 0) {
    end_measure(session);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    set_quality(game, nan, nan, nan);
    return 0;
  }
  if (!game.abstracted()) {
    session_measure(session);
    return 0;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (!session->measure) session->measure = game.begin_measure();
  plo::MeasureSteps& m = *session->measure;
  if (game.measure_step(m, deadline)) {
    // q is held by value, which matters because end_measure frees the object m refers to.
    const plo::Quality q = game.finish_measure(m);
    end_measure(session);
    set_quality(game, q.exploitability, q.ev[0], q.ev[1]);
    return 0;
  }
  const std::uint32_t progress[2] = {static_cast<std::uint32_t>(m.turn), static_cast<std::uint32_t>(m.live.size())};
  std::vector<std::uint8_t> bytes(sizeof progress);
  std::memcpy(bytes.data(), progress, sizeof progress);
  plo::abi::set_owned(std::move(bytes));
  return 1;
}

void session_quality(Session* session) {
  const plo::Game& g = *session->game;
  if (!g.abstracted()) return session_measure(session);
  // The running estimates of the sampled iterations: cheap, and good enough
  // to watch a large spot converge between full measurements.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::array<double, 8>& s = g.sample_sums;
  double ev[2] = {nan, nan};
  if (s[2] > 0) {
    for (int p = 0; p < 2; ++p) {
      // Adds two averages: sums 0 and 1 over sum 2, then sums 3 and 4 over sum 5. Each divisor is
      // tested first, so a game without samples keeps NaN.
      ev[p] = s[p] / s[2];
      if (s[5] > 0) ev[p] += s[3 + p] / s[5];
    }
    // Without rake the two values must add up to the pot, so half the gap goes to each, which
    // keeps their difference. With tree.pot 600 and estimates 2.5 and 3.1, lift is (6 - 5.6) / 2 =
    // 0.2, giving 2.7 and 3.3.
    if (g.rake == 0) {
      const double pot = g.tree.pot / 100.0;
      const double lift = (pot - ev[0] - ev[1]) * 0.5;
      ev[0] += lift;
      ev[1] += lift;
    }
  }
  set_quality(g, nan, ev[0], ev[1]);
}

namespace {

constexpr std::string_view kNoSuchPlayer = "There is no such player.";

}  // namespace

// Concatenates the cards of each hand in range order, with no header or separator.
std::int32_t session_hands(Session* session, std::uint32_t player) {
  if (player > 1) {
    plo::abi::set_owned(kNoSuchPlayer);
    return -1;
  }
  const plo::Range& range = session->game->ranges[player];
  std::vector<std::uint8_t> bytes;
  bytes.reserve(range.size() * 4);
  for (const plo::Hand& hand : range.hands) bytes.insert(bytes.end(), hand.begin(), hand.end());
  plo::abi::set_owned(std::move(bytes));
  return 0;
}

// The top bit tells the two kinds apart: clear means an action index as it is, set means the
// bitwise complement of a card. Card 12 arrives as 0xFFFFFFF3, and ~ turns it back into 12.
std::vector<plo::PathStep> path_steps(const std::uint32_t* steps, std::size_t count) {
  std::vector<plo::PathStep> path(count);
  for (std::size_t i = 0; i < count; ++i)
    path[i] = (steps[i] >> 31) == 0 ? plo::PathStep::action(steps[i]) : plo::PathStep::card(~steps[i]);
  return path;
}

// The returned View owns its NodeView and is the caller's to release with view_free; nullptr
// leaves the locate error in the slot.
View* session_view(Session* session, const std::uint32_t* steps, std::size_t count) {
  const std::vector<plo::PathStep> path = path_steps(steps, count);
  auto view = session->game->locate_with(path, true);
  if (!view) {
    plo::abi::set_owned(std::string_view(view.error()));
    return nullptr;
  }
  return new View{std::move(view).value()};
}

void view_meta(View* view) { plo::abi::set_owned(std::string_view(view_json(view->node))); }

std::int32_t view_array(View* view, std::uint32_t kind, std::uint32_t player) {
  const plo::NodeView& v = view->node;
  // These kinds index a pair by player, so a new per-player kind must be listed here too or its
  // player goes unchecked. The rest ignore player.
  const bool per_player = kind == kReach || kind == kEv || kind == kScore || kind == kMass;
  if (per_player && player > 1) {
    plo::abi::set_owned(kNoSuchPlayer);
    return -1;
  }
  // The slot gets a pointer into the view, not a copy, so the array must be read before view_free.
  const auto borrow = [](const auto& array) {
    plo::abi::set_borrowed(array.data(), array.size());
    return 0;
  };
  switch (kind) {
    case kReach: return borrow(v.reach[player]);
    case kEv: return borrow(v.ev[player]);
    case kScore: return borrow(v.score[player]);
    case kStrategy: return borrow(v.strategy);
    case kMass: return borrow(v.mass[player]);
    case kLockedHands: return borrow(v.locked_hands);
    // Catches every kind not named above, including numbers that stand for no array.
    default: return borrow(v.action_ev);
  }
}

void view_free(View* view) { delete view; }

std::int32_t session_equity(Session* session, const std::uint32_t* steps, std::size_t count) {
  const std::vector<plo::PathStep> path = path_steps(steps, count);
  auto equities = session->game->equity(path);
  if (!equities) {
    plo::abi::set_owned(std::string_view(equities.error()));
    return -1;
  }
  // One flat array, player 0's equities followed by player 1's, with no length stored to mark the
  // split.
  std::vector<float> both = std::move((*equities)[0]);
  both.insert(both.end(), (*equities)[1].begin(), (*equities)[1].end());
  plo::abi::set_floats(std::move(both));
  return 0;
}

}  // namespace engine::sessions
