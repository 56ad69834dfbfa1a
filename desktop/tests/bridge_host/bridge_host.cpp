// Stands in for the desktop program in the process-lifetime test: starts an
// engine on every slot, each from a request thread that ends at once (as the
// window's request threads do), prints the engines' process ids on one line,
// and then waits to be killed.
//
// Usage: quorvanta-bridge-host ENGINE

#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "bridge/bridge.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto* bridge = new desktop::Bridge;
  bridge->files.built = argv[1];
  const std::vector<std::uint8_t> start(12, 0);
  for (int slot = 0; slot < desktop::kSlotCount; ++slot) {
    std::thread([&] {
      if (desktop::handle_request(*bridge, slot, "POST", start).status != 200) _exit(3);
    }).join();
    std::printf("%d ", desktop::engine_pid(*bridge, slot));
  }
  std::printf("\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
