#include "host/args.h"

#include <gtest/gtest.h>

#include <cstring>

namespace engine {
namespace {

std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out(values.size() * 4);
  std::size_t i = 0;
  for (std::uint32_t v : values) std::memcpy(out.data() + 4 * i++, &v, 4);
  return out;
}

TEST(Args, CountedListsCheckTheirWholeLengthBeforeReading) {
  const auto bytes = words({2, static_cast<std::uint32_t>(-3), 1, 99});
  Args a(bytes);
  auto path = a.path();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (std::vector<std::int32_t>{-3, 1}));
  EXPECT_EQ(a.u32(), 99u);
  EXPECT_FALSE(a.u32());

  // A count that promises more than is there fails without moving.
  const auto short_list = words({3, 1, 2});
  Args b(short_list);
  EXPECT_FALSE(b.floats());
  EXPECT_EQ(b.u32(), 3u);

  // A count whose byte length would wrap 32 bits must not pass the check.
  const auto wrap = words({0x40000001u, 7});
  Args c(wrap);
  EXPECT_FALSE(c.indices());
}

}  // namespace
}  // namespace engine
