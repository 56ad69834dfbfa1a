#include "platform/sandbox_records.h"

#include <gtest/gtest.h>

#include <optional>

namespace desktop::platform {
namespace {

// What the start sweeps hangs on: a name read wrongly would remove another
// program's record, or a live one.
TEST(SandboxRecords, ReadsThePidOfARecordAndNothingElse) {
  struct Case {
    const char* name;
    std::optional<long> pid;
  };
  const Case cases[] = {
      {"webkit-4242-0", 4242},
      {"webkit-1-17", 1},
      {"webkit-4242-", std::nullopt},
      {"webkit--0", std::nullopt},
      {"webkit-0-1", std::nullopt},
      {"webkit-4242", std::nullopt},
      {"webkit-42a-0", std::nullopt},
      {"webkit-42-0x", std::nullopt},
      {"webkit-42-0-1", std::nullopt},
      {"webkit-+42-0", std::nullopt},
      {"webkit-99999999999999999999999-0", std::nullopt},
      {"WebKit-42-0", std::nullopt},
      {"epiphany-42-0", std::nullopt},
      {"webkit-42-0/bwrapinfo.json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sandbox_record_pid(c.name), c.pid) << c.name;
}

}  // namespace
}  // namespace desktop::platform
