// The run-out report and the summary as the page reads them: compact JSON,
// keys in the page's order, numbers in their shortest form, NaN and the
// infinities as null. Both only read the game.

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result_slot.h"
#include "sessions/session.h"
#include "sessions/view_json.h"

namespace engine::sessions {

namespace {

std::int32_t refuse(const std::string& sentence) {
  plo::abi::set_owned(std::string_view(sentence));
  return -1;
}

void f32_list(plo::json::Writer& w, std::span<const float> xs) {
  w.begin_array();
  for (float x : xs) w.f32(x);
  w.end_array();
}

// The spot's two values as `session_quality` gives them: a full measurement
// of an exact game, the sampled estimates (NaN before any) of an abstracted
// one.
std::array<double, 2> spot_values(Session* session) {
  session_quality(session);
  const std::vector<std::uint8_t> bytes = plo::abi::copy_result();
  double numbers[3];
  PLO_CHECK(bytes.size() >= sizeof numbers);
  std::memcpy(numbers, bytes.data(), sizeof numbers);
  return {numbers[1], numbers[2]};
}

}  // namespace

std::int32_t session_runouts(Session* session, const std::uint32_t* steps, std::size_t count) {
  const std::vector<plo::PathStep> path = path_steps(steps, count);
  auto report = session->game->runouts(path);
  if (!report) return refuse(report.error());
  std::string out;
  plo::json::Writer w(out);
  w.begin_object();
  w.key("meta");
  w.raw(view_json(report->view));
  w.key("rows");
  w.begin_array();
  for (const plo::RunoutRow& row : report->rows) {
    w.begin_object();
    w.key("card");
    w.u64(row.card);
    w.key("frequency");
    f32_list(w, row.frequency);
    w.key("equity");
    f32_list(w, row.equity);
    w.key("ev");
    f32_list(w, row.ev);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  plo::abi::set_owned(std::string_view(out));
  return 0;
}

std::int32_t session_summary(Session* session) {
  const plo::Game& game = *session->game;
  const std::array<double, 2> ev = spot_values(session);

  auto root = game.locate_with({}, false);
  if (!root) return refuse(root.error());
  auto equities = game.equity({});
  if (!equities) return refuse(equities.error());
  // Each hand counts by its own reach times the opponent reach it can face.
  std::array<float, 2> equity{};
  for (int p = 0; p < 2; ++p) {
    std::vector<float> facing(game.ranges[p].size(), 0.0f);
    game.fold_values(static_cast<std::uint64_t>(p), root->reach[1 - p], 1.0, facing);
    equity[p] = plo::weighted_mean((*equities)[p], facing, root->reach[p]);
  }

  std::vector<std::uint64_t> line_path;
  std::vector<plo::LineSummary> lines;
  const plo::Status walked = game.summarize(line_path, 1.0f, lines);
  if (!walked) return refuse(walked.error());

  std::string out;
  plo::json::Writer w(out);
  w.begin_object();
  w.key("ev");
  w.begin_array();
  w.f64(ev[0]);
  w.f64(ev[1]);
  w.end_array();
  w.key("equity");
  f32_list(w, equity);
  w.key("lines");
  w.begin_array();
  for (const plo::LineSummary& line : lines) {
    w.begin_object();
    w.key("path");
    w.begin_array();
    for (std::uint64_t a : line.path) w.u64(a);
    w.end_array();
    w.key("player");
    w.u64(line.player);
    w.key("pot");
    w.f64(line.pot);
    w.key("streetCommit");
    w.begin_array();
    w.f64(line.street_commit[0]);
    w.f64(line.street_commit[1]);
    w.end_array();
    w.key("actions");
    std::string actions;
    plo::append_actions_json(actions, line.actions);
    w.raw(actions);
    w.key("frequency");
    f32_list(w, line.frequency);
    w.key("reached");
    w.f32(line.reached);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  plo::abi::set_owned(std::string_view(out));
  return 0;
}

}  // namespace engine::sessions
