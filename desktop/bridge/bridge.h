#pragma once
// The request bridge: answers the page's requests on the three endpoints,
// itself for operation 0 and the host services, and otherwise by passing the
// body byte for byte to the engine process of the endpoint's slot.

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/host_services.h"
#include "bridge/reply.h"
#include "bridge/request_body.h"
#include "bridge/transfers.h"
#include "host/operations.h"
#include "platform/process.h"

namespace desktop {

inline constexpr int kSlotCount = 3;  // engine, preflop, threeway
inline constexpr int kThreeWaySlot = 2;

struct EngineSlot {
  // The slot's lock: held for a whole exchange, so an engine serves one
  // request at a time. Only its holder reads or changes `engine`.
  std::mutex lock;
  std::optional<platform::Child> engine;

  // stop_engines must kill an engine without waiting for an exchange in
  // flight, so the process id is also published under a lock of its own.
  // A non-zero `pid` has not been reaped yet, so it can never name a
  // recycled process.
  std::mutex pid_lock;
  int pid = 0;
  bool closed = false;  // set by stop_engines: no engine starts any more
};

// Where the engine program is looked for, in this order: beside the desktop
// program, then the build tree's copy (used without a further test).
struct EngineFiles {
  std::string beside;
  std::string built;
};

struct Bridge {
  EngineFiles files;
  std::array<EngineSlot, kSlotCount> slots;
  HostServices host;  // operations 60 to 68, on every endpoint
  Transfers transfers;  // operations 110 to 115: solves moved without the page
  // What each endpoint takes: a request the table does not list for its
  // endpoint is refused before any engine sees it. The bridge tests widen it
  // for their stand-in engine's own operations.
  std::span<const engine::ops::Operation> operations = engine::ops::kOperations;
};

// The engine file for the next start.
std::string engine_file(const EngineFiles& files);

// The engine files of the running program: "quorvanta-engine" in its own
// folder, then `built`.
EngineFiles program_engine_files(std::string built);

// Computes the answer to one request (on the calling thread, which it may
// block for as long as the engine works). `method` is the HTTP method.
Reply handle_request(Bridge& bridge, int slot, std::string_view method,
                     std::span<const std::uint8_t> body);

// The same for a body still to be read (on the calling thread, never the
// window's): a body larger than its operation takes is refused once its
// excess shows, and the rest of it is never read.
Reply handle_request(Bridge& bridge, int slot, std::string_view method, const ReadPiece& read);

// The most bytes a request body may hold, from its first 12 bytes (fewer
// when the body is shorter), and the sentence that refuses a larger one. An
// engine's request holds exactly what its header announces (a snapshot to
// restore or a file to import may run to gigabytes); what the desktop program
// answers itself takes a path or a few lines of text and, to write, one piece
// of 32 MiB.
struct BodyLimit {
  std::size_t most_bytes;
  std::string_view refusal;
};
BodyLimit body_limit(std::span<const engine::ops::Operation> table, int slot,
                     std::span<const std::uint8_t> head);

inline constexpr std::size_t kMostTextBytes = std::size_t{1} << 20;  // a path or a dialog's lines
inline constexpr std::size_t kMostWritePieceBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMostSolveHeaderBytes = std::size_t{64} << 20;  // 110's header and request

// Called with the slot's lock held. start_engine ends any engine in the slot
// first; false leaves the slot empty.
bool start_engine(Bridge& bridge, int slot);
void kill_engine(Bridge& bridge, int slot);

// The exit hook: kills every engine at once, without waiting for exchanges in
// flight (they then answer 503), and refuses later starts.
void stop_engines(Bridge& bridge);

// How long a close gives the saves in flight to remove their part files: an
// exchange whose engine was killed ends at once, so this is only a bound.
inline constexpr std::chrono::milliseconds kCloseWaitForParts{2000};

// The close's next step after stop_engines: gives up the file sequences the
// page never finished, then waits until no save of the program has a part
// file on disk, or `bound` has passed, and removes what is still there
// (finish_parts). Whether none is left.
bool finish_saves(Bridge& bridge, std::chrono::milliseconds bound);

// For a page that is gone: kills every engine at once in the same way, and a
// later `start` starts a new one. Without it an engine would work on the dead
// page's last request (a measure may take minutes) for nobody.
void end_engines(Bridge& bridge);

// The slot's engine process id, 0 when there is none.
int engine_pid(Bridge& bridge, int slot);

}  // namespace desktop
