#pragma once
// The engine's state and its request loop.

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "host/answer.h"
#include "host/pool.h"
#include "host/preflop.h"
#include "host/threeway.h"
#include "sessions/session.h"

namespace engine {

struct SessionDeleter {
  void operator()(sessions::Session* s) const { sessions::session_free(s); }
};
using SessionHandle = std::unique_ptr<sessions::Session, SessionDeleter>;

struct Host {
  std::unordered_map<std::uint32_t, SessionHandle> sessions;
  std::uint32_t last_id = 0;  // ids count up from 1 and are never reused
  std::unique_ptr<SolverPool> pool;
  Preflop preflop;
  ThreeWay threeway;

  // Builds the state with a pool of one thread per logical processor (of
  // one thread when the address space has no room for more); stops the
  // program when even that cannot start.
  static Host start();

  // Offers the request to the preflop service, the three-way service and
  // then the host's own switch. An allocation failure while handling it
  // becomes the refusal kOutOfMemory.
  Answer handle(std::uint32_t op, std::uint32_t arg, std::span<const std::uint8_t> payload);

 private:
  Answer dispatch(std::uint32_t op, std::uint32_t arg, std::span<const std::uint8_t> payload);
};

// Serves framed requests from in_fd until a header cannot be read (returns
// 0) or a payload read or answer write fails (writes "Error: ..." to stderr
// and returns 1).
int serve(Host& host, int in_fd, int out_fd);

}  // namespace engine
