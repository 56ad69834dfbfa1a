#pragma once
// The solver's work-stealing pool: a oneTBB arena of a fixed size. The
// request loop enters it with `execute` and waits; parallel loops and task
// groups started inside run on the arena's threads.

#include <memory>
#include <string>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "core/result.h"

namespace engine {

struct SolverPool {
  unsigned threads = 0;
  std::unique_ptr<tbb::task_arena> arena;
  // oneTBB caps all arenas at the hardware's parallelism unless told
  // otherwise; a user who asks for more threads than cores gets them.
  std::unique_ptr<tbb::global_control> parallelism;

  // n = 0 leaves the size to the pool: one thread per logical processor. A
  // count above what oneTBB grants is cut to that (`threads` is what runs).
  // Every thread is started here, not when work first asks for it; a pool
  // whose new threads find no address space is refused with kOutOfMemory.
  // While another pool's limit is alive, the process-wide limit is the
  // smaller one: release it first (below) to grow the pool.
  static plo::Result<std::unique_ptr<SolverPool>> build(unsigned n);

  // Drops this pool's hold on the process-wide thread limit, and takes it
  // back; the arena keeps working either way.
  void release_parallelism();
  void restore_parallelism();

  template <class F>
  auto execute(F&& f) {
    return arena->execute(std::forward<F>(f));
  }
};

// Larger counts are refused rather than attempted: each thread reserves a
// stack, and thousands of them only slow the solver down.
inline constexpr unsigned kMaxPoolThreads = 1024;

}  // namespace engine
