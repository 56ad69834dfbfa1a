/*
 * Connects the multi-player solver to the general code that saves, loads and warm-starts its
 * files. That code works on the pieces handed out by parts() and on callbacks, while the solver
 * object itself is created and owned here. Loading supplies two callbacks, one that sizes a
 * configuration and one that builds the solver to be filled.
 */
#include "preflop/saved/multi_file.h"

#include "preflop/saved/book.h"
#include "preflop/saved/warm.h"

namespace plo::preflop::saved {

Result<std::uint64_t> save_multi_solver(multi::MultiSolver& solver, double seconds, const std::string& path,
                                        const SaveOptions& options) {
  const multi::MultiSolver& s = solver;
  // The callback holds references to this function's locals, so it has to be run before save_multi
  // returns.
  auto book = [&](int fd) {
    return write_multi_book(fd, s.game, s.config.tree.stack, *s.classes,
                            [&](std::uint32_t n) { return s.preflop_strategy(n); });
  };
  return save_multi(solver.parts(), seconds, path, book, options);
}

Result<LoadedMulti> load_multi_solver(const std::string& path, const LoadOptions& options) {
  // Kept outside the callback because load_multi receives just the parts. This pointer owns the
  // solver while it is being filled, and destroys it if loading fails.
  std::unique_ptr<multi::MultiSolver> built;
  MultiOps ops;
  ops.estimate = [](const multi::MultiConfig& c) -> Result<Layout> {
    Result<multi::MultiEstimate> e = multi::MultiSolver::estimate(c);
    if (!e) return fail(e.error());
    return Layout{e->entries, e->sum_entries, e->required_bytes()};
  };
  ops.build = [&](const multi::MultiConfig& c) -> Result<MultiParts> {
    Result<std::unique_ptr<multi::MultiSolver>> made = multi::MultiSolver::make(c);
    if (!made) return fail(made.error());
    built = std::move(made).value();
    // Row lengths are listed in the order of preflop_decisions, since marks_fit compares row d
    // with entry d. A node with 3 children and 100 sampled classes expects 300 values.
    MultiParts p = built->parts();
    // A mark holds each preflop decision's shares, action-major over the
    // sampled classes (as `take_mark` writes them).
    for (const std::uint64_t node : built->preflop_decisions)
      p.mark_rows.push_back(std::uint64_t{built->walk_nodes[node].child_count} * built->sampled_classes());
    return p;
  };
  Result<MultiHeader> header = load_multi(path, ops, options);
  if (!header) return fail(header.error());
  // Relies on load_multi having run the build callback before it reports success; otherwise the
  // solver pointer would be null.
  return LoadedMulti{std::move(built), std::move(header).value()};
}

Result<std::uint32_t> warm_multi_solver(multi::MultiSolver& solver, const std::string& path) {
  return warm_multi(solver.parts(), path, &multi::MultiSolver::shape_of);
}

}  // namespace plo::preflop::saved
