#pragma once
// Operations 60 to 68, answered by the desktop program itself on whichever
// endpoint they arrive, always with status 200.

#include <cstdint>
#include <span>
#include <vector>

namespace desktop {

inline constexpr std::uint32_t kFirstHostService = 60;
inline constexpr std::uint32_t kLastHostService = 68;

// The answer body (an answer frame) for host operation `op`.
std::vector<std::uint8_t> host_service(std::uint32_t op, std::span<const std::uint8_t> payload);

}  // namespace desktop
