#include "host/session_ops.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/iterations.h"
#include "core/result_slot.h"
#include "core/solver/game.h"
#include "host/args.h"
#include "host/note_pacing.h"
#include "host/operations.h"
#include "sessions/steering.h"

namespace engine {

namespace {

// Every operation here is one of the heads-up endpoint's.
using namespace ops::heads_up;

constexpr std::string_view kUnsound =
    "The engine ran out of memory in the middle of an iteration, so this solve is left half-updated. Solve the "
    "spot again from the start.";

// While it lives, the game counts its iterations' work and a thread of its
// own sends a note of it every kNoteEvery while it changes, and one of the
// whole when the iterations end, so a player who stops a long iteration is
// told at once how far it is. Without a thread (none could be started) the
// iterations run unnoted.
class WorkNotes {
 public:
  explicit WorkNotes(plo::Game& game) : game_(game) {
    game_.progress = &progress_;
    try {
      thread_ = std::thread([this] { report(); });
    } catch (const std::system_error&) {
    }
  }
  ~WorkNotes() {
    {
      const std::lock_guard hold(lock_);
      stopping_ = true;
    }
    woken_.notify_all();
    if (!thread_.joinable()) {
      game_.progress = nullptr;
      return;
    }
    thread_.join();
    game_.progress = nullptr;
    // The last word: the whole of the last iteration, so every noted request
    // says something however quick it was, but once: the thread may have
    // said it already.
    const std::uint64_t total = progress_.total.load(std::memory_order_relaxed);
    if (work_note_due(trail_, total, total)) note_work(total, total);
  }
  WorkNotes(const WorkNotes&) = delete;
  WorkNotes& operator=(const WorkNotes&) = delete;

 private:
  static constexpr std::chrono::milliseconds kNoteEvery{200};

  void report() {
    std::unique_lock hold(lock_);
    while (!woken_.wait_for(hold, kNoteEvery, [this] { return stopping_; })) {
      const std::uint64_t total = progress_.total.load(std::memory_order_relaxed);
      const std::uint64_t done = std::min(progress_.done.load(std::memory_order_relaxed), total);
      if (work_note_due(trail_, done, total)) note_work(done, total);
    }
  }

  plo::Game& game_;
  plo::IterationProgress progress_;
  std::mutex lock_;
  std::condition_variable woken_;
  bool stopping_ = false;
  // The last note sent; the thread's until it is joined.
  WorkTrail trail_;
  std::thread thread_;
};

Answer from_slot(std::int64_t code) { return Answer{code, plo::abi::copy_result()}; }

// Runs iterations; running out of memory on the way leaves the game unsound,
// which the answer says at once.
template <class Run>
Answer iterations(Run&& run) {
  try {
    return Answer::success(run());
  } catch (const std::bad_alloc&) {
    return Answer::refusal(kUnsound);
  } catch (const std::length_error&) {
    return Answer::refusal(kUnsound);
  }
}

// Path steps as the flat interface takes them: the same 32 bits, a negative
// step having its top bit set.
std::vector<std::uint32_t> step_bits(const std::vector<std::int32_t>& path) {
  std::vector<std::uint32_t> bits(path.size());
  if (!path.empty()) std::memcpy(bits.data(), path.data(), path.size() * 4);
  return bits;
}

// Appends the slot's current result as one block: a u32 byte length, then
// the bytes, copied straight from the view's array.
void append_block(std::vector<std::uint8_t>& out, std::size_t element_size) {
  const plo::abi::SlotReadGuard reading;
  const std::size_t bytes = plo::abi::result_len() * element_size;
  const std::uint32_t length = static_cast<std::uint32_t>(bytes);
  const auto* p = reinterpret_cast<const std::uint8_t*>(&length);
  out.insert(out.end(), p, p + 4);
  const auto* data = static_cast<const std::uint8_t*>(plo::abi::result_ptr());
  if (bytes > 0) out.insert(out.end(), data, data + bytes);
}

// The node view: its JSON, then reach, mass, ev and score of both players,
// strategy, action values and locked hands, each as a length-prefixed block.
Answer view_answer(sessions::Session& session, const std::vector<std::uint32_t>& steps) {
  sessions::View* view = sessions::session_view(&session, steps.data(), steps.size());
  if (view == nullptr) return from_slot(-1);
  std::vector<std::uint8_t> out;
  sessions::view_meta(view);
  append_block(out, 1);
  using enum sessions::ViewArray;
  constexpr std::pair<std::uint32_t, std::uint32_t> kArrays[] = {
      {kReach, 0}, {kReach, 1}, {kMass, 0}, {kMass, 1}, {kEv, 0},
      {kEv, 1},    {kScore, 0}, {kScore, 1}, {kStrategy, 0}, {kActionEv, 0},
  };
  for (const auto& [kind, player] : kArrays) {
    PLO_CHECK(sessions::view_array(view, kind, player) == 0);
    append_block(out, 4);
  }
  PLO_CHECK(sessions::view_array(view, kLockedHands, 0) == 0);
  append_block(out, 1);
  sessions::view_free(view);
  return Answer::success(0, std::move(out));
}

// A steering call's status: the steered-decision count, or the slot's sentence.
Answer from_status(std::int32_t status) {
  return status < 0 ? from_slot(-1) : Answer::success(status);
}

// The locks and profiles. Every value is read before anything reaches the game, so a
// short payload changes nothing.
Answer steering_operation(sessions::Session& session, std::uint32_t op, Args& args) {
  switch (op) {
    case kLock:
    case kLockRange: {
      auto path = args.path();
      if (!path) return Answer::refusal(kTooShort);
      auto frequencies = args.floats();
      if (!frequencies) return Answer::refusal(kTooShort);
      const std::vector<std::uint32_t> steps = step_bits(*path);
      const auto call = op == kLock ? sessions::session_lock : sessions::session_lock_range;
      return from_status(call(&session, steps.data(), steps.size(), frequencies->data(), frequencies->size()));
    }
    case kProfile: {
      auto seat = args.u32();
      std::optional<float> values[5];
      for (auto& v : values) v = args.f32();
      auto on = args.u32();
      if (!seat || !on) return Answer::refusal(kTooShort);
      return from_status(sessions::session_profile(&session, *seat, *values[0], *values[1], *values[2], *values[3],
                                                   *values[4], *on));
    }
    case kUnlock: {
      auto all = args.u32();
      if (!all) return Answer::refusal(kTooShort);
      // The path must be complete even when all = 1 ignores it.
      auto path = args.path();
      if (!path) return Answer::refusal(kTooShort);
      const std::vector<std::uint32_t> steps = step_bits(*path);
      return from_status(sessions::session_unlock(&session, steps.data(), steps.size(), *all != 0 ? 1 : 0));
    }
    default: {
      auto path = args.path();
      if (!path) return Answer::refusal(kTooShort);
      auto hands = args.indices();
      if (!hands) return Answer::refusal(kTooShort);
      auto frequencies = args.floats();
      if (!frequencies) return Answer::refusal(kTooShort);
      auto fix = args.u32();
      if (!fix) return Answer::refusal(kTooShort);
      const std::vector<std::uint32_t> steps = step_bits(*path);
      return from_status(sessions::session_lock_hands(&session, steps.data(), steps.size(), hands->data(),
                                                      hands->size(), frequencies->data(), frequencies->size(),
                                                      *fix != 0 ? 1 : 0));
    }
  }
}

}  // namespace

Answer session_operation(sessions::Session& session, std::uint32_t op,
                         std::span<const std::uint8_t> payload) {
  Args args(payload);
  // A solve left half-way through an iteration answers only what does not
  // depend on its play, and a restore that replaces all of it.
  if (session.game->unsound && op != kInfo && op != kHands && op != kRestore) return Answer::refusal(kUnsound);
  switch (op) {
    case kIterate: case kResetAverage: case kLock: case kLockRange: case kProfile: case kUnlock:
    case kLockHands: case kRestore: case kIterateUntil:
      // These change the game: a measure under way would no longer hold.
      session.measure.reset();
      break;
    default:
      break;
  }
  switch (op) {
    case kInfo:
      sessions::session_info(&session);
      return from_slot(0);
    case kHands: {
      auto player = args.u32();
      if (!player) return Answer::refusal(kTooShort);
      const std::int32_t status = sessions::session_hands(&session, *player);
      return from_slot(status < 0 ? -1 : 0);
    }
    case kIterate: {
      auto count = args.u32();
      if (!count) return Answer::refusal(kTooShort);
      if (*count > 0 && session.game->iteration >= plo::kMostIterations) return Answer::refusal(plo::kNoMoreIterations);
      // A second u32, when present and not 0, asks for notes of the running
      // iteration's progress ahead of the answer.
      const std::optional<std::uint32_t> noted = args.u32();
      if (!noted || *noted == 0) return iterations([&] { return sessions::session_iterate(&session, *count); });
      WorkNotes notes(*session.game);
      return iterations([&] { return sessions::session_iterate(&session, *count); });
    }
    case kResetAverage:
      sessions::session_reset_average(&session);
      return Answer::success();
    case kQuality: {
      // A u32 progress id, when present and not 0, asks for notes of how far
      // the measure is (an exact game's; an abstracted game's is its sums).
      const std::optional<std::uint32_t> noted = args.u32();
      if (!noted || *noted == 0 || session.game->abstracted()) {
        sessions::session_quality(&session);
        return from_slot(0);
      }
      WorkNotes notes(*session.game);
      sessions::session_quality(&session);
      return from_slot(0);
    }
    case kMeasure: {
      // Without a payload, the whole measure at once; with a u32 of
      // milliseconds, a step of it (0 gives it up).
      if (payload.empty()) {
        sessions::session_measure(&session);
        return from_slot(0);
      }
      auto ms = args.u32();
      if (!ms) return Answer::refusal(kTooShort);
      return from_slot(sessions::session_measure_step(&session, *ms));
    }
    case kView: {
      auto path = args.path();
      if (!path) return Answer::refusal(kTooShort);
      return view_answer(session, step_bits(*path));
    }
    case kEquity: {
      auto path = args.path();
      if (!path) return Answer::refusal(kTooShort);
      const std::vector<std::uint32_t> steps = step_bits(*path);
      if (sessions::session_equity(&session, steps.data(), steps.size()) < 0) return from_slot(-1);
      return Answer::success(0, plo::abi::copy_result(4));
    }
    case kLock:
    case kLockRange:
    case kProfile:
    case kUnlock:
    case kLockHands:
      return steering_operation(session, op, args);
    case kRunouts: {
      auto path = args.path();
      if (!path) return Answer::refusal(kTooShort);
      const std::vector<std::uint32_t> steps = step_bits(*path);
      return from_slot(sessions::session_runouts(&session, steps.data(), steps.size()) < 0 ? -1 : 0);
    }
    case kSummary:
      return from_slot(sessions::session_summary(&session) < 0 ? -1 : 0);
    case kSnapshot: {
      auto compact = args.u32();
      if (!compact) return Answer::refusal(kTooShort);
      // Once its size is out, the snapshot goes to the desktop program a
      // window at a time as it is made: the file's bytes move from the first
      // moment, and a snapshot as large as the game is never held whole.
      // Where no size can go ahead (outside the request loop), the bytes
      // are gathered into the answer.
      bool sending = false;
      std::vector<std::uint8_t> gathered;
      auto made = session.game->snapshot_stream(
          *compact != 0,
          [&](std::uint64_t n) {
            sending = announce_answer(n);
            if (!sending) gathered.reserve(n);
          },
          [&](std::span<const std::uint8_t> piece) {
            if (sending) return send_answer_bytes(piece);
            gathered.insert(gathered.end(), piece.begin(), piece.end());
            return true;
          });
      if (!made) return Answer::refusal(made.error());
      return Answer::success(0, std::move(gathered));
    }
    case kRestore: {
      auto status = session.game->restore(payload);
      if (!status) return Answer::refusal(status.error());
      return Answer::success();
    }
    case kIterateUntil: {
      auto ms = args.u32();
      auto target = args.u32();
      if (!ms || !target) return Answer::refusal(kTooShort);
      if (session.game->iteration >= plo::kMostIterations) return Answer::refusal(plo::kNoMoreIterations);
      const auto start = std::chrono::steady_clock::now();
      return iterations([&] {
        std::uint32_t reached;
        do {
          reached = sessions::session_iterate(&session, 1);
        } while (reached < *target && reached < plo::kMostIterations &&
                 std::chrono::steady_clock::now() - start < std::chrono::milliseconds(*ms));
        return reached;
      });
    }
    default:
      return Answer::refusal("Unknown request " + std::to_string(op) + ".");
  }
}

}  // namespace engine
