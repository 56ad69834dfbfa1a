/*
 * Computes what each class of hands wins or loses at the end nodes of the tree, then carries those
 * values up to the decisions. terminal_values walks down from the root with the opponent's reach,
 * drops branches the opponent does not take, and sums folds and showdowns against the opponent
 * hands that share no card. fill works on the vector that terminal_values returns, so it has to
 * run second. The player's own strategy enters in fill, the opponent's in terminal_values.
 */
#include "preflop/solver.h"

#include <memory>

#include <tbb/parallel_for.h>

namespace plo::preflop::solver {

namespace {

constexpr double kDisjointHands = 194580.0;          // C(48, 4)
// A board misses two given disjoint hands in C(44,5) of C(52,5) cases, about 0.418. So for one
// hand of the player, a board drawn evenly from the full deck leaves 0.418 x 194,580 opponent
// hands on average.
constexpr double kBoardWeight = 81307.6910148675;    // C(44,5) C(48,4) / C(52,5)
constexpr std::size_t kBoardChunk = 8;               // boards per fixed chunk

bool any_nonzero(const std::vector<float>& xs) {
  for (float x : xs)
    if (x != 0) return true;  // NaN counts as reached
  return false;
}

}  // namespace

NodeValues terminal_values(const tree::Tree& tree, const Classes& classes, std::span<const Board> boards, int player,
                           std::span<const std::vector<float>> strategy) {
  PLO_CHECK(player == 0 || player == 1);
  const std::size_t node_count = tree.nodes.size();
  std::vector<std::vector<float>> reach(node_count);

  // 1. The opponent's per-class reach, carried from the root.
  std::vector<std::pair<std::uint32_t, std::vector<float>>> stack;
  stack.emplace_back(0, std::vector<float>(kClassCount, 1.0f));
  while (!stack.empty()) {
    auto [index, r] = std::move(stack.back());
    stack.pop_back();
    const tree::TreeNode& node = tree.nodes[index];
    if (node.kind != tree::NodeKind::kDecision) {
      reach[index] = std::move(r);
      continue;
    }
    if (node.who == player) {
      // The player's own choice does not change the opponent's reach, so each child gets a copy.
      for (std::uint32_t c : node.children) stack.emplace_back(c, r);
      continue;
    }
    const std::vector<float>& s = strategy[index];
    PLO_CHECK(s.size() >= node.children.size() * kClassCount);
    for (std::size_t a = 0; a < node.children.size(); ++a) {
      std::vector<float> child(kClassCount);
      for (std::size_t k = 0; k < kClassCount; ++k) child[k] = r[k] * s[a * kClassCount + k];
      // A branch with zero reach in all classes is dropped: its nodes keep an empty reach and end
      // with no value.
      if (any_nonzero(child)) stack.emplace_back(node.children[a], std::move(child));
    }
  }

  NodeValues out(node_count);
  std::vector<std::uint32_t> folds, showdowns;
  for (std::uint32_t i = 0; i < node_count; ++i) {
    if (reach[i].empty()) continue;
    if (tree.nodes[i].kind == tree::NodeKind::kFold) folds.push_back(i);
    else if (tree.nodes[i].kind == tree::NodeKind::kShowdown) showdowns.push_back(i);
  }

  // 2. Fold terminals, one task each.
  std::vector<std::vector<double>> fold_values(folds.size());
  tbb::parallel_for(std::size_t{0}, folds.size(), [&](std::size_t f) {
    const std::uint32_t index = folds[f];
    const std::vector<float>& r = reach[index];
    auto sums = std::make_unique<Sums<1>>();
    for (std::uint32_t i = 0; i < kHandCount; ++i) {
      const double w = r[classes.class_of[i]];
      if (w != 0) sums->insert(classes.hands[i], {w});
    }
    std::vector<double> acc(kClassCount, 0.0);
    for (std::uint32_t i = 0; i < kHandCount; ++i) {
      const std::uint16_t k = classes.class_of[i];
      // For an inserted hand the inclusion and exclusion counts its own weight 1 - 4 + 6 - 4 = -1
      // times, so adding r[k] brings that back to zero. A hand with no weight was not inserted and
      // adds 0 here.
      acc[k] += static_cast<double>(r[k]) + sums->disjoint(classes.hands[i])[0];
    }
    const tree::TreeNode& node = tree.nodes[index];
    // At a fold, node.who is the side that gives up: the player loses its own contribution or wins
    // the opponent's.
    const double payoff = node.who == player ? -static_cast<double>(node.contributions[player])
                                             : static_cast<double>(node.contributions[node.who]);
    for (double& v : acc) v = v * payoff / kDisjointHands;
    fold_values[f] = std::move(acc);
  });
  for (std::size_t f = 0; f < folds.size(); ++f) out[folds[f]] = std::move(fold_values[f]);

  // 3. Showdown terminals, four lanes at a time, boards in fixed chunks whose
  // sums are added in chunk order.
  if (!boards.empty()) {
    const std::vector<float> zeros(kClassCount, 0.0f);
    const std::size_t chunks = (boards.size() + kBoardChunk - 1) / kBoardChunk;
    for (std::size_t g = 0; g < showdowns.size(); g += 4) {
      std::array<const std::vector<float>*, 4> lanes{};
      // Lanes past the last showdown read zeros: six showdowns make one full group and one with
      // two idle lanes.
      for (int l = 0; l < 4; ++l) lanes[l] = g + l < showdowns.size() ? &reach[showdowns[g + l]] : &zeros;
      std::vector<std::vector<double>> parts(chunks);
      tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t chunk) {
        auto sums = std::make_unique<Sums<4>>();
        std::vector<double>& acc = parts[chunk];  // class-major, 4 lanes
        acc.assign(std::size_t{kClassCount} * 4, 0.0);
        const std::size_t end = std::min(boards.size(), (chunk + 1) * kBoardChunk);
        for (std::size_t b = chunk * kBoardChunk; b < end; ++b) {
          const Board& board = boards[b];
          const std::size_t n = board.order.size();
          auto weights = [&](std::uint32_t hand) {
            const std::uint16_t k = classes.class_of[hand];
            return Sums<4>::Lanes{(*lanes[0])[k], (*lanes[1])[k], (*lanes[2])[k], (*lanes[3])[k]};
          };
          auto insert_group = [&](std::size_t from, std::size_t to) {
            for (std::size_t p = from; p < to; ++p) {
              const Sums<4>::Lanes w = weights(board.order[p]);
              if (w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0) continue;
              sums->insert(classes.hands[board.order[p]], w);
            }
          };
          sums->clear();
          for (std::size_t p = 0; p < n;) {  // weakest group first: wins
            const std::size_t e = board.ends[p];
            // Values are read before the group is inserted, so the sums hold strictly weaker
            // hands. Ties then count for neither side, and the hand's own weight is not in the
            // sums, so the correction made for folds is not needed.
            for (std::size_t q = p; q < e; ++q) {
              const std::uint32_t hand = board.order[q];
              const Sums<4>::Lanes d = sums->disjoint(classes.hands[hand]);
              double* a = &acc[std::size_t{classes.class_of[hand]} * 4];
              for (int l = 0; l < 4; ++l) a[l] += d[l];
            }
            insert_group(p, e);
            p = e;
          }
          sums->clear();
          for (std::size_t e = n; e > 0;) {  // strongest group first: losses
            // ends is the same for a whole tie group, so walking back while it equals e finds the
            // group's first position.
            std::size_t p = e - 1;
            while (p > 0 && board.ends[p - 1] == e) --p;
            for (std::size_t q = p; q < e; ++q) {
              const std::uint32_t hand = board.order[q];
              const Sums<4>::Lanes d = sums->disjoint(classes.hands[hand]);
              double* a = &acc[std::size_t{classes.class_of[hand]} * 4];
              for (int l = 0; l < 4; ++l) a[l] -= d[l];
            }
            insert_group(p, e);
            e = p;
          }
        }
      });
      for (int l = 0; l < 4 && g + l < showdowns.size(); ++l) {
        const std::uint32_t index = showdowns[g + l];
        std::vector<double> values(kClassCount, 0.0);
        // Adding doubles in another order can change the last digits, so the parts are added by
        // chunk number and not as tasks finish.
        for (const std::vector<double>& part : parts)
          for (std::size_t k = 0; k < kClassCount; ++k) values[k] += part[k * 4 + l];
        const double scale = static_cast<double>(tree.nodes[index].contributions[player]) /
                             (static_cast<double>(boards.size()) * kBoardWeight);
        for (double& v : values) v *= scale;
        out[index] = std::move(values);
      }
    }
  }
  return out;
}

namespace node_values {

void fill(const tree::Tree& tree, std::size_t classes, int player, std::uint32_t index,
          std::span<const std::vector<float>> strategy, NodeValues& values) {
  const tree::TreeNode& node = tree.nodes[index];
  if (node.kind != tree::NodeKind::kDecision) return;
  for (std::uint32_t c : node.children) fill(tree, classes, player, c, strategy, values);
  std::vector<double> total(classes, 0.0);
  bool any = false;
  for (std::size_t j = 0; j < node.children.size(); ++j) {
    const std::optional<std::vector<double>>& child = values[node.children[j]];
    // A child has no value when the opponent does not reach any terminal in it, or when its
    // showdowns had no boards; it adds nothing.
    if (!child) continue;
    any = true;
    const std::size_t n = std::min(child->size(), classes);
    if (node.who == player) {
      const std::vector<float>& s = strategy[index];
      PLO_CHECK(s.size() >= (j + 1) * classes);
      for (std::size_t c = 0; c < n; ++c) total[c] += static_cast<double>(s[j * classes + c]) * (*child)[c];
    } else {
      // The opponent's strategy is already in the reach behind these values, so they are added
      // without weights: children worth 3 and -1 give 2 here, but 1 where the player splits
      // evenly.
      for (std::size_t c = 0; c < n; ++c) total[c] += (*child)[c];
    }
  }
  // A node with no valued child stays absent instead of becoming zeros.
  if (any) values[index] = std::move(total);
}

}  // namespace node_values
}  // namespace plo::preflop::solver
