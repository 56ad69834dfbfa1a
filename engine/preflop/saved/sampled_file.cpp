/*
 * Lends the heads-up solver's fields to the general file code as a set of pointers. Marks are the
 * exception: the solver has its own mark type, so they are moved into a separate list while a file
 * is saved or warmed from, and moved back afterwards. Loading fills such a list first and gives it
 * to the new solver at the end.
 */
#include "preflop/saved/sampled_file.h"

namespace plo::preflop::saved {
namespace {

// The initialisers are positional and must follow the field order of HeadsUpParts. The pointers
// stay good while the solver and the marks list stay where they are.
HeadsUpParts parts_with(SampledSolver& s, std::vector<Mark>& marks) {
  return {&s.config,      &s.regrets,           &s.sums,        &marks,          &s.preflop_value_cells,
          &s.action_values, &s.iteration,       &s.deal_counter, &s.value,      &s.settling,
          &s.next_mark,   &s.warm,              s.shape,        {}};
}

// Moves rows between the two mark types without copying them.
void take_marks(std::vector<sampled::Mark>& from, std::vector<Mark>& to) {
  to.clear();
  to.reserve(from.size());
  for (sampled::Mark& m : from) to.push_back(Mark{m.iteration, std::move(m.strategies)});
  // The moves leave marks with emptied rows behind; clearing removes them, so the source shows no
  // marks instead of hollow ones.
  from.clear();
}
void give_marks(std::vector<Mark>& from, std::vector<sampled::Mark>& to) {
  to.clear();
  to.reserve(from.size());
  for (Mark& m : from) to.push_back(sampled::Mark{m.iteration, std::move(m.rows)});
  from.clear();
}

}  // namespace

// From here until the view ends, solver_.marks is empty, and code that needs the marks must go
// through parts().
SampledView::SampledView(SampledSolver& solver) : solver_(solver) {
  take_marks(solver_.marks, marks_);
  parts_ = parts_with(solver_, marks_);
}

// Runs on error returns too, so a failed save or warm start still gives the marks back. Anything
// put in solver_.marks in the meantime is discarded by give_marks.
SampledView::~SampledView() { give_marks(marks_, solver_.marks); }

// The callbacks keep a reference to the solver, so the source must not outlive it.
BookSource sampled_book_source(const SampledSolver& s) {
  BookSource source;
  source.players = 2;
  source.stack = s.config.tree.stack;
  source.classes = s.classes.get();
  source.node = [&s](std::uint32_t n) {
    const sampled::Node& node = s.nodes[n];
    BookNode out;
    out.preflop_decision = node.kind == sampled::Kind::kDecision && node.street == 0;
    out.folded_out = node.kind == sampled::Kind::kFold;
    out.seat = node.seat;
    out.commit[0] = node.contributions[0];
    out.commit[1] = node.contributions[1];
    // Other nodes keep empty labels and children, which ends the book's walk at the edge of
    // preflop.
    if (out.preflop_decision) {
      out.labels = node.labels;
      out.children = node.children;
    }
    return out;
  };
  source.strategy = [&s](std::uint32_t n) { return s.preflop_strategy(n); };
  return source;
}

Result<std::uint64_t> save_sampled(SampledSolver& solver, double seconds, const std::string& path,
                                   const SaveOptions& options) {
  const BookSource source = sampled_book_source(solver);
  // The strategy callback of the book runs while this view holds the marks, so it must not depend
  // on solver.marks.
  const SampledView view(solver);
  return save(view.parts(), seconds, path, [&](int fd) { return write_sampled_book(fd, source); }, options);
}

Result<LoadedSampled> load_sampled(const std::string& path, const LoadOptions& options) {
  std::unique_ptr<SampledSolver> built;
  std::vector<Mark> marks;
  HeadsUpOps ops;
  // A configuration without a flop table passes the first test whatever the options name; one with
  // a table must name the same table as the options.
  ops.estimate = [&options](const SampledConfig& c) -> Result<Layout> {
    // Before the estimate, which sizes the table's file.
    if (c.postflop.flop_table && c.postflop.flop_table != options.flop_table)
      return fail(flop_table_not_chosen(*c.postflop.flop_table));
    // The solver refuses these tables; say so before anything else is read.
    if (c.precision == Precision::compact) return fail(sampled::kCompactRefused);
    Result<SampledEstimate> e = SampledSolver::estimate(c);
    if (!e) return fail(e.error());
    return Layout{e->entries, e->sum_entries, e->required_bytes()};
  };
  ops.build = [&](const SampledConfig& c) -> Result<HeadsUpParts> {
    Result<std::unique_ptr<SampledSolver>> made = SampledSolver::make(c);
    if (!made) return fail(made.error());
    built = std::move(made).value();
    // The parts point at the local marks list, not at the solver's own. Row lengths follow
    // preflop_nodes(): a decision with 3 actions expects 3 * kClassCount values.
    HeadsUpParts p = parts_with(*built, marks);
    // A mark holds each preflop decision's average strategy, action-major
    // over the classes, in preflop order (as `take_mark` writes it).
    for (const std::uint32_t node : built->preflop_nodes())
      p.mark_rows.push_back(std::uint64_t{built->records[node].actions} * kClassCount);
    return p;
  };
  Result<Header> header = load(path, ops, options);
  if (!header) return fail(header.error());
  // The other pieces were filled in place through pointers; the marks still sit in the local list
  // and have to be handed over before the solver is returned.
  give_marks(marks, built->marks);
  return LoadedSampled{std::move(built), std::move(header).value()};
}

// The inner call picks the overload that takes parts. The view is alive until it returns, then its
// destructor restores the marks.
Result<std::uint32_t> warm_sampled(SampledSolver& solver, const std::string& path) {
  const SampledView view(solver);
  return warm_sampled(view.parts(), path, &SampledSolver::shape_of);
}

}  // namespace plo::preflop::saved
