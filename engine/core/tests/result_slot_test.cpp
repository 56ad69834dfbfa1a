/*
 * Checks the per-thread slot that holds the latest result: a new result replaces the old, lengths
 * count elements, and storing while a read guard is alive ends the program.
 */
#include "core/result_slot.h"

#include <gtest/gtest.h>

#include <thread>

namespace plo::abi {
namespace {

TEST(ResultSlot, EachThreadHasItsOwnSlotThatStartsEmpty) {
  set_owned(std::string_view("main thread"));
  // Values an empty slot does not give, so the null and zero below must come from the new thread.
  const void* seen_ptr = reinterpret_cast<const void*>(1);
  std::size_t seen_len = 99;
  std::thread([&] {
    seen_ptr = result_ptr();
    seen_len = result_len();
  }).join();
  EXPECT_EQ(seen_ptr, nullptr);
  EXPECT_EQ(seen_len, 0u);
  EXPECT_EQ(result_len(), 11u);
}

TEST(ResultSlot, LengthsCountElementsAndANewResultReplacesTheOld) {
  set_owned(std::string_view("The pot must be greater than zero."));
  // Three elements of four bytes each: length 3, copied size 12.
  set_floats({0.5f, 0.25f, 1.0f});
  EXPECT_EQ(result_len(), 3u);
  const auto bytes = copy_result(sizeof(float));
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(static_cast<const float*>(result_ptr())[1], 0.25f);

  set_owned(std::vector<std::uint8_t>{});
  EXPECT_EQ(result_len(), 0u);
  EXPECT_TRUE(copy_result().empty());
}

TEST(ResultSlotDeathTest, StoringWhileTheSlotIsReadStopsTheProgram) {
  EXPECT_DEATH(
      {
        SlotReadGuard reading;
        set_owned(std::string_view("x"));
      },
      "internal error");
}

}  // namespace
}  // namespace plo::abi
