#include "host/session_ops.h"

#include <string>

namespace engine {

Answer session_operation(sessions::Session&, std::uint32_t op, std::span<const std::uint8_t>) {
  return Answer::refusal("Unknown request " + std::to_string(op) + ".");
}

}  // namespace engine
