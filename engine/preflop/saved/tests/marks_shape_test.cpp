// Saved solves of all three kinds whose marks section was rewritten with the
// same marks in another shape: the walks index the marks by decision and
// action, so such a file is refused as damaged before it becomes a solve,
// and the untouched file opens and goes on iterating past its next mark.
// Also the saved iteration count that has no room left to grow, and saved
// boards and deals that would make one iteration run for minutes, or keep
// one core busy long after the others are done.
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/iterations.h"
#include "fake_solve.h"
#include "preflop/saved/multi_file.h"
#include "preflop/saved/sampled_file.h"
#include "preflop/saved/three_way.h"
#include "preflop/threeway/config.h"

namespace plo::preflop::saved {
namespace {

using testing::file_bytes;
using testing::put_bytes;
using testing::Scratch;

using Lengths = std::vector<std::uint32_t>;

struct Reshape {
  const char* name;
  std::function<Lengths(Lengths)> apply;
};

const std::vector<Reshape> kReshapes = {
    {"no rows", [](Lengths) { return Lengths{}; }},
    {"one value per row", [](Lengths rows) { return Lengths(rows.size(), 1); }},
    {"the last row missing", [](Lengths rows) { rows.pop_back(); return rows; }},
    {"a row too many", [](Lengths rows) { rows.push_back(rows.back()); return rows; }},
    {"the first row one value short", [](Lengths rows) { rows.front() -= 1; return rows; }},
    {"the last row one value long", [](Lengths rows) { rows.back() += 1; return rows; }},
};

// One kind of saved solve: a solver iterated up to just before a mark that
// compares the saved ones, saved to a file; where its marks section starts;
// how to open it and iterate once.
struct Kind {
  const char* name;
  std::function<std::string(const std::string& path)> save;  // the file's bytes
  std::function<std::size_t(const std::string& bytes)> marks_at;
  std::function<Result<std::uint32_t>(const std::string& path)> open_and_iterate;  // the iteration after
};

template <class Body>
void on_one_thread(Body body) {
  tbb::task_arena one(1);
  one.execute(body);
}

// Seven iterations: marks at 5 and 6, the next at 8.
constexpr int kIterations = 7;

std::size_t after_header(const std::string& bytes) {
  std::uint32_t h = 0;
  std::memcpy(&h, bytes.data() + 8, 4);
  return 12 + std::size_t{h};
}

// Ten big blinds, one raise size, no postflop: a few preflop decisions.
SampledConfig heads_up_spot() {
  SampledConfig c;
  c.tree.stack = 1000;
  c.tree.raises = {100.0};
  c.tree.max_raises = 2;
  c.postflop.enabled = false;
  c.boards = 2;
  c.deals = 12;
  return c;
}

multi::MultiConfig multi_spot() {
  multi::MultiConfig c;
  c.players = 3;
  c.tree.stack = 1000;
  c.tree.raises = {100.0};
  c.tree.max_raises = 1;
  c.postflop.enabled = false;
  c.boards = 2;
  c.deals = 4;
  return c;
}

const char* const kThreeWaySpot =
    R"({"players":3,"board":"Ks 8d 3c","pot":600,"stack":1000,)"
    R"("ranges":["KhKdQsJs,8h8sAcQd,3s3hJhTh","AsAhKdKc,QsQhJdTd,9h8h7d6d","KhKcQdQc,JcTh9s8s,7h7c6s6h"],)"
    R"("grades":{"turn":3,"river":4},"batches":2,"walks":8})";

std::vector<Kind> kinds() {
  Kind heads_up{"heads-up", nullptr, after_header, nullptr};
  heads_up.save = [](const std::string& path) {
    std::unique_ptr<SampledSolver> s = SampledSolver::make(heads_up_spot()).value();
    on_one_thread([&] {
      for (int i = 0; i < kIterations; ++i) s->iterate();
    });
    EXPECT_EQ(s->marks.size(), 2u);
    EXPECT_TRUE(save_sampled(*s, 1.0, path).ok());
    return file_bytes(path);
  };
  heads_up.open_and_iterate = [](const std::string& path) -> Result<std::uint32_t> {
    Result<LoadedSampled> got = load_sampled(path);
    if (!got) return fail(got.error());
    on_one_thread([&] { got->solver->iterate(); });
    // A count at its top takes no iteration, so no mark either.
    EXPECT_EQ(got->solver->settling.has_value(), got->solver->iteration < kMostIterations);
    return got->solver->iteration;
  };

  Kind multi{"multi-player", nullptr, after_header, nullptr};
  multi.save = [](const std::string& path) {
    std::unique_ptr<multi::MultiSolver> s = multi::MultiSolver::make(multi_spot()).value();
    on_one_thread([&] {
      for (int i = 0; i < kIterations; ++i) s->iterate();
    });
    EXPECT_EQ(s->marks.size(), 2u);
    EXPECT_TRUE(save_multi_solver(*s, 1.0, path).ok());
    return file_bytes(path);
  };
  multi.open_and_iterate = [](const std::string& path) -> Result<std::uint32_t> {
    Result<LoadedMulti> got = load_multi_solver(path);
    if (!got) return fail(got.error());
    on_one_thread([&] { got->solver->iterate(); });
    // A count at its top takes no iteration, so no mark either.
    EXPECT_EQ(got->solver->settling.has_value(), got->solver->iteration < kMostIterations);
    return got->solver->iteration;
  };

  Kind three{"three-way", nullptr, nullptr, nullptr};
  three.save = [](const std::string& path) {
    std::unique_ptr<threeway::ThreeWaySolver> s =
        threeway::ThreeWaySolver::create(threeway::read_three_way_config(kThreeWaySpot).value()).value();
    on_one_thread([&] {
      for (int i = 0; i < kIterations; ++i) s->iterate();
    });
    EXPECT_EQ(s->marks.size(), 2u);
    EXPECT_TRUE(save_three_way_after(*s, 1.0, "null", path, {}).ok());
    return file_bytes(path);
  };
  // The ranges section follows the header: a count, then each range's length and text.
  three.marks_at = [](const std::string& bytes) {
    std::size_t at = after_header(bytes);
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + at, 4);
    at += 4;
    for (std::uint32_t k = 0; k < count; ++k) {
      std::uint32_t length = 0;
      std::memcpy(&length, bytes.data() + at, 4);
      at += 4 + length;
    }
    return at;
  };
  three.open_and_iterate = [](const std::string& path) -> Result<std::uint32_t> {
    Result<LoadedThreeWay> got = load_three_way_at(path, 0);
    if (!got) return fail(got.error());
    on_one_thread([&] { got->solver->iterate(); });
    EXPECT_EQ(got->solver->settling.has_value(), got->solver->iterations < kMostIterations);
    return got->solver->iterations;
  };
  return {heads_up, multi, three};
}

TEST(SavedMarks, MarksOfAnotherShapeAreRefusedAsDamaged) {
  Scratch dir;
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string path = dir.path("a.qvpf");
    const std::string bytes = kind.save(path);
    const std::size_t at = kind.marks_at(bytes);
    for (const Reshape& reshape : kReshapes) {
      SCOPED_TRACE(reshape.name);
      put_bytes(path, testing::with_marks(bytes, at, reshape.apply));
      Result<std::uint32_t> opened = kind.open_and_iterate(path);
      ASSERT_FALSE(opened.ok()) << "opened and iterated to " << *opened;
      EXPECT_EQ(opened.error(), kDamaged);
    }
    // The same marks rewritten in their own shape are the file itself.
    EXPECT_EQ(testing::with_marks(bytes, at, [](Lengths rows) { return rows; }).size(), bytes.size());
    put_bytes(path, bytes);
    Result<std::uint32_t> opened = kind.open_and_iterate(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(*opened, std::uint32_t{kIterations} + 1);
  }
}

TEST(SavedMarks, AnIterationCountWithNoRoomLeftIsRefused) {
  Scratch dir;
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string path = dir.path("a.qvpf");
    const std::string bytes = kind.save(path);
    const std::string key = "\"iteration\":" + std::to_string(kIterations) + ",";
    for (const std::uint32_t saved : {4294967294u, 4294967295u}) {
      put_bytes(path, testing::edit_header(bytes, key, "\"iteration\":" + std::to_string(saved) + ","));
      Result<std::uint32_t> opened = kind.open_and_iterate(path);
      if (saved == 4294967295u) {
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), kDamaged);
      } else {
        // The count stays at its top: one more would be a count no reader
        // takes, and the one after would wrap to 0.
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_EQ(*opened, kMostIterations);
      }
    }
  }
}

// An iteration is never cut short by its slice, so a header asking for a
// costlier iteration than the solvers build is refused before any table is
// read; at the limit it opens. Opening is all this checks: an iteration
// there would take seconds.
TEST(SavedMarks, BoardsAndDealsBeyondWhatOneIterationMayWalkAreRefused) {
  Scratch dir;
  const std::vector<Kind> all = kinds();
  struct Saved {
    const Kind& kind;
    std::string deals_key;  // the spot's boards and deals as saved
    unsigned players;
  };
  const std::vector<Saved> saved = {{all[0], R"("boards":2,"deals":12,)", 2}, {all[1], R"("boards":2,"deals":4,)", 3}};
  for (const Saved& s : saved) {
    SCOPED_TRACE(s.kind.name);
    const std::string path = dir.path("a.qvpf");
    const std::string bytes = s.kind.save(path);
    ASSERT_NE(bytes.find(s.deals_key), std::string::npos);
    auto with = [&](std::uint32_t boards, std::uint32_t deals) {
      put_bytes(path, testing::edit_header(bytes, s.deals_key,
                                           "\"boards\":" + std::to_string(boards) + ",\"deals\":" +
                                               std::to_string(deals) + ","));
    };
    const IterationWeights w = s.players == 2 ? SampledSolver::estimate(heads_up_spot())->weights
                                              : multi::MultiSolver::estimate(multi_spot())->weights;
    const std::uint32_t most_boards = static_cast<std::uint32_t>(kMostIterationUnits / (w.board + 4000u * w.deal));
    // A board's deals run on one core: the busiest of 8 cores may walk an
    // eighth of the iteration, so one board takes at most that many deals,
    // and a board count that does not share evenly gets less than the whole.
    const std::uint64_t core_units = kMostIterationUnits / 8;
    const std::uint32_t most_deals = static_cast<std::uint32_t>((core_units - w.board) / w.deal);
    const std::uint32_t most_rounds = static_cast<std::uint32_t>(core_units / (w.board + 4000u * w.deal));
    // The sentence the estimate gives for the same spot.
    auto estimate_refusal = [&](std::uint32_t boards, std::uint32_t deals) -> std::string {
      if (s.players == 2) {
        SampledConfig c = heads_up_spot();
        c.boards = boards;
        c.deals = deals;
        Result<SampledEstimate> e = SampledSolver::estimate(c);
        return e ? "" : e.error();
      }
      multi::MultiConfig c = multi_spot();
      c.boards = boards;
      c.deals = deals;
      Result<multi::MultiEstimate> e = multi::MultiSolver::estimate(c);
      return e ? "" : e.error();
    };
    struct Case {
      std::uint32_t boards, deals;
      bool opens;
    };
    for (const Case& c : std::vector<Case>{{65535, 4000, false},
                                           {65535, 1, false},  // few walks, but each board costs its buckets
                                           {1'000'000, 4000, false},
                                           {most_boards + 1, 4000, false},
                                           {1, 4294967295u, false},
                                           {4294967295u, 4294967295u, false},
                                           {1, most_deals + 1, false},
                                           {9, most_deals / 2 + 1, false},
                                           {8 * most_rounds + 1, 4000, false},
                                           {1, most_deals, true},
                                           {8, most_deals, true},
                                           {8 * most_rounds, 4000, true}}) {
      SCOPED_TRACE(std::to_string(c.boards) + " boards of " + std::to_string(c.deals) + " deals");
      with(c.boards, c.deals);
      std::string refused;
      if (s.players == 2) {
        if (Result<LoadedSampled> got = load_sampled(path); !got) refused = got.error();
      } else {
        if (Result<LoadedMulti> got = load_multi_solver(path); !got) refused = got.error();
      }
      if (c.opens) {
        EXPECT_EQ(refused, "");
      } else {
        EXPECT_EQ(refused, estimate_refusal(c.boards, c.deals));
        EXPECT_TRUE(refused.find("at most 600,000,000 are allowed") != std::string::npos ||
                    refused.find("at most 75,000,000 are allowed on one core") != std::string::npos)
            << refused;
      }
    }
  }
}

// A three-way header whose batches and walks ask for more than one
// iteration may walk is refused on open with the create's own sentence, before
// a table is read (walks of 2^32 - 1 once opened and then never answered);
// within the bound it opens.
TEST(SavedMarks, ThreeWayBatchesAndWalksPastOneIterationsBoundAreRefused) {
  Scratch dir;
  const Kind three = kinds()[2];
  const std::string path = dir.path("a.qvpf");
  const std::string bytes = three.save(path);
  const std::string key = R"("batches":2,"walks":8)";
  ASSERT_NE(bytes.find(key), std::string::npos);
  const Result<threeway::Estimate> spot =
      threeway::ThreeWaySolver::estimate(threeway::read_three_way_config(kThreeWaySpot).value());
  ASSERT_TRUE(spot.ok()) << spot.error();
  const std::uint64_t most_walks = kMostIterationUnits / (2 * spot->walk_weight);
  // A batch's walks run on one core, which may walk an eighth of the whole.
  const std::uint64_t most_core_walks = kMostIterationUnits / 8 / spot->walk_weight;
  struct Case {
    std::uint64_t batches, walks;
    bool opens;
  };
  for (const Case& c : std::vector<Case>{{2, 4294967295u, false},
                                         {4294967295u, 1, false},
                                         {1'000'000, 256, false},
                                         {2, most_walks + 1, false},
                                         {2, most_core_walks + 1, false},
                                         {9, most_core_walks / 2 + 1, false},
                                         {8, most_core_walks, true},
                                         {2, most_core_walks, true}}) {
    SCOPED_TRACE(std::to_string(c.batches) + " batches of " + std::to_string(c.walks) + " walks");
    const std::string counts = R"("batches":)" + std::to_string(c.batches) + R"(,"walks":)" + std::to_string(c.walks);
    put_bytes(path, testing::edit_header(bytes, key, counts));
    Result<LoadedThreeWay> got = load_three_way_at(path, 0);
    if (c.opens) {
      EXPECT_TRUE(got.ok()) << got.error();
      continue;
    }
    ASSERT_FALSE(got.ok());
    std::string spot_text = kThreeWaySpot;
    spot_text.replace(spot_text.find(key), key.size(), counts);
    const Result<threeway::Estimate> e =
        threeway::ThreeWaySolver::estimate(threeway::read_three_way_config(spot_text).value());
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(got.error(), e.error());
    EXPECT_TRUE(got.error().find("at most 600,000,000 are allowed") != std::string::npos ||
                got.error().find("at most 75,000,000 are allowed on one core") != std::string::npos)
        << got.error();
  }
}

// A save reports against the file's whole size from before its first byte:
// the page's header and the ranges go out first and can run to megabytes, and
// a watcher that heard nothing until the tables began saw its bar stand still.
TEST(SavedMarks, ThreeWaySaveReportsTheWholeFileFromItsFirstByte) {
  Scratch dir;
  std::unique_ptr<threeway::ThreeWaySolver> s =
      threeway::ThreeWaySolver::create(threeway::read_three_way_config(kThreeWaySpot).value()).value();
  on_one_thread([&] {
    for (int i = 0; i < kIterations; ++i) s->iterate();
  });
  ASSERT_FALSE(s->marks.empty());
  const std::vector<std::uint8_t> leading(3 << 20, 0x7b);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> notes;
  const std::string path = dir.path("a.qvpf");
  ASSERT_TRUE(save_three_way_after(*s, 1.0, "null", path, leading, {},
                                   [&](std::uint64_t done, std::uint64_t total) { notes.emplace_back(done, total); })
                  .ok());
  const std::uint64_t size = file_bytes(path).size();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), std::make_pair(std::uint64_t{0}, size));
  // The leading bytes are heard going out, not only the tables after them.
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const auto& n) { return n.first > 0 && n.first <= leading.size(); }));
  for (std::size_t k = 0; k < notes.size(); ++k) {
    SCOPED_TRACE("note " + std::to_string(k));
    EXPECT_EQ(notes[k].second, size);
    if (k > 0) {
      EXPECT_GE(notes[k].first, notes[k - 1].first);
    }
  }
  EXPECT_EQ(notes.back().first, size);
}

}  // namespace
}  // namespace plo::preflop::saved
