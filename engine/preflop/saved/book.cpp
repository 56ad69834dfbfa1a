/*
 * Writes a preflop strategy book to a file descriptor: a length-prefixed JSON tree, one short
 * record per hand class, the strategies as 16-bit shares, then a total length and a tag. The tree
 * is built in memory first, and that walk collects the decisions and gives each the offset of its
 * shares. The strategies are then written in the same order, which is what makes the offsets true.
 * Game access goes through callbacks, which an adapter fills from a multiway game.
 */
#include "preflop/saved/book.h"

#include "preflop/saved/file_io.h"
#include "preflop/saved/sections.h"

namespace plo::preflop::saved {
namespace {

void write_commit(json::Writer& w, const BookSource& source, const BookNode& node) {
  w.key("commit");
  w.begin_array();
  for (int s = 0; s < source.players; ++s) w.i64(node.commit[static_cast<std::size_t>(s)]);
  w.end_array();
}

}  // namespace

void book_point(json::Writer& w, std::uint32_t n, const BookSource& source, std::vector<std::uint32_t>& decisions,
                std::uint64_t& total) {
  const BookNode node = source.node(n);
  const std::uint64_t classes = source.classes->class_size.size();
  w.begin_object();
  // A node that is not a preflop decision ends the branch; flop is false only when the hand was
  // folded out.
  if (!node.preflop_decision) {
    write_commit(w, source, node);
    w.key("flop");
    w.boolean(!node.folded_out);
    w.end_object();
    return;
  }
  // The shorter list bounds the loop, so both can be indexed by i.
  const std::size_t actions = std::min(node.labels.size(), node.children.size());
  decisions.push_back(n);
  w.key("at");
  w.u64(total);
  // Advanced before the moves recurse, so offsets follow the order of decisions: with 100 classes
  // a root of 3 actions takes entries 0 to 299 and the next decision starts at 300.
  total += actions * classes;
  write_commit(w, source, node);
  w.key("moves");
  w.begin_array();
  for (std::size_t i = 0; i < actions; ++i) {
    const std::string& label = node.labels[i];
    const BookNode next = source.node(node.children[i]);
    const std::int32_t before = node.commit[node.seat];
    const std::int32_t after = next.commit[node.seat];
    std::int64_t amount = 0;
    const char* kind;
    if (label == "Fold") {
      kind = "fold";
    } else if (label == "Check") {
      kind = "check";
    } else if (label == "Call") {
      kind = "call";
      // A call stores the chips added, a raise the seat's whole commitment: going from 2 to 6 is 4
      // for a call and 6 for a raise.
      amount = std::int64_t{after} - before;
    } else {
      kind = after >= source.stack ? "allin" : "raise";
      amount = after;
    }
    w.begin_object();
    w.key("amount");
    w.i64(amount);
    w.key("kind");
    w.string(kind);
    w.key("next");
    book_point(w, node.children[i], source, decisions, total);
    w.end_object();
  }
  w.end_array();
  w.key("seat");
  w.u64(node.seat);
  w.end_object();
}

Status write_book(int fd, const BookSource& source) {
  const Classes& classes = *source.classes;
  const std::uint64_t count = classes.class_size.size();
  std::vector<std::uint32_t> decisions;
  std::uint64_t total = 0;
  std::string tree;
  {
    json::Writer w(tree);
    w.begin_object();
    w.key("classes");
    w.u64(count);
    w.key("decisions");
    // The count is known only after the walk: write the root first.
    std::string root;
    json::Writer rw(root);
    book_point(rw, 0, source, decisions, total);
    w.u64(decisions.size());
    w.key("players");
    w.i64(source.players);
    w.key("root");
    w.raw(root);
    w.end_object();
  }
  Writer out(fd);
  if (Status st = out.u32(static_cast<std::uint32_t>(tree.size())); !st) return st;
  if (Status st = out.write(tree.data(), tree.size()); !st) return st;
  for (std::uint64_t c = 0; c < count; ++c) {
    const Hand4& hand = classes.hands[classes.first[c]];
    const std::uint8_t record[5] = {hand[0], hand[1], hand[2], hand[3],
                                    static_cast<std::uint8_t>(classes.class_size[c])};
    if (Status st = out.write(record); !st) return st;
  }
  // One decision's strategy at a time: A x C f32 is the only large buffer.
  std::vector<std::uint8_t> block;
  for (const std::uint32_t d : decisions) {
    const std::vector<float> strategy = source.strategy(d);
    // The action count comes from the strategy itself; zero classes skip the division.
    const std::uint64_t actions = count ? strategy.size() / count : 0;
    block.resize(strategy.size() * 2);
    std::size_t at = 0;
    for (std::uint64_t c = 0; c < count; ++c)
      for (std::uint64_t a = 0; a < actions; ++a) {
        // Input runs action by action, the file class by class, so with 100 classes action 1 of
        // class 2 is read from entry 102.
        const std::uint16_t v = f32_to_share(strategy[a * count + c]);
        block[at++] = static_cast<std::uint8_t>(v);
        block[at++] = static_cast<std::uint8_t>(v >> 8);
      }
    if (Status st = out.write(block); !st) return st;
  }
  // Length of all that came before: a 1000-byte tree, 100 classes and 500 shares give 4 + 1000 +
  // 500 + 1000 = 2504. It holds only if each strategy has the size the tree counted.
  if (Status st = out.u64(4 + tree.size() + 5 * count + 2 * total); !st) return st;
  if (Status st = out.write(kBookTag, 8); !st) return st;
  return out.flush();
}

BookSource multi_book_source(const multiway::Game& game, std::int32_t stack, const Classes& classes,
                             std::function<std::vector<float>(std::uint32_t)> strategy) {
  BookSource source;
  source.players = game.players;
  source.stack = stack;
  source.classes = &classes;
  source.strategy = std::move(strategy);
  // The game is captured by reference and the classes are kept as a pointer, so both must outlive
  // the source.
  source.node = [&game](std::uint32_t n) {
    const multiway::GameNode& g = game.nodes[n];
    BookNode b;
    b.preflop_decision = g.kind == multiway::GameKind::kDecision && g.street == 0;
    b.folded_out = g.kind == multiway::GameKind::kFold;
    b.seat = g.player;
    b.commit = g.commit;
    if (b.preflop_decision) {
      for (std::size_t i = 0; i < g.moves.size(); ++i) b.labels.push_back(multiway::label(g, i));
      b.children = g.children;
    }
    return b;
  };
  return source;
}

Status write_multi_book(int fd, const multiway::Game& game, std::int32_t stack, const Classes& classes,
                        std::function<std::vector<float>(std::uint32_t)> strategy) {
  return write_book(fd, multi_book_source(game, stack, classes, std::move(strategy)));
}

}  // namespace plo::preflop::saved
