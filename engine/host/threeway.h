#pragma once
// The three-way endpoint's service (operations 70 to 105): the main flop
// solve of three (or two) seats, a baseline kept beside it, a deviation
// measurement of the main solve, and the seconds spent solving it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/answer.h"
#include "host/pool.h"
#include "host/threeway_files.h"
#include "preflop/threeway/solver.h"

namespace engine {

struct ThreeWay {
  using Solver = plo::preflop::threeway::ThreeWaySolver;

  struct Measurement {
    plo::preflop::threeway::Deviation deviation;
    double seconds = 0;
  };

  std::unique_ptr<Solver> main;
  std::unique_ptr<Solver> baseline;
  std::unique_ptr<Measurement> measurement;
  // Equity over every run-out being worked out in steps (its own copies of
  // the line's hands and reach: the solve may change meanwhile).
  std::unique_ptr<plo::preflop::threeway::EquityJob> equity;
  double seconds = 0;
  // The scratch and baseline files live here.
  TempFolder temp;

  // Takes operations 70 to 105; declines everything else.
  static Handled handle(ThreeWay& state, std::uint32_t op, std::span<const std::uint8_t> payload,
                        SolverPool& pool);

  // The status record of the main solve, or the no-solve sentence.
  static plo::Result<std::string> status(const ThreeWay& state);
};

// Saved files, transfers in pieces, baseline copies and the folder of saved
// three-way solves (operations 78-81, 84-86, 90, 91, 96-98); declines the rest.
Handled three_way_files(ThreeWay& state, std::uint32_t op, std::span<const std::uint8_t> payload,
                        SolverPool& pool);

}  // namespace engine
