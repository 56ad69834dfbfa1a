/*
 * Answers the requests that set up, run, query and lock a three-way solve. ThreeWay::handle is the
 * way in: it picks the handler for an operation number, and the handler decodes the payload, works
 * on the shared state and returns bytes, JSON text or a refusal sentence. That state holds the
 * main solve, a baseline, a deviation measurement and an equity job, and a request that needs one
 * of them is refused while it is absent. A solve has to be created before it can be iterated or
 * queried, and measurements and equity jobs are started, then stepped. Heavy work runs on the
 * solver pool, the long jobs in timed slices.
 */
#include "host/threeway.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <new>
#include <utility>
#include <vector>

#include "core/iterations.h"
#include "core/json.h"
#include "host/memory_budget.h"
#include "host/operations.h"
#include "host/threeway_records.h"
#include "host/waiting.h"

namespace engine {
namespace {

using namespace plo::preflop::threeway;
using plo::fail;
using plo::ok;
using plo::Result;
using plo::Status;
namespace json = plo::json;
using Solver = ThreeWay::Solver;
using plo::Card;

constexpr std::string_view kNoSolve = "No three-way solve is set up.";
constexpr std::string_view kNoBaseline = "No baseline is kept.";
constexpr std::string_view kNoSeat = "There is no such seat.";
constexpr std::string_view kNoMeasurement = "No measurement is under way.";
constexpr std::string_view kNoEquity = "No equity is being worked out.";
constexpr std::string_view kNoAction = "There is no such action.";
constexpr std::string_view kBadShares = "Give a share for each action, adding up to more than nothing.";
constexpr std::string_view kNoHand = "There is no such hand.";
constexpr std::string_view kFlopOnly = "Only decisions on the flop can be locked: on the turn and river hands are grouped.";
constexpr std::string_view kSpotPrefix = "The spot could not be read: ";
constexpr std::string_view kCreateAdvice =
    "Close other programs, or try fewer bet sizes, narrower ranges or fewer strength levels.";
constexpr std::string_view kMeasureAdvice = "Close other programs, or clear the kept baseline to make room.";

// Each pool thread's working memory beyond the published figure, which
// already counts the runout data and the walk steps in its fixed part
// (measured; see docs/benchmarks.md).
constexpr std::uint64_t kThreadBytes = std::uint64_t{2} << 20;

// Adds 2 MiB a thread to the estimate: four threads add 8,388,608 bytes. Create holds this sum
// against the memory available and the estimate reports it as requiredBytes; solve_figures repeats
// the formula for a built solve, so the two have to change together.
std::uint64_t complete_bytes(const Estimate& e, unsigned threads) {
  return e.memory_bytes + std::uint64_t{threads} * kThreadBytes;
}

Answer refuse(std::string_view sentence) { return Answer::refusal(sentence); }

// Checks no bounds: the caller makes sure that four bytes are there. Copying, rather than casting
// the pointer, allows any offset, aligned or not.
std::uint32_t u32_at(std::span<const std::uint8_t> p, std::size_t offset) {
  std::uint32_t v;
  std::memcpy(&v, p.data() + offset, 4);
  return v;  // little-endian host
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), b, b + 4);
}

// Appends the elements as they lie in memory and writes no count, so T has to be plain data and
// the reader has to learn n from something else in the answer.
template <class T>
void put_array(std::vector<std::uint8_t>& out, const T* data, std::size_t n) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(data);
  out.insert(out.end(), b, b + n * sizeof(T));
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs `step` at least once, then again until `budget` seconds have passed
// since t0, another request waits behind this one (a click's answer is not
// held up by the rest of the slice) or a step answers false (it can go no
// further); the clock is read once per step.
template <class Step>
void timed_slice(double budget, std::chrono::steady_clock::time_point t0, Step&& step) {
  bool more;
  // The step comes before every test, so a budget of 0, or a request that already waits, still
  // gives exactly one step.
  do more = step();
  while (more && !request_waiting() && seconds_since(t0) < budget);
}

// ---- Figures of a spot ----------------------------------------------------

std::string figures(const std::array<std::uint64_t, 3>& decisions, std::span<const std::uint64_t> hands,
                    std::uint64_t memory, std::optional<std::uint64_t> required = std::nullopt) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("decisions");
  w.begin_array();
  for (std::uint64_t d : decisions) w.u64(d);
  w.end_array();
  w.key("hands");
  w.begin_array();
  for (std::uint64_t h : hands) w.u64(h);
  w.end_array();
  w.key("memoryBytes");
  w.u64(memory);
  if (required) {
    // What create compares with the memory available.
    w.key("requiredBytes");
    w.u64(*required);
  }
  w.end_object();
  return out;
}

// The figures of a built solve; with `threads`, those of an estimate too.
std::string solve_figures(const Solver& s, std::optional<unsigned> threads = std::nullopt) {
  // Street 1 is counted in slot 0 and street 3 in slot 2; decisions on any other street are left
  // out.
  std::array<std::uint64_t, 3> decisions{};
  for (const Step& st : s.steps)
    if (st.kind == StepKind::decision && st.street >= 1 && st.street <= 3) ++decisions[st.street - 1];
  std::vector<std::uint64_t> hands;
  for (const Hands& h : s.hands) hands.push_back(h.size());
  // Create's answer takes this way and has no requiredBytes. With a thread count the answer has
  // the same fields as an estimate, so the two can stand in for each other.
  if (!threads) return figures(decisions, hands, s.memory_bytes());
  return figures(decisions, hands, s.memory_bytes(), s.memory_bytes() + std::uint64_t{*threads} * kThreadBytes);
}

Result<ThreeWayConfig> read_spot(std::span<const std::uint8_t> payload) {
  Result<ThreeWayConfig> c =
      read_three_way_config(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  if (!c) return fail(std::string(kSpotPrefix) + c.error());
  return c;
}

// ---- Path requests ----------------------------------------------------------

struct PathRequest {
  std::vector<std::uint32_t> steps;
  std::vector<Card> cards;
};

// Reads a step count, the steps, a card count and the cards, all as 4-byte numbers. With two steps
// and one card the steps are at offsets 4 and 8, the card count at 12 and the card at 16, 20 bytes
// in all.
Result<PathRequest> path_and_cards(std::span<const std::uint8_t> p) {
  if (p.size() <= 3) return fail(std::string(kTooShort));
  const std::uint64_t n = u32_at(p, 0);
  if (n > 0 && p.size() < 8) return fail(std::string(kTooShort));
  PathRequest r;
  // The reserve is bounded by what the payload could hold, not by the count it claims. A count of
  // 4294967295 in eight bytes reserves two entries, reads one step and is refused as too short at
  // the second.
  r.steps.reserve(std::min<std::uint64_t>(n, p.size() / 4));
  for (std::uint64_t i = 0; i < n; ++i) {
    if (4 + 4 * i + 4 > p.size()) return fail(std::string(kTooShort));
    r.steps.push_back(u32_at(p, 4 + 4 * i));
  }
  // The card count may be left out altogether: a payload that ends after its steps means no cards.
  std::uint64_t m = 0;
  if (4 * n + 8 <= p.size()) m = u32_at(p, 4 + 4 * n);
  r.cards.reserve(std::min<std::uint64_t>(m, p.size() / 4));
  for (std::uint64_t k = 0; k < m; ++k) {
    const std::uint64_t at = 8 + 4 * n + 4 * k;
    if (at + 4 > p.size()) return fail(std::string(kTooShort));
    const std::uint32_t c = u32_at(p, at);
    if (c >= 52) return fail(kNoCard);
    r.cards.push_back(static_cast<Card>(c));
  }
  return r;
}

// ---- Queries ------------------------------------------------------------------

void write_floats(json::Writer& w, std::span<const float> xs) {
  w.begin_array();
  for (float x : xs) w.f64(x);
  w.end_array();
}

// The answer is a 4-byte text length, the JSON text, then strategy, reach, values and scores as
// raw floats and one lock byte per hand. The arrays carry no lengths, so a reader takes the shape
// from the text, where "hands" gives the hands and "labels" has one entry per action. Works on any
// solver, and so serves both the main solve and the baseline.
Result<std::vector<std::uint8_t>> node_answer(const Solver& s, std::span<const std::uint8_t> payload,
                                              SolverPool& pool) {
  Result<PathRequest> req = path_and_cards(payload);
  if (!req) return fail(req.error());
  Result<NodeView> got = pool.execute([&] { return s.view(req->steps, req->cards); });
  if (!got) return fail(got.error());
  const NodeView& v = *got;

  const Aim* aim = nullptr;
  {
    // Walks the steps again to find the node's index, which the aim is looked up by. A step past a
    // node's children ends the walk without an aim instead of reading outside the tree.
    std::uint32_t node = 0;
    bool reached = true;
    for (std::uint32_t a : req->steps) {
      const auto& g = s.game.nodes[node];
      if (a >= g.children.size()) {
        reached = false;
        break;
      }
      node = g.children[a];
    }
    if (reached && s.steps[node].aim != kNone && s.steps[node].aim < s.aims.size()) aim = &s.aims[s.steps[node].aim];
  }

  const std::size_t actions = v.labels.size();
  const std::size_t hands = v.reach.size();
  double total = 0;
  for (float r : v.reach) total += r;
  // The floor keeps the division below defined when no hand reaches the node: the sums are then 0
  // and each overall share comes out as 0.
  const double w_sum = std::max(total, 1e-12);
  std::vector<double> overall(actions, 0.0);
  for (std::size_t a = 0; a < actions; ++a) {
    double sum = 0;
    // The strategy lies action by action, each with all its hands, hence a * hands + h. The share
    // is weighted by reach: hands reaching with 1 and 0.5 that take an action 0.2 and 0.8 of the
    // time give (0.2 + 0.4) / 1.5 = 0.4.
    for (std::size_t h = 0; h < hands; ++h) sum += double(v.reach[h]) * double(v.strategy[a * hands + h]);
    overall[a] = sum / w_sum;
  }
  std::uint64_t locked = 0;
  for (bool b : v.locked) locked += b;

  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("aim");
  // Without an aim this and the next array are written empty, so both keys are present either way.
  write_floats(w, aim ? std::span<const float>(aim->target) : std::span<const float>());
  w.key("aimBase");
  write_floats(w, aim ? std::span<const float>(aim->base) : std::span<const float>());
  w.key("children");
  w.begin_array();
  for (const std::string& c : v.children) w.string(c);
  w.end_array();
  w.key("combos");
  w.begin_array();
  for (double c : v.seat_reach) w.f64(c);
  w.end_array();
  w.key("commit");
  w.begin_array();
  for (std::int32_t c : v.commit) w.i64(c);
  w.end_array();
  w.key("decisionsLocked");
  w.u64(s.locks.size() + s.aims.size());
  w.key("hands");
  w.u64(hands);
  w.key("labels");
  w.begin_array();
  for (const std::string& l : v.labels) w.string(l);
  w.end_array();
  w.key("locked");
  w.u64(locked);
  w.key("nuts");
  w.u64(v.nuts);
  w.key("overall");
  w.begin_array();
  for (double o : overall) w.f64(o);
  w.end_array();
  w.key("player");
  w.u64(v.seat);
  w.key("street");
  w.u64(v.street);
  w.end_object();

  std::vector<std::uint8_t> out;
  out.reserve(4 + text.size() + hands * (actions + 3) * 4);
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  put_array(out, v.strategy.data(), v.strategy.size());
  put_array(out, v.reach.data(), v.reach.size());
  put_array(out, v.values.data(), v.values.size());
  put_array(out, v.scores.data(), v.scores.size());
  for (bool b : v.locked) out.push_back(b ? 1 : 0);
  return out;
}

// Writes each hand as its four cards, from index 3 down to 0, followed by its weight. The hands go
// out in the solver's own order, which is also the order that hand numbers in lock and unlock
// requests refer to.
Result<std::vector<std::uint8_t>> hands_answer(const Solver& s, std::span<const std::uint8_t> payload) {
  if (payload.size() < 4) return fail(std::string(kTooShort));
  const std::uint32_t seat = u32_at(payload, 0);
  if (seat >= s.hands.size()) return fail(std::string(kNoSeat));
  const Hands& h = s.hands[seat];
  std::vector<std::uint8_t> out;
  out.reserve(h.size() * 8);
  for (std::size_t i = 0; i < h.size(); ++i) {
    for (int k = 3; k >= 0; --k) out.push_back(h.cards[i][k]);
    put_array(out, &h.weights[i], 1);
  }
  return out;
}

// Each seat's block is one count, taken from its reach, then reach, scores and values. The order
// differs from a node's answer, where values come before scores.
Result<std::vector<std::uint8_t>> seats_answer(const Solver& s, std::span<const std::uint8_t> payload,
                                               SolverPool& pool) {
  Result<PathRequest> req = path_and_cards(payload);
  if (!req) return fail(req.error());
  Result<std::vector<SeatFigures>> got = pool.execute([&] { return s.seats(req->steps, req->cards); });
  if (!got) return fail(got.error());
  std::vector<std::uint8_t> out;
  for (const SeatFigures& f : *got) {
    put_u32(out, static_cast<std::uint32_t>(f.reach.size()));
    put_array(out, f.reach.data(), f.reach.size());
    put_array(out, f.scores.data(), f.scores.size());
    put_array(out, f.values.data(), f.values.size());
  }
  return out;
}

Handled from(Result<std::vector<std::uint8_t>> r) {
  if (!r) return refuse(r.error());
  return Answer::success(0, std::move(*r));
}

// The payload is decoded before the solve is looked for, so a short request is refused as too
// short even when no solve is set up. Each seat is answered as a count followed by that many
// numbers.
Handled equity_op(const ThreeWay& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  Result<PathRequest> req = path_and_cards(payload);
  if (!req) return refuse(req.error());
  if (!state.main) return refuse(kNoSolve);
  const Solver& s = *state.main;
  auto got = pool.execute([&] { return s.equity(req->steps, req->cards); });
  if (!got) return refuse(got.error());
  std::vector<std::uint8_t> out;
  for (const std::vector<float>& seat : *got) {
    put_u32(out, static_cast<std::uint32_t>(seat.size()));
    put_array(out, seat.data(), seat.size());
  }
  return Answer::success(0, std::move(out));
}

// Takes the same path and cards as the equity request and checks them in the same order, but
// answers with JSON, one object per row the solver returns.
Handled runouts_op(const ThreeWay& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  Result<PathRequest> req = path_and_cards(payload);
  if (!req) return refuse(req.error());
  if (!state.main) return refuse(kNoSolve);
  const Solver& s = *state.main;
  auto got = pool.execute([&] { return s.runouts(req->steps, req->cards); });
  if (!got) return refuse(got.error());
  // Rows keep the field order card, frequency, equity.
  std::string text;
  json::Writer w(text);
  w.begin_array();
  for (const RunoutRow& row : *got) {
    w.begin_object();
    w.key("card");
    w.u64(row.card);
    w.key("frequency");
    w.begin_array();
    for (double f : row.frequency) w.f64(f);
    w.end_array();
    w.key("equity");
    w.begin_array();
    for (double e : row.equity) w.f64(e);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  return Answer::text(text);
}

// ---- Request records of locks and profiles ------------------------------------

struct Locking {
  std::vector<std::uint64_t> path;
  std::optional<std::vector<std::uint64_t>> hands;
  LockPlay play;
};

// What to unlock: without a path everything, with a path alone the whole decision, with both just
// the listed hands there.
struct At {
  std::optional<std::vector<std::uint64_t>> path;
  std::optional<std::vector<std::uint64_t>> hands;
};

// A seat and the profile to give it; an absent profile takes the seat's present one away.
struct Held {
  std::uint64_t seat = 0;
  std::optional<plo::Profile> profile;
};


// The keys the readers below look for: a lock's play variants, and the
// fields of a play profile.
constexpr std::string_view kLockingKeys[] = {"path", "hands", "play", "now", "action", "shares"};
constexpr std::string_view kAtKeys[] = {"path", "hands"};
constexpr std::string_view kHeldKeys[] = {"seat", "profile", "fold", "raise", "bet", "betMin", "raiseMin"};

// Accepts a lock either as an object or as an array in the order path, hands, play. Only the path
// is required: the array may stop after one or two elements, and the fields left out keep their
// defaults.
Status read_locking(const json::Value& v, Locking& out) {
  if (v.kind == json::Kind::array) {
    const auto& items = v.items;
    if (items.empty()) return json::invalid_length(v, "struct Locking with 3 elements");
    if (items.size() > 3) return too_many(v);
    if (Status st = json::read(items[0], out.path); !st) return st;
    if (items.size() > 1)
      if (Status st = json::read(items[1], out.hands); !st) return st;
    if (items.size() > 2)
      if (Status st = read(items[2], out.play); !st) return st;
    return ok();
  }
  return json::read_object(v, "struct Locking", {"path", "hands", "play"}, {"path"},
                           [&](std::string_view key, const json::Value& value) -> Status {
                             if (key == "path") return json::read(value, out.path);
                             if (key == "hands") return json::read(value, out.hands);
                             // Whatever is neither path nor hands is read as the play, so a key
                             // added to the list above needs a branch of its own before this line.
                             return read(value, out.play);
                           });
}

// Both fields are optional in either form, so an empty array or object is a valid request, and
// unlock_op takes it to mean the whole tree.
Status read_at(const json::Value& v, At& out) {
  if (v.kind == json::Kind::array) {
    const auto& items = v.items;
    if (items.size() > 2) return too_many(v);
    if (!items.empty())
      if (Status st = json::read(items[0], out.path); !st) return st;
    if (items.size() > 1)
      if (Status st = json::read(items[1], out.hands); !st) return st;
    return ok();
  }
  return json::read_object(v, "struct At", {"path", "hands"}, {},
                           [&](std::string_view key, const json::Value& value) -> Status {
                             if (key == "path") return json::read(value, out.path);
                             return json::read(value, out.hands);
                           });
}

// The array form has to give both elements, while the object form may leave the profile out.
// Removing a profile with an array therefore still takes a second element.
Status read_held(const json::Value& v, Held& out) {
  if (v.kind == json::Kind::array) {
    const auto& items = v.items;
    if (items.size() < 2) return json::invalid_length(v, "struct Held with 2 elements");
    if (items.size() > 2) return too_many(v);
    if (Status st = json::read(items[0], out.seat); !st) return st;
    return json::read(items[1], out.profile);
  }
  return json::read_object(v, "struct Held", {"seat", "profile"}, {"seat"},
                           [&](std::string_view key, const json::Value& value) -> Status {
                             if (key == "seat") return json::read(value, out.seat);
                             return json::read(value, out.profile);
                           });
}


// The short answer of the lock, unlock and profile requests. The caller names the second key:
// "locked" for hands at a node, "held" for a profile.
std::string counts(std::uint64_t decisions, std::string_view second, std::uint64_t n) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("decisions");
  w.u64(decisions);
  w.key(second);
  w.u64(n);
  w.end_object();
  return out;
}

std::uint64_t locked_count(const Solver& s, std::uint32_t node) {
  std::uint64_t k = 0;
  for (bool b : s.locked_at(node)) k += b;
  return k;
}

// Follows a path of child indexes from the root; nothing past a node's children.
Result<std::uint32_t> follow(const Solver& s, std::span<const std::uint64_t> path) {
  // An empty path stays at node 0, the root. Steps are compared at their full 64 bits, so a huge
  // index is refused rather than cut down to a valid one.
  std::uint32_t node = 0;
  for (std::uint64_t a : path) {
    const auto& g = s.game.nodes[node];
    if (a >= g.children.size()) return fail(kNoLine);
    node = g.children[a];
  }
  return node;
}

// Locks the play of some or all hands at a flop decision. The refusals all come before the first
// change, so a refused lock leaves the solve as it was. The rows are then worked out, an aim at
// the node gives way, and the rows are copied into the node's lock, which is made if there is
// none.
Handled lock_op(ThreeWay& state, std::span<const std::uint8_t> payload) {
  Result<Locking> req = read_request<Locking>(payload, kLockingKeys, read_locking);
  if (!req) return refuse(req.error());
  if (!state.main) return refuse(kNoSolve);
  Solver& s = *state.main;
  Result<std::uint32_t> reached = follow(s, req->path);
  if (!reached) return refuse(reached.error());
  const std::uint32_t node = *reached;
  const Step& st = s.steps[node];
  if (st.kind != StepKind::decision) return refuse(kNotDecision);
  if (st.street != 1) return refuse(kFlopOnly);
  const std::size_t actions = st.actions;
  const Hands& seat_hands = s.hands[st.seat];
  const LockPlay& play = req->play;
  float share_sum = 0;
  if (play.kind == LockPlay::Kind::action && play.action >= actions) return refuse(kNoAction);
  if (play.kind == LockPlay::Kind::shares) {
    bool fits = play.shares.size() == actions;
    for (double x : play.shares) {
      // Written as a negated test so that NaN fails too; x < 0 would let it through.
      if (!(x >= 0)) fits = false;
      share_sum += static_cast<float>(x);
    }
    if (!fits || !(share_sum > 0)) return refuse(kBadShares);
  }
  std::vector<std::uint64_t> listed;
  // Listed hands are numbers in the seat's own order, and each is checked here because it indexes
  // the class table below. Without a list, every hand is taken.
  if (req->hands) {
    listed = *req->hands;
    for (std::uint64_t h : listed)
      if (h >= seat_hands.size()) return refuse(kNoHand);
  } else {
    listed.resize(seat_hands.size());
    for (std::size_t h = 0; h < listed.size(); ++h) listed[h] = h;
  }
  // Every row before any change, so that "now" reads the play as it was.
  std::vector<float> rows(listed.size() * actions);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    std::span<float> row(rows.data() + i * actions, actions);
    switch (play.kind) {
      case LockPlay::Kind::now:
        // The average is read by class, not by hand, so hands of one class get the same row.
        s.average(node, seat_hands.classes[listed[i]], row);
        break;
      case LockPlay::Kind::action:
        for (std::size_t a = 0; a < actions; ++a) row[a] = a == play.action ? 1.0f : 0.0f;
        break;
      case LockPlay::Kind::shares:
        // Dividing by the sum makes the row add up to one: shares of 1 and 3 become 0.25 and 0.75.
        // The sum was checked to be above zero.
        for (std::size_t a = 0; a < actions; ++a) row[a] = static_cast<float>(play.shares[a]) / share_sum;
        break;
    }
  }
  // A decision that gets a lock loses its aim. Steps refer to aims by their index, and the erase
  // moves each later aim down one place, so the indexes have to be renewed at once.
  if (st.aim != kNone) {
    s.aims.erase(s.aims.begin() + st.aim);
    s.index_aims();
  }
  // A new lock starts with NaN in every row, which marks a class as free; only the rows copied in
  // below become locked. An existing lock is kept, so locking more hands adds to those locked
  // before.
  if (s.steps[node].lock == kNone) {
    s.locks.push_back(Lock{node, std::vector<float>(seat_hands.class_count() * actions,
                                                    std::numeric_limits<float>::quiet_NaN())});
    s.steps[node].lock = static_cast<std::uint32_t>(s.locks.size() - 1);
  }
  // Taken after the push_back, which may move the whole vector and would leave an earlier
  // reference dangling.
  Lock& lock = s.locks[s.steps[node].lock];
  // Rows are stored per class, so locking one hand locks the others of its class as well. A hand
  // listed twice just writes the same row again.
  for (std::size_t i = 0; i < listed.size(); ++i)
    std::copy_n(rows.data() + i * actions, actions,
                lock.rows.begin() + std::size_t{seat_hands.classes[listed[i]]} * actions);
  return Answer::text(counts(s.locks.size() + s.aims.size(), "locked", locked_count(s, node)));
}

// Caps a step at kNone instead of letting the conversion wrap, where 4294967296 would turn into 0
// and name the first child.
std::vector<std::uint32_t> narrow(std::span<const std::uint64_t> path) {
  std::vector<std::uint32_t> out;
  out.reserve(path.size());
  for (std::uint64_t a : path) out.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(a, kNone)));
  return out;
}

// Works at three scopes: without a path it clears all locks, aims and profiles; with a path alone
// it hands the whole decision to the solver's unlock; with hands it frees their rows and drops the
// lock once no row is left.
Handled unlock_op(ThreeWay& state, std::span<const std::uint8_t> payload) {
  Result<At> req = read_request<At>(payload, kAtKeys, read_at);
  if (!req) return refuse(req.error());
  if (!state.main) return refuse(kNoSolve);
  Solver& s = *state.main;
  // Reads the list sizes when it is called, so it has to be called after the change for the count
  // of decisions to be right.
  const auto answer = [&](std::uint64_t k) {
    return Answer::text(counts(s.locks.size() + s.aims.size(), "locked", k));
  };
  if (!req->path) {
    s.locks.clear();
    s.aims.clear();
    // The steps hold indexes into the two lists just emptied, so each has to be reset along with
    // them.
    for (Step& st : s.steps) st.lock = st.aim = kNone;
    for (auto& p : s.profiles) p.reset();
    return answer(0);
  }
  if (!req->hands) {
    if (Status st = s.unlock(narrow(*req->path)); !st) return refuse(st.error());
    return answer(0);
  }
  Result<std::uint32_t> reached = follow(s, *req->path);
  if (!reached) return refuse(reached.error());
  const std::uint32_t node = *reached;
  const Step& st = s.steps[node];
  // Nothing is locked here, so there is nothing to free, and the answer is a count of 0 rather
  // than a refusal.
  if (st.kind != StepKind::decision || st.lock == kNone) return answer(0);
  const Hands& seat_hands = s.hands[st.seat];
  Lock& lock = s.locks[st.lock];
  for (std::uint64_t h : *req->hands) {
    if (h >= seat_hands.size()) return refuse(kNoHand);
    std::fill_n(lock.rows.begin() + std::size_t{seat_hands.classes[h]} * st.actions, st.actions,
                std::numeric_limits<float>::quiet_NaN());
  }
  // One number that is not NaN means that some class is still locked, so the lock stays. Otherwise
  // the empty lock is removed, so that it no longer counts among the locked decisions.
  if (std::any_of(lock.rows.begin(), lock.rows.end(), [](float x) { return !std::isnan(x); }))
    return answer(locked_count(s, node));
  if (Status done = s.unlock(narrow(*req->path)); !done) return refuse(done.error());
  return answer(0);
}

// Sets a seat's profile, or removes it when the request has none. Removal tolerates a seat that
// does not exist and answers 0 held, whereas setting one refuses it. The range is checked on the
// 64-bit number before the cast to int, which could otherwise turn a large seat into a small one.
Handled profile_op(ThreeWay& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  Result<Held> req = read_request<Held>(payload, kHeldKeys, read_held);
  if (!req) return refuse(req.error());
  if (!state.main) return refuse(kNoSolve);
  Solver& s = *state.main;
  std::uint64_t held = 0;
  if (!req->profile) {
    // A seat beyond the players removes nothing.
    if (req->seat < 3) held = s.remove_profile(static_cast<int>(req->seat));
  } else {
    if (req->seat >= static_cast<std::uint64_t>(s.players)) return refuse(plo::kProfileRefused);
    const int seat = static_cast<int>(req->seat);
    Result<std::uint32_t> set = pool.execute([&] { return s.apply_profile(seat, *req->profile); });
    if (!set) return refuse(set.error());
    held = *set;
  }
  return Answer::text(counts(s.locks.size() + s.aims.size(), "held", held));
}

// ---- Deviation ----------------------------------------------------------------

std::string step_answer(const ThreeWay::Measurement& m, int players) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("iteration");
  w.u64(m.deviation.steps);
  w.key("seats");
  w.begin_array();
  for (const Gains& g : m.deviation.gains(players)) {
    w.begin_object();
    w.key("error");
    w.f64(g.error);
    w.key("gain");
    w.f64(g.gain);
    w.key("margin");
    w.f64(g.margin);
    w.end_object();
  }
  w.end_array();
  w.key("seconds");
  w.f64(m.seconds);
  w.key("walks");
  w.u64(m.deviation.walks);
  w.end_object();
  return out;
}

}  // namespace

// The JSON status of the main solve, which is also the answer to each iterate request. Profiles
// and values have one entry per player, with null for a seat without a profile, so the position in
// the array is the seat.
plo::Result<std::string> ThreeWay::status(const ThreeWay& state) {
  if (!state.main) return fail(std::string(kNoSolve));
  const Solver& s = *state.main;
  const std::optional<double> off = s.off_target();
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("iteration");
  w.u64(s.iterations);
  w.key("memoryBytes");
  w.u64(s.memory_bytes());
  w.key("offTarget");
  // With no figure to give, the key stays and holds null, which keeps it apart from a true 0.
  if (off) w.f64(*off);
  else w.null();
  w.key("profiles");
  w.begin_array();
  for (int seat = 0; seat < s.players; ++seat) {
    const std::optional<plo::Profile>& p = s.profiles[seat];
    if (!p) {
      w.null();
      continue;
    }
    w.begin_object();
    w.key("bet");
    w.f64(p->bet);
    w.key("betMin");
    w.f64(p->bet_min);
    w.key("fold");
    w.f64(p->fold);
    w.key("raise");
    w.f64(p->raise);
    w.key("raiseMin");
    w.f64(p->raise_min);
    w.end_object();
  }
  w.end_array();
  // The waiting test cuts the clock out of this text from "seconds" up to "settling", so
  // "settling" has to come after it, and anything put between the two would drop out of that
  // comparison.
  w.key("seconds");
  w.f64(state.seconds);
  w.key("settling");
  plo::preflop::write_json(w, s.settling);
  w.key("value");
  w.begin_array();
  for (int seat = 0; seat < s.players; ++seat) w.f64(s.seat_values[seat]);
  w.end_array();
  w.key("walks");
  w.u64(s.total_walks);
  w.end_object();
  return out;
}

// Equity over every run-out in steps: a start takes the line's reach as it is
// now, each step adds run-outs for about the time asked (at least one), and
// the last step answers as operation 88 does. Other requests are served in
// between; a new start or a drop ends the one under way.
Handled equity_start(ThreeWay& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  // Comes before any check, so a start that is refused also ends the job under way.
  state.equity.reset();
  Result<PathRequest> req = path_and_cards(payload);
  if (!req) return refuse(req.error());
  if (!state.main) return refuse(kNoSolve);
  const Solver& s = *state.main;
  auto job = pool.execute([&] { return s.equity_job(req->steps, req->cards); });
  if (!job) return refuse(job.error());
  state.equity = std::make_unique<plo::preflop::threeway::EquityJob>(std::move(*job));
  // Only the number of pieces is answered here; no run-outs are worked out until the first step.
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("pieces");
  w.u64(state.equity->pieces());
  w.end_object();
  return Answer::text(out);
}

// The payload is a time in milliseconds. Each answer opens with the pieces done and the pieces in
// all; code 1 means that more steps are needed, and code 0 that the equities follow, each seat as
// a count and its numbers. Unlike timed_slice, this loop looks at the clock and the job alone, not
// at waiting requests.
Handled equity_step(ThreeWay& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  if (payload.size() < 4) return refuse(kTooShort);
  const double budget = u32_at(payload, 0) / 1000.0;
  if (!state.equity) return refuse(kNoEquity);
  plo::preflop::threeway::EquityJob& job = *state.equity;
  const auto t0 = std::chrono::steady_clock::now();
  pool.execute([&] {
    do job.step();
    while (!job.done() && seconds_since(t0) < budget);
  });
  std::vector<std::uint8_t> out;
  put_u32(out, static_cast<std::uint32_t>(job.next));
  put_u32(out, static_cast<std::uint32_t>(job.pieces()));
  if (!job.done()) return Answer::success(1, std::move(out));
  for (const std::vector<float>& seat : job.result()) {
    put_u32(out, static_cast<std::uint32_t>(seat.size()));
    put_array(out, seat.data(), seat.size());
  }
  // Has to come last: job refers to the object freed here, and its result has been copied into the
  // answer by now. A further step is then refused until a new start.
  state.equity.reset();
  return Answer::success(0, std::move(out));
}

// Runs one request and returns its answer, or nullopt for an operation that is not the three-way
// endpoint's alone, which leaves it to the caller. The first switch drops a measurement that would
// go stale, and the second does the work.
Handled ThreeWay::handle(ThreeWay& state, std::uint32_t op, std::span<const std::uint8_t> payload,
                         SolverPool& pool) {
  // Only the three-way endpoint's own; those of every endpoint go on to the host.
  const ops::Operation* listed = ops::find(op, ops::kThreeWay);
  if (listed == nullptr || listed->endpoints != ops::kThreeWay) return std::nullopt;
  // This happens before the request is read, so a lock or profile that ends up refused has dropped
  // the measurement all the same.
  switch (op) {
    case ops::threeway::kCreate: case ops::threeway::kIterate: case ops::threeway::kResetAverage:
    case ops::threeway::kDrop: case ops::threeway::kOpenNamed: case ops::threeway::kLock:
    case ops::threeway::kUnlock: case ops::threeway::kRestore: case ops::threeway::kOpenFrom:
    case ops::threeway::kProfile:
      // These change the main solve: a measurement of it would no longer hold.
      state.measurement.reset();
      break;
    default:
      break;
  }
  // Shared by the status and iterate requests, so a caller learns the new totals from the slice's
  // own answer without asking again.
  const auto status_answer = [&]() -> Answer {
    Result<std::string> st = status(state);
    if (!st) return refuse(st.error());
    return Answer::text(*st);
  };

  switch (op) {
    case ops::threeway::kEstimate: {
      Result<ThreeWayConfig> c = read_spot(payload);
      if (!c) return refuse(c.error());
      // The page sizes the spot it has just built or opened: the solve held
      // has its figures already, where building them again takes seconds for
      // large ranges.
      if (state.main && state.main->config == *c) return Answer::text(solve_figures(*state.main, pool.threads));
      Result<Estimate> e = ThreeWaySolver::estimate(*c);
      if (!e) return refuse(e.error());
      return Answer::text(figures(e->decisions, e->hands, e->memory_bytes, complete_bytes(*e, pool.threads)));
    }
    case ops::threeway::kCreate: {
      // The old solve goes first, so that its memory can count towards the new one instead of both
      // being held at once. The price is that a create which is refused leaves no solve at all.
      state.main.reset();
      state.seconds = 0.0;
      Result<std::unique_ptr<Solver>> built = pool.execute([&]() -> Result<std::unique_ptr<Solver>> {
        Result<ThreeWayConfig> c = read_spot(payload);
        if (!c) return fail(c.error());
        // The complete figure against what the process can still take,
        // before a table is allocated; a table the system still refuses
        // refuses the spot the same way, and the half-built solve goes.
        Result<Estimate> e = ThreeWaySolver::estimate(*c);
        if (!e) return fail(e.error());
        const std::uint64_t needed = complete_bytes(*e, pool.threads);
        if (const std::uint64_t available = available_memory(pool.threads); !fits(needed, available))
          return fail(memory_refusal("This spot", needed, available, kCreateAdvice, pool.threads));
        try {
          return ThreeWaySolver::create(std::move(*c));
        } catch (const std::bad_alloc&) {
          return fail(memory_refusal("This spot", needed, available_memory(pool.threads), kCreateAdvice, pool.threads));
        }
      });
      if (!built) return refuse(built.error());
      // Reached only with a finished solve, so state.main is either empty or complete.
      state.main = std::move(*built);
      return Answer::text(solve_figures(*state.main));
    }
    case ops::threeway::kIterate: {
      if (payload.size() < 4) return refuse(kTooShort);
      // The budget comes in milliseconds: 60000 is a minute, and 0 makes exactly one iteration,
      // which the tests use to count iterations out one by one.
      const double budget = u32_at(payload, 0) / 1000.0;
      if (!state.main) return refuse(kNoSolve);
      Solver& s = *state.main;
      // A slice makes at least one iteration, so a solve already at the limit has to be turned
      // away here. Inside the slice, the step answers false on reaching the limit, which ends the
      // slice early.
      if (s.iterations >= plo::kMostIterations) return refuse(plo::kNoMoreIterations);
      const auto t0 = std::chrono::steady_clock::now();
      // The status says how many iterations the slice made.
      pool.execute([&] {
        timed_slice(budget, t0, [&] {
          s.iterate();
          return s.iterations < plo::kMostIterations;
        });
      });
      // Adds the time the slice really took, which can exceed the budget because an iteration is
      // not broken off once begun.
      state.seconds += seconds_since(t0);
      return status_answer();
    }
    case ops::threeway::kStatus:
      return status_answer();
    case ops::threeway::kNode:
      if (!state.main) return refuse(kNoSolve);
      return from(node_answer(*state.main, payload, pool));
    case ops::threeway::kHands:
      if (!state.main) return refuse(kNoSolve);
      return from(hands_answer(*state.main, payload));
    case ops::threeway::kResetAverage:
      if (!state.main) return refuse(kNoSolve);
      state.main->reset_average();
      return Answer::success();
    case ops::threeway::kDrop:
      state.main.reset();
      return Answer::success();
    case ops::threeway::kLock:
      return lock_op(state, payload);
    case ops::threeway::kUnlock:
      return unlock_op(state, payload);
    case ops::threeway::kSeats:
      if (!state.main) return refuse(kNoSolve);
      return from(seats_answer(*state.main, payload, pool));
    case ops::threeway::kEquity:
      return equity_op(state, payload, pool);
    case ops::threeway::kRunouts:
      return runouts_op(state, payload, pool);
    case ops::threeway::kBaselineNode:
      // Baseline queries go through the same functions as those of the main solve, so their
      // answers have the same layout and differ only in the solver read.
      if (!state.baseline) return refuse(kNoBaseline);
      return from(node_answer(*state.baseline, payload, pool));
    case ops::threeway::kBaselineSeats:
      if (!state.baseline) return refuse(kNoBaseline);
      return from(seats_answer(*state.baseline, payload, pool));
    case ops::threeway::kBaselineDrop:
      state.baseline.reset();
      return Answer::success();
    case ops::threeway::kBaselineHands:
      if (!state.baseline) return refuse(kNoBaseline);
      return from(hands_answer(*state.baseline, payload));
    case ops::threeway::kDeviationStart: {
      // A new start always discards the earlier measurement, even when the start is then refused
      // for want of a solve or of memory.
      state.measurement.reset();
      if (!state.main) return refuse(kNoSolve);
      const Solver& s = *state.main;
      // Three 2-byte tables as long as the regret table.
      const std::uint64_t needed = 6 * s.regrets.size();
      if (const std::uint64_t available = available_memory(pool.threads); !fits(needed, available))
        return refuse(memory_refusal("Measuring this solve", needed, available, kMeasureAdvice));
      std::unique_ptr<Measurement> m;
      try {
        m = std::make_unique<Measurement>(Measurement{pool.execute([&] { return s.deviation(); }), 0.0});
      } catch (const std::bad_alloc&) {
        return refuse(memory_refusal("Measuring this solve", needed, available_memory(pool.threads), kMeasureAdvice));
      }
      // The size reported is taken from the three tables as built, at 2 bytes an entry, not from
      // the figure checked above.
      const std::uint64_t bytes =
          2 * (m->deviation.action_gain.size() + m->deviation.visit_weight.size() + m->deviation.choice.size());
      // Stored only once it is complete, so a failed allocation leaves no measurement behind.
      state.measurement = std::move(m);
      std::string out;
      json::Writer w(out);
      w.begin_object();
      w.key("memoryBytes");
      w.u64(bytes);
      w.end_object();
      return Answer::text(out);
    }
    case ops::threeway::kDeviationStep: {
      if (payload.size() < 4) return refuse(kTooShort);
      const double budget = u32_at(payload, 0) / 1000.0;
      if (!state.main) return refuse(kNoSolve);
      if (!state.measurement) return refuse(kNoMeasurement);
      const Solver& s = *state.main;
      Measurement& m = *state.measurement;
      const auto t0 = std::chrono::steady_clock::now();
      pool.execute([&] {
        timed_slice(budget, t0, [&] {
          s.deviate(m.deviation);
          // A measurement has no end of its own: more steps can always be added, so the slice ends
          // by its budget or a waiting request.
          return true;
        });
      });
      m.seconds += seconds_since(t0);
      return Answer::text(step_answer(m, s.players));
    }
    case ops::threeway::kDeviationStop:
      state.measurement.reset();
      return Answer::success();
    case ops::threeway::kProfile:
      return profile_op(state, payload, pool);
    case ops::threeway::kEquityStart:
      return equity_start(state, payload, pool);
    case ops::threeway::kEquityStep:
      return equity_step(state, payload, pool);
    case ops::threeway::kEquityDrop:
      state.equity.reset();
      return Answer::success();
    default: {
      // The operations listed for this endpoint but not named above are left to three_way_files.
      // An operation that it does not answer either trips the check, so a new number in the table
      // needs a handler in one of the two places.
      Handled files = three_way_files(state, op, payload, pool);
      PLO_CHECK(files.has_value());
      return files;
    }
  }
}

}  // namespace engine
