/*
 * Checks the preflop tree from JSON text to built nodes. The config tests go through read_text and
 * write_text, which wrap the reader and the writer so that a case is one string or one whole
 * TreeConfig. The build tests hand a config to Tree::build and follow child indexes from node 0,
 * comparing actions whose amounts are a seat's total for the hand, not the chips added. Label
 * texts are checked last.
 */
#include "preflop/tree.h"

#include <gtest/gtest.h>

#include <cmath>

#include "preflop/sampled/config.h"

namespace plo::preflop {
namespace {

// A syntax error and a refused field both end as a failed Result, so a case need not know which
// step refused it.
Result<TreeConfig> read_text(const std::string& text) {
  Result<json::Value> v = json::parse(text);
  if (!v) return fail(v.error());
  TreeConfig c;
  if (Status st = read_tree_config(*v, c); !st) return fail(st.error());
  return c;
}

std::string write_text(const TreeConfig& c) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  write_tree_fields(w, c);
  w.end_object();
  return out;
}

TEST(TreeConfig, OnlyStackTakesTheDefaults) {
  Result<TreeConfig> c = read_text(R"({"stack":10000,"players":3,"whatever":[1]})");
  ASSERT_TRUE(c.ok()) << c.error();
  // Only the stack is set, so the comparison pins the other fields to their defaults; the unknown
  // names in the text must change nothing.
  TreeConfig want;
  want.stack = 10000;
  EXPECT_EQ(*c, want);
  // The ante and the calls rules are missing from the text because the writer leaves them out at
  // their defaults.
  EXPECT_EQ(write_text(*c),
            R"({"stack":10000,"smallBlind":50,"bigBlind":100,"raises":[100.0],"limp":true,"maxRaises":5,)"
            R"("allinThreshold":0.15,"levelRaises":[],"openLimpers":[]})");
}

TEST(TreeConfig, ReaderRefusals) {
  // The five-element list is refused for its length: there are four calls rules, and shorter lists
  // are accepted in CallsFormsAndWriting.
  const char* cases[] = {
      R"({"raises":[100]})",               // no stack
      R"({"stack":100,"stack":200})",      // duplicate
      R"({"stack":1.5})",                  // fraction for an integer
      R"({"stack":1e3})",                  // exponent for an integer
      R"({"stack":100,"maxRaises":256})",  // out of range
      R"({"stack":100,"calls":null})",     // calls must be rules
      R"({"stack":100,"calls":5})",
      R"({"stack":100,"calls":[null,false,false,null,1]})",
      R"({"stack":100,"openLimpers":[300]})",
  };
  for (const char* text : cases) EXPECT_FALSE(read_text(text).ok()) << text;
  // The text is 16 characters long, so the missing field is reported at the closing brace, once
  // the whole object was read.
  EXPECT_EQ(read_text(R"({"raises":[100]})").error(), "missing field `stack` at line 1 column 16");
}

TEST(TreeConfig, CallsFormsAndWriting) {
  struct Case {
    const char* calls;
    // True when no rule is set, however the JSON spells that; the writer must leave calls out in
    // exactly these cases.
    bool off;
  };
  const Case cases[] = {{"{}", true},
                        {R"({"coldCallers":null,"onlyOpenColdCalled":false})", true},
                        {"[]", true},
                        {"[1]", false},
                        {R"({"smallBlindNoFlat":true,"other":3})", false}};
  for (const Case& k : cases) {
    Result<TreeConfig> c = read_text(std::string(R"({"stack":5000,"calls":)") + k.calls + "}");
    ASSERT_TRUE(c.ok()) << k.calls << ": " << c.error();
    EXPECT_EQ(c->calls.off(), k.off) << k.calls;
    EXPECT_EQ(write_text(*c).find("calls") == std::string::npos, k.off) << k.calls;
  }
  // One rule being set is enough to write all four, the unset ones as null or false.
  Result<TreeConfig> c = read_text(R"({"stack":5000,"calls":{"smallBlindNoFlat":true}})");
  ASSERT_TRUE(c.ok());
  EXPECT_NE(write_text(*c).find(
                R"("calls":{"coldCallers":null,"onlyOpenColdCalled":false,"smallBlindNoFlat":true,"noFoldStackShare":null})"),
            std::string::npos);
}

TEST(TreeConfig, WrittenConfigReadsBackEqual) {
  // Each value set here differs from its default, so a field lost by the writer or skipped by the
  // reader breaks the equality.
  TreeConfig c;
  c.stack = 20000;
  c.small_blind = 40;
  c.big_blind = 80;
  c.raises = {33.5, 75};
  c.limp = false;
  c.max_raises = 3;
  c.allin_threshold = 0.2;
  c.level_raises = {{50}, {100, 80}};
  c.open_limpers = {0, 2};
  c.calls.cold_callers = 1;
  c.calls.no_fold_stack_share = 0.25;
  c.ante = 12;
  Result<TreeConfig> back = read_text(write_text(c));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
  EXPECT_EQ(read_text(R"({"stack":100,"allinThreshold":1})")->allin_threshold, 1.0);
  EXPECT_EQ(write_text(*read_text(R"({"stack":100,"ante":0})")).find("ante"), std::string::npos);
}

// The row with stack 99 and a raise size of 0 breaks two rules and must report the stack, which
// fixes that order. The ante rows sit on the edge: a stack of 100 less 1 cannot post a big blind
// of 100, while 101 less 1 can.
TEST(TreeBuild, ValueChecksInOrder) {
  struct Case {
    std::int32_t sb, bb, stack, ante;
    std::vector<double> raises;
    std::vector<std::vector<double>> levels;
    const char* message;
  };
  const char* blinds = "The blinds must be positive, the big blind at least the small one.";
  const char* stack = "Each stack must cover the big blind.";
  const char* sizes = "Raise sizes must be above 0% and at most 100% of the pot, at least one per raise.";
  const char* ante = "The ante must be 0 or more, and leave each stack the big blind to post.";
  // NaN compares false with everything, so a check that only looks for sizes out of range would
  // let it through.
  const double nan = std::nan("");
  const Case cases[] = {
      {0, 100, 1000, 0, {100}, {}, blinds},   {60, 50, 1000, 0, {100}, {}, blinds},
      {50, 100, 99, 0, {0}, {}, stack},       {50, 100, 1000, 0, {}, {}, sizes},
      {50, 100, 1000, 0, {100.5}, {}, sizes}, {50, 100, 1000, 0, {nan}, {}, sizes},
      {50, 100, 1000, 0, {100}, {{50}, {}}, sizes},
      {50, 100, 100, 1, {100}, {}, ante},     {50, 100, 1000, -1, {100}, {}, ante},
      {50, 100, 101, 1, {100}, {}, nullptr},  {50, 100, 100, 0, {100}, {}, nullptr},
  };
  for (const Case& k : cases) {
    TreeConfig c;
    c.small_blind = k.sb;
    c.big_blind = k.bb;
    c.stack = k.stack;
    c.ante = k.ante;
    c.raises = k.raises;
    c.level_raises = k.levels;
    Result<tree::Tree> t = tree::Tree::build(c);
    if (k.message) {
      ASSERT_FALSE(t.ok()) << k.stack;
      EXPECT_EQ(t.error(), k.message);
    } else {
      EXPECT_TRUE(t.ok()) << t.error();
    }
  }
}

using tree::Action;
using tree::ActionKind;

// At 100 big blinds the first raises are far from all in, so neither snapping nor pruning alters
// the decisions tested with it.
TreeConfig deep() {
  TreeConfig c;
  c.stack = 10000;
  return c;
}

TEST(TreeBuild, RootAndLimpLines) {
  Result<tree::Tree> t = tree::Tree::build(deep());
  ASSERT_TRUE(t.ok());
  const tree::TreeNode& root = t->nodes[0];
  // The raise is to 300: calling 100 makes the pot 200, and a pot-sized raise adds 200 on top.
  EXPECT_EQ(root.actions, (std::vector<Action>{{ActionKind::kFold, 0}, {ActionKind::kCall, 100}, {ActionKind::kRaise, 300}}));
  EXPECT_EQ(t->nodes[root.children[0]].kind, tree::NodeKind::kFold);
  EXPECT_EQ(t->nodes[root.children[0]].who, 0);
  // After the limp the big blind checks or raises; the check ends the betting.
  const tree::TreeNode& bb = t->nodes[root.children[1]];
  ASSERT_EQ(bb.kind, tree::NodeKind::kDecision);
  EXPECT_EQ(bb.who, 1);
  EXPECT_EQ(bb.actions[0], (Action{ActionKind::kCheck, 0}));
  EXPECT_EQ(bb.actions[1].kind, ActionKind::kRaise);
  EXPECT_EQ(t->nodes[bb.children[0]].kind, tree::NodeKind::kShowdown);
  // At a showdown who is not the seat that acted last: seat 1 checks here and the value is 0,
  // while the closing all-in call in SnappingAndPruning gives 1.
  EXPECT_EQ(t->nodes[bb.children[0]].who, 0);

  TreeConfig no_limp = deep();
  no_limp.limp = false;
  Result<tree::Tree> n = tree::Tree::build(no_limp);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n->nodes[0].actions, (std::vector<Action>{{ActionKind::kFold, 0}, {ActionKind::kRaise, 300}}));
}

TEST(TreeBuild, PreOrderAndChildrenInActionOrder) {
  TreeConfig c = deep();
  c.raises = {50, 100};
  Result<tree::Tree> t = tree::Tree::build(c);
  ASSERT_TRUE(t.ok());
  std::uint32_t expected_next = 1;
  std::vector<std::uint32_t> stack{0};
  // A pre-order walk visits nodes exactly in storage order.
  std::vector<std::uint32_t> walk;
  while (!stack.empty()) {
    const std::uint32_t i = stack.back();
    stack.pop_back();
    walk.push_back(i);
    const auto& ch = t->nodes[i].children;
    // Pushing the last child first makes the first child pop next, so its whole subtree is walked
    // before its sibling.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
  }
  for (std::uint32_t i = 0; i < walk.size(); ++i) ASSERT_EQ(walk[i], i);
  (void)expected_next;
}

TEST(TreeBuild, SnappingAndPruning) {
  TreeConfig c;
  c.stack = 1000;
  Result<tree::Tree> t = tree::Tree::build(c);
  ASSERT_TRUE(t.ok());
  // BB facing 300: 700 behind is more than the pot of 600, so the pot raise to
  // 900 is not snapped although it leaves only 100.
  const tree::TreeNode& bb = t->nodes[t->nodes[0].children.back()];
  EXPECT_EQ(bb.actions.back(), (Action{ActionKind::kRaise, 900}));
  // SB facing 900: 100 behind <= pot; the only raise is all in, and since
  // 0.15 x 1800 >= 100 the Call goes: fold or move in.
  const tree::TreeNode& sb = t->nodes[bb.children.back()];
  EXPECT_EQ(sb.actions, (std::vector<Action>{{ActionKind::kFold, 0}, {ActionKind::kRaise, 1000}}));
  // BB facing the all-in: a call of 100 <= 0.15 x 2000 leaves no Fold, and the
  // closing call is marked all in.
  const tree::TreeNode& last = t->nodes[sb.children.back()];
  EXPECT_EQ(last.actions, (std::vector<Action>{{ActionKind::kCall, 1000}}));
  EXPECT_EQ(t->nodes[last.children[0]].kind, tree::NodeKind::kShowdown);
  EXPECT_EQ(t->nodes[last.children[0]].who, 1);

  // Snap: stack 700, BB facing 300 (pot 600, 400 behind): the pot raise to 600
  // leaves 100 <= 0.15 x 1200 and becomes 700. Facing it, the SB's call of 400
  // is more than 0.15 x 1400, so the Fold stays.
  TreeConfig s;
  s.stack = 700;
  Result<tree::Tree> u = tree::Tree::build(s);
  ASSERT_TRUE(u.ok());
  const tree::TreeNode& bb2 = u->nodes[u->nodes[0].children.back()];
  EXPECT_EQ(bb2.actions.back(), (Action{ActionKind::kRaise, 700}));
  const tree::TreeNode& sb2 = u->nodes[bb2.children.back()];
  EXPECT_EQ(sb2.actions, (std::vector<Action>{{ActionKind::kFold, 0}, {ActionKind::kCall, 700}}));
}

TEST(TreeBuild, DuplicateTotalsMergeAndLevelsApply) {
  TreeConfig c = deep();
  // This size must not show up in the actions tested: it would open to 250, while the first level
  // list opens to 200 and the second sizes the 3-bet.
  c.raises = {75};
  c.level_raises = {{50, 50.1}, {100}};
  Result<tree::Tree> t = tree::Tree::build(c);
  ASSERT_TRUE(t.ok());
  // Open: 50% of 200 = 100 -> to 200; 50.1% rounds to 100 as well: one action.
  EXPECT_EQ(t->nodes[0].actions.back(), (Action{ActionKind::kRaise, 200}));
  // Fold, Call and one Raise; a fourth action would mean the two equal totals were kept apart.
  EXPECT_EQ(t->nodes[0].actions.size(), 3u);
  const tree::TreeNode& bb = t->nodes[t->nodes[0].children.back()];
  // 3-bet at 100% of 400 -> to 600.
  EXPECT_EQ(bb.actions.back(), (Action{ActionKind::kRaise, 600}));
}

TEST(TreeBuild, NodeLimitRefusesInsteadOfTruncating) {
  TreeConfig c = deep();
  c.raises = {25, 50, 75, 100};
  Result<tree::Tree> full = tree::Tree::build(c);
  ASSERT_TRUE(full.ok());
  // One node short must fail as a whole, and a limit equal to the node count must pass, so the
  // limit is inclusive.
  Result<tree::Tree> small = tree::Tree::build(c, full->nodes.size() - 1);
  ASSERT_FALSE(small.ok());
  EXPECT_EQ(small.error(), "The preflop tree is too large. Use fewer raise sizes or a lower raise cap.");
  EXPECT_TRUE(tree::Tree::build(c, full->nodes.size()).ok());
}

TEST(Label, Texts) {
  EXPECT_EQ(label(0, 0, 0), "Fold");
  EXPECT_EQ(label(1, 0, 0), "Check");
  EXPECT_EQ(label(2, 100, 0), "Call");
  EXPECT_EQ(label(3, 300, 0), "Raise 3");
  EXPECT_EQ(label(3, 250, 0), "Raise 2.5");
  // The third argument comes off the amount before scaling: (275 - 25) / 100 = 2.5.
  EXPECT_EQ(label(3, 275, 25), "Raise 2.5");
  EXPECT_EQ(label(3, 333, 0), "Raise 3.33");
  EXPECT_EQ(label(3, 2000000000, 0), "Raise 20000000");
  EXPECT_EQ(label(9, 300, 0), "Fold");
}

}  // namespace
}  // namespace plo::preflop
