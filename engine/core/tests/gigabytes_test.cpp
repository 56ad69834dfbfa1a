#include "core/gigabytes.h"

#include <gtest/gtest.h>

namespace plo {
namespace {

TEST(GigabytesApart, TwoFiguresNeverReadTheSameWhenTheyDiffer) {
  struct Case {
    std::uint64_t needed, available;
    const char* needed_text;
    const char* available_text;
  };
  const Case cases[] = {
      {8'100'000'000, 3'100'000'000, "8.1", "3.1"},        // one decimal tells them apart
      {412'000'000, 398'000'000, "0.41", "0.40"},          // a 900 MiB cap against a slightly larger spot
      {943'718'400, 943'718'000, "0.9437184", "0.9437180"},
      {1'000'000'001, 1'000'000'000, "1.000000001", "1.000000000"},  // as far as whole bytes
      {500'000'000, 500'000'000, "0.5", "0.5"},            // equal figures stay short
      {0, 0, "0.0", "0.0"},
      {49'999'999, 0, "0.05", "0.00"},                     // under a twentieth of a gigabyte
  };
  for (const Case& c : cases) {
    const GigabytePair got = gigabytes_apart(c.needed, c.available);
    EXPECT_EQ(got.needed, c.needed_text) << c.needed << " " << c.available;
    EXPECT_EQ(got.available, c.available_text) << c.needed << " " << c.available;
  }
}

}  // namespace
}  // namespace plo
