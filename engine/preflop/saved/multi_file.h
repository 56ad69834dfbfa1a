#pragma once
// The multi-player solver's side of its saved files: the calls the service
// makes to save, open and warm-start solves of three to six players.

#include <memory>
#include <string>

#include "core/result.h"
#include "preflop/multi/solver.h"
#include "preflop/saved/solve_file.h"

namespace plo::preflop::saved {

struct LoadedMulti {
  std::unique_ptr<multi::MultiSolver> solver;
  MultiHeader header;
};

// Saves through the safe replacement, the book at the end; the solver is
// not changed. Answers the file's size.
Result<std::uint64_t> save_multi_solver(multi::MultiSolver& solver, double seconds, const std::string& path,
                                        const SaveOptions& options = {});
// A solver rebuilt from the file's settings and filled from it.
Result<LoadedMulti> load_multi_solver(const std::string& path, const LoadOptions& options = {});
// Takes over the regrets of a saved solve with the same layout; answers the
// warm count.
Result<std::uint32_t> warm_multi_solver(multi::MultiSolver& solver, const std::string& path);

}  // namespace plo::preflop::saved
