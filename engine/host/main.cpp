#include <csignal>

#include "host/host.h"

int main() {
  // A reader that goes away must surface as a failed write (exit 1), not as
  // a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  engine::Host host = engine::Host::start();
  return engine::serve(host, 0, 1);
}
