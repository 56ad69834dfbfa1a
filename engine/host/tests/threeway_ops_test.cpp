#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/json.h"
#include "engine_process.h"

namespace engine::testing {
namespace {

// One hand a seat: every answer below follows from the cards alone.
const std::string kSpot =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]})";

std::vector<std::uint8_t> line(const std::vector<std::uint32_t>& steps, const std::vector<std::uint32_t>& cards) {
  std::vector<std::uint8_t> out = u32_bytes(static_cast<std::uint32_t>(steps.size()));
  for (std::uint32_t s : steps) for (std::uint8_t b : u32_bytes(s)) out.push_back(b);
  for (std::uint8_t b : u32_bytes(static_cast<std::uint32_t>(cards.size()))) out.push_back(b);
  for (std::uint32_t c : cards) for (std::uint8_t b : u32_bytes(c)) out.push_back(b);
  return out;
}

plo::json::Value parsed(const Frame& f) {
  auto v = plo::json::parse(f.text());
  EXPECT_TRUE(v.ok()) << f.text();
  return v.ok() ? *v : plo::json::Value{};
}

const plo::json::Value& member(const plo::json::Value& v, std::string_view key) {
  for (const auto& m : v.members)
    if (m.key == key) return m.value;
  ADD_FAILURE() << "no key " << key;
  static const plo::json::Value none;
  return none;
}

std::vector<float> floats_at(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t n) {
  std::vector<float> out(n);
  EXPECT_LE(offset + 4 * n, bytes.size());
  if (offset + 4 * n <= bytes.size()) std::memcpy(out.data(), bytes.data() + offset, 4 * n);
  return out;
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

TEST(ThreeWayService, KnownAnswersOfTheOneHandSpot) {
  std::vector<std::uint8_t> in;
  add_request(in, 70, 0, {});
  add_request(in, 70, 0, text(kSpot));
  add_request(in, 71, 0, text(kSpot));
  add_request(in, 73, 0, {});
  add_request(in, 75, 0, u32_bytes(1));
  add_request(in, 88, 0, line({0, 0, 0}, {3}));
  add_request(in, 89, 0, line({0, 0, 0, 0, 0, 0, 0}, {3}));
  add_request(in, 72, 0, u32_bytes(0));
  for (int i = 0; i < 39; ++i) add_request(in, 72, 0, u32_bytes(0));
  add_request(in, 76, 0, {});
  add_request(in, 73, 0, {});
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 49u);

  EXPECT_EQ(a[0].code, -1);
  EXPECT_EQ(a[0].text(), "The spot could not be read: EOF while parsing a value at line 1 column 0");

  ASSERT_EQ(a[1].code, 0) << a[1].text();
  ASSERT_EQ(a[2].code, 0) << a[2].text();
  EXPECT_NE(a[1].text().find(R"("hands":[1,1,1],"memoryBytes":)"), std::string::npos) << a[1].text();
  // The estimate and the built solve count the same decisions and hands.
  const auto head = [](const std::string& s) { return s.substr(0, s.find("\"memoryBytes\"")); };
  EXPECT_EQ(head(a[1].text()), head(a[2].text()));
  EXPECT_EQ(a[1].text().rfind("{\"decisions\":[", 0), 0u);

  ASSERT_EQ(a[3].code, 0) << a[3].text();
  const std::string fresh = a[3].text();
  for (const char* part : {R"("iteration":0,)", R"("offTarget":null,)", R"("profiles":[null,null,null],)",
                           R"("seconds":0.0,)", R"("settling":null,)", R"("value":[0.0,0.0,0.0],)", R"("walks":0})"})
    EXPECT_NE(fresh.find(part), std::string::npos) << part << " in " << fresh;

  ASSERT_EQ(a[4].code, 0) << a[4].text();
  EXPECT_EQ(a[4].bytes, (std::vector<std::uint8_t>{0x2C, 0x2B, 0x25, 0x22, 0x00, 0x00, 0x80, 0x3F}));

  // Equity after three checks with the 2s dealt: exact fractions of the river.
  ASSERT_EQ(a[5].code, 0) << a[5].text();
  ASSERT_EQ(a[5].bytes.size(), 3u * 8u);
  const double expect_equity[] = {1.0 / 6, 11.0 / 18, 2.0 / 9};
  for (int seat = 0; seat < 3; ++seat) {
    EXPECT_EQ(u32_at(a[5].bytes, 8 * seat), 1u);
    EXPECT_NEAR(floats_at(a[5].bytes, 8 * seat + 4, 1)[0], expect_equity[seat], 1e-6) << seat;
  }

  // The river report after checks through the turn: 48 cards, each river's winner.
  ASSERT_EQ(a[6].code, 0) << a[6].text();
  const plo::json::Value rows = parsed(a[6]);
  ASSERT_EQ(rows.items.size(), 48u);
  EXPECT_EQ(a[6].text().rfind(R"([{"card":0,"frequency":)", 0), 0u) << a[6].text().substr(0, 80);
  struct Row {
    int card;
    const char* equity;
  };
  const Row expect_rows[] = {{0, "[1.0,0.0,0.0]"}, {4, "[0.0,1.0,0.0]"}, {21, "[0.0,0.0,1.0]"},
                             {12, "[null,null,null]"}};
  for (const Row& r : expect_rows) {
    bool found = false;
    for (const auto& row : rows.items) {
      if (member(row, "card").number != r.card) continue;
      found = true;
      const std::string one = a[6].text();
      const std::string want = "{\"card\":" + std::to_string(r.card) + ",";
      const std::size_t at = one.find(want);
      ASSERT_NE(at, std::string::npos);
      const std::size_t eq = one.find("\"equity\":", at);
      EXPECT_EQ(one.substr(eq + 9, std::strlen(r.equity)), r.equity) << r.card;
    }
    EXPECT_TRUE(found) << r.card;
  }

  // One iteration for a budget of 0, then forty in all.
  ASSERT_EQ(a[7].code, 0) << a[7].text();
  const plo::json::Value first = parsed(a[7]);
  EXPECT_EQ(member(first, "iteration").number, 1);
  EXPECT_EQ(member(first, "walks").number, 49152);
  EXPECT_GT(member(first, "seconds").number, 0);
  const plo::json::Value last = parsed(a[46]);
  EXPECT_EQ(member(last, "iteration").number, 40);
  const double expect_value[] = {1.2162, 4.6081, 3.1757};
  const auto& values = member(last, "value").items;
  ASSERT_EQ(values.size(), 3u);
  for (int seat = 0; seat < 3; ++seat) EXPECT_NEAR(values[seat].number, expect_value[seat], 0.08) << seat;
  EXPECT_GE(member(last, "seconds").number, member(first, "seconds").number);
  const plo::json::Value& settling = member(last, "settling");
  ASSERT_EQ(settling.kind, plo::json::Kind::object) << a[46].text();
  EXPECT_LT(member(settling, "since").number, member(settling, "iteration").number);
  EXPECT_LE(member(settling, "iteration").number, 40);

  // Forgetting the averages keeps the counts and drops the settling record.
  EXPECT_EQ(a[47].code, 0);
  EXPECT_TRUE(a[47].bytes.empty());
  const plo::json::Value reset = parsed(a[48]);
  EXPECT_EQ(member(reset, "iteration").number, 40);
  EXPECT_EQ(member(reset, "walks").number, 40 * 49152);
  EXPECT_EQ(member(reset, "settling").kind, plo::json::Kind::null);
  EXPECT_EQ(member(reset, "seconds").number, member(last, "seconds").number);
}

TEST(ThreeWayService, RefusalsInTheirOrder) {
  struct Case {
    std::uint32_t op;
    std::vector<std::uint8_t> payload;
    const char* sentence;
  };
  const std::vector<std::uint8_t> two = {0, 0};
  const Case without_solve[] = {
      {72, two, "The request is too short."},
      {72, u32_bytes(0), "No three-way solve is set up."},
      {73, {}, "No three-way solve is set up."},
      {74, two, "No three-way solve is set up."},
      {88, two, "The request is too short."},
      {89, line({}, {52}), "There is no such card."},
      {88, line({}, {}), "No three-way solve is set up."},
      {75, {}, "No three-way solve is set up."},
      {76, {}, "No three-way solve is set up."},
      {92, {}, "No baseline is kept."},
      {95, {}, "No baseline is kept."},
      {99, {}, "No three-way solve is set up."},
      {100, two, "The request is too short."},
      {100, u32_bytes(0), "No three-way solve is set up."},
      {82, text("{}"), "The request could not be read: missing field `path` at line 1 column 2"},
      {82, text("[]"), "The request could not be read: invalid length 0, expected struct Locking with 3 elements"
                       " at line 1 column 2"},
      {102, text("[1]"), "The request could not be read: invalid length 1, expected struct Held with 2 elements"
                         " at line 1 column 3"},
      {82, text(R"({"path":[]})"), "No three-way solve is set up."},
      {71, text(R"({"players":4,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s"]})"),
       "A spot here has two or three players."},
      // One iteration walks batches x walks walks and is never cut short:
      // the estimate and the create refuse what would run for minutes.
      {70, text(R"({"players":3,"board":"Jh Td 4c","pot":1800,"stack":9100,"ranges":["","",""],"batches":4294967295,"walks":1})"),
       "One iteration of this solve would take as long as 365,072,220,075 steps of a heads-up walk: 4,294,967,295 batches × 1 walks × 85 for a walk through this betting tree; at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"batches\" or \"walks\", or use fewer bet and raise sizes or a lower raise cap."},
      {71, text(R"({"players":3,"board":"Jh Td 4c","pot":1800,"stack":9100,"ranges":["","",""],"batches":192,"walks":4294967295})"),
       "One iteration of this solve would take as long as 70,093,866,254,400 steps of a heads-up walk: 192 batches × 4,294,967,295 walks × 85 for a walk through this betting tree; at most 600,000,000 are allowed, because an iteration cannot be stopped once it has started. Lower \"batches\" or \"walks\", or use fewer bet and raise sizes or a lower raise cap."},
      {73, {}, "No three-way solve is set up."},
  };
  const Case with_solve[] = {
      {75, u32_bytes(3), "There is no such seat."},
      {75, two, "The request is too short."},
      {74, line({9}, {}), "There is no such line."},
      {74, line({0, 0, 0}, {}), "Pick the turn card."},
      {74, line({}, {38}), "A card dealt is on the flop or dealt twice."},
      {74, line({0, 0, 0}, {4, 4}), "A card dealt is on the flop or dealt twice."},
      {89, line({}, {}), "No card is dealt at this point."},
      {100, u32_bytes(0), "No measurement is under way."},
      {82, text(R"({"path":[9]})"), "There is no such line."},
      {82, text(R"({"path":[0,0,0,0]})"), "Only decisions on the flop can be locked: on the turn and river hands are grouped."},
      {82, text(R"({"path":[],"play":{"action":9}})"), "There is no such action."},
      {82, text(R"({"path":[],"play":{"shares":[1]}})"), "Give a share for each action, adding up to more than nothing."},
      {82, text(R"({"path":[],"hands":[1]})"), "There is no such hand."},
      {83, text(R"({"path":[9],"hands":[0]})"), "There is no such line."},
      {102, text(R"({"seat":0,"profile":{"fold":1,"raise":1,"bet":1}})"),
       "Solve the spot first: a profile starts from the solver's play."},
      {102, text(R"({"seat":3,"profile":{"fold":1,"raise":1,"bet":1}})"),
       "A profile needs a player and three shares between 0 and 10."},
  };
  std::vector<std::uint8_t> in;
  for (const Case& c : without_solve) add_request(in, c.op, 0, c.payload);
  add_request(in, 71, 0, text(kSpot));
  for (const Case& c : with_solve) add_request(in, c.op, 0, c.payload);
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), std::size(without_solve) + 1 + std::size(with_solve));
  std::size_t i = 0;
  for (const Case& c : without_solve) {
    EXPECT_EQ(a[i].code, -1) << "op " << c.op << " case " << i;
    EXPECT_EQ(a[i].text(), c.sentence) << "op " << c.op << " case " << i;
    ++i;
  }
  EXPECT_EQ(a[i++].code, 0);
  for (const Case& c : with_solve) {
    EXPECT_EQ(a[i].code, -1) << "op " << c.op << " case " << i;
    EXPECT_EQ(a[i].text(), c.sentence) << "op " << c.op << " case " << i;
    ++i;
  }
}

// Operations that change the main solve end a measurement, also when they
// fail; reading operations leave it running.
TEST(ThreeWayService, MeasurementEndsWithEveryChangeOfTheSolve) {
  struct Case {
    std::uint32_t op;
    std::vector<std::uint8_t> payload;
    bool ends;
  };
  const Case cases[] = {
      {73, {}, false},
      {74, line({}, {}), false},
      {75, u32_bytes(9), false},
      {87, line({}, {}), false},
      {94, {}, false},
      {72, u32_bytes(0), true},
      {76, {}, true},
      {82, text("nonsense"), true},
      {83, text("[1,2,3]"), true},
      {102, text("{}"), true},
  };
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(kSpot));
  add_request(in, 99, 0, {});
  add_request(in, 100, 0, u32_bytes(0));
  for (const Case& c : cases) {
    add_request(in, 99, 0, {});
    add_request(in, c.op, 0, c.payload);
    add_request(in, 100, 0, u32_bytes(0));
  }
  add_request(in, 101, 0, {});
  add_request(in, 100, 0, u32_bytes(0));
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 3 + 3 * std::size(cases) + 2);
  ASSERT_EQ(a[1].code, 0) << a[1].text();
  const plo::json::Value start = parsed(a[1]);
  EXPECT_GT(member(start, "memoryBytes").number, 0);
  EXPECT_EQ(std::fmod(member(start, "memoryBytes").number, 6.0), 0.0);
  ASSERT_EQ(a[2].code, 0) << a[2].text();
  const plo::json::Value step = parsed(a[2]);
  EXPECT_EQ(member(step, "iteration").number, 1);
  EXPECT_EQ(member(step, "walks").number, 49152);
  EXPECT_EQ(member(step, "seats").items.size(), 3u);
  EXPECT_EQ(a[2].text().rfind(R"({"iteration":1,"seats":[{"error":)", 0), 0u) << a[2].text();
  EXPECT_EQ(member(member(step, "seats").items[0], "margin").number, 1.0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Frame& after = a[3 + 3 * i + 2];
    if (cases[i].ends) {
      EXPECT_EQ(after.text(), "No measurement is under way.") << "op " << cases[i].op;
    } else {
      EXPECT_EQ(after.code, 0) << "op " << cases[i].op << ": " << after.text();
    }
  }
  EXPECT_EQ(a[a.size() - 2].code, 0);
  EXPECT_TRUE(a[a.size() - 2].bytes.empty());
  EXPECT_EQ(a.back().text(), "No measurement is under way.");
}

TEST(ThreeWayService, LocksShowInTheNodeAndCountDecisions) {
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(kSpot));
  add_request(in, 74, 0, u32_bytes(0));                                // 1: root without lock
  add_request(in, 82, 0, text(R"({"path":[],"play":{"action":0}})")); // 2
  add_request(in, 74, 0, u32_bytes(0));                                // 3: root with flags
  add_request(in, 82, 0, text(R"([[0],[]])"));                         // 4: a lock of no hand
  add_request(in, 83, 0, text(R"({"path":[],"hands":[0]})"));         // 5: last class: lock gone
  add_request(in, 74, 0, u32_bytes(0));                                // 6
  add_request(in, 83, 0, text("{}"));                                  // 7: everything
  add_request(in, 102, 0, text(R"({"seat":9,"profile":null})"));      // 8
  add_request(in, 82, 0, text(R"([[0],[]])"));                         // 9
  add_request(in, 74, 0, line({0}, {}));                               // 10: flags though none is set
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 11u);
  for (const Frame& f : a) ASSERT_EQ(f.code, 0) << f.text();

  const auto json_of = [](const Frame& f) {
    const std::uint32_t n = u32_at(f.bytes, 0);
    return std::string(f.bytes.begin() + 4, f.bytes.begin() + 4 + n);
  };
  const std::string root = json_of(a[1]);
  auto v = plo::json::parse(root);
  ASSERT_TRUE(v.ok()) << root;
  const std::size_t actions = member(*v, "labels").items.size();
  ASSERT_GE(actions, 2u);
  EXPECT_EQ(member(*v, "hands").number, 1);
  EXPECT_EQ(member(*v, "player").number, 0);
  EXPECT_EQ(member(*v, "street").number, 1);
  EXPECT_EQ(member(*v, "locked").number, 0);
  EXPECT_EQ(root.rfind(R"({"aim":[],"aimBase":[],"children":[)", 0), 0u) << root;
  // Strategy, reach, values and scores of one hand: nothing after them.
  EXPECT_EQ(a[1].bytes.size(), 4 + root.size() + 4 * (actions + 3));

  EXPECT_EQ(a[2].text(), R"({"decisions":1,"locked":1})");
  const std::string locked = json_of(a[3]);
  EXPECT_NE(locked.find(R"("decisionsLocked":1,)"), std::string::npos) << locked;
  EXPECT_NE(locked.find(R"("locked":1,)"), std::string::npos) << locked;
  EXPECT_NE(locked.find(R"("overall":[1.0,)"), std::string::npos) << locked;
  ASSERT_EQ(a[3].bytes.size(), 4 + locked.size() + 4 * (actions + 3) + 1);
  EXPECT_EQ(a[3].bytes.back(), 1);
  EXPECT_EQ(floats_at(a[3].bytes, 4 + locked.size(), 1)[0], 1.0f);

  EXPECT_EQ(a[4].text(), R"({"decisions":2,"locked":0})");
  EXPECT_EQ(a[5].text(), R"({"decisions":1,"locked":0})");
  EXPECT_EQ(a[6].bytes.size(), 4 + json_of(a[6]).size() + 4 * (actions + 3));
  EXPECT_EQ(a[7].text(), R"({"decisions":0,"locked":0})");
  EXPECT_EQ(a[8].text(), R"({"decisions":0,"held":0})");
  EXPECT_EQ(a[9].text(), R"({"decisions":1,"locked":0})");
  const std::string empty_lock = json_of(a[10]);
  EXPECT_NE(empty_lock.find(R"("locked":0,)"), std::string::npos) << empty_lock;
  auto second = plo::json::parse(empty_lock);
  ASSERT_TRUE(second.ok());
  const std::size_t second_actions = member(*second, "labels").items.size();
  ASSERT_EQ(a[10].bytes.size(), 4 + empty_lock.size() + 4 * (second_actions + 3) + 1);
  EXPECT_EQ(a[10].bytes.back(), 0);
}

TEST(ThreeWayService, ProfilesSetAimsThatLocksReplace) {
  struct Case {
    const char* request;
    const char* refusal;  // empty: accepted
  };
  const Case cases[] = {
      {R"({"seat":0,"profile":{"fold":1,"raise":1,"bet":10.5}})", "A profile needs a player and three shares between 0 and 10."},
      {R"({"seat":0,"profile":{"fold":1,"raise":1,"bet":1,"betMin":1.5}})", "A profile needs a player and three shares between 0 and 10."},
      {R"([0,{"fold":1,"raise":1,"bet":10}])", ""},
      {R"({"profile":{"fold":1,"raise":1,"bet":1},"seat":0})", ""},
  };
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(kSpot));
  add_request(in, 72, 0, u32_bytes(0));
  for (const Case& c : cases) add_request(in, 102, 0, text(c.request));
  add_request(in, 73, 0, {});                      // n + 2
  add_request(in, 74, 0, u32_bytes(0));            // n + 3
  add_request(in, 82, 0, text(R"({"path":[]})"));  // n + 4
  add_request(in, 102, 0, text(R"({"seat":0})"));  // n + 5
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  const std::size_t n = std::size(cases);
  ASSERT_EQ(a.size(), n + 6);
  for (std::size_t i = 0; i < n; ++i) {
    if (*cases[i].refusal) {
      EXPECT_EQ(a[2 + i].text(), cases[i].refusal) << cases[i].request;
    } else {
      EXPECT_EQ(a[2 + i].code, 0) << cases[i].request << ": " << a[2 + i].text();
    }
  }
  const plo::json::Value held = parsed(a[n + 1]);
  const double aims = member(held, "held").number;
  ASSERT_GE(aims, 1);
  EXPECT_EQ(member(held, "decisions").number, aims);
  EXPECT_NE(a[n + 2].text().find(
                R"("profiles":[{"bet":1.0,"betMin":0.0,"fold":1.0,"raise":1.0,"raiseMin":0.0},null,null],)"),
            std::string::npos)
      << a[n + 2].text();
  const std::string root(a[n + 3].bytes.begin() + 4, a[n + 3].bytes.begin() + 4 + u32_at(a[n + 3].bytes, 0));
  EXPECT_EQ(root.find(R"({"aim":[],)"), std::string::npos) << root;
  // The lock takes the root's aim away and stands in its place.
  EXPECT_EQ(a[n + 4].text(), "{\"decisions\":" + std::to_string(int(aims)) + ",\"locked\":1}");
  // Taking the profile away removes the seat's other aims; the lock stays.
  EXPECT_EQ(a[n + 5].text(), "{\"decisions\":1,\"held\":" + std::to_string(int(aims) - 1) + "}");
}

// On this endpoint locks and profiles leave the solve's averages alone, so a
// second steering call right after another reads the play as the solve left
// it: seat 1's all-1 profile starts from the same play whether or not seat
// 0's was applied first, and a lock at the current play after another lock
// holds the decision at the play it had.
TEST(ThreeWayService, ASecondSteeringCallReadsThePlayAsTheSolveLeftIt) {
  const std::string spot =
      R"({"players":3,"board":"Jh Td 4c","pot":600,"stack":600,)"
      R"("ranges":["AhAd7s6s KsKd5h4h","KcQsJdTh 9h8h7c6c","9s9c5c5d QhQd3s3h"]})";
  const std::string identity = R"("profile":{"fold":1,"raise":1,"bet":1}})";
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(spot));
  add_request(in, 72, 0, u32_bytes(300));
  add_request(in, 74, 0, line({0}, {}));                                 // 2: seat 1 before
  add_request(in, 102, 0, text(R"({"seat":1,)" + identity));             // 3
  add_request(in, 74, 0, line({0}, {}));                                 // 4: its base alone
  add_request(in, 102, 0, text(R"({"seat":1,"profile":null})"));         // 5
  add_request(in, 102, 0, text(R"({"seat":0,)" + identity));             // 6
  add_request(in, 102, 0, text(R"({"seat":1,)" + identity));             // 7
  add_request(in, 74, 0, line({0}, {}));                                 // 8: its base after seat 0's
  add_request(in, 83, 0, text("{}"));                                    // 9
  add_request(in, 82, 0, text(R"({"path":[]})"));                        // 10
  add_request(in, 82, 0, text(R"({"path":[0]})"));                       // 11
  add_request(in, 74, 0, line({0}, {}));                                 // 12
  add_request(in, 72, 0, u32_bytes(200));                                // 13
  add_request(in, 74, 0, line({0}, {}));                                 // 14
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 15u);
  for (const Frame& f : a) ASSERT_EQ(f.code, 0) << f.text();
  const auto json_of = [](const Frame& f) {
    const std::uint32_t n = u32_at(f.bytes, 0);
    auto v = plo::json::parse(std::string(f.bytes.begin() + 4, f.bytes.begin() + 4 + n));
    EXPECT_TRUE(v.ok());
    return v.ok() ? *v : plo::json::Value{};
  };
  const auto numbers_of = [](const plo::json::Value& list) {
    std::vector<double> out;
    for (const auto& x : list.items) out.push_back(x.number);
    return out;
  };
  const plo::json::Value before = json_of(a[2]);
  ASSERT_EQ(member(before, "player").number, 1);
  const std::vector<double> played = numbers_of(member(before, "overall"));
  const std::vector<double> alone = numbers_of(member(json_of(a[4]), "aimBase"));
  const std::vector<double> second = numbers_of(member(json_of(a[8]), "aimBase"));
  ASSERT_EQ(alone.size(), played.size());
  EXPECT_EQ(second, alone);
  // All 1: the target is the play it started from.
  const std::vector<double> target = numbers_of(member(json_of(a[4]), "aim"));
  ASSERT_EQ(target.size(), alone.size());
  for (std::size_t k = 0; k < alone.size(); ++k) EXPECT_NEAR(target[k], alone[k], 1e-6);
  for (const int i : {12, 14}) {
    SCOPED_TRACE(i);
    const plo::json::Value now = json_of(a[i]);
    EXPECT_EQ(member(now, "locked").number, 2);
    EXPECT_EQ(numbers_of(member(now, "overall")), played);
  }
}

// Two seats: every per-seat list has two entries.
TEST(ThreeWayService, TwoSeatSpotsAnswerForTwoSeats) {
  const std::string spot = R"({"players":2,"board":"Jh Td 4c","pot":600,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh"]})";
  std::vector<std::uint8_t> in;
  add_request(in, 70, 0, text(spot));
  add_request(in, 71, 0, text(spot));
  add_request(in, 73, 0, {});
  add_request(in, 87, 0, u32_bytes(0));
  add_request(in, 88, 0, u32_bytes(0));
  add_request(in, 75, 0, u32_bytes(2));
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 6u);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(a[i].code, 0) << i << ": " << a[i].text();
  EXPECT_NE(a[0].text().find(R"("hands":[1,1],)"), std::string::npos) << a[0].text();
  EXPECT_NE(a[2].text().find(R"("profiles":[null,null],)"), std::string::npos) << a[2].text();
  EXPECT_NE(a[2].text().find(R"("value":[0.0,0.0],)"), std::string::npos) << a[2].text();
  // Seats: per seat n, n reach, n scores, n values; equity: per seat n, n equities.
  EXPECT_EQ(a[3].bytes.size(), 2u * 16u);
  EXPECT_EQ(u32_at(a[3].bytes, 16), 1u);
  EXPECT_EQ(a[4].bytes.size(), 2u * 8u);
  EXPECT_EQ(a[5].text(), "There is no such seat.");
}

// Equity in steps answers what the one request answered when it started,
// however the solve moves and whatever is asked in between.
TEST(ThreeWayService, EquityInStepsAddsUpToTheOneRequestExactly) {
  const std::string spot =
      R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":900,)"
      R"("ranges":["AhAd7s6s AcAs7d6d KhKd9c9s","KcQsJdTh QcQd8s8c 5h5d6c6h","9h8h7c5c 9d8d7h5s AsKsQhJc"]})";
  std::vector<std::uint8_t> in;
  add_request(in, 104, 0, u32_bytes(0));
  add_request(in, 103, 0, {1, 0});
  add_request(in, 103, 0, line({}, {}));
  add_request(in, 71, 0, text(spot));
  for (int i = 0; i < 3; ++i) add_request(in, 72, 0, u32_bytes(0));
  add_request(in, 88, 0, line({0}, {}));  // 7
  add_request(in, 103, 0, line({0}, {}));
  add_request(in, 104, 0, u32_bytes(0));
  add_request(in, 72, 0, u32_bytes(0));  // the solve moves on: the job keeps the reach it started with
  add_request(in, 74, 0, line({0}, {}));  // a click is served in between
  for (int i = 0; i < 47; ++i) add_request(in, 104, 0, u32_bytes(0));  // 12 .. 58
  add_request(in, 104, 0, u32_bytes(0));
  add_request(in, 103, 0, line({0}, {}));
  add_request(in, 105, 0, {});
  add_request(in, 104, 0, u32_bytes(0));
  add_request(in, 103, 0, line({0}, {}));
  add_request(in, 104, 0, u32_bytes(60'000));  // 64: all of it in one step
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 65u);
  EXPECT_EQ(a[0].text(), "No equity is being worked out.");
  EXPECT_EQ(a[1].text(), "The request is too short.");
  EXPECT_EQ(a[2].text(), "No three-way solve is set up.");
  ASSERT_EQ(a[7].code, 0) << a[7].text();
  const std::vector<std::uint8_t>& once = a[7].bytes;
  ASSERT_EQ(once.size(), 3u * (4 + 3 * 4));
  EXPECT_EQ(a[8].text(), R"({"pieces":48})");
  EXPECT_EQ(a[9].code, 1);
  EXPECT_EQ(a[9].bytes, (std::vector<std::uint8_t>{1, 0, 0, 0, 48, 0, 0, 0}));
  EXPECT_EQ(a[10].code, 0) << a[10].text();
  EXPECT_EQ(a[11].code, 0) << a[11].text();
  for (int i = 12; i < 58; ++i) {
    EXPECT_EQ(a[i].code, 1) << i;
    EXPECT_EQ(u32_at(a[i].bytes, 0), static_cast<std::uint32_t>(i - 10)) << i;
  }
  ASSERT_EQ(a[58].code, 0) << a[58].text();
  ASSERT_EQ(a[58].bytes.size(), 8 + once.size());
  EXPECT_EQ(u32_at(a[58].bytes, 0), 48u);
  EXPECT_TRUE(std::equal(once.begin(), once.end(), a[58].bytes.begin() + 8));
  // Shares of the pot, not all alike.
  const std::vector<float> first = floats_at(once, 4, 3);
  for (float e : first) EXPECT_TRUE(e >= 0 && e <= 1) << e;
  EXPECT_TRUE(first[0] != first[1] || first[1] != first[2]);
  // Done, then dropped: nothing is under way.
  EXPECT_EQ(a[59].text(), "No equity is being worked out.");
  EXPECT_EQ(a[61].code, 0);
  EXPECT_EQ(a[62].text(), "No equity is being worked out.");
  // One long step does it all; the solve has moved since 7, so only the shape is the same.
  ASSERT_EQ(a[64].code, 0) << a[64].text();
  EXPECT_EQ(a[64].bytes.size(), 8 + once.size());
}

TEST(ThreeWayService, OperationsOutsideTheRangeAreNotTaken) {
  std::vector<std::uint8_t> in;
  add_request(in, 77, 0, {});
  add_request(in, 101, 0, {});
  add_request(in, 94, 0, {});
  add_request(in, 69, 0, {});
  add_request(in, 106, 0, {});
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a[i].code, 0);
    EXPECT_TRUE(a[i].bytes.empty());
  }
  for (int i = 3; i < 5; ++i) EXPECT_EQ(a[i].text().find("three-way"), std::string::npos) << a[i].text();
}

}  // namespace
}  // namespace engine::testing
