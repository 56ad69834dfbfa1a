// Locks, aims and play profiles: what the user holds fixed or steers, their
// restore from a saved solve, and how far the steered play is from its aims.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/solver/parallel.h"
#include "core/tree.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {

namespace {

// The kind of an action from the first word of its label.
ActionKind kind_of_label(const std::string& label) {
  // Without a space find returns npos, and substr then takes the whole label.
  const std::string word = label.substr(0, label.find(' '));
  if (word == "Fold") return ActionKind::kFold;
  if (word == "Check") return ActionKind::kCheck;
  if (word == "Call") return ActionKind::kCall;
  if (word == "Bet") return ActionKind::kBet;
  // Any other first word counts as a raise.
  return ActionKind::kRaise;
}

}  // namespace

std::vector<bool> ThreeWaySolver::locked_at(std::uint32_t node) const {
  if (node >= steps.size()) return {};
  const Step& st = steps[node];
  if (st.kind != StepKind::decision || st.lock == kNone) return {};
  const Lock& lock = locks[st.lock];
  const Hands& h = hands[st.seat];
  std::vector<bool> out(h.size());
  // Hands share their class's row, and its first entry tells whether the class is locked: NaN
  // means free.
  for (std::size_t i = 0; i < h.size(); ++i) out[i] = !std::isnan(lock.rows[std::size_t{h.classes[i]} * st.actions]);
  return out;
}

// Rebuilds the links from steps to aims. It must run after entries of aims are removed or
// replaced, since the steps hold positions in that list.
void ThreeWaySolver::index_aims() {
  for (Step& st : steps) st.aim = kNone;
  for (std::size_t k = 0; k < aims.size(); ++k) steps[aims[k].node].aim = static_cast<std::uint32_t>(k);
}

// Removes both the aim and the lock at the end of the line. A valid line that has neither still
// succeeds, and a bad action fails before anything changes.
Status ThreeWaySolver::unlock(std::span<const std::uint32_t> actions) {
  std::uint32_t node = 0;
  for (std::uint32_t a : actions) {
    const multiway::GameNode& g = game.nodes[node];
    if (a >= g.children.size()) return fail(kNoLine);
    node = g.children[a];
  }
  Step& st = steps[node];
  if (st.aim != kNone) {
    aims.erase(aims.begin() + st.aim);
    // The erased entry shifts the later ones, and rebuilding the links also clears this step's
    // own.
    index_aims();
  }
  if (st.lock != kNone) {
    const std::uint32_t removed = st.lock;
    locks.erase(locks.begin() + removed);
    st.lock = kNone;
    // Locks after the removed one moved down a place: with locks 0, 1 and 2, removing 1 makes 2
    // the new 1.
    for (Step& other : steps)
      if (other.lock != kNone && other.lock > removed) --other.lock;
  }
  return ok();
}

// Drops the seat's aims and its stored profile, and returns how many aims went.
std::uint32_t ThreeWaySolver::remove_profile(int seat) {
  const std::size_t before = aims.size();
  std::erase_if(aims, [&](const Aim& aim) { return steps[aim.node].seat == seat; });
  index_aims();
  if (seat >= 0 && seat < 3) profiles[seat].reset();
  return static_cast<std::uint32_t>(before - aims.size());
}

// Averages the seat's play at the node over its hand classes, each weighted by its range weight
// times the chance that the seat itself plays towards the node. The class number is used directly
// as the table row, so the node must be a flop decision.
std::vector<float> ThreeWaySolver::range_play(std::uint32_t node) const {
  const Step& st = steps[node];
  const int s = st.seat;
  const int k = st.actions;
  const Hands& h = hands[s];
  const std::size_t classes = h.class_count();
  // The seat's own decisions on the way here, root side last.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> path;
  // A negative parent marks the root. Opponents' decisions are left out, as they do not change the
  // mix of hands this seat arrives with.
  for (std::uint32_t x = node; parent[x] >= 0; x = static_cast<std::uint32_t>(parent[x])) {
    const std::uint32_t up = static_cast<std::uint32_t>(parent[x]);
    if (steps[up].kind == StepKind::decision && steps[up].seat == s) path.emplace_back(up, parent_action[x]);
  }
  // Fixed chunks with their own partial sums, added in chunk order: the same
  // result at any number of threads.
  const std::size_t chunks = (classes + kHandChunk - 1) / kHandChunk;
  std::vector<std::array<double, kMaxActions + 1>> partial(chunks);
  for_each_index(chunks, true, [&](std::size_t chunk) {
    std::array<double, kMaxActions + 1> acc{};
    std::array<float, kMaxActions> p{};
    const std::size_t end = std::min(classes, (chunk + 1) * kHandChunk);
    for (std::size_t c = chunk * kHandChunk; c < end; ++c) {
      float reach = h.class_weights[c];
      for (const auto& [up, a] : path) {
        average(up, c, std::span<float>(p.data(), steps[up].actions));
        reach *= p[a];
      }
      // Written this way round, the test also skips a NaN reach.
      if (!(reach > 0)) continue;
      average(node, c, std::span<float>(p.data(), k));
      for (int a = 0; a < k; ++a) acc[a] += double(reach) * p[a];
      // The extra last slot gathers the total reach, which the sums are divided by at the end.
      acc[kMaxActions] += reach;
    }
    partial[chunk] = acc;
  });
  std::array<double, kMaxActions + 1> total{};
  for (const auto& part : partial)
    for (std::size_t i = 0; i < total.size(); ++i) total[i] += part[i];
  std::vector<float> base(k, std::nanf(""));
  if (total[kMaxActions] > 0)
    for (int a = 0; a < k; ++a) base[a] = static_cast<float>(total[a] / total[kMaxActions]);
  return base;
}

// Replaces the seat's aims with one for each unlocked flop decision it reaches, and returns how
// many were made. It needs at least one iteration, because the bases come from the average play.
Result<std::uint32_t> ThreeWaySolver::apply_profile(int seat, const Profile& profile) {
  if (seat < 0 || seat >= players || !profile.valid()) return fail(kProfileRefused);
  if (iterations == 0) return fail(kProfileUnsolved);
  // Keeps the bases of the aims about to be removed. Measured again, they would include the
  // steering of the old profile, and a second profile would build on the first.
  std::unordered_map<std::uint32_t, std::vector<float>> remembered;
  for (const Aim& aim : aims)
    if (steps[aim.node].seat == seat) remembered.emplace(aim.node, aim.base);
  remove_profile(seat);
  std::uint32_t made = 0;
  for (std::uint32_t node : flop_decisions) {
    const Step& st = steps[node];
    if (st.seat != seat || st.lock != kNone) continue;
    const auto it = remembered.find(node);
    std::vector<float> base = it != remembered.end() ? it->second : range_play(node);
    // A decision the seat never reaches has NaN play, so it gets no aim.
    if (base.empty() || std::isnan(base[0])) continue;
    std::vector<Action> kinds(st.actions);
    for (std::size_t a = 0; a < kinds.size(); ++a) kinds[a].kind = kind_of_label(multiway::label(game.nodes[node], a));
    Aim aim;
    aim.target = profile.apply(kinds, base);
    aim.offsets.assign(st.actions, 0.0f);
    aim.base = std::move(base);
    aim.node = node;
    // Taken before the push, the size is the position the new aim will have.
    steps[node].aim = static_cast<std::uint32_t>(aims.size());
    aims.push_back(std::move(aim));
    ++made;
  }
  // Stored even when no aim was made.
  profiles[seat] = profile;
  return made;
}

Status ThreeWaySolver::restore_locks(std::vector<Lock> list) {
  // Every lock is checked before anything changes: a refused list leaves the
  // solver as it was.
  std::unordered_set<std::uint32_t> nodes;
  for (const Lock& lock : list) {
    if (lock.node >= steps.size()) return fail(kLockMisfit);
    const Step& st = steps[lock.node];
    if (st.kind != StepKind::decision || st.street != 1) return fail(kLockMisfit);
    // The rows must match this spot's class count, since locked_at indexes them by class without a
    // check of its own.
    if (lock.rows.size() != std::uint64_t{st.actions} * hands[st.seat].class_count()) return fail(kLockMisfit);
    // The insert fails for a node seen before: a step can point to only one lock.
    if (!nodes.insert(lock.node).second) return fail(kLockMisfit);
  }
  locks = std::move(list);
  // Clears the old links first, since steps without a lock in the new list would otherwise keep a
  // stale position.
  for (Step& st : steps) st.lock = kNone;
  for (std::size_t k = 0; k < locks.size(); ++k) steps[locks[k].node].lock = static_cast<std::uint32_t>(k);
  return ok();
}

// Checks the whole list before changing anything, as restore_locks does, then replaces aims and
// profiles together.
Status ThreeWaySolver::restore_aims(std::vector<Aim> list, std::array<std::optional<Profile>, 3> seat_profiles) {
  std::unordered_set<std::uint32_t> nodes;
  for (const Aim& aim : list) {
    if (aim.node >= steps.size()) return fail(kAimMisfit);
    const Step& st = steps[aim.node];
    if (st.kind != StepKind::decision || st.street != 1) return fail(kAimMisfit);
    // All three vectors need one entry per action of the node.
    if (aim.target.size() != st.actions || aim.base.size() != st.actions || aim.offsets.size() != st.actions)
      return fail(kAimMisfit);
    if (!nodes.insert(aim.node).second) return fail(kAimMisfit);
  }
  aims = std::move(list);
  profiles = seat_profiles;
  index_aims();
  return ok();
}

// Gives the distance between play and aims in percent, averaged over the aims and weighted by how
// often each seat plays to its node. There is no figure without aims or when no node is reached.
std::optional<double> ThreeWaySolver::off_target() const {
  if (aims.empty()) return std::nullopt;
  constexpr int kDraws = 16384;
  std::vector<std::pair<double, double>> pairs(aims.size());
  for_each_index(aims.size(), true, [&](std::size_t k) {
    const Aim& aim = aims[k];
    const std::uint32_t node = aim.node;
    const Step& st = steps[node];
    const int s = st.seat;
    const Hands& h = hands[s];
    // Seeded by the node alone, so an unchanged solve gives the same figure each time.
    std::uint64_t state = std::uint64_t{node} ^ 0xff7a26eULL;
    std::array<double, kMaxActions> sum{};
    double total = 0;
    std::array<float, kMaxActions> p{};
    for (int draw = 0; draw < kDraws; ++draw) {
      // Hands are drawn by their range weight, so t holds only the seat's own action chances and
      // must not include the weight again.
      const std::uint32_t c = h.classes[alias_draw(h.keep, h.alias, state)];
      float t = 1;
      for (std::uint32_t x = node; parent[x] >= 0 && t > 0; x = static_cast<std::uint32_t>(parent[x])) {
        const std::uint32_t up = static_cast<std::uint32_t>(parent[x]);
        if (steps[up].kind != StepKind::decision || steps[up].seat != s) continue;
        average(up, c, std::span<float>(p.data(), steps[up].actions));
        t *= p[parent_action[x]];
      }
      if (!(t > 0)) continue;
      average(node, c, std::span<float>(p.data(), st.actions));
      for (int a = 0; a < st.actions; ++a) sum[a] += double(t) * p[a];
      total += t;
    }
    if (!(total > 0)) {
      // A node never reached gets no weight and leaves the average untouched.
      pairs[k] = {0, 0};
      return;
    }
    double d = 0;
    // Play of 0.7 and 0.3 against a target of 0.5 and 0.5 gives d = 0.4; the half applied below
    // makes it 0.2, or 20 percent for this aim alone.
    for (int a = 0; a < st.actions; ++a) d += std::fabs(sum[a] / total - aim.target[a]);
    // The mean chance over all draws, including those that never arrive, so rarely reached nodes
    // count for little.
    const double r = total / kDraws;
    pairs[k] = {0.5 * d * r, r};
  });
  double num = 0, den = 0;
  for (const auto& [a, b] : pairs) {
    num += a;
    den += b;
  }
  if (!(den > 0)) return std::nullopt;
  const double result = 100 * num / den;
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

}  // namespace plo::preflop::threeway
