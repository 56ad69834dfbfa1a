/*
 * Runs an engine process on prepared requests and checks two kinds of report: op 18, with one row
 * for each card that can come at a chance point, and op 19, a summary of the lines of play from
 * the root. A test packs its requests into one byte buffer, runs the engine over it once, splits
 * the output into frames and reads each answer by its position, so inserting a request shifts the
 * indices after it. Request 1 opens a session, and the later requests pass its id as their
 * argument. The small helpers turn a frame into JSON and look up members in it; the expected
 * numbers come from hands simple enough to count on paper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/cards.h"
#include "core/json.h"
#include "engine_process.h"

namespace engine::testing {
namespace {

// The name must be a valid card, since the parse result is dereferenced without a test.
std::uint32_t code(const char* name) { return *plo::parse_card(name); }

plo::json::Value parsed(const Frame& f) {
  auto v = plo::json::parse(f.text());
  // An EXPECT rather than an ASSERT, because gtest's fatal assertions only work in functions
  // returning void. The test goes on with a default Value and fails at its end.
  EXPECT_TRUE(v) << f.text();
  return v ? std::move(v).value() : plo::json::Value{};
}

// Returns a reference into `object`, so the object must live as long as the result is used. The
// first member with the key wins.
const plo::json::Value& member(const plo::json::Value& object, const char* key) {
  for (const plo::json::Member& m : object.members)
    if (m.key == key) return m.value;
  ADD_FAILURE() << "no member " << key;
  // Static, so that the reference returned after a failed lookup stays valid once the function has
  // ended.
  static const plo::json::Value none;
  return none;
}

// The keys come out in the order they were parsed, so comparing this list with an expected one
// checks the order of the fields as well as their names.
std::vector<std::string> keys(const plo::json::Value& object) {
  std::vector<std::string> out;
  for (const plo::json::Member& m : object.members) out.push_back(m.key);
  return out;
}

// The JSON answer of one request on a fresh session of `spot`; fails the
// test unless it is answered with code 0.
plo::json::Value report_of(const std::string& spot, std::uint32_t op, const std::vector<std::uint8_t>& payload = {}) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(spot));
  // A new engine numbers its first session 1, so the second request can name the session before
  // the first answer has been seen.
  add_request(input, op, 1, payload);
  const EngineRun run = run_engine(input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  if (a.size() != 2u || a[1].code != 0) {
    ADD_FAILURE() << "no answer: " << (a.size() == 2u ? a[1].text() : run.err);
    return {};
  }
  return parsed(a[1]);
}

// A number, or NaN for null.
double number(const plo::json::Value& v) {
  // NaN compares unequal to everything and lies within no tolerance, so a null where a number is
  // expected fails the check instead of passing as some default number.
  return v.kind == plo::json::Kind::null ? std::nan("") : v.number;
}

// Check-only spots: nobody can bet, so every value is the pot times equity.
const std::string kTurnCheck =
    R"({"board":"Ah Kh 7c 2d","pot":10,"stack":100,"ranges":["AsAdQcJc","KsKdTh9h"],)"
    R"("sizes":[[{},{},{}],[{},{},{}]]})";
// The turn spot without its 2d: the turn card is open here, and dealing 2d gives the same position
// as kTurnCheck.
const std::string kFlopCheck =
    R"({"board":"Ah Kh 7c","pot":10,"stack":100,"ranges":["AsAdQcJc","KsKdTh9h"],)"
    R"("sizes":[[{},{},{}],[{},{},{}]]})";

TEST(RunoutOperation, RiverCardsOfACheckOnlyTurnSpot) {
  // The path is two checks, which end the turn betting and lead to the point where the river card
  // is dealt.
  const plo::json::Value report = report_of(kTurnCheck, 18, path({0, 0}));
  EXPECT_EQ(keys(report), (std::vector<std::string>{"meta", "rows"}));
  const plo::json::Value& meta = member(report, "meta");
  EXPECT_EQ(member(meta, "kind").text, "decision");
  EXPECT_EQ(member(meta, "player").number, 0);
  EXPECT_EQ(member(meta, "street").number, 2);
  ASSERT_EQ(member(meta, "actions").items.size(), 1u);
  EXPECT_EQ(member(member(meta, "actions").items[0], "kind").text, "check");

  // Player 0 holds three aces and player 1 three kings with a heart draw. Player 1 wins with a
  // heart that doesn't pair the board, or with Kc for four kings. 2h and 7h are missing because
  // they complete the flush but also give player 0 aces full.
  const std::vector<std::string> p1_wins = {"3h", "4h", "5h", "6h", "8h", "Jh", "Qh", "Kc"};
  const std::vector<std::string> p0_cards = {"As", "Ad", "Qc", "Jc"};
  const std::vector<std::string> p1_cards = {"Ks", "Kd", "Th", "9h"};
  const auto is_in = [](const std::vector<std::string>& names, std::uint32_t c) {
    for (const std::string& n : names)
      if (code(n.c_str()) == c) return true;
    return false;
  };
  const auto& rows = member(report, "rows").items;
  // 52 cards less the 4 on the board. Cards held by the players still get a row.
  ASSERT_EQ(rows.size(), 48u);
  int wins = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const plo::json::Value& row = rows[i];
    EXPECT_EQ(keys(row), (std::vector<std::string>{"card", "frequency", "equity", "ev"}));
    const auto c = static_cast<std::uint32_t>(member(row, "card").number);
    if (i > 0) {
      // Strictly rising card codes, which also rules out a card listed twice.
      EXPECT_LT(member(rows[i - 1], "card").number, c);
    }
    const auto& freq = member(row, "frequency").items;
    ASSERT_EQ(freq.size(), 1u);
    // Checking is the only action, so its frequency is 1 unless the card takes away player 0's one
    // hand. A card from player 1's hand leaves it at 1, as the frequency concerns the player to
    // act alone.
    EXPECT_EQ(freq[0].number, is_in(p0_cards, c) ? 0.0 : 1.0) << c;
    const auto& eq = member(row, "equity").items;
    const auto& ev = member(row, "ev").items;
    ASSERT_EQ(eq.size(), 2u);
    ASSERT_EQ(ev.size(), 2u);
    // Each range is a single hand, so a card out of either one leaves no pair of hands to compare,
    // and the values of both players are null rather than 0.
    if (is_in(p0_cards, c) || is_in(p1_cards, c)) {
      for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(eq[p].kind, plo::json::Kind::null) << c;
        EXPECT_EQ(ev[p].kind, plo::json::Kind::null) << c;
      }
      continue;
    }
    const double e0 = is_in(p1_wins, c) ? 0.0 : 1.0;
    wins += e0 == 1.0;
    EXPECT_EQ(number(eq[0]), e0) << c;
    EXPECT_EQ(number(eq[1]), 1.0 - e0) << c;
    EXPECT_NEAR(number(ev[0]), 10 * e0, 1e-4) << c;
    EXPECT_NEAR(number(ev[1]), 10 * (1 - e0), 1e-4) << c;
  }
  // 48 rows less the 8 cards in the two hands leave 40 rivers, and 40 less the 8 that player 1
  // wins leave 32. That is an equity of 32/40 = 0.8, the figure the later tests expect.
  EXPECT_EQ(wins, 32);
}

TEST(RunoutOperation, TurnCardsOfAFlopSpotHaveEquityButNoValues) {
  const plo::json::Value report = report_of(kFlopCheck, 18, path({0, 0}));
  const auto& rows = member(report, "rows").items;
  // 52 cards less the 3 of the flop.
  ASSERT_EQ(rows.size(), 49u);
  for (const auto& row : rows)
    for (const auto& v : member(row, "ev").items) EXPECT_EQ(v.kind, plo::json::Kind::null);
  // After 2d player 0 wins 32 of 40 rivers, 0.8. After 2h player 1 already has a flush, and player
  // 0 needs the board to pair or the last ace: three sevens, three twos and Ac make 7 of 40,
  // 0.175.
  const struct {
    const char* card;
    double e0;
  } cases[] = {{"2d", 0.8}, {"2h", 0.175}};
  for (const auto& c : cases) {
    const plo::json::Value* row = nullptr;
    for (const auto& r : rows)
      if (member(r, "card").number == code(c.card)) row = &r;
    // Fatal, because the row is dereferenced just below.
    ASSERT_NE(row, nullptr) << c.card;
    const auto& eq = member(*row, "equity").items;
    EXPECT_NEAR(number(eq[0]), c.e0, 1e-5) << c.card;
    EXPECT_NEAR(number(eq[1]), 1 - c.e0, 1e-5) << c.card;
  }
}

TEST(SummaryOperation, CheckOnlyTurnSpot) {
  const plo::json::Value summary = report_of(kTurnCheck, 19);
  EXPECT_EQ(keys(summary), (std::vector<std::string>{"ev", "equity", "lines"}));
  // With no betting the value is the pot times the equity: 10 * 0.8 = 8 for player 0 and 10 * 0.2
  // = 2 for player 1.
  const double expect[2] = {0.8, 0.2};
  for (int p = 0; p < 2; ++p) {
    EXPECT_NEAR(number(member(summary, "ev").items[p]), 10 * expect[p], 1e-5);
    EXPECT_NEAR(number(member(summary, "equity").items[p]), expect[p], 1e-5);
  }
  const auto& lines = member(summary, "lines").items;
  ASSERT_EQ(lines.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const auto& line = lines[i];
    EXPECT_EQ(keys(line), (std::vector<std::string>{"path", "player", "pot", "streetCommit", "actions", "frequency",
                                                    "reached"}));
    EXPECT_EQ(member(line, "path").items.size(), static_cast<std::size_t>(i));
    EXPECT_EQ(member(line, "player").number, i);
    EXPECT_EQ(member(line, "frequency").items.size(), 1u);
    EXPECT_EQ(member(line, "frequency").items[0].number, 1.0);
    EXPECT_EQ(member(line, "reached").number, 1.0);
  }
  EXPECT_EQ(member(lines[1], "path").items[0].number, 0);
}

TEST(SummaryOperation, UniformPlayBeforeTheFirstIteration) {
  const std::string river =
      R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":100,"ranges":["QdTs3h4h 3s4s5d6h","KdKs8c8h AhAd6c5c"],)"
      R"("sizes":[[{"bet":[50,100]},{"bet":[50,100]},{"bet":[50,100]}],[{"bet":[100]},{"bet":[100]},{"bet":[100]}]],)"
      R"("maxRaises":1})";
  const plo::json::Value summary = report_of(river, 19);
  const auto& lines = member(summary, "lines").items;
  // The root and its three children make four lines, so more than four means that decisions
  // further down are listed too.
  ASSERT_GT(lines.size(), 4u);
  const auto& root = lines[0];
  EXPECT_TRUE(member(root, "path").items.empty());
  ASSERT_EQ(member(root, "frequency").items.size(), 3u);
  // No iteration has been run, so the check and the two bets, 50 and 100, are played equally
  // often.
  for (const auto& f : member(root, "frequency").items) EXPECT_NEAR(f.number, 1.0 / 3, 1e-6);
  std::size_t children = 0;
  for (const auto& line : lines) {
    const auto& p = member(line, "path").items;
    if (p.size() == 1) {
      ++children;
      // A line one action deep is reached as often as the root takes that action, hence 1/3 again.
      EXPECT_NEAR(member(line, "reached").number, 1.0 / 3, 1e-6);
    }
    double sum = 0;
    for (const auto& f : member(line, "frequency").items) sum += f.number;
    // Frequencies are relative to the line itself, so they add up to 1 however seldom the line is
    // reached.
    EXPECT_NEAR(sum, 1.0, 1e-5);
  }
  EXPECT_EQ(children, 3u);  // check and both bets lead to player 1's decisions
}

// Every refusal leaves the game as it was: the quality numbers after are
// those before, and the engine answers on.
TEST(ReportOperations, RefusalsChangeNothingAndTheEngineGoesOn) {
  const std::string turn =
      R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"ranges":["QdTs3h4h AhQc8d8s","KdKs8c8h 9c9d6s5s"],)"
      R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})";
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(turn));
  add_request(input, 5, 1, u32_bytes(20));
  // Answer 2 holds the quality numbers before the refusals; answer 5 + n is compared with it byte
  // for byte.
  add_request(input, 7, 1);
  struct Case {
    std::vector<std::uint8_t> payload;
    const char* refusal;
  };
  // A path is a count followed by that many 32-bit steps. This one announces three steps and
  // carries one.
  std::vector<std::uint8_t> cut = u32_bytes(3);
  const auto step = u32_bytes(0);
  cut.insert(cut.end(), step.begin(), step.end());
  // Steps of 0 or more pick an action by its index and negative ones name a card. Thus {0, 0, 2c,
  // 0, 0} is two checks, the river and two checks, and one more step runs past the showdown. The
  // last payload, two bytes long, is too short even for the count.
  const Case cases[] = {
      {path({}), "No card is dealt at this point."},                       // a decision
      {path({0, 0, card("2c"), 0, 0}), "No card is dealt at this point."},  // a showdown
      {path({1, 0}), "No card is dealt at this point."},                     // a fold
      {path({0, 0, card("2c"), 0, 0, 0}), "The action path does not match the tree."},
      {path({99}), "That action is not available here."},
      {path({0, 0, -53}), "A card in the path is not one of the 52 cards."},
      {path({0, 0, card("Kc")}), "That card is already on the board."},
      {path({card("2c")}), "The action path does not match the tree."},
      {cut, "The request is too short."},
      {{1, 0}, "The request is too short."},
  };
  for (const Case& c : cases) add_request(input, 18, 1, c.payload);
  add_request(input, 18, 1, path({0, 0}));
  add_request(input, 19, 1);
  add_request(input, 7, 1);
  // Asks for no further iterations, so the code answered is the number run so far, still 20.
  add_request(input, 5, 1, u32_bytes(0));
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  const std::size_t n = std::size(cases);
  // Three requests before the refusals and four after them. The fixed offsets from n below rest on
  // this size.
  ASSERT_EQ(a.size(), 3 + n + 4);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(a[3 + i].code, -1) << i;
    EXPECT_EQ(a[3 + i].text(), cases[i].refusal) << i;
  }
  EXPECT_EQ(a[3 + n].code, 0) << a[3 + n].text();
  EXPECT_EQ(a[4 + n].code, 0) << a[4 + n].text();
  EXPECT_EQ(a[5 + n].bytes, a[2].bytes);
  EXPECT_EQ(a[6 + n].code, 20);
}

// The same requests at one and at eight threads: byte for byte the same
// reports, for an exact turn spot and an abstracted flop.
TEST(ReportOperations, AnswersDoNotDependOnTheThreadCount) {
  const std::string turn =
      R"({"board":"Kc Js 9h 7d","pot":10,"stack":20,"maxRaises":1,)"
      R"("ranges":["QdTs3h4h AhQc8d8s 8h6h5c4c QhQs3c3d","KdJd2s3s 9c9d6s5s AcKs2h2d Tc8s6d5h"],)"
      R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{"bet":[100]},{"bet":[100]},{"bet":[100]}]]})";
  const std::string& flop = kAbstractedFlopSpot;
  const auto answers = [&](std::uint32_t threads) {
    std::vector<std::uint8_t> input;
    // Must come first, so that the solving and the reports that follow run with this thread count.
    add_request(input, 20, 0, u32_bytes(threads));
    add_request(input, 1, 0, text(turn));
    add_request(input, 5, 1, u32_bytes(30));
    add_request(input, 18, 1, path({0, 0}));
    // Check, bet, call: a second way to the river card, with more money in the pot than after two
    // checks.
    add_request(input, 18, 1, path({0, 1, 1}));
    add_request(input, 19, 1);
    add_request(input, 1, 0, text(flop));
    // Asked both before and after the flop's 8 iterations, so the reports of an unsolved and of a
    // solved game are compared.
    add_request(input, 18, 2, path({0, 0}));
    add_request(input, 19, 2);
    add_request(input, 5, 2, u32_bytes(8));
    add_request(input, 18, 2, path({0, 0}));
    add_request(input, 18, 2, path({0, 0, card("2c"), 0, 0}));
    add_request(input, 19, 2);
    const EngineRun run = run_engine(input);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return frames(run.out);
  };
  const auto one = answers(1);
  const auto eight = answers(8);
  ASSERT_EQ(one.size(), 13u);
  // Fatal, since the loop below indexes both lists by the size of the first.
  ASSERT_EQ(eight.size(), one.size());
  EXPECT_EQ(one[0].code, 1);
  EXPECT_EQ(eight[0].code, 8);
  // Starts at 1 because answer 0 is the thread count, the one answer meant to differ.
  for (std::size_t i = 1; i < one.size(); ++i) {
    EXPECT_EQ(one[i].code, eight[i].code) << i << " " << one[i].text();
    EXPECT_EQ(one[i].text(), eight[i].text()) << i;
  }
  // Before its first iteration the abstracted flop has no values yet.
  EXPECT_EQ(one[8].code, 0) << one[8].text();
  const plo::json::Value summary = parsed(one[8]);
  const auto& ev = member(summary, "ev").items;
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, plo::json::Kind::null);
  EXPECT_EQ(ev[1].kind, plo::json::Kind::null);
  // Answer 3 is the river report of the turn spot, 52 - 4 = 48 rows. Answers 7 and 10 are turn
  // reports of the flop spot, 52 - 3 = 49 rows.
  for (std::size_t i : {3u, 7u, 10u}) {
    ASSERT_EQ(one[i].code, 0) << i << " " << one[i].text();
    EXPECT_EQ(member(parsed(one[i]), "rows").items.size(), i == 3 ? 48u : 49u) << i;
  }
  EXPECT_EQ(one[4].code, 0) << one[4].text();
  EXPECT_EQ(one[11].code, 0) << one[11].text();
  // This path deals 2c on the flop and checks through the turn, so four cards are out and 48 can
  // still come.
  EXPECT_EQ(member(parsed(one[11]), "rows").items.size(), 48u);
}

// Random paths for the run-out report, most of them starting at a real
// chance node, with summaries in between: every request is answered, and the
// reports change nothing (the quality numbers after equal those before).
TEST(ReportOperations, RandomPathsNeverStopTheEngineOrChangeTheGame) {
  // A fixed seed gives the same requests on each run, so a failure can be repeated.
  XorShift random{0x9E3779B97F4A7C15ull};
  auto next = [&] { return random.next(); };
  const std::string turn =
      R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"ranges":["QdTs3h4h AhQc8d8s","KdKs8c8h AhQc8d8s"],)"
      R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{"bet":[100]},{"bet":[100]},{"bet":[100]}]],"maxRaises":1})";
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(turn));
  add_request(input, 5, 1, u32_bytes(5));
  add_request(input, 7, 1);
  // Counts what is sent, starting with the three requests above, to be held against the number of
  // frames at the end.
  std::size_t requests = 3;
  for (int i = 0; i < 150; ++i) {
    if (next() % 8 == 0) {
      // A summary with one stray payload byte. Its code isn't checked, only that an answer comes.
      add_request(input, 19, 1, {static_cast<std::uint8_t>(next())});
      ++requests;
      continue;
    }
    std::vector<std::int32_t> steps;
    // About half the paths open with two checks, which reach the river card; the others start with
    // random steps from the root.
    if (next() % 2 == 0) steps = {0, 0};
    const std::size_t extra = next() % 4;
    for (std::size_t k = 0; k < extra; ++k) {
      // Small action indices, cards from -1 to -60 and so past the 52 real ones, arbitrary 32-bit
      // values, and the smallest int32, which has no positive counterpart in that type.
      switch (next() % 4) {
        case 0: steps.push_back(static_cast<std::int32_t>(next() % 4)); break;
        case 1: steps.push_back(-static_cast<std::int32_t>(next() % 60) - 1); break;
        case 2: steps.push_back(static_cast<std::int32_t>(next())); break;
        default: steps.push_back(std::numeric_limits<std::int32_t>::min()); break;
      }
    }
    std::vector<std::uint8_t> payload = path(steps);
    // The new length runs from 0 to the full size. Two steps take 4 + 8 = 12 bytes, so a cut may
    // fall inside the count, inside a step, or leave the payload whole.
    if (next() % 6 == 0) payload.resize(next() % (payload.size() + 1));  // cut short
    add_request(input, 18, 1, payload);
    ++requests;
  }
  add_request(input, 7, 1);
  ++requests;
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), requests);
  EXPECT_EQ(a.back().bytes, a[2].bytes);
}

}  // namespace
}  // namespace engine::testing
