#include "host/pool.h"

#include <algorithm>
#include <exception>

#include "host/platform/system.h"

namespace engine {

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
    pool->threads = n;
    pool->arena = std::make_unique<tbb::task_arena>(static_cast<int>(n));
    pool->arena->initialize();
    return pool;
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
