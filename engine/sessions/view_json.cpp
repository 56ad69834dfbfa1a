/*
 * Writes a node view as one JSON object by walking its fields in a fixed order through a single
 * writer that appends to the returned string. Small helpers turn lists and pairs into arrays, and
 * the actions come from the solver's own formatter.
 */
#include "sessions/view_json.h"

#include <span>

#include "core/fatal.h"
#include "core/json.h"

namespace engine::sessions {

namespace {

const char* kind_text(plo::NodeKind kind) {
  switch (kind) {
    case plo::NodeKind::kDecision: return "decision";
    case plo::NodeKind::kChance: return "chance";
    case plo::NodeKind::kFold: return "fold";
    case plo::NodeKind::kShowdown: return "showdown";
  }
  // Every case above returns, so this is reached only when the kind holds some other value.
  plo::fatal("node kind outside the four the tree builds");
}

void cards(plo::json::Writer& w, std::span<const plo::Card> list) {
  w.begin_array();
  // Cards go out as their numeric codes, and an empty list still gives an array, [].
  for (plo::Card c : list) w.u64(c);
  w.end_array();
}

void floats(plo::json::Writer& w, std::span<const float> list) {
  w.begin_array();
  for (float x : list) w.f32(x);
  w.end_array();
}

void pair(plo::json::Writer& w, const std::array<double, 2>& xs) {
  w.begin_array();
  w.f64(xs[0]);
  w.f64(xs[1]);
  w.end_array();
}

}  // namespace

std::string view_json(const plo::NodeView& view) {
  std::string out;
  plo::json::Writer w(out);
  w.begin_object();
  w.key("kind");
  w.string(kind_text(view.kind));
  w.key("player");
  w.u64(view.player);
  w.key("street");
  w.u64(view.street);
  w.key("board");
  cards(w, view.board);
  w.key("pot");
  w.f64(view.pot);
  w.key("commit");
  pair(w, view.commit);
  w.key("streetCommit");
  pair(w, view.street_commit);
  w.key("stack");
  w.f64(view.stack);
  w.key("nuts");
  w.u64(view.nuts);
  w.key("locked");
  w.boolean(view.locked);
  w.key("aim");
  floats(w, view.aim);
  w.key("aimable");
  w.boolean(view.aimable);
  w.key("profiled");
  w.boolean(view.profiled);
  w.key("aimBase");
  floats(w, view.aim_base);
  w.key("actions");
  std::string actions;
  // The actions arrive as finished JSON, so they are built in a separate string and inserted raw;
  // writing them as a string value would quote them.
  plo::append_actions_json(actions, view.actions);
  w.raw(actions);
  w.key("dealable");
  cards(w, view.dealable);
  w.end_object();
  return out;
}

}  // namespace engine::sessions
