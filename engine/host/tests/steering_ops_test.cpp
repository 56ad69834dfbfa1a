/*
 * Checks the requests that steer a solve: locks on a whole decision (11), range aims (12), seat
 * profiles (13), unlocking (14) and holding single hands (15). A test queues its requests, runs
 * them through an engine in one go, then reads the answers by position, with the build's answer
 * first. Views (9) are cut into parts by view_parts and turned into range frequencies by
 * range_play, while requests 7 and 8 answer with eight doubles read by numbers. Order matters
 * throughout, because steering acts on the play left by earlier iterations and leaves a reset of
 * the average for the next one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/json.h"
#include "engine_process.h"

namespace engine::testing {
namespace {

// Both go into payloads as frequencies or shares that the engine has to refuse.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Little-endian payload builder.
struct Payload {
  // The builder methods append here and return the builder, so the order of the chained calls is
  // the order of the fields on the wire.
  std::vector<std::uint8_t> bytes;
  Payload& u32(std::uint32_t v) {
    const auto b = u32_bytes(v);
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  // Copies the float's bit pattern into an integer instead of converting its value, so NaN and
  // infinity reach the engine unchanged.
  Payload& f32(float x) {
    std::uint32_t v;
    std::memcpy(&v, &x, 4);
    return u32(v);
  }
  // Writes the step count, then the steps. A step of 0 or more picks an action by index; a
  // negative one deals a card, card c being written as -(c + 1).
  Payload& path(const std::vector<std::int32_t>& steps) {
    u32(static_cast<std::uint32_t>(steps.size()));
    for (std::int32_t s : steps) u32(static_cast<std::uint32_t>(s));
    return *this;
  }
  // Writes a count before the values. An empty list is therefore still four bytes, a zero count,
  // which a lock request takes as "keep the current play".
  Payload& floats(const std::vector<float>& xs) {
    u32(static_cast<std::uint32_t>(xs.size()));
    for (float x : xs) f32(x);
    return *this;
  }
  // Same layout as floats, but for positions of hands within the acting player's range.
  Payload& indices(const std::vector<std::uint32_t>& xs) {
    u32(static_cast<std::uint32_t>(xs.size()));
    for (std::uint32_t x : xs) u32(x);
    return *this;
  }
};

// Lays out a request 13 payload: the seat, the shares and an on/off word, with no count in
// between. Callers pass five values, which makes 4 + 5 * 4 + 4 = 28 bytes; another number of
// values would shift the on/off word.
Payload profile(std::uint32_t seat, std::vector<float> values, std::uint32_t on) {
  Payload p;
  p.u32(seat);
  for (float x : values) p.f32(x);
  return p.u32(on);
}

// Reads an answer as packed doubles. Callers check for eight of them where they need to: index 0
// is the exploitability, 1 and 2 the two players' values, and 7 the distance from the aims, NaN
// when nothing is aimed.
std::vector<double> numbers(const Frame& f) {
  std::vector<double> out(f.bytes.size() / 8);
  std::memcpy(out.data(), f.bytes.data(), out.size() * 8);
  return out;
}


std::vector<float> floats_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> out(bytes.size() / 4);
  // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
  // bytes, so empty blocks skip the copy.
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// The blocks of a view that these tests look at. The strategy is stored action by action, with one
// entry per hand inside each action, in the same hand order as reach_actor.
struct ViewParts {
  plo::json::Value meta;
  std::vector<float> reach_actor;
  std::vector<float> strategy;
  std::vector<std::uint8_t> locked;
};

// Splits a view answer into its twelve blocks and keeps four: the JSON header, the reach of the
// given seat, the strategy and the lock marks. The caller must name the seat that acts at the
// viewed decision, since the reach block is chosen by it.
ViewParts view_parts(const Frame& f, int actor) {
  EXPECT_EQ(f.code, 0) << f.text();
  const auto b = blocks(f);
  EXPECT_EQ(b.size(), 12u);
  ViewParts v;
  // The expectation above does not stop the function, so this return keeps the indexing below
  // inside the blocks; the caller then sees empty parts.
  if (b.size() != 12) return v;
  auto meta = plo::json::parse(std::string(b[0].begin(), b[0].end()));
  EXPECT_TRUE(meta);
  if (meta) v.meta = *meta;
  v.reach_actor = floats_of(b[1 + actor]);
  v.strategy = floats_of(b[9]);
  v.locked = b[11];
  return v;
}

// Finds a key by linear search and returns a pointer into the object, or null if the key is
// absent. The pointer lasts only as long as the object, so callers keep the parsed view in a local
// variable.
const plo::json::Value* member(const plo::json::Value& object, const std::string& key) {
  for (const auto& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

// Reach-weighted action frequencies of the acting player's range.
std::vector<double> range_play(const ViewParts& v) {
  const std::size_t hands = v.reach_actor.size();
  // The number of actions is not sent separately, so it is derived: 4 strategy entries over 2
  // hands mean 2 actions. With no hands the result is empty and the division is avoided.
  std::vector<double> out(hands ? v.strategy.size() / hands : 0);
  double total = 0;
  for (float r : v.reach_actor) total += r;
  for (std::size_t a = 0; a < out.size(); ++a) {
    // With reaches {1, 3} and strategy {0.5, 1, 0.5, 0}, action 0 sums to 0.5 + 3 = 3.5 and action
    // 1 to 0.5; divided by the total reach of 4 they give 0.875 and 0.125.
    for (std::size_t h = 0; h < hands; ++h) out[a] += v.reach_actor[h] * v.strategy[a * hands + h];
    out[a] /= total;
  }
  return out;
}

// One request and the answer it must get: its code, and its sentence when refused (code -1).
struct Case {
  std::uint32_t op;
  std::vector<std::uint8_t> payload;
  // -1 marks a refusal; other values depend on the request, such as the number of iterations done
  // or of locks in place.
  std::int64_t code;
  std::string sentence;
};

// Builds `spot`, sends the cases in order to one engine and checks each answer;
// returns every frame (the build's first) for what a test reads after.
std::vector<Frame> answers_in_turn(const std::string& spot, const std::vector<Case>& cases) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(spot));
  // The cases address game 1, the number the first build in a fresh engine gets.
  for (const Case& c : cases) add_request(input, c.op, 1, c.payload);
  const EngineRun run = run_engine(input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  EXPECT_EQ(a.size(), cases.size() + 1);
  // The size check above only records a failure, so the second bound keeps a short answer list
  // from being read past its end. Case i is answered by frame i + 1, after the build's.
  for (std::size_t i = 0; i < cases.size() && i + 1 < a.size(); ++i) {
    EXPECT_EQ(a[i + 1].code, cases[i].code) << i << ": " << a[i + 1].text();
    if (cases[i].code == -1) {
      EXPECT_EQ(a[i + 1].text(), cases[i].sentence) << i;
    }
  }
  return a;
}

// Frequencies are relative weights: {2, 2} must come back as 0.5 for both actions. The lock has to
// hold through 100 iterations and through a reset (6), and disappear only with the unlock.
TEST(SteeringOps, WholeDecisionLockSurvivesIterationsAndResets) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 11, 1, Payload().path({}).floats({2, 2}).bytes);
  add_request(input, 5, 1, u32_bytes(100));
  add_request(input, 9, 1, Payload().path({}).bytes);
  add_request(input, 6, 1);
  add_request(input, 9, 1, Payload().path({}).bytes);
  add_request(input, 3, 1);
  add_request(input, 14, 1, Payload().u32(1).path({}).bytes);
  add_request(input, 3, 1);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 9u);
  EXPECT_EQ(a[1].code, 1) << a[1].text();
  // Frame 3 is the view after iterating, frame 5 the one after the reset. The four strategy
  // entries are two actions for two hands.
  for (int i : {3, 5}) {
    const ViewParts v = view_parts(a[i], 0);
    ASSERT_EQ(v.strategy.size(), 4u);
    for (float s : v.strategy) EXPECT_FLOAT_EQ(s, 0.5f) << i;
    EXPECT_TRUE(member(v.meta, "locked")->boolean) << i;
  }
  EXPECT_NE(a[6].text().find("\"locks\":1,"), std::string::npos) << a[6].text();
  EXPECT_EQ(a[7].code, 0) << a[7].text();
  EXPECT_NE(a[8].text().find("\"locks\":0,"), std::string::npos) << a[8].text();
}

// The path {1} is the decision facing the first player's bet, and {1, 0} puts all weight on its
// first action, the fold. Betting then wins the whole pot of 10 every time, so the solve should
// settle at 10 for the bettor and 0 for the other player.
TEST(SteeringOps, AlwaysFoldingToABetHandsThePotToTheBettor) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 11, 1, Payload().path({1}).floats({1, 0}).bytes);
  add_request(input, 5, 1, u32_bytes(2000));
  add_request(input, 8, 1);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[1].code, 1);
  const auto q = numbers(a[3]);
  ASSERT_EQ(q.size(), 8u);
  EXPECT_NEAR(q[1], 10.0, 0.05);
  EXPECT_NEAR(q[2], 0.0, 0.05);
  EXPECT_TRUE(std::isnan(q[7]));  // no aim anywhere
}

// A profile scales the play the solve has reached, so the first view is taken before the profile
// is set and serves as the expected base. The profile is later switched off with a final word of
// 0, after which the info must list none.
TEST(SteeringOps, ProfileAimsTheCallsAndShowsInViewAndInfo) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 5, 1, u32_bytes(200));
  add_request(input, 9, 1, Payload().path({1}).bytes);
  add_request(input, 13, 1, profile(1, {0, 0, 1, 0, 0}, 1).bytes);
  add_request(input, 9, 1, Payload().path({1}).bytes);
  add_request(input, 3, 1);
  add_request(input, 5, 1, u32_bytes(300));
  add_request(input, 7, 1);
  add_request(input, 13, 1, profile(1, {0, 0, 0, 0, 0}, 0).bytes);
  add_request(input, 3, 1);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 10u);
  const std::vector<double> before = range_play(view_parts(a[2], 1));
  // The answer counts the decisions the profile reaches, the same 2 that the info shows for seat
  // 1.
  EXPECT_EQ(a[3].code, 2) << a[3].text();
  const ViewParts after = view_parts(a[4], 1);
  EXPECT_TRUE(member(after.meta, "profiled")->boolean);
  // A fold share of 0 removes folding, and what remains is normalized to 1, so the aim is {0, 1}
  // whatever the base was.
  const auto& aim = member(after.meta, "aim")->items;
  ASSERT_EQ(aim.size(), 2u);
  EXPECT_EQ(aim[0].number, 0.0);
  EXPECT_EQ(aim[1].number, 1.0);
  const auto& base = member(after.meta, "aimBase")->items;
  ASSERT_EQ(base.size(), 2u);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(base[i].number, before[i], 1e-6);
  EXPECT_NE(a[5].text().find(R"("profiled":[0,2],"profiles":[null,)"
                             R"({"fold":0.0,"raise":0.0,"bet":1.0,"betMin":0.0,"raiseMin":0.0}])"),
            std::string::npos)
      << a[5].text();
  // The second player now calls every bet: how far from that it still plays.
  const auto q = numbers(a[7]);
  EXPECT_GE(q[7], 0.0);
  EXPECT_LE(q[7], 100.0);
  EXPECT_EQ(a[8].code, 0) << a[8].text();
  EXPECT_NE(a[9].text().find(R"("locks":0,"profiled":[0,0],"profiles":[null,null])"), std::string::npos)
      << a[9].text();
}

// A range lock fixes the frequencies of the range as a whole, while single hands may still mix as
// they like. It is therefore checked on the reach-weighted play and not hand by hand, and with
// tolerances, because iterating only brings the play close to the aim.
TEST(SteeringOps, RangeLockBringsTheRangeToItsAim) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 12, 1, Payload().path({}).floats({0.5f, 0.5f}).bytes);
  add_request(input, 5, 1, u32_bytes(3000));
  add_request(input, 7, 1);
  // The reset clears the play but must keep the aim: 500 fresh iterations have to reach it again.
  add_request(input, 6, 1);
  add_request(input, 5, 1, u32_bytes(500));
  add_request(input, 9, 1, Payload().path({}).bytes);
  add_request(input, 7, 1);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[1].code, 1) << a[1].text();
  const double off = numbers(a[3])[7];
  EXPECT_LE(off, 1.0);
  const ViewParts root = view_parts(a[6], 0);
  const std::vector<double> play = range_play(root);
  ASSERT_EQ(play.size(), 2u);
  EXPECT_NEAR(play[0], 0.5, 0.02);
  EXPECT_NEAR(play[1], 0.5, 0.02);
  // An aim set by a range lock is listed as an aim without marking the decision as profiled.
  EXPECT_FALSE(member(root.meta, "profiled")->boolean);
  EXPECT_EQ(member(root.meta, "aim")->items.size(), 2u);
  EXPECT_LE(numbers(a[7])[7], 1.0);
}

// The view marks held hands with one byte per hand, so holding hand 0 of two gives {1, 0}; with
// nothing held the block is empty rather than all zero. Releasing also accepts index 99, which is
// outside the range, though holding such a hand is refused.
TEST(SteeringOps, HeldHandShowsInTheView) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 15, 1, Payload().path({}).indices({0}).floats({}).u32(1).bytes);
  add_request(input, 9, 1, Payload().path({}).bytes);
  add_request(input, 15, 1, Payload().path({}).indices({0, 99}).floats({}).u32(0).bytes);
  add_request(input, 9, 1, Payload().path({}).bytes);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[1].code, 1) << a[1].text();
  EXPECT_EQ(view_parts(a[2], 0).locked, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(a[3].code, 0) << a[3].text();
  EXPECT_TRUE(view_parts(a[4], 0).locked.empty());
}

TEST(SteeringOps, BucketedTurnCannotHoldTheRange) {
  const std::string& spot = kAbstractedFlopSpot;
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(spot));
  add_request(input, 5, 1, u32_bytes(4));
  // Card 2 as a path step is -3. The two zeros before it are the actions that end the flop
  // betting, so the path stops at the turn decision.
  const std::int32_t turn = -(2 + 1);  // the 2h
  add_request(input, 12, 1, Payload().path({0, 0, turn}).floats({1, 1}).bytes);
  add_request(input, 15, 1, Payload().path({0, 0, turn}).indices({0}).floats({}).u32(1).bytes);
  add_request(input, 9, 1, Payload().path({0, 0, turn}).bytes);
  add_request(input, 14, 1, Payload().u32(0).path({0, 0, turn}).bytes);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[2].code, -1);
  EXPECT_EQ(a[2].text(),
            "Here hands share their play with similar hands on other boards, so the range cannot be held to "
            "frequencies. Solve the turn exactly to lock it.");
  // A single hand is pinned on this board instead, at its present play.
  EXPECT_EQ(a[3].code, 1) << a[3].text();
  const ViewParts v = view_parts(a[4], 0);
  ASSERT_EQ(v.locked.size(), 4u);
  EXPECT_EQ(v.locked[0], 1);
  EXPECT_FALSE(member(v.meta, "aimable")->boolean);
  EXPECT_EQ(a[5].code, 0) << a[5].text();
}

// A steering call resets the average; one that reads the seat's current play
// right after another (the page's "Apply" on one seat's profile and then the
// other's, or two locks in a row) must still read the solver's play, not the
// uniform play of a reset average. An all-1 profile reproduces the solver's
// frequencies; a lock at the current play keeps them.
TEST(SteeringOps, ASecondSteeringCallReadsThePlayAsTheSolveLeftIt) {
  // Five hands against five with a raise available give mixed play, so a base read from a reset
  // average would stand out from the solved one.
  const std::string spot =
      R"({"board":"Ah Kh 7c 2d","pot":10,"stack":50,)"
      R"("ranges":["AsAdQcJc 8h9hTsJs 2c3c4c5c KcQdJdTd 9s9c8s8c","KsKdTh9h QhJhTc9c 7d7s6h6s 5h4h3s3d Tc9d8d6c"],)"
      R"("sizes":[[{"bet":[50],"raise":[100]},{"bet":[50],"raise":[100]},{"bet":[50],"raise":[100]}],)"
      R"([{"bet":[50],"raise":[100]},{"bet":[50],"raise":[100]},{"bet":[50],"raise":[100]}]]})";
  const std::vector<std::int32_t> root = {}, facing_bet = {1};
  // All three scaling shares are 1 and both minimums 0, so the target equals the base.
  const std::vector<std::uint8_t> identity0 = profile(0, {1, 1, 1, 0, 0}, 1).bytes;
  const std::vector<std::uint8_t> identity1 = profile(1, {1, 1, 1, 0, 0}, 1).bytes;
  const std::vector<std::uint8_t> lock_root = Payload().path(root).floats({1, 1}).bytes;
  // No frequencies: the engine must fill in the play it has at this decision, which is where
  // reading a reset average would show.
  const std::vector<std::uint8_t> lock_root_now = Payload().path(root).floats({}).bytes;
  const std::vector<std::uint8_t> lock_bet_now = Payload().path(facing_bet).floats({}).bytes;
  // What the last step must have read correctly: the base of a profile's aim, or the strategy that
  // a lock froze.
  enum class Check { aim_base, locked_play };
  struct Step {
    std::uint32_t op;
    std::vector<std::uint8_t> payload;
  };
  // Hides the Case of the enclosing namespace inside this test; this one describes a sequence of
  // steering steps instead of a single request.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::int32_t> at;  // the decision whose play the last step read
    int actor;
    Check check;
  };
  // The order of the two steps is the point: the first leaves a reset pending, and the second has
  // to read the play in spite of it. The seat and path belong to the second step's decision.
  const std::vector<Case> cases = {
      {"identity profiles of seat 0, then seat 1", {{13, identity0}, {13, identity1}}, facing_bet, 1, Check::aim_base},
      {"identity profiles of seat 1, then seat 0", {{13, identity1}, {13, identity0}}, root, 0, Check::aim_base},
      {"a lock, then an identity profile", {{11, lock_root}, {13, identity1}}, facing_bet, 1, Check::aim_base},
      {"a lock, then a lock at the current play", {{11, lock_root}, {11, lock_bet_now}}, facing_bet, 1,
       Check::locked_play},
      {"a profile, then a lock at the current play", {{13, identity1}, {11, lock_root_now}}, root, 0,
       Check::locked_play},
  };
  std::vector<std::uint8_t> input;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    // Games are numbered from 1 in the order they are built, so the number can be used before the
    // build is answered; the build's frame is compared with it later.
    const auto id = static_cast<std::uint32_t>(k + 1);
    add_request(input, 1, 0, text(spot));
    add_request(input, 5, id, u32_bytes(200));
    add_request(input, 9, id, Payload().path(c.at).bytes);
    add_request(input, 8, id);
    for (const Step& step : c.steps) add_request(input, step.op, id, step.payload);
    add_request(input, 5, id, u32_bytes(500));
    add_request(input, 9, id, Payload().path(c.at).bytes);
    add_request(input, 8, id);
  }
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  std::size_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case takes seven frames plus one for each step: build, iterate, view and numbers, then the
    // steps, then iterate, view and numbers again. With two steps that is nine, so the second case
    // starts at frame 9.
    ASSERT_LE(at + 7 + c.steps.size(), a.size());
    // The index comes from the element's address, which works only because the loop variable is a
    // reference into the vector.
    EXPECT_EQ(a[at].code, static_cast<std::int64_t>(&c - cases.data() + 1));
    const ViewParts before = view_parts(a[at + 2], c.actor);
    const std::vector<double> played = range_play(before);
    const auto value_before = numbers(a[at + 3]);
    for (std::size_t i = 0; i < c.steps.size(); ++i) EXPECT_GE(a[at + 4 + i].code, 1) << a[at + 4 + i].text();
    // Frame of the second iteration request; the later view and numbers follow it.
    const std::size_t tail = at + 4 + c.steps.size();
    const ViewParts after = view_parts(a[tail + 1], c.actor);
    const auto value_after = numbers(a[tail + 2]);
    ASSERT_EQ(value_before.size(), 8u);
    ASSERT_EQ(value_after.size(), 8u);
    if (c.check == Check::aim_base) {
      // The base is the play the solve had, so the all-1 target is that play
      // too, and the solve stays where it was.
      const auto& base = member(after.meta, "aimBase")->items;
      ASSERT_EQ(base.size(), played.size());
      for (std::size_t i = 0; i < base.size(); ++i) EXPECT_NEAR(base[i].number, played[i], 1e-5) << i;
      EXPECT_NEAR(value_after[1], value_before[1], 0.25);
    } else {
      // Held at the play it had: every hand's row, through 500 more iterations.
      ASSERT_EQ(after.strategy.size(), before.strategy.size());
      for (std::size_t i = 0; i < before.strategy.size(); ++i)
        EXPECT_NEAR(after.strategy[i], before.strategy[i], 1e-6) << i;
      EXPECT_TRUE(member(after.meta, "locked")->boolean);
    }
    at = tail + 3;
  }
  // Every frame must have been used, or the positions above do not match the requests sent.
  EXPECT_EQ(at, a.size());
}

// "Save to keep solving" (a resumable snapshot) right after a steering
// change leaves the solve as it is: the play at the root, the measure and
// the pending reset, which the next iteration still carries out.
TEST(SteeringOps, AResumableSnapshotLeavesTheSolveAsItWas) {
  const std::string spot =
      R"({"board":"Ah Kh 7c 2d","pot":10,"stack":50,)"
      R"("ranges":["AsAdQcJc 8h9hTsJs 2c3c4c5c KcQdJdTd 9s9c8s8c","KsKdTh9h QhJhTc9c 7d7s6h6s 5h4h3s3d Tc9d8d6c"],)"
      R"("sizes":[[{"bet":[50],"raise":[100]},{"bet":[50],"raise":[100]},{"bet":[50],"raise":[100]}],)"
      R"([{"bet":[50],"raise":[100]},{"bet":[50],"raise":[100]},{"bet":[50],"raise":[100]}]]})";
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(spot));                                     // 0
  add_request(input, 5, 1, u32_bytes(200));                                 // 1
  add_request(input, 13, 1, profile(0, {1, 1, 1, 0, 0}, 1).bytes);          // 2
  add_request(input, 9, 1, Payload().path({}).bytes);                       // 3
  add_request(input, 8, 1);                                                 // 4
  // Kind 0 is the resumable snapshot. The same view and numbers are requested on both sides of it,
  // with no iteration in between, so a difference could only come from saving.
  add_request(input, 16, 1, u32_bytes(0));                                  // 5
  add_request(input, 9, 1, Payload().path({}).bytes);                       // 6
  add_request(input, 8, 1);                                                 // 7
  add_request(input, 5, 1, u32_bytes(1));                                   // 8
  add_request(input, 9, 1, Payload().path({}).bytes);                       // 9
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 10u);
  ASSERT_EQ(a[5].code, 0) << a[5].text();
  // The whole answer is compared byte for byte, header and blocks included.
  EXPECT_TRUE(a[6].bytes == a[3].bytes) << "the view of the root changed";
  const auto measured = numbers(a[4]), again = numbers(a[7]);
  ASSERT_EQ(measured.size(), 8u);
  ASSERT_EQ(again.size(), 8u);
  // Exact equality is meant: the same state measured twice has to give the same doubles, so no
  // tolerance is allowed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again[i], measured[i]) << i;  // exploitability and the two values
  // The reset was still pending: one iteration after it, the root's play is
  // that of a single iteration, not the average of 201.
  EXPECT_FALSE(a[9].bytes == a[6].bytes) << "no reset followed";
}

// Every card a request carries must lie within the spot: whole-decision and
// range locks cover every runout, yet a card step beyond the deck or on the
// board is refused as an unlock refuses it, and changes nothing.
TEST(SteeringOps, LockPathsDealOnlyCardsTheSpotCanDeal) {
  const std::string turn =
      R"({"board":"Ah Kh 7c 2d","pot":10,"stack":50,"ranges":["AsAdQcJc 8h9hTsJs","KsKdTh9h QhJhTc9c"],)"
      R"("maxRaises":1,"sizes":[[{"bet":[50]},{"bet":[50]},{"bet":[50]}],[{"bet":[50]},{"bet":[50]},{"bet":[50]}]]})";
  const std::string taken = "That card is already on the board.";
  // A step beyond the deck names that fault, not a card on the board.
  const std::string no_card = "A card in the path is not one of the 52 cards.";
  // Cards 0 to 51 are written as -1 to -52, which makes -53 the first step past the deck.
  const std::int32_t beyond = -(52 + 1);
  // The smallest 32-bit integer is included because it has no positive counterpart, so negating it
  // would overflow. The info request comes after the seven refusals, as frame 8, and before the
  // two valid locks, whose answers 1 and 2 count the locks in place.
  const std::vector<Case> cases = {
      {11, Payload().path({0, 0, card("Ah")}).floats({1, 1}).bytes, -1, taken},
      {11, Payload().path({0, 0, beyond}).floats({1, 1}).bytes, -1, no_card},
      {11, Payload().path({0, 0, -60}).floats({1, 1}).bytes, -1, no_card},
      {11, Payload().path({0, 0, std::numeric_limits<std::int32_t>::min()}).floats({}).bytes, -1, no_card},
      {12, Payload().path({0, 0, card("7c")}).floats({1, 1}).bytes, -1, taken},
      {12, Payload().path({0, 0, beyond}).floats({1, 1}).bytes, -1, no_card},
      {14, Payload().u32(0).path({0, 0, beyond}).bytes, -1, no_card},
      {3, {}, 0, ""},
      {11, Payload().path({0, 0, card("3s")}).floats({1, 1}).bytes, 1, ""},
      {12, Payload().path({0, 0, card("3s"), 0}).floats({1, 1}).bytes, 2, ""},
  };
  const auto a = answers_in_turn(turn, cases);
  ASSERT_EQ(a.size(), cases.size() + 1);
  // The refused locks left nothing behind.
  EXPECT_NE(a[8].text().find(R"("locks":0,)"), std::string::npos) << a[8].text();
}

TEST(SteeringOps, BadInputGetsItsSentenceAndChangesNothing) {
  const std::string shares = "A locked strategy needs one frequency per action, none negative and not all zero.";
  const std::string short_request = "The request is too short.";
  const std::string refused_profile = "A profile needs a player and three shares between 0 and 10.";
  // One byte less than the 28 a profile needs, so only the end of the on/off word is cut off.
  std::vector<std::uint8_t> profile27 = profile(0, {1, 1, 1, 0, 0}, 1).bytes;
  profile27.pop_back();
  // Announces 1000 hands but carries a single word after the count, so the count must be checked
  // against the bytes left before anything is read.
  std::vector<std::uint8_t> hands_overrun = Payload().path({}).u32(1000).u32(0).bytes;
  // The order is part of the test. A valid profile is refused before the three iterations, and the
  // profiles refused after them fail on their own values. The lock at the current play comes late
  // because it makes the following hand lock fail. That requests still succeed near the end shows
  // the game remained usable after the refusals.
  const std::vector<Case> cases = {
      {13, profile27, -1, short_request},
      {13, profile(0, {1, 1, 1, 0, 0}, 1).bytes, -1, "Solve the spot first: a profile starts from the solver's play."},
      {13, profile(2, {1, 1, 1, 0, 0}, 0).bytes, -1, refused_profile},
      {14, Payload().u32(1).u32(5).bytes, -1, short_request},
      {15, hands_overrun, -1, short_request},
      {11, Payload().path({}).u32(3).f32(1).bytes, -1, short_request},
      {11, Payload().path({}).floats({1, 1, 1}).bytes, -1, shares},
      {11, Payload().path({}).floats({kNaN, 1}).bytes, -1, shares},
      {11, Payload().path({}).floats({kInf, 1}).bytes, -1, shares},
      {11, Payload().path({}).floats({-1, 2}).bytes, -1, shares},
      {11, Payload().path({}).floats({0, 0}).bytes, -1, shares},
      {12, Payload().path({}).floats({}).bytes, -1, shares},
      {11, Payload().path({5}).floats({1, 1}).bytes, -1, "The action path does not match the tree."},
      {11, Payload().path({0, 0}).floats({1}).bytes, -1, "Only a decision can be locked."},
      {15, Payload().path({}).indices({7}).floats({}).u32(1).bytes, -1, "A hand to lock is not in the range."},
      {15, Payload().path({}).indices({}).floats({}).u32(1).bytes, -1,
       "None of these hands can be held on this board."},
      {15, Payload().path({0, 0}).indices({0}).floats({}).u32(1).bytes, -1, "Only a decision can be locked."},
      {15, Payload().path({0, -1}).indices({0}).floats({}).u32(1).bytes, -1,
       "The action path does not match the tree."},
      {15, Payload().path({}).indices({99}).floats({}).u32(0).bytes, 0, ""},
      {14, Payload().u32(0).path({0, 0}).bytes, 0, ""},
      {5, u32_bytes(3), 3, ""},
      {13, profile(0, {kNaN, 1, 1, 0, 0}, 1).bytes, -1, refused_profile},
      {13, profile(0, {1, 1, 11, 0, 0}, 1).bytes, -1, refused_profile},
      {13, profile(0, {1, 1, 1, 1.5f, 0}, 1).bytes, -1, refused_profile},
      {13, profile(0, {1, 1, 1, 0, -kInf}, 1).bytes, -1, refused_profile},
      {13, profile(7, {1, 1, 1, 0, 0}, 1).bytes, -1, refused_profile},
      {11, Payload().path({}).floats({}).bytes, 1, ""},  // no frequencies: the current play
      {15, Payload().path({}).indices({0}).floats({}).u32(1).bytes, -1,
       "This decision is already locked for every hand. Unlock it first."},
      {13, profile(0, {1, 1, 1, 0, 0}, 1).bytes, 1, ""},  // the root is locked; no other decision of seat 0
  };
  // The helper compares codes and sentences itself, so the returned frames are not needed.
  answers_in_turn(kRiverSpot, cases);
}

}  // namespace
}  // namespace engine::testing
