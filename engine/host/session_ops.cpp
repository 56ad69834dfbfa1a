#include "host/session_ops.h"

#include <chrono>
#include <string>

#include "core/result_slot.h"
#include "host/args.h"

namespace engine {

namespace {

constexpr std::uint32_t kInfo = 3;
constexpr std::uint32_t kHands = 4;
constexpr std::uint32_t kIterate = 5;
constexpr std::uint32_t kResetAverage = 6;
constexpr std::uint32_t kQuality = 7;
constexpr std::uint32_t kMeasure = 8;
constexpr std::uint32_t kIterateUntil = 21;

Answer from_slot(std::int64_t code) { return Answer{code, plo::abi::copy_result()}; }

}  // namespace

Answer session_operation(sessions::Session& session, std::uint32_t op,
                         std::span<const std::uint8_t> payload) {
  Args args(payload);
  switch (op) {
    case kInfo:
      sessions::session_info(&session);
      return from_slot(0);
    case kHands: {
      auto player = args.u32();
      if (!player) return Answer::refusal(kTooShort);
      const std::int32_t status = sessions::session_hands(&session, *player);
      return from_slot(status < 0 ? -1 : 0);
    }
    case kIterate: {
      auto count = args.u32();
      if (!count) return Answer::refusal(kTooShort);
      return Answer::success(sessions::session_iterate(&session, *count));
    }
    case kResetAverage:
      sessions::session_reset_average(&session);
      return Answer::success();
    case kQuality:
      sessions::session_quality(&session);
      return from_slot(0);
    case kMeasure:
      sessions::session_measure(&session);
      return from_slot(0);
    case kIterateUntil: {
      auto ms = args.u32();
      auto target = args.u32();
      if (!ms || !target) return Answer::refusal(kTooShort);
      const auto start = std::chrono::steady_clock::now();
      std::uint32_t reached;
      do {
        reached = sessions::session_iterate(&session, 1);
      } while (reached < *target &&
               std::chrono::steady_clock::now() - start < std::chrono::milliseconds(*ms));
      return Answer::success(reached);
    }
    default:
      return Answer::refusal("Unknown request " + std::to_string(op) + ".");
  }
}

}  // namespace engine
