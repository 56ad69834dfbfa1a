// The three-way service's JSON requests build only the keys their readers
// look for: a large value under a key no reader knows is checked and
// skipped, costing the engine no memory and changing no answer.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_process.h"

namespace engine::testing {
namespace {

// `record` (an object's text without its closing brace) with `zeros` zeros
// under the unknown key "zz", or closed as it is when `zeros` is 0.
std::string with_zeros(const std::string& record, std::size_t zeros) {
  std::string s = record;
  if (zeros > 0) {
    s += ",\"zz\":[";
    s.reserve(s.size() + 2 * zeros + 2);
    for (std::size_t i = 0; i < zeros; ++i) s += i ? ",0" : "0";
    s += ']';
  }
  return s + '}';
}

TEST(ThreeWayRequests, AnUnknownKeyCostsNoMemoryAndChangesNoAnswer) {
  // Each request is answered before anything is written: without a solve, or
  // with an empty name, a missing file or an empty scratch file.
  const struct {
    std::uint32_t op;
    const char* record;
  } cases[] = {
      {79, R"({"name":"")"},
      {80, R"({"name":"")"},
      {81, R"({"name":"")"},
      {82, R"({"path":[0],"play":{"action":1})"},
      {83, R"({"path":[0],"hands":[0])"},
      {86, R"({"from":0,"to":16)"},
      {97, R"({"path":"/nonexistent/quorvanta-test.plosolve","offset":0)"},
      {98, R"({"path":"/nonexistent/quorvanta-test.plosolve","offset":0)"},
      {102, R"({"seat":1,"profile":{"fold":1,"raise":1,"bet":1})"},
  };
  // About 2 MB of payload; built as values it took the engine some 140 MB.
  constexpr std::size_t kZeros = 999'000;
  constexpr std::uint64_t kMarginKiB = 32 * 1024;
  for (const auto& c : cases) {
    std::vector<std::uint8_t> plain, padded;
    add_request(plain, c.op, 0, text(with_zeros(c.record, 0)));
    add_request(padded, c.op, 0, text(with_zeros(c.record, kZeros)));
    const EngineRun a = run_engine(plain);
    const EngineRun b = run_engine(padded);
    ASSERT_EQ(a.exit_code, 0) << c.op << ": " << a.err;
    ASSERT_EQ(b.exit_code, 0) << c.op << ": " << b.err;
    const auto fa = frames(a.out);
    const auto fb = frames(b.out);
    ASSERT_EQ(fa.size(), 1u) << c.op;
    ASSERT_EQ(fb.size(), 1u) << c.op;
    EXPECT_EQ(fb[0].code, fa[0].code) << c.op;
    EXPECT_EQ(fb[0].text(), fa[0].text()) << c.op;
    EXPECT_LT(b.peak_rss_kib, a.peak_rss_kib + kMarginKiB)
        << "op " << c.op << ": " << a.peak_rss_kib << " KiB without the key, " << b.peak_rss_kib << " with it";
  }
}

}  // namespace
}  // namespace engine::testing
