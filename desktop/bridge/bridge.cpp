#include "bridge/bridge.h"

#include <algorithm>
#include <cstring>

#include "bridge/engine_paths.h"
#include "bridge/fatal.h"
#include "bridge/host_services.h"
#include "bridge/part_journal.h"
#include "config.h"

namespace desktop {

namespace {

constexpr std::uint32_t kStart = engine::ops::desktop::kStart;
constexpr std::size_t kHeaderBytes = 12;

std::uint32_t u32_at(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr std::string_view kTooLarge = "The request is larger than its operation takes.";
constexpr std::string_view kLongerThanItsFrame = "The request's payload length does not match its size.";

EngineSlot& slot_of(Bridge& bridge, int slot) {
  if (slot < 0 || slot >= kSlotCount) fatal("engine slot index out of range");
  return bridge.slots[static_cast<std::size_t>(slot)];
}

// A body passed to an engine must hold exactly one whole request: a shorter
// one leaves the engine waiting for bytes that never come while the slot's
// lock is held, a longer one is read as the start of a next request.
const char* malformed(std::span<const std::uint8_t> body) {
  if (body.size() < kHeaderBytes) return "The request is shorter than its 12-byte header.";
  if (kHeaderBytes + u32_at(body.data() + 8) != body.size()) return kLongerThanItsFrame.data();
  return nullptr;
}

Reply relayed(Bridge& bridge, int slot, Exchanged done) {
  if (done.engine_lost) {
    kill_engine(bridge, slot);
    return endpoint_reply(503);
  }
  return endpoint_reply(200, std::move(done.answer));
}

}  // namespace

std::string engine_file(const EngineFiles& files) {
  if (!files.beside.empty() && platform::path_exists(files.beside)) return files.beside;
  return files.built;
}

EngineFiles program_engine_files(std::string built) {
  EngineFiles files;
  if (auto folder = platform::own_folder()) {
    files.beside = *folder;
    if (files.beside.back() != '/') files.beside += '/';
    files.beside += config::kEngineFileName;
  }
  files.built = std::move(built);
  return files;
}

Reply handle_request(Bridge& bridge, int slot, std::string_view method,
                     std::span<const std::uint8_t> body) {
  EngineSlot& s = slot_of(bridge, slot);
  if (method == "OPTIONS") return endpoint_reply(200);
  if (body.size() < 4) return endpoint_reply(503);
  const std::uint32_t op = u32_at(body.data());
  // Only what the table lists for this endpoint goes on, here or to an engine.
  if (auto refusal = operation_refusal(bridge.operations, slot, op,
                                       body.size() > kHeaderBytes ? body.subspan(kHeaderBytes)
                                                                  : std::span<const std::uint8_t>()))
    return endpoint_reply(200, answer_frame(-1, *refusal));
  if (op >= kFirstHostService && op <= kLastHostService) {
    const auto payload = body.size() > kHeaderBytes ? body.subspan(kHeaderBytes)
                                                    : std::span<const std::uint8_t>();
    return endpoint_reply(200, host_service(bridge.host, op, payload));
  }
  if (is_transfer_service(op)) {
    const std::uint32_t argument = body.size() >= 8 ? u32_at(body.data() + 4) : 0;
    const auto payload = body.size() > kHeaderBytes ? body.subspan(kHeaderBytes)
                                                    : std::span<const std::uint8_t>();
    return endpoint_reply(200, transfer_service(bridge.transfers, bridge.host.grants, op, argument, payload));
  }
  if (op != kStart) {
    if (const char* refusal = malformed(body)) return endpoint_reply(200, answer_frame(-1, refusal));
    // A path goes to the engine only within what the user chose here.
    if (auto refusal = engine_path_refusal(bridge.host.grants, op, body.subspan(kHeaderBytes)))
      return endpoint_reply(200, answer_frame(-1, *refusal));
  }
  std::unique_lock hold(s.lock, std::try_to_lock);
  if (!hold.owns_lock()) {
    // The three-way engine ends a solve slice early when told that a request
    // waits behind it (a click's node is not held up by the rest of the slice).
    if (slot == kThreeWaySlot) {
      std::lock_guard pid_hold(s.pid_lock);
      platform::signal_urgent(s.pid);
    }
    hold.lock();
  }
  // Held until the reply is made, after a lost engine has been ended.
  const EngineSaveNote saving(bridge.host.grants, s.engine && op != kStart
                                                       ? engine_save_target(op, body.subspan(kHeaderBytes))
                                                       : std::nullopt);
  if (is_engine_transfer(op)) {
    if (!s.engine) return endpoint_reply(503);
    return relayed(bridge, slot,
                   engine_transfer(bridge.transfers, bridge.host.grants, {s.engine->to_child, s.engine->from_child},
                                   op, u32_at(body.data() + 4), body.subspan(kHeaderBytes)));
  }
  if (op == kStart) {
    if (!start_engine(bridge, slot)) return endpoint_reply(503);
    return endpoint_reply(200, answer_frame(0, std::span<const std::uint8_t>()));
  }
  if (!s.engine) return endpoint_reply(503);
  return relayed(bridge, slot, engine_exchange(bridge.transfers, {s.engine->to_child, s.engine->from_child}, body));
}

BodyLimit body_limit(std::span<const engine::ops::Operation> table, int slot,
                     std::span<const std::uint8_t> head) {
  namespace d = engine::ops::desktop;
  // Too short to name an operation, or one the endpoint lacks: it is refused
  // from what is here, so no more than a text's worth is read.
  BodyLimit text{kHeaderBytes + kMostTextBytes, kTooLarge};
  if (head.size() < 4 || slot < 0 || slot >= kSlotCount) return text;
  const std::uint32_t op = u32_at(head.data());
  const auto endpoint = static_cast<std::uint8_t>(1u << slot);
  const auto row = std::find_if(table.begin(), table.end(), [&](const engine::ops::Operation& o) {
    return o.op == op && (o.endpoints & endpoint) != 0;
  });
  if (row == table.end()) return text;
  if (row->server == engine::ops::Server::engine) {
    // Passed on whole only when it is exactly the frame its header announces.
    if (head.size() < kHeaderBytes) return text;
    return {kHeaderBytes + std::size_t{u32_at(head.data() + 8)}, kLongerThanItsFrame};
  }
  switch (op) {
    case d::kWriteFile:  // u8 flags, u32 n, the path, one piece
      return {kHeaderBytes + 5 + kMostTextBytes + kMostWritePieceBytes, kTooLarge};
    case d::kReadFile:  // u64 offset, u32 length, the path
      return {kHeaderBytes + 12 + kMostTextBytes, kTooLarge};
    case d::kAnswerToFile:  // an engine request, a saved solve's header, the path
      return {kHeaderBytes + kMostSolveHeaderBytes + kMostTextBytes, kTooLarge};
    case d::kFileToEngine:  // op, arg, source, offset, then the path or an id
      return {kHeaderBytes + 17 + kMostTextBytes, kTooLarge};
    case d::kReadAhead:  // u64 offset, the path
      return {kHeaderBytes + 8 + kMostTextBytes, kTooLarge};
    default:  // a path, an address, a dialog's lines, or nothing
      return text;
  }
}

Reply handle_request(Bridge& bridge, int slot, std::string_view method, const ReadPiece& read) {
  if (method == "OPTIONS") return endpoint_reply(200);
  std::string_view refusal;
  RequestBody body = read_request_body(read, [&](std::span<const std::uint8_t> head) {
    const BodyLimit limit = body_limit(bridge.operations, slot, head);
    refusal = limit.refusal;
    return limit.most_bytes;
  });
  if (body.too_large) return endpoint_reply(200, answer_frame(-1, refusal));
  return handle_request(bridge, slot, method, body.bytes);
}

bool start_engine(Bridge& bridge, int slot) {
  kill_engine(bridge, slot);
  EngineSlot& s = slot_of(bridge, slot);
  {
    std::lock_guard hold(s.pid_lock);
    if (s.closed) return false;
  }
  std::optional<platform::Child> child = platform::spawn_child(engine_file(bridge.files));
  if (!child) return false;
  bool closed;
  {
    std::lock_guard hold(s.pid_lock);
    closed = s.closed;
    if (!closed) s.pid = child->pid;
  }
  if (closed) {
    // stop_engines ran while this engine was being started.
    platform::end_child(*child);
    return false;
  }
  s.engine = *child;
  return true;
}

void kill_engine(Bridge& bridge, int slot) {
  EngineSlot& s = slot_of(bridge, slot);
  if (!s.engine) return;
  platform::Child child = *s.engine;
  s.engine.reset();
  std::lock_guard hold(s.pid_lock);
  platform::end_child(child);
  s.pid = 0;
}

namespace {

// Kills every engine without waiting for exchanges in flight; `close` also
// refuses later starts.
void end_all(Bridge& bridge, bool close) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    EngineSlot& s = slot_of(bridge, slot);
    {
      std::lock_guard hold(s.pid_lock);
      if (close) s.closed = true;
      platform::signal_kill(s.pid);
    }
    // With an exchange in flight the lock is busy; that exchange now fails
    // on its dead engine and its own thread reaps it.
    std::unique_lock hold(s.lock, std::try_to_lock);
    if (hold.owns_lock()) kill_engine(bridge, slot);
  }
}

}  // namespace

void stop_engines(Bridge& bridge) { end_all(bridge, true); }

void end_engines(Bridge& bridge) { end_all(bridge, false); }

bool finish_saves(Bridge& bridge, std::chrono::milliseconds bound) {
  drop_open_parts(bridge.host);
  return finish_parts(bound);
}

int engine_pid(Bridge& bridge, int slot) {
  EngineSlot& s = slot_of(bridge, slot);
  std::lock_guard hold(s.pid_lock);
  return s.pid;
}

}  // namespace desktop
