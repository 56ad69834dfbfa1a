/*
 * Answers the engine's preflop requests: `Preflop::handle` picks a function by operation number,
 * and that function turns payload bytes into an answer of JSON text, binary data or a refusal
 * sentence. The state carries one solve at a time, heads-up or multi-player, and creating or
 * opening one drops both first. Iterating, saving, warm starts and line queries need a solve;
 * class, combo and equity queries do without. Small overloads hide the differences between the two
 * solvers, so one template serves both. Building, loading, iterating and equity work run inside
 * the pool.
 */
#include "host/preflop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <string_view>
#include <vector>

#include "core/iterations.h"
#include "core/json.h"
#include "host/args.h"
#include "host/memory_budget.h"
#include "host/operations.h"
#include "host/saved_folder.h"
#include "platform/files.h"
#include "platform/system.h"
#include "preflop/classes.h"
#include "preflop/equity.h"
#include "preflop/large.h"
#include "preflop/saved/file_io.h"
#include "preflop/saved/multi_file.h"
#include "preflop/saved/sampled_file.h"
#include "preflop/saved/sections.h"
#include "preflop/showdown.h"

namespace engine {

using plo::Result;
using plo::Status;
namespace json = plo::json;
namespace pf = plo::preflop;

namespace {

// Length of every per-class vector here. Strategy tables are laid out action after action, each
// action a row of this many floats.
constexpr std::uint64_t kClasses = pf::kClassCount;
// Per-class vectors travel as 32-bit floats, four bytes a class, in requests as well as in
// answers.
constexpr std::uint64_t kClassBytes = 4 * kClasses;

constexpr std::string_view kSpotPrefix = "The preflop spot could not be read: ";
constexpr std::string_view kNoSolve = "No preflop solve is set up.";
constexpr std::string_view kNoSuchLine = "There is no such line.";
constexpr std::string_view kNotADecision = "That line does not end at a preflop decision.";
constexpr std::string_view kPastPreflop = "That line goes past the preflop betting.";
constexpr std::string_view kNotClosed = "That line has not closed the betting yet.";
constexpr std::string_view kEquityMisfit = "The equity request does not fit.";
constexpr std::string_view kNotOpened = "The saved solve could not be opened: ";
constexpr std::string_view kStarted = "Only a solve that has not started yet can start from a saved one.";
constexpr std::string_view kMorePlayers = "That solve has more players, so this spot cannot start from it.";
constexpr std::string_view kHeadsUpFile = "That solve is heads-up, so this spot cannot start from it.";
constexpr std::string_view kTooMuch = "Ask for at most 256 MB of a saved solve at a time.";
// 268,435,456 bytes. The sentence in kTooMuch quotes the same limit in words, so the two must
// change together.
constexpr std::uint64_t kMaxPart = std::uint64_t{256} << 20;
// Starts in lower case because it is appended to kNotOpened, after the colon.
constexpr std::string_view kNoMemoryToOpen =
    "the system would not give it the memory it needs now. Close other programs, or open the solve on a machine "
    "with more memory.";
// Also the tail of a sentence: `warm_solve` puts its own opening words and colon in front.
constexpr std::string_view kNoMemoryToWarm =
    "the system would not give it the memory it needs now. Close other programs and try again.";

// ---- Readers ----------------------------------------------------------------

std::string_view as_text(std::span<const std::uint8_t> payload) {
  // A view, not a copy: it is good only while the payload's bytes are.
  return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

plo::Failure spot_failure(const std::string& message) {
  return plo::fail(std::string(kSpotPrefix) + message);
}

// The whole payload as one settings record (its reader found by its
// namespace). Values under keys no reader looks for are checked and skipped
// unbuilt.
template <class Record>
Result<Record> read_spot(std::span<const std::uint8_t> payload) {
  // Bad syntax fails here and values that do not fit the record fail in `read` below. Both leave
  // with the same opening words, so the caller need not tell them apart.
  Result<json::Value> v = json::parse(as_text(payload), pf::preflop_config_json_keys());
  if (!v) return spot_failure(v.error());
  Record out;
  if (Status st = read(*v, out); !st) return spot_failure(st.error());
  return out;
}

// ---- Class tables -------------------------------------------------------------

// The class table for queries made without a solve and for every equity query:
// built on first use, then kept for the life of the process.
struct PlainClasses {
  // Held by shared pointer so that `classes_for` can hand it out in the same way as a solver's own
  // table.
  std::shared_ptr<const pf::Classes> classes;
  // Derived from the hands of `classes`, so it fits that table and is built after it. The equity
  // query is its user.
  std::vector<pf::ComboPairs> pairs;
};

// The first caller builds while others wait on the flag. Should the build throw, the flag stays
// unset and the next call tries again.
const PlainClasses& plain_classes() {
  static std::once_flag once;
  static PlainClasses plain;
  std::call_once(once, [] {
    plain.classes = std::make_shared<const pf::Classes>(pf::Classes::build());
    plain.pairs = pf::combo_pairs(plain.classes->hands);
  });
  return plain;
}

// The current solve's own table comes first, so the class numbers sent out match the ones in its
// strategies. The shared pointer keeps the table alive for the caller.
std::shared_ptr<const pf::Classes> classes_for(const Preflop& state) {
  if (state.multi) return state.multi->classes;
  if (state.heads_up) return state.heads_up->classes;
  return plain_classes().classes;
}

// ---- Answers ------------------------------------------------------------------

void append_floats(std::vector<std::uint8_t>& out, const float* values, std::size_t n) {
  // The old size is where the new bytes start. With n = 0 the copy is skipped, because the data
  // pointer of an empty vector may be null and memcpy must not be given that.
  const std::size_t at = out.size();
  out.resize(at + n * 4);
  if (n) std::memcpy(out.data() + at, values, n * 4);
}

// L, the JSON text, and room reserved for `tail` more bytes.
std::vector<std::uint8_t> framed_json(const std::string& text, std::uint64_t tail) {
  // The reserve covers the tail too, so appending the floats afterwards does not move the buffer.
  // A text of 10 bytes with a tail of 8 reserves 22 bytes and returns 14 of them filled. The
  // length goes out as 32 bits in the machine's own byte order.
  std::vector<std::uint8_t> out;
  out.reserve(4 + text.size() + tail);
  out.resize(4 + text.size());
  const auto length = static_cast<std::uint32_t>(text.size());
  std::memcpy(out.data(), &length, 4);
  std::memcpy(out.data() + 4, text.data(), text.size());
  return out;
}

// One count per street, in street order, the preflop count first.
void write_decisions(json::Writer& w, const std::array<std::uint64_t, 4>& decisions) {
  w.begin_array();
  for (std::uint64_t d : decisions) w.u64(d);
  w.end_array();
}

// Folds, showdowns and street changes are passed over. The street is used directly as an index, so
// it must stay below 4.
std::array<std::uint64_t, 4> decision_counts(const pf::SampledSolver& s) {
  std::array<std::uint64_t, 4> out{};
  for (const pf::sampled::Node& n : s.nodes)
    if (n.kind == pf::sampled::Kind::kDecision) ++out[n.street];
  return out;
}

// The same count over the multi-player tree, whose nodes sit one level down in `game`.
std::array<std::uint64_t, 4> decision_counts(const pf::multi::MultiSolver& s) {
  std::array<std::uint64_t, 4> out{};
  for (const pf::multiway::GameNode& n : s.game.nodes)
    if (n.kind == pf::multiway::GameKind::kDecision) ++out[n.street];
  return out;
}

// ---- 40, 41, 47 ---------------------------------------------------------------

constexpr std::string_view kCreateAdvice =
    "Close other programs, or try coarser postflop play, fewer players to a flop or a smaller stack.";

// What a solve holds beside its estimate's figures: the class table and the
// hand data every walk reads, and the stack and heap pages each walking thread
// touches (measured: 0.7 MB and 0.1 MB a thread on the heads-up and
// three-player games; see docs/benchmarks.md). The threads' stacks themselves
// are mapped when the engine starts, so the memory available already leaves
// them out, and under an address-space limit it also leaves out the heaps the
// workers' first walks will reserve (memory_budget.h); a multi-player estimate
// counts each thread's board data itself.
constexpr std::uint64_t kSharedBytes = std::uint64_t{2} << 20;
constexpr std::uint64_t kThreadBytes = std::uint64_t{256} << 10;

// The bytes a solve really holds: the tables, what their published figure
// leaves out (marks, control variate, flop table, walk tree) and what the
// walks hold besides.
template <class Estimate>
std::uint64_t complete_bytes(const Estimate& e, unsigned threads) {
  // With 8 threads this adds 2 MB for the shared data and 8 times 256 KB, so 4 MB on top of the
  // tables.
  return e.required_bytes() + kSharedBytes + std::uint64_t{threads} * kThreadBytes;
}


// The spot's figures, or the sentence its create refuses it with short of
// memory: one check for `estimate` and `create`, so that a spot the page is
// shown figures for is one the create builds when the memory is there.
template <class Solver, class Config>
auto checked_estimate(const Config& spot) {
  // The choice is made at compile time and the other branch is not instantiated, so a solver type
  // needs only the function its own branch calls.
  if constexpr (std::is_same_v<Solver, pf::SampledSolver>)
    return Solver::checked_estimate(spot);
  else
    return Solver::estimate(spot);
}

// Reads the spot of its kind: heads-up settings for two players (or none
// given), the multi-player settings for more.
template <class Config, class Solver>
Answer estimate_of(Result<Config> spot, unsigned threads) {
  // The spot arrives as a result still unchecked, so a payload that could not be read is refused
  // here for both kinds.
  if (!spot) return Answer::refusal(spot.error());
  auto e = checked_estimate<Solver>(*spot);
  if (!e) return Answer::refusal(e.error());
  Result<std::uint64_t> shape = Solver::shape_of(*spot);
  if (!shape) return Answer::refusal(shape.error());
  // Sixteen hexadecimal digits, zero-padded for a 64-bit value, and the closing null character.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(*shape));
  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("decisions");
  write_decisions(w, e->decisions);
  w.key("memoryBytes");
  w.u64(e->bytes);
  // What create compares with the memory available: the tables and all the
  // solve holds besides them.
  w.key("requiredBytes");
  w.u64(complete_bytes(*e, threads));
  w.key("shape");
  // Sent as text: a reader that keeps JSON numbers as doubles holds whole numbers exactly only up
  // to 53 bits.
  w.string(hex);
  w.end_object();
  return Answer::text(text);
}

// Reads the payload twice: once for the player count alone, then in full by the reader that count
// selects. The thread count changes only the required memory, not the tree's figures.
Answer estimate(std::span<const std::uint8_t> payload, unsigned threads) {
  Result<std::uint8_t> count = players(payload);
  if (!count) return Answer::refusal(count.error());
  if (*count <= 2) return estimate_of<pf::SampledConfig, pf::SampledSolver>(config(payload), threads);
  return estimate_of<pf::multi::MultiConfig, pf::multi::MultiSolver>(multi_config(payload), threads);
}

// Used for a shortage found before building and for one met while building, so both read the same
// to the user.
std::string create_refusal(std::uint64_t needed, std::uint64_t available, unsigned threads) {
  return memory_refusal("This spot", needed, available, kCreateAdvice, threads);
}

// Reads the spot and builds its solver inside the pool; on failure the
// sentence is in `refused` and nothing is built. The solve's complete figure
// is checked against the memory the process can still take before any table
// is allocated, and a table the system will not grant refuses the same way.
template <class Config, class Solver>
std::unique_ptr<Solver> build(Result<Config> (*read)(std::span<const std::uint8_t>),
                              std::span<const std::uint8_t> payload, SolverPool& pool, std::string& refused) {
  // Reading, estimating and building all happen inside the arena, so parallel work they start
  // stays on the engine's threads. The null pointer tells the caller to look in `refused`.
  return pool.execute([&]() -> std::unique_ptr<Solver> {
    Result<Config> spot = read(payload);
    if (!spot) {
      refused = spot.error();
      return nullptr;
    }
    auto e = checked_estimate<Solver>(*spot);
    if (!e) {
      refused = e.error();
      return nullptr;
    }
    // Worked out once and kept, because the refusal after a failed allocation names the same need.
    const std::uint64_t needed = complete_bytes(*e, pool.threads);
    if (const std::uint64_t available = available_memory(pool.threads); !fits(needed, available)) {
      refused = create_refusal(needed, available, pool.threads);
      return nullptr;
    }
    // Construction can fail in two ways: `make` returns an error, or an allocation throws. The
    // second is caught here, inside the pool, and the available memory is asked again because the
    // figure from the check may no longer hold.
    try {
      Result<std::unique_ptr<Solver>> solver = Solver::make(*spot);
      if (!solver) {
        refused = solver.error();
        return nullptr;
      }
      // A unique pointer cannot be copied, so it is moved out of the result.
      return std::move(solver).value();
    } catch (const std::bad_alloc&) {
      // Whatever was built is gone with the failed construction.
      refused = create_refusal(needed, available_memory(pool.threads), pool.threads);
      return nullptr;
    }
  });
}

// The figures come from the solver as built, not from the estimate: the decisions are counted
// again over its nodes.
template <class Solver>
std::string created(const Solver& made) {
  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("classes");
  w.u64(made.classes->class_size.size());
  w.key("decisions");
  write_decisions(w, decision_counts(made));
  w.key("memoryBytes");
  w.u64(made.memory_bytes());
  w.end_object();
  return text;
}

// Leaves `seconds` alone; `create` and `open_solve` set it to zero themselves.
void drop_solves(Preflop& state) {
  state.heads_up.reset();
  state.multi.reset();
}

// Dropping comes before the payload is even read, so a refused create leaves no solve behind,
// neither the old one nor a new one.
Answer create(Preflop& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  // The old solve's memory is free before the new one allocates its tables.
  drop_solves(state);
  state.seconds = 0.0;
  Result<std::uint8_t> count = players(payload);
  if (!count) return Answer::refusal(count.error());
  std::string refused;
  if (*count > 2) {
    std::unique_ptr<pf::multi::MultiSolver> made =
        build<pf::multi::MultiConfig, pf::multi::MultiSolver>(&multi_config, payload, pool, refused);
    if (!made) return Answer::refusal(refused);
    // Taken before the move below, after which `made` is null.
    std::string text = created(*made);
    state.multi = std::move(made);
    return Answer::text(text);
  }
  std::unique_ptr<pf::SampledSolver> made =
      build<pf::SampledConfig, pf::SampledSolver>(&config, payload, pool, refused);
  if (!made) return Answer::refusal(refused);
  std::string text = created(*made);
  state.heads_up = std::move(made);
  return Answer::text(text);
}

// ---- 42, 43, 46 ---------------------------------------------------------------

Answer iterate(Preflop& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  Args args(payload);
  const std::optional<std::uint32_t> budget_ms = args.u32();
  if (!budget_ms) return Answer::refusal(kTooShort);
  // Dividing by 1000.0 keeps the fraction: a budget of 250 becomes 0.25 seconds.
  const double budget = *budget_ms / 1000.0;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  if (!state.heads_up && !state.multi) return Answer::refusal(kNoSolve);
  const std::uint32_t made = state.multi ? state.multi->iteration : state.heads_up->iteration;
  // The loop below tests the top only after an iteration, so a solve already there must be turned
  // away first or it would run one past it.
  if (made >= plo::kMostIterations) return Answer::refusal(plo::kNoMoreIterations);
  // The clock is read after each iteration only: a slice ends with the first
  // iteration that finishes at or after the budget, and runs at least one; it
  // also ends at the top of the count.
  auto slice = [&](auto& solver) {
    // The whole slice runs in one call, so the arena is entered once and not once per iteration.
    // The lambda takes `auto` because the two solvers are unrelated types.
    pool.execute([&] {
      for (;;) {
        solver.iterate();
        if (solver.iteration >= plo::kMostIterations) break;
        if (std::chrono::duration<double>(Clock::now() - start).count() >= budget) break;
      }
    });
  };
  if (state.multi)
    slice(*state.multi);
  else
    slice(*state.heads_up);
  // Adds this slice's wall-clock time to the earlier ones. A solve opened from a file goes on from
  // the time saved with it.
  state.seconds += std::chrono::duration<double>(Clock::now() - start).count();
  // Used without a check: one of the solves was found above, and status fails only without any.
  Result<std::string> status = state.status();
  return Answer::text(*status);
}

// ---- Lines (44, 54, 57) -----------------------------------------------------------

// The steps of a line request, or nothing when the payload ends before them.
std::optional<std::vector<std::uint32_t>> read_line(std::span<const std::uint8_t> payload) {
  Args args(payload);
  std::optional<std::vector<std::uint32_t>> steps = args.indices();
  return steps;
}

using Reach = std::vector<std::vector<float>>;  // by seat, then class
using HeadsUp = pf::SampledSolver;
using Multi = pf::multi::MultiSolver;

// The two solvers' node lists, read alike by the line queries.
std::size_t seat_count(const HeadsUp&) { return 2; }
std::size_t seat_count(const Multi& s) { return s.config.players; }

// A step of a line is a position in this list; the entry there is the child's node number. The
// reference points into the solver, so nothing may rebuild its nodes while it is in use.
const std::vector<std::uint32_t>& children(const HeadsUp& s, std::uint32_t n) { return s.nodes[n].children; }
const std::vector<std::uint32_t>& children(const Multi& s, std::uint32_t n) { return s.game.nodes[n].children; }

// Both tests are needed: later streets have decisions too, and the line queries must stop before
// them.
bool preflop_decision(const HeadsUp& s, std::uint32_t n) {
  return s.nodes[n].kind == pf::sampled::Kind::kDecision && s.nodes[n].street == 0;
}
bool preflop_decision(const Multi& s, std::uint32_t n) {
  return s.game.nodes[n].kind == pf::multiway::GameKind::kDecision && s.game.nodes[n].street == 0;
}

std::uint32_t actor(const HeadsUp& s, std::uint32_t n) { return s.nodes[n].seat; }
// Ask this at decisions only. On a showdown node the same field is read as a bit mask of seats
// (see `child_kind`), so its value there is no seat number.
std::uint32_t actor(const Multi& s, std::uint32_t n) { return s.game.nodes[n].player; }

std::vector<std::string> labels(const HeadsUp& s, std::uint32_t n) { return s.nodes[n].labels; }
// These nodes keep moves instead of texts, so the labels are made afresh on each call.
std::vector<std::string> labels(const Multi& s, std::uint32_t n) {
  const pf::multiway::GameNode& g = s.game.nodes[n];
  std::vector<std::string> out;
  out.reserve(g.moves.size());
  // One text per move, in move order. `walk_preflop` looks up a label by the same step it uses for
  // the child, so the two lists must stay in line.
  for (std::size_t a = 0; a < g.moves.size(); ++a) out.push_back(pf::multiway::label(g, a));
  return out;
}

// Names a child as seen from the preflop betting. A decision on a later street means the betting
// has closed, so it is called "flop" like a street change.
std::string_view child_kind(const HeadsUp& s, std::uint32_t n) {
  switch (s.nodes[n].kind) {
    case pf::sampled::Kind::kDecision:
      return s.nodes[n].street == 0 ? "decision" : "flop";
    case pf::sampled::Kind::kFold:
      return "fold";
    case pf::sampled::Kind::kShowdown:
      return "allin";
    case pf::sampled::Kind::kStreetChange:
      return "flop";
  }
  // Each kind listed above returns by itself; this line gives any other value an answer too.
  return "flop";
}

// A showdown is "allin" when a seat still in has put in the whole stack;
// otherwise it ends with chips behind and is valued by equity.
std::string_view child_kind(const Multi& s, std::uint32_t n) {
  const pf::multiway::GameNode& g = s.game.nodes[n];
  switch (g.kind) {
    case pf::multiway::GameKind::kDecision:
      return g.street == 0 ? "decision" : "flop";
    case pf::multiway::GameKind::kFold:
      return "fold";
    case pf::multiway::GameKind::kShowdown: {
      // Bit i of `player` is set while seat i is still in. With player 5 (seats 0 and 2), a stack
      // of 100 and commits of 40, 10 and 40, the largest is 40 and the answer is "equity"; had
      // seat 2 put in 100, it would be "allin".
      std::int32_t largest = 0;
      for (std::size_t i = 0; i < seat_count(s); ++i)
        if (g.player >> i & 1) largest = std::max(largest, g.commit[i]);
      return largest >= s.config.tree.stack ? "allin" : "equity";
    }
    case pf::multiway::GameKind::kStreetEnd:
      return "flop";
  }
  return "flop";
}

void write_commit(json::Writer& w, const HeadsUp& s, std::uint32_t n) {
  w.begin_array();
  for (std::int32_t c : s.nodes[n].contributions) w.i64(c);
  w.end_array();
}
// Stops at the number of seats in play, whatever room the node's array has.
void write_commit(json::Writer& w, const Multi& s, std::uint32_t n) {
  w.begin_array();
  for (std::size_t i = 0; i < seat_count(s); ++i) w.i64(s.game.nodes[n].commit[i]);
  w.end_array();
}

// Multiplies the actor's reach by its average strategy of action `a` at `node`.
template <class Solver>
void take_action(const Solver& s, std::uint32_t node, std::uint32_t a, std::vector<float>& reach) {
  // The node must be a preflop decision and `a` one of its actions; callers check both, since
  // nothing here does.
  const std::vector<float> strategy = s.preflop_strategy(node);
  // Row `a` starts after `a` full rows: action 2 begins at float 2 * kClasses.
  const float* row = strategy.data() + std::uint64_t{a} * kClasses;
  for (std::uint64_t c = 0; c < kClasses; ++c) reach[c] *= row[c];
}

// Runs `view` on the current solve: the multi-player one first.
template <class View>
Answer on_solve(const Preflop& state, View view) {
  // `view` is called with either solver type, so callers pass a lambda taking `auto`. Both calls
  // must return an Answer.
  if (state.multi) return view(*state.multi);
  if (state.heads_up) return view(*state.heads_up);
  return Answer::refusal(kNoSolve);
}

// Walks the line twice. The first walk finds the node and so the seat that acts there; only then
// can the second gather that seat's reach, multiplying at its own decisions and passing over the
// others'.
template <class Solver>
Answer decision_view(const Solver& s, const std::vector<std::uint32_t>& steps) {
  std::uint32_t node = 0;
  for (std::uint32_t step : steps) {
    // Steps come from the request, so each is checked against the children before it is used as an
    // index. The second walk repeats the same steps and needs no check.
    if (step >= children(s, node).size()) return Answer::refusal(kNoSuchLine);
    node = children(s, node)[step];
  }
  // A valid line can still end at a fold, a showdown or a later street, where there is no preflop
  // strategy to show.
  if (!preflop_decision(s, node)) return Answer::refusal(kNotADecision);
  const std::uint64_t actions = children(s, node).size();
  const std::uint32_t seat = actor(s, node);

  // Before any action every class is held in full, so the products start from 1.
  std::vector<float> reach(kClasses, 1.0f);
  std::uint32_t at = 0;
  for (std::uint32_t step : steps) {
    // The kind is tested before the actor, as the actor means a seat only at a decision.
    if (preflop_decision(s, at) && actor(s, at) == seat) take_action(s, at, step, reach);
    at = children(s, at)[step];
  }
  const std::vector<float> average = s.preflop_strategy(node);
  // Only its overall frequencies are sent; the average strategy is sent class by class as well.
  const std::vector<float> current = s.preflop_current(node);
  const std::vector<float> values = s.preflop_values(node);
  const std::vector<float> action_values = s.preflop_action_values(node);

  // Reach weighted by class size: a class of 12 combos that gets here half the time counts as 6.
  // Summed as doubles, since many small floats are added.
  std::vector<double> combos(kClasses);
  double total = 0;
  for (std::uint64_t c = 0; c < kClasses; ++c) {
    combos[c] = static_cast<double>(reach[c]) * s.classes->class_size[c];
    total += combos[c];
  }
  // Keeps the division defined when the seat never reaches this node. Every sum is then 0, and the
  // frequencies come out as 0 and not as NaN.
  const double divisor = std::max(total, 1e-12);
  // Share of the seat's combos that take action `a`. With two classes of 6 and 2 combos playing it
  // at 0.5 and 1.0, that is (3 + 2) / 8 = 0.625.
  auto frequency = [&](const std::vector<float>& strategy, std::uint64_t a) {
    double sum = 0;
    for (std::uint64_t c = 0; c < kClasses; ++c) sum += strategy[a * kClasses + c] * combos[c];
    return sum / divisor;
  };
  // NaN marks an action value that is absent. One real number anywhere is enough for true, and an
  // empty list gives false.
  bool any_action_value = false;
  for (float v : action_values) any_action_value |= !std::isnan(v);

  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("actionValues");
  w.boolean(any_action_value);
  w.key("children");
  w.begin_array();
  // In the order of the children, so position i here, in the labels and in the frequency lists is
  // the step a longer line would take.
  for (std::uint32_t child : children(s, node)) w.string(child_kind(s, child));
  w.end_array();
  w.key("combos");
  w.f64(total);
  w.key("commit");
  write_commit(w, s, node);
  w.key("current");
  w.begin_array();
  for (std::uint64_t a = 0; a < actions; ++a) w.f64(frequency(current, a));
  w.end_array();
  w.key("labels");
  w.begin_array();
  for (const std::string& label : labels(s, node)) w.string(label);
  w.end_array();
  w.key("overall");
  w.begin_array();
  for (std::uint64_t a = 0; a < actions; ++a) w.f64(frequency(average, a));
  w.end_array();
  w.key("player");
  w.u64(seat);
  w.end_object();

  // Room for two tables of actions * kClasses floats (strategy and action values) and two vectors
  // of kClasses (reach and values). Each size occurs twice at four bytes a float, hence the 8.
  std::vector<std::uint8_t> out = framed_json(text, (actions * kClasses + kClasses) * 8);
  // The order of the four appends is part of the format: the JSON text does not say where each
  // block starts.
  append_floats(out, average.data(), average.size());
  append_floats(out, reach.data(), reach.size());
  append_floats(out, values.data(), values.size());
  append_floats(out, action_values.data(), action_values.size());
  return Answer::success(0, std::move(out));
}

// The payload is read before the solve is looked for, so a cut-off request is refused as too short
// even when no solve is set up.
Answer decision(const Preflop& state, std::span<const std::uint8_t> payload) {
  const std::optional<std::vector<std::uint32_t>> steps = read_line(payload);
  if (!steps) return Answer::refusal(kTooShort);
  return on_solve(state, [&](const auto& s) { return decision_view(s, *steps); });
}

struct Walked {
  // Node 0 is the root, so an empty line ends there.
  std::uint32_t node = 0;
  Reach reach;
  // By seat; a seat turns false when it folds and stays so for the rest of the line.
  std::vector<bool> live;
};

// Follows a line through the preflop betting only, multiplying each actor's
// reach as it goes.
template <class Solver>
Result<Walked> walk_preflop(const Solver& s, const std::vector<std::uint32_t>& steps) {
  Walked walked;
  walked.reach.assign(seat_count(s), std::vector<float>(kClasses, 1.0f));
  walked.live.assign(seat_count(s), true);
  for (std::uint32_t step : steps) {
    const std::uint32_t n = walked.node;
    // Tested before the step's range, so a line that goes on after the betting has closed is told
    // so, and not that the line does not exist.
    if (!preflop_decision(s, n)) return plo::fail(std::string(kPastPreflop));
    if (step >= children(s, n).size()) return plo::fail(std::string(kNoSuchLine));
    // A fold is known by its label's exact text. Were the label worded differently, folded seats
    // would still count as live.
    if (labels(s, n)[step] == "Fold") walked.live[actor(s, n)] = false;
    // Done for a fold as well, so a folded seat's vector ends as its reach up to and including the
    // fold.
    take_action(s, n, step, walked.reach[actor(s, n)]);
    walked.node = children(s, n)[step];
  }
  return walked;
}

// Writes seat numbers, not flags: with seat 1 of three folded the list is 0, 2.
void write_live(json::Writer& w, const Walked& walked) {
  w.begin_array();
  for (std::size_t i = 0; i < walked.live.size(); ++i)
    if (walked.live[i]) w.u64(i);
  w.end_array();
}

// Serves two requests. With `whole_reach` any end of the line is accepted and every seat's vector
// is sent; without it the preflop betting must have closed and only live seats are sent.
template <class Solver>
Answer line_view(const Solver& s, const std::vector<std::uint32_t>& steps, bool whole_reach) {
  Result<Walked> walked = walk_preflop(s, steps);
  if (!walked) return Answer::refusal(walked.error());
  const std::uint32_t end = walked->node;
  const bool at_decision = preflop_decision(s, end);
  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("commit");
  write_commit(w, s, end);
  if (whole_reach) {
    w.key("live");
    write_live(w, *walked);
    w.key("player");
    // -1 stands for nobody to act before the flop, as seat 0 is a real seat.
    w.i64(at_decision ? std::int64_t{actor(s, end)} : -1);
  } else {
    // The JSON begun above is simply dropped; nothing of it has been sent.
    if (at_decision) return Answer::refusal(kNotClosed);
    w.key("kind");
    w.string(child_kind(s, end));
    w.key("live");
    write_live(w, *walked);
  }
  w.end_object();
  const std::size_t seats = walked->reach.size();
  std::uint64_t vectors = 0;
  // The condition groups as (whole_reach or live) ? 1 : 0. With three seats and one folded it
  // counts 2 for a line and 3 for a reach request.
  for (std::size_t i = 0; i < seats; ++i) vectors += whole_reach || walked->live[i] ? 1 : 0;
  std::vector<std::uint8_t> out = framed_json(text, vectors * kClassBytes);
  for (std::size_t i = 0; i < seats; ++i)
    if (whole_reach || walked->live[i]) append_floats(out, walked->reach[i].data(), kClasses);
  return Answer::success(0, std::move(out));
}

Answer line(const Preflop& state, std::span<const std::uint8_t> payload, bool whole_reach) {
  const std::optional<std::vector<std::uint32_t>> steps = read_line(payload);
  if (!steps) return Answer::refusal(kTooShort);
  return on_solve(state, [&](const auto& s) { return line_view(s, *steps, whole_reach); });
}

// ---- 45, 53, 58 -------------------------------------------------------------------

Answer class_list(const Preflop& state) {
  const std::shared_ptr<const pf::Classes> table = classes_for(state);
  const std::size_t count = table->class_size.size();
  std::vector<std::uint8_t> out;
  out.reserve(5 * count);
  for (std::size_t c = 0; c < count; ++c) {
    // The first hand of the class stands for all of it.
    const pf::Hand4& h = table->hands[table->first[c]];
    // Five bytes a class: the four cards from last to first, then the class size. The size is cut
    // to one byte, so it must stay below 256 to arrive whole.
    out.insert(out.end(), {h[3], h[2], h[1], h[0], static_cast<std::uint8_t>(table->class_size[c])});
  }
  return Answer::success(0, std::move(out));
}

Answer combo_list(const Preflop& state) {
  const std::shared_ptr<const pf::Classes> table = classes_for(state);
  std::vector<std::uint8_t> out;
  out.reserve(6 * table->hands.size());
  for (std::size_t i = 0; i < table->hands.size(); ++i) {
    const pf::Hand4& h = table->hands[i];
    // The class number takes two bytes, the low one first: class 258 goes out as 2, 1. With the
    // four cards that makes six bytes a hand, in the order of `hands`.
    const std::uint16_t c = table->class_of[i];
    out.insert(out.end(), {h[0], h[1], h[2], h[3], static_cast<std::uint8_t>(c & 0xFF),
                           static_cast<std::uint8_t>(c >> 8)});
  }
  return Answer::success(0, std::move(out));
}

// Does not check the length: the caller must make sure that kClassBytes bytes are there. Copying,
// instead of reading the payload as floats in place, avoids any demand on its alignment.
std::vector<float> class_weights(std::span<const std::uint8_t> bytes) {
  std::vector<float> out(kClasses);
  std::memcpy(out.data(), bytes.data(), kClassBytes);
  return out;
}

Answer equity(std::span<const std::uint8_t> payload, SolverPool& pool) {
  Args args(payload);
  const std::optional<std::uint32_t> samples = args.u32();
  const std::optional<std::uint32_t> k = args.u32();
  if (!samples || !k) return Answer::refusal(kTooShort);
  // This table is used even when a solve is set up, because the combo pairs were built from its
  // hands.
  const PlainClasses& plain = plain_classes();
  // The size must match exactly: two counts of four bytes, the hero's weights, then one vector per
  // opponent. For 2 opponents that is 8 + 3 * kClassBytes. `class_weights` relies on this test.
  if (*k < 1 || *k > 5 || *samples < 1 || *samples > 100'000 ||
      payload.size() != 8 + (std::uint64_t{*k} + 1) * kClassBytes)
    return Answer::refusal(kEquityMisfit);
  const std::vector<float> hero = class_weights(payload.subspan(8));
  std::vector<std::vector<float>> opponents;
  opponents.reserve(*k);
  // Starts at 1 because the hero's vector takes the first place after the counts.
  for (std::uint32_t j = 1; j <= *k; ++j) opponents.push_back(class_weights(payload.subspan(8 + j * kClassBytes)));
  // Repeated requests sample independently.
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // A clock set at or before its epoch would give zero or a negative count; the seed is then 1, so
  // it is never 0.
  const std::uint64_t seed = nanos > 0 ? static_cast<std::uint64_t>(nanos) : 1;
  const std::vector<float> values = pool.execute(
      [&] { return pf::equity(*plain.classes, plain.pairs, hero, opponents, *samples, seed); });
  std::vector<std::uint8_t> out;
  out.reserve(kClassBytes);
  append_floats(out, values.data(), values.size());
  return Answer::success(0, std::move(out));
}

// ---- 48 to 52, 55, 56: saved solves ----------------------------------------------------

namespace folder = saved_folder;
namespace saved = pf::saved;

// Adds no separator, so the prefix must bring its own colon and space.
std::string prefixed(std::string_view prefix, const std::string& message) { return std::string(prefix) + message; }

// The name and the solve are checked before the disk is touched, so a refused request does not
// leave an empty folder behind.
Answer save_solve(const Preflop& state, std::span<const std::uint8_t> payload) {
  Result<folder::NamedFile> file = folder::file_for(payload);
  if (!file) return Answer::refusal(file.error());
  if (!state.heads_up && !state.multi) return Answer::refusal(kNoSolve);
  if (const int error = platform::make_folders(folder::folder().c_str(), 0777); error != 0)
    return Answer::refusal(prefixed("The folder for saved solves could not be made: ", std::strerror(error)));
  Result<std::uint64_t> written =
      state.multi ? saved::save_multi_solver(*state.multi, state.seconds, file->path)
                  : saved::save_sampled(*state.heads_up, state.seconds, file->path);
  if (!written) return Answer::refusal(prefixed("The solve could not be saved: ", written.error()));
  // The file is already written at this point and stays, even if describing it fails.
  Result<std::string> described = folder::describe(file->name, file->path);
  if (!described) return Answer::refusal(described.error());
  return Answer::text(*described);
}

// The flop table the player chose for an open: "flopTable" beside "name"
// (a text, or null for none), a path the desktop program holds to what the
// player chose as it does a spot's. The array form names none.
Result<std::optional<std::string>> chosen_flop_table(std::span<const std::uint8_t> payload) {
  // The file's name is read elsewhere from the same payload, so only this key is kept.
  static constexpr std::string_view kKept[] = {"flopTable"};
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  Result<json::Value> v = json::parse(text, kKept);
  if (!v) return plo::fail("The request could not be read: " + v.error());
  // Stays empty when the key is absent or the request is not an object, which the caller takes as
  // no table chosen.
  std::optional<std::string> table;
  if (v->kind != json::Kind::object) return table;
  for (const json::Member& m : v->members)
    if (m.key == "flopTable")
      if (Status st = json::read(m.value, table); !st) return plo::fail("The request could not be read: " + st.error());
  return table;
}

// Name and table choice are read before anything is dropped, so a malformed request leaves the
// current solve in place. After the drop, any failure leaves no solve at all.
Answer open_solve(Preflop& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  Result<folder::NamedFile> file = folder::file_for(payload);
  if (!file) return Answer::refusal(file.error());
  Result<std::optional<std::string>> table = chosen_flop_table(payload);
  if (!table) return Answer::refusal(table.error());
  // The old solve's memory is free before the saved one is read.
  drop_solves(state);
  state.seconds = 0.0;
  // The file itself says which kind it holds, and that picks both the loader and the place in the
  // state.
  Result<bool> multi = saved::is_multi(file->path);
  if (!multi) return Answer::refusal(prefixed(kNotOpened, multi.error()));
  saved::LoadOptions options;
  // Asked after the drop, so that memory the old solve gave back can count.
  options.available_bytes = available_memory(pool.threads);
  options.flop_table = std::move(*table);
  std::string spot;
  // The file's figure is checked against the memory available before the
  // solve is built; tables the system still will not grant refuse the open
  // the same way, and the half-read solve goes with the failure.
  try {
    if (*multi) {
      Result<saved::LoadedMulti> loaded = pool.execute([&] { return saved::load_multi_solver(file->path, options); });
      if (!loaded) return Answer::refusal(prefixed(kNotOpened, loaded.error()));
      state.multi = std::move(loaded->solver);
      state.seconds = loaded->header.seconds;
      spot = pf::multi::value_json(state.multi->config);
    } else {
      Result<saved::LoadedSampled> loaded = pool.execute([&] { return saved::load_sampled(file->path, options); });
      if (!loaded) return Answer::refusal(prefixed(kNotOpened, loaded.error()));
      state.heads_up = std::move(loaded->solver);
      state.seconds = loaded->header.seconds;
      spot = pf::value_json(state.heads_up->config);
    }
  } catch (const std::bad_alloc&) {
    // The exception can also come after the solver was put into the state, while its spot is being
    // written out, so the state is cleared here too.
    drop_solves(state);
    return Answer::refusal(prefixed(kNotOpened, std::string(kNoMemoryToOpen)));
  }
  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("spot");
  // Already JSON, so it goes in as it is; written as a string it would be quoted a second time.
  w.raw(spot);
  w.key("status");
  w.raw(*state.status());
  w.end_object();
  return Answer::text(text);
}

// Touches the file only: a solve opened from it stays in memory and can still be iterated or saved
// again.
Answer remove_solve(std::span<const std::uint8_t> payload) {
  Result<folder::NamedFile> file = folder::file_for(payload);
  if (!file) return Answer::refusal(file.error());
  if (const int error = platform::remove_file(file->path.c_str()); error != 0)
    return Answer::refusal(prefixed("The saved solve could not be deleted: ", std::strerror(error)));
  return Answer::success();
}

Answer warm_solve(Preflop& state, std::span<const std::uint8_t> payload, SolverPool& pool) {
  Result<folder::NamedFile> file = folder::file_for(payload);
  if (!file) return Answer::refusal(file.error());
  if (!state.heads_up && !state.multi) return Answer::refusal(kNoSolve);
  // A warm start writes into the solve's tables, so it is allowed only while no iteration has run.
  if ((state.multi ? state.multi->iteration : state.heads_up->iteration) != 0) return Answer::refusal(kStarted);
  Result<bool> multi = saved::is_multi(file->path);
  if (!multi) return Answer::refusal(multi.error());
  // File and solve must be of the same kind. Each mismatch has its own sentence, and past these
  // two lines the loader can be chosen by the solve alone.
  if (*multi && !state.multi) return Answer::refusal(kMorePlayers);
  if (!*multi && state.multi) return Answer::refusal(kHeadsUpFile);
  // The warm start takes its one buffer before it writes into the tables, so
  // a want of memory leaves the solve as it was.
  Result<std::uint32_t> warm = plo::fail(std::string(kNoMemoryToWarm));
  // `warm` already holds the failure for want of memory, so the empty catch below leaves exactly
  // that sentence to be sent.
  try {
    warm = pool.execute([&] {
      return state.multi ? saved::warm_multi_solver(*state.multi, file->path)
                         : saved::warm_sampled(*state.heads_up, file->path);
    });
  } catch (const std::bad_alloc&) {
  }
  if (!warm) return Answer::refusal(prefixed("The solve could not start from that one: ", warm.error()));
  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("warm");
  w.u64(*warm);
  w.end_object();
  return Answer::text(text);
}

Answer read_part(std::span<const std::uint8_t> payload) {
  Result<folder::NamedFile> file = folder::file_for(payload);
  if (!file) return Answer::refusal(file.error());
  Result<folder::Range> range = folder::read_range(payload);
  if (!range) return Answer::refusal(range.error());
  // The order of the tests matters: the numbers are unsigned, so with `to` below `from` the
  // difference would wrap round to a huge value.
  if (range->to < range->from || range->to - range->from > kMaxPart) return Answer::refusal(kTooMuch);
  const std::uint64_t n = range->to - range->from;
  Result<saved::Fd> fd = saved::open_regular(file->path);
  if (!fd) return Answer::refusal(prefixed("The saved solve could not be read: ", fd.error()));
  // Used only to size the reserve; the loop below goes by what each read returns.
  const platform::Bytes file_size = platform::file_size(fd->get());
  if (file_size.error != 0) return Answer::refusal(std::strerror(file_size.error));
  const std::uint64_t size = file_size.bytes;
  std::vector<std::uint8_t> out;
  // Reserves what the file can supply, not what was asked. For a file of 100 bytes and the range
  // 80 to 200, that is min(120, 20) = 20. A start past the end reserves nothing, which also keeps
  // the subtraction from wrapping.
  out.reserve(range->from < size ? std::min(n, size - range->from) : 0);
  std::uint8_t chunk[64 * 1024];
  std::uint64_t at = range->from;
  while (at - range->from < n) {
    // At most one chunk of 65,536 bytes, and less for the last piece, so no byte beyond the range
    // is read.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, n - (at - range->from)));
    const platform::Transfer got = platform::read_some_at(fd->get(), chunk, want, at);
    if (got.error != 0) return Answer::refusal(std::strerror(got.error));
    // The end of the file is no error: the answer is shorter than the range, or empty when the
    // range starts past the end.
    if (got.bytes == 0) break;
    out.insert(out.end(), chunk, chunk + got.bytes);
    // Moves on by what was really read, so a short read is followed by another for the rest.
    at += got.bytes;
  }
  return Answer::success(0, std::move(out));
}

}  // namespace

// ---- Readers ----------------------------------------------------------------------

Result<std::uint8_t> players(std::span<const std::uint8_t> payload) {
  // Reads the seat count alone, so that `estimate` and `create` can choose the settings reader
  // before the payload is read in full.
  static constexpr std::string_view kKept[] = {"players"};
  Result<json::Value> v = json::parse(as_text(payload), kKept);
  if (!v) return spot_failure(v.error());
  // Two players unless the payload says otherwise.
  std::uint8_t count = 2;
  // The array form gives the count by position: [] means 2, [4] means 4, and a second element is
  // refused.
  if (v->kind == json::Kind::array) {
    if (v->items.size() > 1) return spot_failure(json::invalid_length(*v, "struct Seats with 1 element").message);
    if (v->items.size() == 1) {
      if (Status st = json::read(v->items[0], count); !st) return spot_failure(st.error());
    }
    return count;
  }
  Status st = json::read_object(*v, "struct Seats", {"players"}, {},
                                [&](std::string_view, const json::Value& value) { return json::read(value, count); });
  if (!st) return spot_failure(st.error());
  return count;
}

// `create` passes this function and `multi_config` to `build` by address, so both must keep the
// same parameter list.
Result<pf::SampledConfig> config(std::span<const std::uint8_t> payload) {
  return read_spot<pf::SampledConfig>(payload);
}

Result<pf::multi::MultiConfig> multi_config(std::span<const std::uint8_t> payload) {
  return read_spot<pf::multi::MultiConfig>(payload);
}

// ---- State ---------------------------------------------------------------------------

namespace {

// The solvers name this counter differently; the two overloads let `status_of` be written once.
std::uint64_t deal_count(const pf::SampledSolver& s) { return s.deal_counter; }
std::uint64_t deal_count(const pf::multi::MultiSolver& s) { return s.deals; }

template <class Solver>
std::string status_of(const Solver& s, double seconds) {
  std::string text;
  json::Writer w(text);
  w.begin_object();
  w.key("deals");
  w.u64(deal_count(s));
  w.key("iteration");
  w.u64(s.iteration);
  w.key("largePageBytes");
  w.u64(pf::large::large_page_bytes());
  w.key("largePages");
  // Three outcomes: true or false once it is decided whether large pages are used, null while
  // there is no decision.
  if (const std::optional<bool> allowed = pf::large::decision())
    w.boolean(*allowed);
  else
    w.null();
  w.key("memoryBytes");
  w.u64(s.memory_bytes());
  w.key("seconds");
  w.f64(seconds);
  w.key("settling");
  pf::write_json(w, s.settling);
  w.key("value");
  w.begin_array();
  // One value per seat, in seat order: two for heads-up, the configured player count otherwise.
  for (std::size_t i = 0; i < seat_count(s); ++i) w.f64(s.value[i]);
  w.end_array();
  w.key("warm");
  w.u64(s.warm);
  w.end_object();
  return text;
}

}  // namespace

// `iterate` and `open_solve` use the result unchecked because they have a solve by then. Other
// callers must check it, as it fails without one.
Result<std::string> Preflop::status() const {
  if (multi) return status_of(*multi, seconds);
  if (heads_up) return status_of(*heads_up, seconds);
  return plo::fail(std::string(kNoSolve));
}

// Expected refusals come back as answers. An operation number that is not listed gives nullopt
// instead, which carries no sentence, so the caller can tell an unknown request from a refused
// one.
Handled Preflop::handle(Preflop& state, std::uint32_t op, std::span<const std::uint8_t> payload,
                        SolverPool& pool) {
  switch (op) {
    case ops::preflop::kEstimate:
      // On the pool's threads, as a create is: counting a large game runs in
      // parallel, and other threads would each take address space for their
      // heaps, which an estimate under a cap must not spend.
      return pool.execute([&] { return estimate(payload, pool.threads); });
    case ops::preflop::kCreate:
      return create(state, payload, pool);
    case ops::preflop::kIterate:
      return iterate(state, payload, pool);
    case ops::preflop::kStatus: {
      Result<std::string> status = state.status();
      // Checked here, unlike in `iterate`, because this request may come before any solve is set
      // up.
      return status ? Answer::text(*status) : Answer::refusal(status.error());
    }
    case ops::preflop::kDecision:
      return decision(state, payload);
    case ops::preflop::kClasses:
      return class_list(state);
    case ops::preflop::kResetAverage:
      // The clearing runs on the thread library's default pool, not the engine's.
      if (state.multi)
        state.multi->reset_average();
      else if (state.heads_up)
        state.heads_up->reset_average();
      else
        return Answer::refusal(kNoSolve);
      return Answer::success();
    case ops::preflop::kDropSolves:
      drop_solves(state);
      // Succeeds with no solve set up as well, so it can be repeated without harm.
      return Answer::success();
    case ops::preflop::kCombos:
      return combo_list(state);
    case ops::preflop::kLine:
      // The flag is all that separates this request from kReach: false sends the live seats of a
      // closed line, true sends every seat at any end.
      return line(state, payload, false);
    case ops::preflop::kReach:
      return line(state, payload, true);
    case ops::preflop::kEquity:
      return equity(payload, pool);
    case ops::preflop::kList:
      return Answer::text(saved_folder::listing());
    case ops::preflop::kSave:
      return save_solve(state, payload);
    case ops::preflop::kOpen:
      return open_solve(state, payload, pool);
    case ops::preflop::kRemove:
      return remove_solve(payload);
    case ops::preflop::kSetFolder: {
      Result<std::string> listed = saved_folder::set_folder(payload);
      return listed ? Answer::text(*listed) : Answer::refusal(listed.error());
    }
    case ops::preflop::kWarm:
      return warm_solve(state, payload, pool);
    case ops::preflop::kReadPart:
      return read_part(payload);
    default:
      return std::nullopt;
  }
}

}  // namespace engine
