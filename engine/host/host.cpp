#include "host/host.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "core/fatal.h"
#include "core/json.h"
#include "core/result_slot.h"
#include "core/solver/fresh.h"
#include "core/solver/game.h"
#include "core/spot_config.h"
#include "host/args.h"
#include "host/frame_io.h"
#include "host/memory_budget.h"
#include "host/note_pacing.h"
#include "host/operations.h"
#include "host/session_ops.h"
#include "host/waiting.h"
#include "platform/system.h"
#include "preflop/saved/file_io.h"

namespace engine {

namespace {

Answer create_session(Host& host, std::span<const std::uint8_t> payload) {
  if (host.last_id == std::numeric_limits<std::uint32_t>::max())
    return Answer::refusal("This engine has given out all its session numbers; restart it.");
  Answer refused;
  sessions::Session* made = host.pool->execute([&]() -> sessions::Session* {
    // As the preflop and three-way creates do: under an address-space limit
    // the heaps the pool's workers make in the first iteration take room the
    // spot then lacks, so they are left out of what it may have.
    const unsigned threads = host.pool->threads;
    sessions::Session* s = sessions::session_new(payload.data(), payload.size(), available_memory(threads),
                                                 thread_heaps_note(threads));
    if (!s) refused = Answer{-1, plo::abi::copy_result()};
    return s;
  });
  if (!made) return refused;
  host.sessions.emplace(++host.last_id, SessionHandle(made));
  return Answer::success(host.last_id);
}

// The size of a spot before it is built, so that the setup can say whether
// it fits: the create request's checks up to its memory estimate.
Answer estimate_spot(Host& host, std::span<const std::uint8_t> payload) {
  const std::string text =
      plo::json::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  auto config = plo::read_spot_config(text);
  if (!config) return Answer::refusal(config.error());
  auto estimate = host.pool->execute([&] { return plo::Game::estimate(*config); });
  if (!estimate) return Answer::refusal(estimate.error());
  std::string json;
  plo::json::Writer w(json);
  w.begin_object();
  w.key("hands");
  w.begin_array();
  w.u64(estimate->hands[0]);
  w.u64(estimate->hands[1]);
  w.end_array();
  w.key("nodes");
  w.u64(estimate->nodes);
  w.key("decisions");
  w.u64(estimate->decisions);
  w.key("memoryBytes");
  w.u64(estimate->memory_bytes);
  w.key("budgetBytes");
  w.u64(estimate->budget_bytes);
  // What the machine has free now; the caller adds back what it would
  // free before building (the session this spot replaces).
  w.key("freeMemoryBytes");
  w.u64(platform::memory_status().available_bytes);
  // The figure a create checks against the budget and the machine: the
  // estimate with what the walks hold besides on this pool's threads.
  w.key("requiredBytes");
  w.u64(estimate->complete_bytes);
  w.end_object();
  return Answer::text(json);
}

Answer set_threads(Host& host, std::span<const std::uint8_t> payload) {
  Args args(payload);
  auto n = args.u32();
  if (!n) return Answer::refusal(kTooShort);
  // The old pool's limit would cap the new one (and make oneTBB warn on every
  // call), so it goes first; the old pool stays in service if the new one
  // cannot start.
  host.pool->release_parallelism();
  auto pool = SolverPool::build(*n);
  if (!pool) {
    host.pool->restore_parallelism();
    return Answer::refusal(pool.error());
  }
  host.pool = std::move(pool).value();
  return Answer::success(host.pool->threads);
}

Answer system_report(const Host& host) {
  const platform::MemoryStatus memory = platform::memory_status();
  std::string json;
  plo::json::Writer w(json);
  // Keys in sorted order, as the page reads them.
  w.begin_object();
  w.key("freeMemoryBytes");
  w.u64(memory.available_bytes);
  w.key("logicalCores");
  w.u64(platform::logical_cores());
  w.key("memoryBytes");
  w.u64(memory.total_bytes);
  w.key("threads");
  w.u64(host.pool->threads);
  w.end_object();
  return Answer::text(json);
}

Answer open_monker(Host& host, std::span<const std::uint8_t> payload) {
  Args args(payload);
  const auto budget_mb = args.u32();
  if (!budget_mb) return Answer::refusal(kTooShort);
  const std::span<const std::uint8_t> file = payload.subspan(4);
  // The slot belongs to the pool thread that ran the import: read it there.
  return host.pool->execute([&] {
    const std::int32_t status = monker_open(file.data(), file.size(), static_cast<double>(*budget_mb));
    return Answer{status, plo::abi::copy_result()};
  });
}

}  // namespace

Host Host::start() {
  Host host;
  auto pool = SolverPool::build(platform::logical_cores());
  // Under an address-space limit too tight for a thread a core, the engine
  // still starts, on its own thread; the page can ask for more later.
  if (!pool) pool = SolverPool::build(1);
  if (!pool) plo::fatal("the solver threads did not start: " + pool.error());
  host.pool = std::move(pool).value();
  return host;
}

Answer Host::handle(std::uint32_t op, std::uint32_t arg, std::span<const std::uint8_t> payload) {
  // Whatever a request needs beyond its payload is allocated while handling
  // it; running out is that request's failure, not the engine's end. Broken
  // invariants still stop the program through plo::fatal.
  try {
    return dispatch(op, arg, payload);
  } catch (const std::bad_alloc&) {
    // A thread-count change that ran out between its steps: the current
    // pool takes its limit back if it can, and runs on without it if not.
    try {
      pool->restore_parallelism();
    } catch (const std::exception&) {
    }
    return Answer::refusal(kOutOfMemory);
  } catch (const std::length_error&) {
    return Answer::refusal(kOutOfMemory);
  }
}

Answer Host::dispatch(std::uint32_t op, std::uint32_t arg, std::span<const std::uint8_t> payload) {
  if (Handled a = Preflop::handle(preflop, op, payload, *pool)) return std::move(*a);
  if (Handled a = ThreeWay::handle(threeway, op, payload, *pool)) return std::move(*a);
  switch (op) {
    case ops::heads_up::kCreate:
      return create_session(*this, payload);
    case ops::heads_up::kFree:
      sessions.erase(arg);
      return Answer::success();
    case ops::host::kThreads:
      return set_threads(*this, payload);
    case ops::host::kSystem:
      return system_report(*this);
    case ops::heads_up::kOpenMonker:
      return open_monker(*this, payload);
    case ops::heads_up::kEstimate:
      return estimate_spot(*this, payload);
    default:
      break;
  }
  auto found = sessions.find(arg);
  if (found == sessions.end()) return Answer::refusal("No such session.");
  sessions::Session& session = *found->second;
  return pool->execute([&] { return session_operation(session, op, payload); });
}

namespace {

// The request loop's writer while a request is handled, and what its handler
// announced of the answer.
struct Announcing {
  FdWriter* out = nullptr;
  bool sent = false;
  bool failed = false;
  std::uint32_t bytes = 0;
  std::uint32_t streamed = 0;  // of `bytes`, sent by the handler itself
  std::uint32_t argument = 0;
  NotePacing pacing;
};
Announcing announcing;

}  // namespace

bool announce_answer(std::uint64_t bytes) {
  if (announcing.out == nullptr || announcing.sent || bytes > std::numeric_limits<std::uint32_t>::max()) return false;
  const std::int64_t code = 0;
  const auto n = static_cast<std::uint32_t>(bytes);
  announcing.sent = true;
  announcing.bytes = n;
  announcing.failed = !announcing.out->write(&code, 8) || !announcing.out->write(&n, 4) || !announcing.out->flush();
  return true;
}

bool send_answer_bytes(std::span<const std::uint8_t> bytes) {
  if (announcing.out == nullptr || !announcing.sent || announcing.failed ||
      bytes.size() > announcing.bytes - announcing.streamed)
    return false;
  // Flushed at once: the reader's progress moves with these bytes.
  announcing.failed = !announcing.out->write(bytes.data(), bytes.size()) || !announcing.out->flush();
  if (announcing.failed) return false;
  announcing.streamed += static_cast<std::uint32_t>(bytes.size());
  return true;
}

void note_progress(std::uint64_t done, std::uint64_t total) {
  if (announcing.out == nullptr || announcing.argument == 0 || announcing.sent || announcing.failed) return;
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  if (!note_due(announcing.pacing, done, total, now_ms)) return;
  const std::int64_t code = kProgressNote;
  const std::uint32_t n = 16;
  announcing.failed = !announcing.out->write(&code, 8) || !announcing.out->write(&n, 4) ||
                      !announcing.out->write(&done, 8) || !announcing.out->write(&total, 8) ||
                      !announcing.out->flush();
}

void note_work(std::uint64_t done, std::uint64_t total) {
  if (announcing.out == nullptr || announcing.sent || announcing.failed) return;
  const std::int64_t code = kProgressNote;
  const std::uint32_t n = 16;
  announcing.failed = !announcing.out->write(&code, 8) || !announcing.out->write(&n, 4) ||
                      !announcing.out->write(&done, 8) || !announcing.out->write(&total, 8) ||
                      !announcing.out->flush();
}

namespace {

// While this engine serves, each save's part file is noted in its private
// folder: a kill leaves the note to the next start's sweep of the folders of
// engines that have ended, which removes the part file wherever it lies.
class PartNotesInPrivateFolder {
 public:
  explicit PartNotesInPrivateFolder(TempFolder& temp) {
    plo::preflop::saved::note_part_files_in([&temp]() -> std::optional<std::string> {
      plo::Result<std::string> folder = temp.path();
      if (!folder) return std::nullopt;
      return std::move(folder).value();
    });
  }
  ~PartNotesInPrivateFolder() { plo::preflop::saved::note_part_files_in({}); }
  PartNotesInPrivateFolder(const PartNotesInPrivateFolder&) = delete;
  PartNotesInPrivateFolder& operator=(const PartNotesInPrivateFolder&) = delete;
};

}  // namespace

int serve(Host& host, int in_fd, int out_fd) {
  const PartNotesInPrivateFolder notes(host.threeway.temp);
  FdReader in(in_fd);
  FdWriter out(out_fd);
  Payload payload;
  // The zeros touch_pages writes are read over at once, whatever the pages held.
  in.prepare = [&host](std::uint8_t* data, std::size_t bytes) {
    const plo::PageSpan span{data, bytes};
    host.pool->execute([&] { plo::touch_pages(std::span(&span, 1)); });
  };
  listen_for_waiting_requests();
  for (;;) {
    std::uint8_t header[12];
    if (!in.read_exact(header, sizeof header)) return 0;
    // Whoever was waiting is this request.
    clear_request_waiting();
    std::uint32_t op, arg, len;
    std::memcpy(&op, header, 4);
    std::memcpy(&arg, header + 4, 4);
    std::memcpy(&len, header + 8, 4);
    if (!in.read_into(payload, len)) {
      std::fprintf(stderr, "Error: %s\n", in.error().c_str());
      return 1;
    }
    announcing = Announcing{};
    announcing.out = &out;
    announcing.argument = arg;
    Answer answer = host.handle(op, arg, payload.bytes());
    const Announcing announced = std::exchange(announcing, Announcing{});
    if (announced.failed && !announced.sent) {
      // A progress note could not be written: the pipe is gone.
      std::fprintf(stderr, "Error: %s\n", out.error().c_str());
      return 1;
    }
    if (announced.sent) {
      if (!announced.failed && (answer.code != 0 || answer.bytes.size() != announced.bytes - announced.streamed)) {
        // The header is out: the only answer left that keeps the desktop
        // program's reading in step is none. It ends this engine and starts
        // another; a file being written keeps its old bytes.
        std::fprintf(stderr, "Error: the answer did not come to the %u bytes announced\n", announced.bytes);
        return 1;
      }
      if (announced.failed || !out.write(answer.bytes.data(), answer.bytes.size()) || !out.flush()) {
        std::fprintf(stderr, "Error: %s\n", out.error().c_str());
        return 1;
      }
      if (payload.capacity() > (std::size_t{1} << 20)) payload.release();
      continue;
    }
    if (answer.bytes.size() > std::numeric_limits<std::uint32_t>::max())
      answer = Answer::refusal("The answer is too large to send in one piece.");
    const std::int64_t code = answer.code;
    const auto n = static_cast<std::uint32_t>(answer.bytes.size());
    if (!out.write(&code, 8) || !out.write(&n, 4) || !out.write(answer.bytes.data(), n) ||
        !out.flush()) {
      std::fprintf(stderr, "Error: %s\n", out.error().c_str());
      return 1;
    }
    // Large payloads are not kept between requests.
    if (payload.capacity() > (std::size_t{1} << 20)) payload.release();
  }
}

}  // namespace engine
