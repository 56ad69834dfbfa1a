#include "host/host.h"
#include "platform/signals.h"

int main() {
  // A reader that goes away must surface as a failed write (exit 1), not as
  // a silent death by signal.
  engine::platform::ignore_broken_pipes();
  engine::Host host = engine::Host::start();
  return engine::serve(host, 0, 1);
}
