// The preflop endpoint through the real engine program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine_process.h"

namespace engine::testing {
namespace {

constexpr std::size_t kClasses = 16432;
constexpr std::size_t kClassBytes = 4 * kClasses;

// A short-stacked heads-up spot that builds and iterates in moments.
const std::string kSpot =
    R"({"stack":1000,"raises":[100],"maxRaises":2,"boards":4,"deals":40,)"
    R"("postflop":{"maxRaises":1,"grain":"coarse"}})";

std::vector<Frame> run(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& requests) {
  std::vector<std::uint8_t> input;
  for (const auto& [op, payload] : requests) add_request(input, op, 0, payload);
  const EngineRun r = run_engine(input);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Frame> out = frames(r.out);
  EXPECT_EQ(out.size(), requests.size());
  return out;
}

std::vector<std::uint8_t> line(const std::vector<std::uint32_t>& steps) {
  std::vector<std::uint8_t> out = u32_bytes(static_cast<std::uint32_t>(steps.size()));
  for (std::uint32_t s : steps) {
    auto b = u32_bytes(s);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

float f32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::string json_of(const Frame& f) {
  const std::uint32_t n = u32_at(f.bytes, 0);
  return std::string(f.bytes.begin() + 4, f.bytes.begin() + 4 + n);
}

TEST(PreflopOps, ClassListsAreTheSameWithAndWithoutASolve) {
  const auto a = run({{45, {}}, {53, {}}, {41, text(kSpot)}, {45, {}}, {53, {}}});
  ASSERT_EQ(a[2].code, 0) << a[2].text();
  const Frame& classes = a[0];
  const Frame& combos = a[1];
  ASSERT_EQ(classes.bytes.size(), 82160u);
  ASSERT_EQ(combos.bytes.size(), 1624350u);
  EXPECT_EQ(std::vector<std::uint8_t>(classes.bytes.begin(), classes.bytes.begin() + 5),
            (std::vector<std::uint8_t>{3, 2, 1, 0, 1}));
  EXPECT_EQ(std::vector<std::uint8_t>(classes.bytes.end() - 5, classes.bytes.end()),
            (std::vector<std::uint8_t>{0x33, 0x32, 0x31, 0x30, 1}));
  EXPECT_EQ(std::vector<std::uint8_t>(combos.bytes.begin(), combos.bytes.begin() + 6),
            (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 0}));
  std::size_t hands = 0;
  for (std::size_t c = 0; c < kClasses; ++c) hands += classes.bytes[5 * c + 4];
  EXPECT_EQ(hands, 270725u);
  // The first combination carrying class c is class c's record, ascending.
  std::vector<bool> seen(kClasses, false);
  for (std::size_t h = 0; h < 270725; ++h) {
    const std::uint8_t* r = combos.bytes.data() + 6 * h;
    const std::size_t c = r[4] | r[5] << 8;
    ASSERT_LT(c, kClasses);
    if (seen[c]) continue;
    seen[c] = true;
    const std::uint8_t* k = classes.bytes.data() + 5 * c;
    ASSERT_TRUE(r[0] == k[3] && r[1] == k[2] && r[2] == k[1] && r[3] == k[0]) << "class " << c;
  }
  EXPECT_EQ(a[3].bytes, classes.bytes);
  EXPECT_EQ(a[4].bytes, combos.bytes);
}

TEST(PreflopOps, SpotReadersAndCreateRefusals) {
  struct Case {
    std::uint32_t op;
    std::string payload;
    std::string sentence;
  };
  const std::string compact = R"({"stack":1000,"precision":"compact"})";
  const std::vector<Case> cases = {
      {40, "", "The preflop spot could not be read: EOF while parsing a value at line 1 column 0"},
      {41, "", "The preflop spot could not be read: EOF while parsing a value at line 1 column 0"},
      {40, R"({"players":7,"stack":1000})", "A table has 2 to 6 players."},
      {41, R"({"players":7,"stack":1000})", "A table has 2 to 6 players."},
      {40, R"({"players":256,"stack":1000})",
       "The preflop spot could not be read: invalid value: integer `256`, expected u8 at line 1 column 14"},
      {40, R"({"players":"3","stack":1000})",
       "The preflop spot could not be read: invalid type: string \"3\", expected u8 at line 1 column 14"},
      {40, R"({"players":2,"players":2,"stack":1000})",
       "The preflop spot could not be read: duplicate field `players` at line 1 column 22"},
      {40, R"({"stack":1000} x)", "The preflop spot could not be read: trailing characters at line 1 column 16"},
      {40, R"("players")",
       "The preflop spot could not be read: invalid type: string \"players\", expected struct Seats at line 1 column 9"},
      {40, R"({"players":1})", "The preflop spot could not be read: missing field `stack` at line 1 column 13"},
      {40, compact, "8-bit tables are for three players or more."},
      {41, compact, "8-bit tables are for three players or more."},
      // One iteration runs to its end whatever the slice's budget: an
      // iteration that would run for minutes is refused before it is built.
      // What it costs is counted a board and a deal: a board's buckets, and
      // the nodes each seat's walk of a deal visits in this betting tree.
      // A deal of this 10 bb heads-up tree costs 67 steps.
      {40, R"({"stack":1000,"boards":1000000})",
       "One iteration of this solve would take as long as 278,000,000,000 steps of a heads-up walk: 1,000,000 boards × (10,000 for a board's buckets in the \"fine\" grain + 4,000 deals × 67 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      {41, R"({"stack":1000,"boards":65535})",
       "One iteration of this solve would take as long as 18,218,730,000 steps of a heads-up walk: 65,535 boards × (10,000 for a board's buckets in the \"fine\" grain + 4,000 deals × 67 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      {41, R"({"stack":1000,"boards":2159})",
       "One iteration of this solve would take as long as 600,202,000 steps of a heads-up walk: 2,159 boards × (10,000 for a board's buckets in the \"fine\" grain + 4,000 deals × 67 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      {41, R"({"stack":1000,"boards":1,"deals":4294967295})",
       "One iteration of this solve would take as long as 287,762,818,765 steps of a heads-up walk: 1 boards × (10,000 for a board's buckets in the \"fine\" grain + 4,294,967,295 deals × 67 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      {41, R"({"players":3,"stack":1000,"boards":1000000})",
       "One iteration of this solve would take as long as 526,000,000,000 steps of a heads-up walk: 1,000,000 boards × (10,000 for a board's buckets in the \"fine\" grain + 4,000 deals × 129 for the 3 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      {40, R"({"players":6,"stack":1000,"boards":4294967295,"deals":4294967295})",
       "One iteration of this solve would take as long as 7,304,910,778,636,387,191,900 steps of a heads-up walk: 4,294,967,295 boards × (30,000 for a board's buckets in the \"fine\" grain + 4,294,967,295 deals × 396 for the 6 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      // Few hands, but each board costs its buckets.
      {41, R"({"stack":1000,"boards":65535,"deals":1})",
       "One iteration of this solve would take as long as 659,740,845 steps of a heads-up walk: 65,535 boards × (10,000 for a board's buckets in the \"fine\" grain + 1 deals × 67 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      {40, R"({"stack":1000,"boards":100000,"deals":1})",
       "One iteration of this solve would take as long as 1,006,700,000 steps of a heads-up walk: 100,000 boards × (10,000 for a board's buckets in the \"fine\" grain + 1 deals × 67 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      {41, R"({"stack":1000,"boards":59601,"deals":1})",
       "One iteration of this solve would take as long as 600,003,267 steps of a heads-up walk: 59,601 boards × (10,000 for a board's buckets in the \"fine\" grain + 1 deals × 67 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      // The equity grain costs more a board and a walk.
      {41, R"({"stack":1000,"boards":1000,"postflop":{"grain":"equity"}})",
       "One iteration of this solve would take as long as 658,000,000 steps of a heads-up walk: 1,000 boards × (70,000 for a board's buckets in the \"equity\" grain + 4,000 deals × 147 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      // Six players deal more hands and walk a larger game.
      {41, R"({"players":6,"stack":1000,"boards":372})",
       "One iteration of this solve would take as long as 600,408,000 steps of a heads-up walk: 372 boards × (30,000 for a board's buckets in the \"fine\" grain + 4,000 deals × 396 for the 6 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      // Four players' default of 180 boards.
      {41, R"({"players":4,"stack":1000,"boards":0,"deals":13692})",
       "One iteration of this solve would take as long as 600,023,520 steps of a heads-up walk: 180 boards × (20,000 for a board's buckets in the \"fine\" grain + 13,692 deals × 242 for the 4 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      // A board's deals run on one core and every board is a task of its
      // own: what the busiest of 8 cores walks is bounded to an eighth, so
      // few boards with many deals, or a count that does not share evenly,
      // are refused below the whole iteration's bound.
      {41, R"({"stack":1000,"boards":1,"deals":1119254})",
       "One core would work on one iteration of this solve for as long as 75,000,018 steps of a heads-up walk: 1 board shares 8 cores, 1 to the busiest, each 10,000 for its buckets in the \"fine\" grain + 1,119,254 deals × 67 for the 2 players' walks of a deal through this betting tree; at most 75,000,000 are allowed on one core, because an iteration cannot be stopped once it has started and a board's deals run one after another. Lower \"deals\", or use a multiple of 8 \"boards\", fewer bet and raise sizes or a lower raise cap."},
      {41, R"({"stack":1000,"boards":2153})",
       "One core would work on one iteration of this solve for as long as 75,060,000 steps of a heads-up walk: 2,153 boards share 8 cores, 270 to the busiest, each 10,000 for its buckets in the \"fine\" grain + 4,000 deals × 67 for the 2 players' walks of a deal through this betting tree; at most 75,000,000 are allowed on one core, because an iteration cannot be stopped once it has started and a board's deals run one after another. Lower \"deals\", or use a multiple of 8 \"boards\", fewer bet and raise sizes or a lower raise cap."},
      {40, R"({"stack":1000,"boards":9,"deals":600000})",
       "One core would work on one iteration of this solve for as long as 80,420,000 steps of a heads-up walk: 9 boards share 8 cores, 2 to the busiest, each 10,000 for its buckets in the \"fine\" grain + 600,000 deals × 67 for the 2 players' walks of a deal through this betting tree; at most 75,000,000 are allowed on one core, because an iteration cannot be stopped once it has started and a board's deals run one after another. Lower \"deals\", or use a multiple of 8 \"boards\", fewer bet and raise sizes or a lower raise cap."},
      {41, R"({"players":4,"stack":1000,"boards":0,"deals":13691})",
       "One core would work on one iteration of this solve for as long as 76,664,106 steps of a heads-up walk: 180 boards share 8 cores, 23 to the busiest, each 20,000 for its buckets in the \"fine\" grain + 13,691 deals × 242 for the 4 players' walks of a deal through this betting tree; at most 75,000,000 are allowed on one core, because an iteration cannot be stopped once it has started and a board's deals run one after another. Lower \"deals\", or use a multiple of 8 \"boards\", fewer bet and raise sizes or a lower raise cap."},
      // At 100 bb, trees of several sizes: each deal walks thousands of
      // nodes, so boards and deals that a small tree affords are refused
      // (these took 30 s to four minutes an iteration).
      {40, R"({"stack":10000,"raises":[50,75,100],"maxRaises":6,"postflop":{"bet":[25,50,75,100],"raise":[50,75,100],"maxRaises":4,"grain":{"graded":{"flop":"small","turn":"none","river":"none","strength":1,"riverStrength":1}}}})",
       "One iteration of this solve would take as long as 3,057,840,000 steps of a heads-up walk: 360 boards × (10,000 for a board's buckets in the \"graded\" grain + 4,000 deals × 2,121 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      {40, R"({"stack":10000,"boards":2352,"raises":[50,100],"postflop":{"bet":[33,66,100],"raise":[50,100]}})",
       "One iteration of this solve would take as long as 8,678,880,000 steps of a heads-up walk: 2,352 boards × (10,000 for a board's buckets in the \"fine\" grain + 4,000 deals × 920 for the 2 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      {40, R"({"players":3,"stack":10000,"deals":6117,"raises":[50,100],"postflop":{"bet":[33,66,100],"raise":[50,100]}})",
       "One iteration of this solve would take as long as 6,083,653,320 steps of a heads-up walk: 360 boards × (10,000 for a board's buckets in the \"fine\" grain + 6,117 deals × 2,761 for the 3 players' walks of a deal through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
  };
  for (const Case& c : cases) {
    // Every failed create leaves no solve, even when one was set up before.
    const auto a = run({{41, text(kSpot)}, {c.op, text(c.payload)}, {43, {}}});
    ASSERT_EQ(a[0].code, 0) << a[0].text();
    EXPECT_EQ(a[1].code, -1) << c.payload;
    EXPECT_EQ(a[1].text(), c.sentence) << c.payload;
    EXPECT_EQ(a[2].code, c.op == 41 ? -1 : 0) << c.payload;
  }
  const auto ok = run({{40, text(R"({"players":3,"stack":1000,"precision":"compact"})")},
                       {40, text(R"([2])")},
                       {40, text(R"({"stack":1000,"boards":2152})")},
                       {40, text(R"({"players":4,"stack":1000,"boards":0,"deals":13391})")},
                       {40, text(R"({"stack":1000,"boards":59600,"deals":1})")},
                       {40, text(R"({"players":6,"stack":1000,"boards":368})")},
                       {40, text(R"({"stack":1000,"boards":1,"deals":1119253})")},
                       {40, text(R"({"stack":1000,"boards":8,"deals":1119253})")}});
  EXPECT_EQ(ok[0].code, 0) << ok[0].text();
  // As costly an iteration as allowed: by deals, with four players' default
  // of 180 boards, by boards alone, with six players, and by one board's
  // deals alone and on each of 8 boards. The busiest core takes whole boards:
  // 2,152 boards are 269 a core and 2,153 would be 270.
  for (std::size_t i : {2, 3, 4, 5, 6, 7}) EXPECT_EQ(ok[i].code, 0) << ok[i].text();
  // An array names the player count only; the settings need an object.
  EXPECT_EQ(ok[1].text(),
            "The preflop spot could not be read: invalid type: sequence, expected struct SampledConfig at line 1 column 0");
}

// The bound on one iteration must leave the spots players start from alone:
// the page's default grain and sizes at 100 bb for every table size, the
// engine's own defaults, and common short-stacked spots with a few sizes.
TEST(PreflopOps, DefaultAndCommonSpotsFitOneIterationsBound) {
  const std::string page_grain =
      R"("grain":{"graded":{"flop":"perfect","turn":"small","river":"small","strength":14,"riverStrength":30}})";
  std::vector<std::string> spots = {
      R"({"stack":10000})",
      R"({"stack":20000})",
      R"({"players":3,"stack":10000,"postflop":{"grain":"coarse"}})",
      R"({"players":4,"stack":10000,"postflop":{"grain":"coarse"}})",
      R"({"players":6,"stack":2000,"postflop":{"grain":"coarse"}})",
      R"({"stack":10000,"raises":[50,100],"postflop":{"bet":[50,100],"raise":[100]}})",
      R"({"stack":4000,"raises":[50,100],"postflop":{"bet":[50,100],"raise":[100]}})",
  };
  for (int players = 2; players <= 6; ++players)
    spots.push_back(R"({"players":)" + std::to_string(players) + R"(,"stack":10000,"postflop":{)" + page_grain + "}}");
  for (const std::string& spot : spots) {
    const auto a = run({{40, text(spot)}});
    EXPECT_EQ(a[0].code, 0) << spot << ": " << a[0].text();
  }
}

TEST(PreflopOps, EstimateCreateIterateStatus) {
  const auto a = run({{43, {}},
                      {42, {0, 0, 0}},
                      {42, u32_bytes(0)},
                      {40, text(kSpot)},
                      {41, text(kSpot)},
                      {43, {}},
                      {42, u32_bytes(0)},
                      {46, {}},
                      {43, {}},
                      {47, {}},
                      {43, {}},
                      {39, {}},
                      {59, {}}});
  EXPECT_EQ(a[0].text(), "No preflop solve is set up.");
  EXPECT_EQ(a[1].text(), "The request is too short.");
  EXPECT_EQ(a[2].text(), "No preflop solve is set up.");
  ASSERT_EQ(a[3].code, 0) << a[3].text();
  ASSERT_EQ(a[4].code, 0) << a[4].text();
  // Estimate and create count the same decisions.
  const std::string est = a[3].text(), made = a[4].text();
  const std::string decisions = est.substr(est.find("\"decisions\""), est.find("]") - est.find("\"decisions\"") + 1);
  EXPECT_NE(made.find(decisions), std::string::npos) << est << " vs " << made;
  EXPECT_EQ(made.rfind("{\"classes\":16432,", 0), 0u) << made;
  EXPECT_NE(est.find("\"shape\":\""), std::string::npos);
  EXPECT_EQ(est.size() - est.find("\"shape\":\"") - 9, 16u + 2u) << est;

  const std::string fresh = a[5].text();
  EXPECT_NE(fresh.find("\"deals\":0,\"iteration\":0,"), std::string::npos) << fresh;
  EXPECT_NE(fresh.find("\"seconds\":0.0,\"settling\":null,\"value\":[0.0,0.0],\"warm\":0}"), std::string::npos)
      << fresh;
  EXPECT_NE(a[6].text().find("\"iteration\":1,"), std::string::npos) << a[6].text();
  EXPECT_EQ(a[7].code, 0);
  EXPECT_TRUE(a[7].bytes.empty());
  EXPECT_NE(a[8].text().find("\"iteration\":1,"), std::string::npos) << "the counts survive resetAverage";
  EXPECT_NE(a[8].text().find("\"settling\":null"), std::string::npos);
  EXPECT_EQ(a[9].code, 0);
  EXPECT_TRUE(a[9].bytes.empty());
  EXPECT_EQ(a[10].text(), "No preflop solve is set up.");
  // 39 and 59 are not the preflop service's: they reach the session lookup.
  EXPECT_EQ(a[11].text(), "No such session.");
  EXPECT_EQ(a[12].text(), "No such session.");
}

TEST(PreflopOps, DecisionViewAtTheRoot) {
  const auto a = run({{41, text(kSpot)}, {44, line({})}, {44, {1, 0, 0}}, {44, u32_bytes(1)}});
  ASSERT_EQ(a[0].code, 0) << a[0].text();
  const Frame& f = a[1];
  ASSERT_EQ(f.code, 0) << f.text();
  const std::string json = json_of(f);
  EXPECT_NE(json.find("\"combos\":270725"), std::string::npos) << json;
  EXPECT_NE(json.find("\"commit\":[50,100]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"player\":0}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"labels\":[\"Fold\",\"Call\",\"Raise 3\"]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"children\":[\"fold\",\"decision\",\"decision\"]"), std::string::npos) << json;
  const std::size_t actions = 3;
  ASSERT_EQ(f.bytes.size(), 4 + json.size() + (2 * actions + 2) * kClassBytes);
  const double third = 1.0 / 3.0;
  EXPECT_NE(json.find("\"overall\":[" + std::to_string(third).substr(0, 6)), std::string::npos) << json;
  const std::size_t reach = 4 + json.size() + actions * kClassBytes;
  for (std::size_t c = 0; c < kClasses; ++c) ASSERT_EQ(f32_at(f.bytes, reach + 4 * c), 1.0f) << c;
  EXPECT_EQ(a[2].text(), "The request is too short.");
  EXPECT_EQ(a[3].text(), "The request is too short.");
}

struct LineCase {
  std::uint32_t op;
  std::vector<std::uint32_t> steps;
  std::string sentence;  // empty: success
  std::string json;      // part of the JSON on success
  std::size_t vectors;   // reach vectors after the JSON (54 and 57)
};

// Builds `spot`, runs one iteration, then asks every case; answers the
// frames of the cases, in order.
std::vector<Frame> walk_lines(const std::string& spot, const std::vector<LineCase>& cases) {
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> requests = {{41, text(spot)}, {42, u32_bytes(0)}};
  for (const LineCase& c : cases) requests.push_back({c.op, line(c.steps)});
  auto a = run(requests);
  EXPECT_EQ(a[0].code, 0) << a[0].text();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LineCase& c = cases[i];
    const Frame& f = a[i + 2];
    if (!c.sentence.empty()) {
      EXPECT_EQ(f.text(), c.sentence) << "op " << c.op << " case " << i;
      continue;
    }
    EXPECT_EQ(f.code, 0) << f.text() << " case " << i;
    if (f.code != 0) continue;
    const std::string json = json_of(f);
    EXPECT_NE(json.find(c.json), std::string::npos) << json << " case " << i;
    if (c.op != 44) {
      EXPECT_EQ(f.bytes.size(), 4 + json.size() + c.vectors * kClassBytes) << "case " << i;
    }
  }
  a.erase(a.begin(), a.begin() + 2);
  return a;
}

TEST(PreflopOps, LineWalksAndTheirRefusals) {
  using Case = LineCase;
  // Root: small blind folds (0), calls (1) or raises (2); after a call the
  // big blind checks (0) to the flop.
  const std::vector<Case> cases = {
      {44, {3}, "There is no such line.", "", 0},
      {44, {0}, "That line does not end at a preflop decision.", "", 0},
      {44, {0, 0}, "There is no such line.", "", 0},
      {44, {1}, "", "\"player\":1}", 0},
      {54, {}, "That line has not closed the betting yet.", "", 0},
      {54, {0}, "", "{\"commit\":[50,100],\"kind\":\"fold\",\"live\":[1]}", 1},
      {54, {1, 0}, "", "\"kind\":\"flop\",\"live\":[0,1]}", 2},
      {54, {0, 0}, "That line goes past the preflop betting.", "", 0},
      {54, {1, 0, 0}, "That line goes past the preflop betting.", "", 0},
      {57, {}, "", "{\"commit\":[50,100],\"live\":[0,1],\"player\":0}", 2},
      {57, {0}, "", "\"live\":[1],\"player\":-1}", 2},
      {57, {7}, "There is no such line.", "", 0},
  };
  const auto a = walk_lines(kSpot, cases);
  ASSERT_EQ(a.size(), cases.size());
  // A seat that never acted keeps reach 1.0; one that folded at the root
  // carries its fold frequency.
  const Frame& folded = a[10];
  const std::size_t at = 4 + json_of(folded).size();
  bool any_below_one = false;
  for (std::size_t c = 0; c < kClasses; ++c) {
    ASSERT_EQ(f32_at(folded.bytes, at + kClassBytes + 4 * c), 1.0f);
    any_below_one |= f32_at(folded.bytes, at + 4 * c) < 1.0f;
  }
  EXPECT_TRUE(any_below_one);
}

std::vector<std::uint8_t> equity_request(std::uint32_t samples, std::uint32_t k, std::size_t hero_class,
                                         std::size_t extra_floats = 0) {
  std::vector<std::uint8_t> out = u32_bytes(samples);
  auto kb = u32_bytes(k);
  out.insert(out.end(), kb.begin(), kb.end());
  std::vector<float> weights((k + 1) * kClasses + extra_floats, 1.0f);
  for (std::size_t c = 0; c < kClasses; ++c) weights[c] = c == hero_class ? 1.0f : 0.0f;
  const std::size_t at = out.size();
  out.resize(at + 4 * weights.size());
  std::memcpy(out.data() + at, weights.data(), 4 * weights.size());
  return out;
}

TEST(PreflopOps, EquityOfAcesAndKingsAgainstEveryHand) {
  // The class of As Ah Ks Kh, found through the combination list: codes 46 47 50 51.
  const auto combos = run({{53, {}}});
  std::size_t aakk = kClasses;
  for (std::size_t h = 0; h < 270725; ++h) {
    const std::uint8_t* r = combos[0].bytes.data() + 6 * h;
    if (r[0] == 46 && r[1] == 47 && r[2] == 50 && r[3] == 51) aakk = r[4] | r[5] << 8;
  }
  ASSERT_LT(aakk, kClasses);
  // Fewer boards than the page asks for keep the sanitized run short; the
  // tolerance is still more than four standard errors.
  const auto a = run({{58, equity_request(20000, 1, aakk)},
                      {58, equity_request(20000, 2, aakk)},
                      {58, equity_request(1000, 6, aakk)},
                      {58, equity_request(1000, 0, aakk)},
                      {58, equity_request(0, 1, aakk)},
                      {58, equity_request(100001, 1, aakk)},
                      {58, equity_request(1000, 1, aakk, 1)},
                      {58, std::vector<std::uint8_t>(7, 0)}});
  ASSERT_EQ(a[0].code, 0) << a[0].text();
  ASSERT_EQ(a[0].bytes.size(), kClassBytes);
  EXPECT_NEAR(f32_at(a[0].bytes, 4 * aakk), 0.707, 0.015);
  ASSERT_EQ(a[1].code, 0) << a[1].text();
  EXPECT_NEAR(f32_at(a[1].bytes, 4 * aakk), 0.548, 0.02);
  for (std::size_t c = 0; c < kClasses; ++c)
    if (c != aakk) {
      ASSERT_TRUE(std::isnan(f32_at(a[0].bytes, 4 * c))) << c;
    }
  for (std::size_t i = 2; i < 7; ++i) EXPECT_EQ(a[i].text(), "The equity request does not fit.") << i;
  EXPECT_EQ(a[7].text(), "The request is too short.");
}


// Three players with one big blind each: the first seat can only fold, the
// small blind (10) folds or calls all in, the big blind only checks. Folding
// the small blind is worth exactly -0.1, the first seat exactly 0.
const std::string kOneBlindThree =
    R"({"players":3,"stack":100,"bigBlind":100,"smallBlind":10,"postflop":{"enabled":false},)"
    R"("boards":8,"deals":1000,"precision":"full"})";

// The value entry `seat` of a status record.
double seat_value(const std::string& status, std::size_t seat) {
  std::size_t at = status.find("\"value\":[");
  EXPECT_NE(at, std::string::npos) << status;
  at += 9;
  for (std::size_t i = 0; i < seat; ++i) at = status.find(',', at) + 1;
  return std::stod(status.substr(at));
}

TEST(PreflopOps, ThreePlayersSolveTheOneBlindGame) {
  // Slices of one iteration each, so the deals made do not depend on how fast
  // the machine is: a one-second slice on a starved machine can make a single
  // iteration, which leaves most classes without an action value.
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> requests = {
      {40, text(kOneBlindThree)}, {41, text(kOneBlindThree)}, {43, {}}, {44, line({})}};
  constexpr std::size_t slices = 8;
  requests.insert(requests.end(), slices, {42, u32_bytes(0)});
  requests.insert(requests.end(), {{44, line({0})}, {46, {}}, {43, {}}, {44, line({0})}, {47, {}}, {43, {}}});
  auto a = run(requests);
  // The last slice's status stands for them all.
  a.erase(a.begin() + 4, a.begin() + 4 + static_cast<std::ptrdiff_t>(slices) - 1);
  ASSERT_EQ(a[0].code, 0) << a[0].text();
  ASSERT_EQ(a[1].code, 0) << a[1].text();
  const std::string est = a[0].text(), made = a[1].text();
  // The published figure, then the complete one the create compares with the memory available.
  EXPECT_EQ(est.rfind("{\"decisions\":[3,0,0,0],\"memoryBytes\":1577472,\"requiredBytes\":", 0), 0u) << est;
  EXPECT_NE(est.find("\"shape\":\""), std::string::npos) << est;
  EXPECT_EQ(made, "{\"classes\":16432,\"decisions\":[3,0,0,0],\"memoryBytes\":1577472}");
  EXPECT_NE(a[2].text().find("\"deals\":0,\"iteration\":0,"), std::string::npos) << a[2].text();
  EXPECT_NE(a[2].text().find("\"settling\":null,\"value\":[0.0,0.0,0.0],\"warm\":0}"), std::string::npos)
      << a[2].text();

  const std::string root = json_of(a[3]);
  EXPECT_EQ(root,
            "{\"actionValues\":false,\"children\":[\"decision\"],\"combos\":270725.0,\"commit\":[0,10,100],"
            "\"current\":[1.0],\"labels\":[\"Fold\"],\"overall\":[1.0],\"player\":0}");
  EXPECT_EQ(a[3].bytes.size(), 4 + root.size() + (2 * 1 + 2) * 65728u);

  const std::string status = a[4].text();
  ASSERT_EQ(a[4].code, 0) << status;
  EXPECT_EQ(seat_value(status, 0), 0.0) << status;
  EXPECT_NEAR(seat_value(status, 0) + seat_value(status, 1) + seat_value(status, 2), 0.0, 0.05) << status;

  // The small blind's decision: Fold's action value is -sb/100 for every
  // class that has one.
  const Frame& sb = a[5];
  ASSERT_EQ(sb.code, 0) << sb.text();
  const std::string sb_json = json_of(sb);
  EXPECT_NE(sb_json.find("\"actionValues\":true,\"children\":[\"fold\",\"decision\"]"), std::string::npos) << sb_json;
  EXPECT_NE(sb_json.find("\"commit\":[0,10,100]"), std::string::npos) << sb_json;
  EXPECT_NE(sb_json.find("\"labels\":[\"Fold\",\"Call\"]"), std::string::npos) << sb_json;
  EXPECT_NE(sb_json.find("\"player\":1}"), std::string::npos) << sb_json;
  const std::size_t action_values = 4 + sb_json.size() + (2 + 1 + 1) * kClassBytes;
  ASSERT_EQ(sb.bytes.size(), action_values + 2 * kClassBytes);
  std::size_t valued = 0;
  for (std::size_t c = 0; c < kClasses; ++c) {
    const float fold = f32_at(sb.bytes, action_values + 4 * c);
    if (std::isnan(fold)) continue;
    ++valued;
    ASSERT_NEAR(fold, -0.1, 0.01) << "class " << c;
  }
  EXPECT_GT(valued, kClasses / 2);

  // resetAverage keeps the counts and forgets the averages: uniform again.
  EXPECT_EQ(a[6].code, 0);
  EXPECT_NE(a[7].text().find("\"settling\":null"), std::string::npos) << a[7].text();
  const std::string counts = status.substr(0, status.find(",\"largePageBytes\""));
  EXPECT_EQ(a[7].text().rfind(counts, 0), 0u) << counts << " vs " << a[7].text();
  EXPECT_EQ(a[7].text().substr(a[7].text().find("\"value\"")), status.substr(status.find("\"value\"")))
      << "the seat values survive";
  EXPECT_NE(json_of(a[8]).find("\"actionValues\":false"), std::string::npos) << json_of(a[8]);
  EXPECT_NE(json_of(a[8]).find("\"overall\":[0.5,0.5]"), std::string::npos) << json_of(a[8]);
  EXPECT_EQ(a[9].code, 0);
  EXPECT_EQ(a[10].text(), "No preflop solve is set up.");
}

TEST(PreflopOps, ThreePlayerLineWalksAndTheirRefusals) {
  using Case = LineCase;
  // Root: the first seat folds (0); then the small blind folds (0) or calls
  // all in (1); then the big blind checks (0).
  const std::vector<Case> cases = {
      {44, {1}, "There is no such line.", "", 0},
      {44, {0, 0}, "That line does not end at a preflop decision.", "", 0},
      {44, {0, 1}, "", "\"labels\":[\"Check\"]", 0},
      {54, {0, 1}, "That line has not closed the betting yet.", "", 0},
      {54, {0, 0}, "", "{\"commit\":[0,10,100],\"kind\":\"fold\",\"live\":[2]}", 1},
      {54, {0, 1, 0}, "", "{\"commit\":[0,100,100],\"kind\":\"allin\",\"live\":[1,2]}", 2},
      {54, {0, 1, 0, 0}, "That line goes past the preflop betting.", "", 0},
      {57, {}, "", "{\"commit\":[0,10,100],\"live\":[0,1,2],\"player\":0}", 3},
      {57, {0, 1}, "", "{\"commit\":[0,100,100],\"live\":[1,2],\"player\":2}", 3},
      {57, {0, 1, 0}, "", "{\"commit\":[0,100,100],\"live\":[1,2],\"player\":-1}", 3},
  };
  const auto a = walk_lines(kOneBlindThree, cases);
  ASSERT_EQ(a.size(), cases.size());
  // After the small blind's call: the first seat folded with certainty
  // (reach 1.0, its only action), the small blind carries its call share,
  // the big blind never acted.
  const Frame& called = a[8];
  const std::size_t at = 4 + json_of(called).size();
  bool any_below_one = false;
  for (std::size_t c = 0; c < kClasses; ++c) {
    ASSERT_EQ(f32_at(called.bytes, at + 4 * c), 1.0f);
    ASSERT_EQ(f32_at(called.bytes, at + 2 * kClassBytes + 4 * c), 1.0f);
    any_below_one |= f32_at(called.bytes, at + kClassBytes + 4 * c) < 1.0f;
  }
  EXPECT_TRUE(any_below_one);
}

TEST(PreflopOps, ThreePlayerShowdownWithChipsBehindIsValuedByEquity) {
  // Ten big blinds, no raise: a limped pot goes to a showdown with stacks behind.
  const std::string spot =
      R"({"players":3,"stack":1000,"bigBlind":100,"smallBlind":50,"raises":[100],"maxRaises":0,)"
      R"("openLimp":true,"postflop":{"enabled":false},"boards":2,"deals":10})";
  const auto a = run({{41, text(spot)}, {44, line({1, 1})}, {54, line({1, 1, 0})}});
  ASSERT_EQ(a[0].code, 0) << a[0].text();
  EXPECT_NE(json_of(a[1]).find("\"children\":[\"equity\"]"), std::string::npos) << json_of(a[1]);
  EXPECT_EQ(json_of(a[2]), "{\"commit\":[100,100,100],\"kind\":\"equity\",\"live\":[0,1,2]}");
}

}  // namespace
}  // namespace engine::testing
