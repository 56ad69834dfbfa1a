#pragma once
// Saving and opening whole preflop solves: the heads-up file ("QVPF0001") and
// the multi-player file ("QVPM0001"). The file code reaches a solver only
// through `Parts`, the pieces of it that a file holds, and builds one through
// `Ops`, so it needs nothing else of the solver types.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "preflop/multi/config.h"
#include "preflop/sampled/config.h"
#include "preflop/saved/file_io.h"
#include "preflop/saved/header.h"
#include "preflop/saved/sections.h"

namespace plo::preflop::saved {

// Borrowed pieces of one solver, in the solver's own memory. Saving reads
// them; loading fills those of a freshly built solver.
template <class Config, class M, std::size_t Seats>
struct Parts {
  const Config* config = nullptr;
  Shared* regrets = nullptr;
  Shared* sums = nullptr;
  std::vector<M>* marks = nullptr;
  ValueCells* values = nullptr;
  ActionValues* action_values = nullptr;
  std::uint32_t* iteration = nullptr;
  std::uint64_t* deals = nullptr;
  std::array<double, Seats>* value = nullptr;
  std::optional<Settling>* settling = nullptr;
  std::uint32_t* next_mark = nullptr;
  std::uint32_t* warm = nullptr;
  std::uint64_t shape = 0;  // the layout fingerprint the solver carries
  // The length of each row of a mark, one per decision: set by the loaders'
  // `build`, which check the file's marks against it.
  std::vector<std::uint64_t> mark_rows;
};
using HeadsUpParts = Parts<SampledConfig, Mark, 2>;
using MultiParts = Parts<multi::MultiConfig, ShareMark, 6>;

// A solver's layout from its configuration alone, nothing allocated.
struct Layout {
  std::uint64_t entries = 0;      // regret table (both parts of a compact one)
  std::uint64_t sum_entries = 0;  // strategy-sum table
  std::uint64_t bytes = 0;        // the memory estimate of the built solver
};

// How a loader reaches the solver type: `estimate` checks the configuration
// and lays it out without tables; `build` builds the solver (the caller keeps
// it) and hands out its parts. Both fail with the solver's own sentences.
template <class Config, class P>
struct Ops {
  std::function<Result<Layout>(const Config&)> estimate;
  std::function<Result<P>(const Config&)> build;
};
using HeadsUpOps = Ops<SampledConfig, HeadsUpParts>;
using MultiOps = Ops<multi::MultiConfig, MultiParts>;

// Appends the book to the open file (the solver's book writer).
using BookWriter = std::function<Status(int fd)>;

struct SaveOptions {
  Clock clock = system_clock;
};

struct LoadOptions {
  // Memory a loaded solve may take; 0 asks the system (and an unknown
  // figure refuses nothing).
  std::uint64_t available_bytes = 0;
  // The flop table the player chose for this open. A heads-up header that
  // names any other is refused before that path is looked at: the path comes
  // from the file, and neither its contents nor whether it exists may reach
  // whoever asked.
  std::optional<std::string> flop_table;
  // Called on the loading thread as it starts to build the solver from the
  // file's settings (a three-way open): a test holds it there to see what
  // goes on meanwhile.
  std::function<void()> building;
};

// "This solve reads the flop table <path>, which was not chosen here. ..."
std::string flop_table_not_chosen(const std::string& path);

// The size of the written file, book included.
Result<std::uint64_t> save(const HeadsUpParts& solver, double seconds, const std::string& path,
                           const BookWriter& book, const SaveOptions& options = {});
Result<std::uint64_t> save_multi(const MultiParts& solver, double seconds, const std::string& path,
                                 const BookWriter& book, const SaveOptions& options = {});

// The header of a file that filled a solver built by `ops`; on failure the
// solver that `ops.build` made (if any) is for the caller to drop.
Result<Header> load(const std::string& path, const HeadsUpOps& ops, const LoadOptions& options = {});
Result<MultiHeader> load_multi(const std::string& path, const MultiOps& ops, const LoadOptions& options = {});

// The header a solver would be saved with.
Header header_of(const HeadsUpParts& solver, double seconds, std::uint64_t saved);
MultiHeader header_of(const MultiParts& solver, double seconds, std::uint64_t saved);

// "This spot needs about X GB, more than the Y GB available. ..."
std::string memory_sentence(std::uint64_t needed, std::uint64_t available);

}  // namespace plo::preflop::saved
