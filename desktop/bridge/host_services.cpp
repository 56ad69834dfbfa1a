#include "bridge/host_services.h"

#include "bridge/reply.h"

namespace desktop {

std::vector<std::uint8_t> host_service(std::uint32_t, std::span<const std::uint8_t>) {
  return answer_frame(-1, "This version of Quorvanta does not offer this service.");
}

}  // namespace desktop
