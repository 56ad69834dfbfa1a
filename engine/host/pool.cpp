#include "host/pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "host/answer.h"
#include "platform/system.h"

namespace engine {

namespace {

// oneTBB starts its worker threads lazily, the first time work asks for
// them, and a worker it wakes starts further ones itself. When the system
// refuses a thread there (no address space left for its stack), oneTBB
// throws on that worker, where nothing can catch it, and the process aborts;
// an iteration that ran out of memory did that instead of answering. So a
// pool starts all its workers while it is built, when the engine is idle,
// and from this thread only: each worker is asked for by an arena of its own
// (one worker slot) holding a task that keeps it busy until all have come,
// so every request finds no idle worker but the ones it wakes itself, and
// wakes or starts exactly one on the asking thread. A refusal is then
// thrown here, where it is answered.
//
// Workers, once started, sleep between uses and live as long as the
// scheduler, which the host keeps by always holding a pool, and work never
// asks for more workers than the pool has. Every build gathers all its
// workers all the same (waking the sleeping ones costs little), so one that
// did end is started again here. The count only spares the room check for
// workers that exist. Only the host's thread builds pools.
unsigned started_workers = 0;

// What one more worker maps beyond its stack: the guard page, its thread
// records and the scheduler's first blocks for it, with room to spare.
constexpr std::uint64_t kWorkerExtraBytes = std::uint64_t{2} << 20;
// And what the starting itself may still allocate.
constexpr std::uint64_t kStartMarginBytes = std::uint64_t{16} << 20;

// Shared with the holding tasks, which may outlive the start when it gives up.
// They sleep on the condition rather than spin: a freshly started engine is
// idle, and on a loaded machine spinning holders would also keep the last
// workers from being scheduled at all.
struct Gathering {
  unsigned workers = 0;
  unsigned came = 0;
  bool given_up = false;
  std::chrono::steady_clock::time_point deadline;
  std::mutex mutex;
  std::condition_variable changed;

  bool done() const { return came >= workers || given_up; }

  // Until all have come, the start gives up, or the deadline passes.
  void wait(std::unique_lock<std::mutex>& lock) {
    changed.wait_until(lock, deadline, [this] { return done(); });
  }

  void give_up() {
    {
      const std::lock_guard lock(mutex);
      given_up = true;
    }
    changed.notify_all();
  }
};

// Gatherings whose holders may not all have run yet. On a machine too busy
// to schedule them a holder can still sit in the scheduler's queue when the
// process ends; held here, in a list never destroyed, its gathering is not
// lost at exit (the leak checker of the sanitizer tree would report it).
// Pruned at each start, so it holds only those a holder still shares.
std::vector<std::shared_ptr<Gathering>>& unfinished() {
  static auto* list = new std::vector<std::shared_ptr<Gathering>>;
  return *list;
}

// Throws what starting a thread throws; the workers started before stay. A
// worker that does not come in time (a machine too busy to schedule it) is
// not waited for: it has been woken or started all the same.
void start_workers(unsigned threads) {
  if (threads < 2) return;
  std::erase_if(unfinished(), [](const std::shared_ptr<Gathering>& g) { return g.use_count() == 1; });
  auto gathering = std::make_shared<Gathering>();
  unfinished().push_back(gathering);
  gathering->workers = threads - 1;
  gathering->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<std::unique_ptr<tbb::task_arena>> arenas;
  arenas.reserve(gathering->workers);
  try {
    for (unsigned w = 0; w < gathering->workers; ++w) {
      auto& arena = arenas.emplace_back(std::make_unique<tbb::task_arena>(2, 1));
      arena->enqueue([gathering] {
        std::unique_lock lock(gathering->mutex);
        ++gathering->came;
        if (gathering->done()) {
          lock.unlock();
          gathering->changed.notify_all();
          return;
        }
        gathering->wait(lock);
      });
    }
  } catch (...) {
    gathering->give_up();
    throw;
  }
  unsigned came = 0;
  {
    std::unique_lock lock(gathering->mutex);
    gathering->wait(lock);
    came = gathering->came;
  }
  // Frees holders still waiting when the deadline passed first.
  gathering->give_up();
  started_workers = std::max(started_workers, std::min(came, gathering->workers));
}

}  // namespace

plo::Result<std::unique_ptr<SolverPool>> SolverPool::build(unsigned n) {
  if (n > kMaxPoolThreads)
    return plo::fail("The thread count must be at most " + std::to_string(kMaxPoolThreads) + ".");
  if (n == 0) n = platform::logical_cores();
  try {
    auto pool = std::make_unique<SolverPool>();
    const unsigned cores = platform::logical_cores();
    pool->parallelism = std::make_unique<tbb::global_control>(
        tbb::global_control::max_allowed_parallelism, std::max(n, cores));
    // oneTBB grants at most its own worker limit (256 workers on most
    // machines) plus the calling thread, whatever is asked; the pool reports
    // what it really runs.
    const std::size_t granted =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    n = static_cast<unsigned>(std::min<std::size_t>(n, std::max<std::size_t>(granted, 1)));
    const unsigned new_workers = n - 1 > started_workers ? n - 1 - started_workers : 0;
    if (new_workers > 0) {
      const std::uint64_t stack_bytes = tbb::global_control::active_value(tbb::global_control::thread_stack_size);
      if (!platform::address_space_free(new_workers * (stack_bytes + kWorkerExtraBytes) + kStartMarginBytes))
        return plo::fail(std::string(kOutOfMemory));
    }
    pool->threads = n;
    pool->arena = std::make_unique<tbb::task_arena>(static_cast<int>(n));
    pool->arena->initialize();
    // After the arena, which keeps the scheduler (and so its workers) alive
    // while the gathering's own arenas come and go.
    start_workers(n);
    return pool;
  } catch (const std::bad_alloc&) {
    return plo::fail(std::string(kOutOfMemory));
  } catch (const std::exception& e) {
    return plo::fail(std::string("The solver threads could not be started: ") + e.what());
  }
}

void SolverPool::release_parallelism() { parallelism.reset(); }

void SolverPool::restore_parallelism() {
  if (parallelism) return;
  parallelism = std::make_unique<tbb::global_control>(
      tbb::global_control::max_allowed_parallelism, std::max(threads, platform::logical_cores()));
}

}  // namespace engine
