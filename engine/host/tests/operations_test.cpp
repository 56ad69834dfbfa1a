// The table of operations against the engine's switches: every operation the
// table gives the engine reaches a handler, and no other does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine_process.h"
#include "host/operations.h"

namespace engine::testing {
namespace {

namespace fs = std::filesystem;

// The listings (48, 78) look for the saved-solve folders under these.
class EngineOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "qvops-XXXXXX").string();
    root_ = ::mkdtemp(t.data());
    for (const char* sub : {"home", "config", "docs"}) fs::create_directories(root_ / sub);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (root_ / "docs").c_str(), 1);
    ::unsetenv("QUORVANTA_PREFLOP_DIR");
  }
  void TearDown() override {
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }
  fs::path root_;
};

std::string unknown(std::uint32_t op) { return "Unknown request " + std::to_string(op) + "."; }

// Every request goes with the live session's id, so an operation no handler
// takes reaches the session switch and gets its "Unknown request" answer
// rather than "No such session.". Empty payloads: each handler refuses
// them in its own words, which is enough to show it took the request.
TEST_F(EngineOperations, EveryEngineOperationOfTheTableIsDispatchedAndNoOther) {
  std::vector<std::uint8_t> input;
  add_request(input, ops::heads_up::kCreate, 0, text(kRiverSpot));
  std::vector<std::uint32_t> listed;
  std::set<std::uint32_t> in_table;
  for (const ops::Operation& o : ops::kOperations) {
    in_table.insert(o.op);
    if (o.server != ops::Server::engine || o.op == ops::heads_up::kFree) continue;
    listed.push_back(o.op);
    add_request(input, o.op, 1);
  }
  std::vector<std::uint32_t> unlisted;
  for (std::uint32_t op = 0; op <= 300; ++op)
    if (!in_table.contains(op)) unlisted.push_back(op);
  // The desktop program's own: an engine that is sent one has no handler for it.
  for (const ops::Operation& o : ops::kOperations)
    if (o.server == ops::Server::desktop) unlisted.push_back(o.op);
  unlisted.push_back(0xFFFF'FFFFu);
  for (std::uint32_t op : unlisted) add_request(input, op, 1);
  add_request(input, ops::heads_up::kFree, 1);

  const EngineRun run = run_engine(input);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 2 + listed.size() + unlisted.size());
  ASSERT_EQ(a[0].code, 1) << a[0].text();
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Frame& f = a[1 + i];
    SCOPED_TRACE("operation " + std::to_string(listed[i]) + ": " + f.text().substr(0, 200));
    if (f.code >= 0) continue;
    EXPECT_NE(f.text(), unknown(listed[i]));
    EXPECT_NE(f.text(), "No such session.");
  }
  for (std::size_t i = 0; i < unlisted.size(); ++i) {
    const Frame& f = a[1 + listed.size() + i];
    EXPECT_EQ(f.code, -1) << "operation " << unlisted[i];
    EXPECT_EQ(f.text(), unknown(unlisted[i]));
  }
  EXPECT_EQ(a.back().code, 0);
}

TEST(OperationTable, FindsAnOperationOnlyOnItsEndpoints) {
  struct Case {
    std::uint32_t op;
    std::uint8_t endpoint;
    bool listed;
  };
  const Case cases[] = {
      {ops::heads_up::kIterate, ops::kHeadsUp, true},   {ops::heads_up::kIterate, ops::kPreflop, false},
      {ops::preflop::kCreate, ops::kPreflop, true},     {ops::preflop::kCreate, ops::kThreeWay, false},
      {ops::threeway::kSaveTo, ops::kThreeWay, true},   {ops::threeway::kSaveTo, ops::kHeadsUp, false},
      {ops::host::kSystem, ops::kHeadsUp, true},        {ops::host::kSystem, ops::kThreeWay, true},
      {ops::desktop::kStart, ops::kPreflop, true},      {24, ops::kHeadsUp, false},
      {59, ops::kPreflop, false},                       {106, ops::kThreeWay, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ops::find(c.op, c.endpoint) != nullptr, c.listed) << c.op << " on " << int{c.endpoint};
  EXPECT_EQ(ops::path_of(ops::preflop::kSetFolder), ops::PathField::folder);
  EXPECT_EQ(ops::path_of(ops::threeway::kSaveTo), ops::PathField::save_target);
  EXPECT_EQ(ops::path_of(ops::threeway::kIterate), ops::PathField::none);
  EXPECT_EQ(ops::path_of(24), ops::PathField::none);
}

}  // namespace
}  // namespace engine::testing
