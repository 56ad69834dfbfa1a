/*
 * Checks two string rules with tables of inputs and expected answers: which origin may call the
 * endpoints, and which address the view may move to. A failing row prints its own string, so one
 * table can hold many cases.
 */
#include "bridge/origin.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(Origin, OnlyTheAppsOwnPageMayCallTheEndpoints) {
  // An origin must match whole and in the same case: a trailing slash, a port or a capitalised
  // scheme each make it foreign.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"quorvanta://localhost", true},
      {"", false},
      {"null", false},
      {"quorvanta://localhost/", false},
      {"quorvanta://localhost:8080", false},
      {"quorvanta://evil", false},
      {"quorvanta://localhost.evil.example", false},
      {"http://localhost", false},
      {"https://example.com", false},
      {"engine://localhost", false},
      {"QUORVANTA://localhost", false},
  };
  for (const auto& [origin, allowed] : cases) EXPECT_EQ(origin_allowed(origin), allowed) << origin;
  const Reply r = foreign_origin_reply();
  EXPECT_EQ(r.status, 403);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.headers.size(), 4u);
}

TEST(Origin, TheViewNeverLeavesTheAppsOwnOrigin) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"quorvanta://localhost/index.html", true},
      {"quorvanta://localhost/", true},
      {"quorvanta://localhost/assets/x.js?v=1#top", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"quorvanta://localhost", false},
      {"quorvanta://localhost.evil.example/index.html", false},
      {"quorvanta://localhost:1/index.html", false},
      {"quorvanta://other/index.html", false},
      {"https://example.com/", false},
      {"http://localhost/", false},
      {"file:///etc/passwd", false},
      {"engine://localhost/", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(navigation_allowed(uri), allowed) << uri;
}

}  // namespace
}  // namespace desktop
