// A whole create request on a small budget: any bytes must give a game or a
// sentence, and a game must take an iteration. The estimate request reads the
// same bytes: it must refuse with the build's sentence or give the figure the
// built game reports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/solver/game.h"
#include "core/spot_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text =
      plo::json::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto config = plo::read_spot_config(text);
  if (!config) return 0;
  // Big games are refused by their estimate before anything is built.
  if (!(config->max_memory_mb <= 16)) config->max_memory_mb = 16;
  auto estimate = plo::Game::estimate(*config);
  auto game = plo::Game::create(*config, std::uint64_t{64} << 20);
  if (!estimate) {
    if (game || game.error() != estimate.error()) __builtin_trap();
    return 0;
  }
  if (!game) return 0;
  if ((*game)->memory_bytes != estimate->memory_bytes) __builtin_trap();
  (*game)->iterate();
  return 0;
}
