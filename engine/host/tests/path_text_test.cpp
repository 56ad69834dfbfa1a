// A path that is not UTF-8 text, given to any engine operation that takes a
// path (operations.h names them), is refused with a sentence and nothing is
// written: read leniently it would name another file than the one asked for.
// Through the real engine, one engine a case.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "engine_process.h"
#include "host/operations.h"

namespace engine::testing {
namespace {

namespace fs = std::filesystem;

const std::string kThreeWaySpot =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]})";

// Every file and folder under `root`, by path.
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> out;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) out.insert(e.path().string());
  return out;
}

std::vector<std::uint8_t> save_to(const std::string& path) {
  std::vector<std::uint8_t> p = u32_bytes(3);
  p.insert(p.end(), {1, 2, 3});
  p.insert(p.end(), path.begin(), path.end());
  return p;
}

TEST(PathText, EveryPathOperationRefusesBytesThatAreNotText) {
  std::string t = (fs::temp_directory_path() / "qv-path-text-XXXXXX").string();
  const fs::path root = ::mkdtemp(t.data());
  // The engine's folders of saved solves and its settings live under here too.
  const fs::path home = root / "home", config = root / "config", docs = root / "docs";
  fs::create_directories(home);
  const char* own_home = std::getenv("HOME");
  const std::string kept_home = own_home ? own_home : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
  ::unsetenv("QUORVANTA_PREFLOP_DIR");

  const std::string bad = (root / "keep\xff.plosolve").string();
  const std::string nul = (root / "keep").string() + std::string(1, '\0') + ".plosolve";
  struct Case {
    const char* what;
    std::uint32_t op;
    std::vector<std::uint8_t> payload;
    std::string sentence;  // what the refusal begins with
  };
  const std::string unreadable_spot = "The preflop spot could not be read: invalid unicode code point";
  const std::string unreadable = "The request could not be read: invalid unicode code point";
  const std::string not_saved = "The solve could not be saved: the path is not UTF-8 text.";
  const Case cases[] = {
      {"estimate's flop table", ops::preflop::kEstimate,
       text(R"({"stack":1000,"postflop":{"grain":"equity","flopTable":")" + bad + R"("}})"), unreadable_spot},
      {"create's flop table", ops::preflop::kCreate,
       text(R"({"stack":1000,"postflop":{"grain":"equity","flopTable":")" + bad + R"("}})"), unreadable_spot},
      {"open's flop table", ops::preflop::kOpen, text(R"({"name":"a","flopTable":")" + bad + R"("})"), unreadable},
      {"folder", ops::preflop::kSetFolder, text(R"({"path":")" + (root / "solves\xff").string() + R"("})"),
       unreadable},
      {"save", ops::threeway::kSaveTo, save_to(bad), not_saved},
      {"save with a NUL", ops::threeway::kSaveTo, save_to(nul), not_saved},
      {"open", ops::threeway::kOpenFrom, text(R"({"path":")" + bad + R"(","offset":0})"), unreadable},
      {"baseline", ops::threeway::kBaselineFrom, text(R"({"path":")" + bad + R"(","offset":0})"), unreadable},
  };
  // Every operation the table says takes a path is in the table above.
  std::set<std::uint32_t> covered;
  for (const Case& c : cases) covered.insert(c.op);
  for (const ops::Operation& o : ops::kOperations)
    if (o.path != ops::PathField::none) {
      EXPECT_TRUE(covered.count(o.op)) << "no case for operation " << o.op;
    }

  const std::set<std::string> before = listing(root);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> in;
    // A save needs a solve to save; the other requests take it as a first answer too.
    if (c.op == ops::threeway::kSaveTo)
      add_request(in, ops::threeway::kCreate, 0, text(kThreeWaySpot));
    else
      add_request(in, ops::host::kThreads, 0, u32_bytes(1));
    add_request(in, c.op, 0, c.payload);
    const EngineRun r = run_engine(in);
    EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
    const std::vector<Frame> out = frames(r.out);
    ASSERT_EQ(out.size(), 2u) << c.what;
    EXPECT_GE(out[0].code, 0) << c.what << ": " << out[0].text();
    EXPECT_EQ(out[1].code, -1) << c.what << ": answered " << out[1].text();
    EXPECT_EQ(out[1].text().rfind(c.sentence, 0), 0u) << c.what << ": " << out[1].text();
    EXPECT_EQ(plo::json::to_valid_utf8(out[1].text()), out[1].text()) << c.what;
    EXPECT_EQ(listing(root), before) << c.what << ": something was written";
  }
  ::unsetenv("XDG_DOCUMENTS_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
  if (own_home) ::setenv("HOME", kept_home.c_str(), 1);
  fs::remove_all(root);
}

}  // namespace
}  // namespace engine::testing
