/*
 * Sends equity, view and average-reset requests to the engine and checks the numbers, block sizes
 * and refusal sentences that come back. Three of the five tests, and the two ahead of them in the
 * same style, queue their requests in one buffer, run the engine once over it and pick the answers
 * by position, so a request added in the middle shifts the index of those after it. A view's
 * answer is split into twelve blocks, JSON first and raw arrays after. The last test calls the
 * session functions directly and reads each result from the shared result slot before making the
 * next call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/cards.h"
#include "core/json.h"
#include "core/result_slot.h"
#include "sessions/session.h"
#include "engine_process.h"

namespace engine::testing {
namespace {

// Four bytes make one float, and the integer division drops a remainder. The copy is skipped for
// an empty block, whose data() may be null, which memcpy must not be given.
std::vector<float> floats(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// The strings go into the JSON as they stand, so they must hold nothing that needs escaping.
std::string check_through(const std::string& board, const std::string& r0, const std::string& r1) {
  return R"({"board":")" + board + R"(","pot":10,"stack":10,"ranges":[")" + r0 + R"(",")" + r1 + R"("]})";
}


TEST(EquityOperation, CheckThroughRootsGiveExactAllInEquity) {
  struct Case {
    const char* board;
    const char* r0;
    const char* r1;
    std::vector<std::int32_t> steps;
    std::vector<float> expect;  // player 0's hands, then player 1's; empty: checked below
  };
  const Case cases[] = {
      {"AhKh7c", "AsAdQcJc", "KsKdTh9h", {}, {0.65f, 0.35f}},
      {"2c7d9h", "AsKsQsJs", "AhKhQhJh", {}, {0.482927f, 0.517073f}},
      {"2s7dTh", "AsAhKsKh", "QdJdTc9c", {}, {0.537805f, 0.462195f}},
      {"AhKdQc7s2h", "JcTc4d5d", "JdTd6h8h", {}, {0.5f, 0.5f}},
      // check, check, the 9 of spades: player 0's second hand holds it.
      {"AhKh7c", "AsAdQcJc QdJd9s8s", "KsKdTh9h", {0, 0, card("9s")}, {}},
  };
  std::vector<std::uint8_t> input;
  std::uint32_t id = 0;
  for (const Case& c : cases) {
    add_request(input, 1, 0, text(check_through(c.board, c.r0, c.r1)));
    // Sessions are expected to be numbered from 1 in the order they are made, so the third case
    // asks about id 3.
    ++id;
    add_request(input, 10, id, path(c.steps));
  }
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 2 * std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Each case has two answers and the second is the equity: case 2 is at index 5.
    const Frame& f = a[2 * i + 1];
    ASSERT_EQ(f.code, 0) << f.text();
    const std::vector<float> got = floats(f.bytes);
    if (cases[i].expect.empty()) {
      // Player 0 holds AsAdQcJc and QdJd9s8s in range order of the text.
      ASSERT_EQ(got.size(), 3u);
      // With the 9s dealt, QdJd9s8s cannot be held and has no equity: slot 1 is NaN, while slot 0
      // and player 1's only hand, in slot 2, stay numbers.
      EXPECT_FALSE(std::isnan(got[0]));
      EXPECT_TRUE(std::isnan(got[1]));
      EXPECT_FALSE(std::isnan(got[2]));
      continue;
    }
    ASSERT_EQ(got.size(), cases[i].expect.size());
    for (std::size_t h = 0; h < got.size(); ++h) EXPECT_NEAR(got[h], cases[i].expect[h], 1e-6) << cases[i].board;
  }
}

TEST(ViewOperation, RootAnswerIsTwelveBlocks) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 9, 1, path({}));
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(a[1].code, 0) << a[1].text();
  const auto b = blocks(a[1]);
  ASSERT_EQ(b.size(), 12u);

  const std::string json(b[0].begin(), b[0].end());
  auto meta = plo::json::parse(json);
  ASSERT_TRUE(meta) << json;
  const char* keys[] = {"kind",   "player", "street",   "board",   "pot",     "commit",  "streetCommit", "stack",
                        "nuts",   "locked", "aim",      "aimable", "profiled", "aimBase", "actions",     "dealable"};
  ASSERT_EQ(meta->members.size(), std::size(keys));
  // Order counts as well as names, so a new field needs its exact place in the list.
  for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(meta->members[i].key, keys[i]);
  // The 61 characters end with the fourth board number, 21; what follows it is not compared here.
  EXPECT_EQ(json.substr(0, 61), R"({"kind":"decision","player":0,"street":2,"board":[44,39,30,21)");
  EXPECT_NE(json.find(R"("pot":10.0,"commit":[0.0,0.0],"streetCommit":[0.0,0.0],"stack":10.0,)"), std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("actions":[{"kind":"check"},{"kind":"bet","amount":1000}],"dealable":[]})"),
            std::string::npos)
      << json;

  // reach 0/1, mass 0/1, ev 0/1, score 0/1: two hands against one.
  const std::size_t hands[2] = {2, 1};
  // k picks the quantity and p the player: player 1's score is k = 3, p = 1, block 8, with one
  // hand and so 4 bytes.
  for (int k = 0; k < 4; ++k)
    for (int p = 0; p < 2; ++p) EXPECT_EQ(b[1 + 2 * k + p].size(), hands[p] * 4) << k << " " << p;
  EXPECT_EQ(floats(b[1]), (std::vector<float>{1, 1}));
  EXPECT_EQ(b[9].size(), 2 * 2 * 4u);   // strategy: two actions x two hands
  EXPECT_EQ(b[10].size(), 2 * 2 * 4u);  // action values
  EXPECT_TRUE(b[11].empty());           // no locked hands
  // No iterations were asked for, so each hand still splits evenly over two actions.
  for (float s : floats(b[9])) EXPECT_EQ(s, 0.5f);
}

TEST(ViewOperation, WrongPathsAreRefusedAndTheEngineGoesOn) {
  const std::string turn = R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"ranges":["QdTs3h4h","KdKs8c8h"]})";
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(turn));
  add_request(input, 9, 1, path({99}));
  // A card step is the card's number with its bits inverted: ~52 is -53 and ~999 is -1000, while
  // actions are 0 and up. The two checks before it reach the chance node, where a card is
  // expected.
  add_request(input, 9, 1, path({0, 0, -53}));           // card 52
  add_request(input, 9, 1, path({0, 0, card("Kc")}));    // on the board
  add_request(input, 9, 1, path({0, 0, -1000}));         // card 999
  add_request(input, 9, 1, path({card("2c")}));          // a card at a decision
  add_request(input, 10, 1, path({0, 0, card("2c"), 0, 0, 0}));  // past the showdown
  // The count promises three steps and only one follows.
  std::vector<std::uint8_t> cut = u32_bytes(3);
  const auto step = u32_bytes(0);
  cut.insert(cut.end(), step.begin(), step.end());
  add_request(input, 9, 1, cut);
  add_request(input, 9, 1, path({0, 0}));                // the chance node
  add_request(input, 3, 1);
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 10u);
  const char* refusals[] = {
      "That action is not available here.",   "A card in the path is not one of the 52 cards.",
      "That card is already on the board.",   "A card in the path is not one of the 52 cards.",
      "The action path does not match the tree.", "The action path does not match the tree.",
      "The request is too short.",
  };
  for (std::size_t i = 0; i < std::size(refusals); ++i) {
    EXPECT_EQ(a[1 + i].code, -1) << i;
    EXPECT_EQ(a[1 + i].text(), refusals[i]) << i;
  }
  // Answer 0 is the new session and 1 to 7 are the refusals, so 8 is the chance node's view.
  ASSERT_EQ(a[8].code, 0);
  const auto b = blocks(a[8]);
  ASSERT_EQ(b.size(), 12u);
  const std::string json(b[0].begin(), b[0].end());
  EXPECT_NE(json.find(R"("kind":"chance")"), std::string::npos) << json;
  auto meta = plo::json::parse(json);
  ASSERT_TRUE(meta);
  // The last key is dealable. Four board cards leave 52 - 4 = 48, so cards in the players' ranges
  // still count.
  EXPECT_EQ(meta->members.back().value.items.size(), 48u);  // every card off the board
  EXPECT_TRUE(b[9].empty() && b[10].empty() && b[11].empty());
  EXPECT_EQ(a[9].code, 0);
}

TEST(ResetAverageOperation, ForgetsTheAverageButNotTheIterations) {
  std::vector<std::uint8_t> input;
  add_request(input, 1, 0, text(kRiverSpot));
  add_request(input, 5, 1, u32_bytes(200));
  add_request(input, 9, 1, path({}));
  add_request(input, 6, 1);
  add_request(input, 9, 1, path({}));
  // Zero further iterations just reads the total, which comes back as the answer's code.
  add_request(input, 5, 1, u32_bytes(0));
  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 6u);
  const auto solved = floats(blocks(a[2])[9]);
  EXPECT_NE(solved, std::vector<float>(4, 0.5f));
  EXPECT_EQ(a[3].code, 0);
  EXPECT_TRUE(a[3].bytes.empty());
  EXPECT_EQ(floats(blocks(a[4])[9]), std::vector<float>(4, 0.5f));
  EXPECT_EQ(a[5].code, 200);
}

TEST(ViewArrays, PlayerIndexesAreCheckedAndKindsAboveSixGiveActionValues) {
  sessions::Session* session = sessions::session_new(reinterpret_cast<const std::uint8_t*>(kRiverSpot.data()),
                                                     kRiverSpot.size());
  ASSERT_NE(session, nullptr);
  const std::uint32_t bet_then = 1;
  sessions::View* view = sessions::session_view(session, &bet_then, 1);
  ASSERT_NE(view, nullptr);
  for (std::uint32_t kind : {0u, 1u, 2u, 5u}) {
    EXPECT_EQ(sessions::view_array(view, kind, 2), -1) << kind;
    EXPECT_EQ(std::string(static_cast<const char*>(plo::abi::result_ptr()), plo::abi::result_len()),
              "There is no such player.");
  }
  // Player 1 acts after the bet; one hand, two actions.
  ASSERT_EQ(sessions::view_array(view, 4, 0), 0);
  const void* action_values = plo::abi::result_ptr();
  EXPECT_EQ(plo::abi::result_len(), view->node.actions.size());
  ASSERT_EQ(sessions::view_array(view, 9, 7), 0);
  // Addresses are compared: kind 9 with player 7 ends at the same array as kind 4 with player 0.
  EXPECT_EQ(plo::abi::result_ptr(), action_values);
  ASSERT_EQ(sessions::view_array(view, 6, 5), 0);
  EXPECT_EQ(plo::abi::result_len(), 0u);
  sessions::view_free(view);

  const std::uint32_t card_52 = ~52u;
  // The root is a decision, so any card step there is a mismatch with the tree, and the bad number
  // 52 is not what gets reported.
  EXPECT_EQ(sessions::session_view(session, &card_52, 1), nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(plo::abi::result_ptr()), plo::abi::result_len()),
            "The action path does not match the tree.");
  EXPECT_EQ(sessions::session_equity(session, nullptr, 0), 0);
  EXPECT_EQ(plo::abi::result_len(), 3u);  // elements, not bytes
  sessions::session_free(session);
}

}  // namespace
}  // namespace engine::testing
