#pragma once
// The heads-up solver's side of its saved files: its pieces as the file code
// sees them, the loader's estimate and build, its walk tree as a book, and
// the calls the service makes to save, open and warm-start heads-up solves.

#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "preflop/sampled/solver.h"
#include "preflop/saved/book.h"
#include "preflop/saved/solve_file.h"
#include "preflop/saved/warm.h"

namespace plo::preflop::saved {

// A solver's pieces while a file is written or read. The solver keeps its
// marks in its own type, so they move into `marks` for as long as this lives
// (no copy of their rows) and move back when it ends.
class SampledView {
 public:
  explicit SampledView(SampledSolver& solver);
  ~SampledView();
  SampledView(const SampledView&) = delete;
  SampledView& operator=(const SampledView&) = delete;

  const HeadsUpParts& parts() const { return parts_; }

 private:
  SampledSolver& solver_;
  std::vector<Mark> marks_;
  HeadsUpParts parts_;
};

// The solver's walk tree from the root, for the book.
BookSource sampled_book_source(const SampledSolver& solver);

struct LoadedSampled {
  std::unique_ptr<SampledSolver> solver;
  Header header;
};

// Saves through the safe replacement, the book at the end; the solver is
// not changed. Answers the file's size.
Result<std::uint64_t> save_sampled(SampledSolver& solver, double seconds, const std::string& path,
                                   const SaveOptions& options = {});
// A solver rebuilt from the file's settings and filled from it.
Result<LoadedSampled> load_sampled(const std::string& path, const LoadOptions& options = {});
// Takes over the regrets of a saved solve with the same layout; answers the
// warm count.
Result<std::uint32_t> warm_sampled(SampledSolver& solver, const std::string& path);

}  // namespace plo::preflop::saved
