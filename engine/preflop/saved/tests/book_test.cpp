/*
 * Checks the multi-player book by writing it to a scratch file and parsing it back from its end.
 * written_book cuts the bytes into the JSON tree, the class table and the frequencies, and both
 * tests walk the tree recursively from its root. The first test compares each decision's position
 * with a running total and samples its frequencies. The second follows the acting seat and
 * compares each move's kind and amount with the commitments before and after it.
 */
#include "preflop/saved/book.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "core/json.h"
#include "fake_solve.h"

namespace plo::preflop::saved {
namespace {

// Built on first use and then shared by both tests, which only read it.
const Classes& classes() {
  static const Classes c = Classes::build();
  return c;
}

// One raise size, at most two raises and no postflop play. The result is checked before it is
// moved from, as a failed one holds no game.
multiway::Game game(int players, std::int32_t stack) {
  TreeConfig tree;
  tree.stack = stack;
  tree.raises = {100.0};
  tree.max_raises = 2;
  PostflopConfig post;
  post.enabled = false;
  Result<multiway::Game> g = multiway::Game::build(tree, post, players, false);
  PLO_CHECK(g.ok());
  return std::move(*g);
}

// `offset` is where the book starts in the file. `stored_length` covers the fields in `bytes`, not
// the 16 bytes that close the file.
struct Book {
  std::uint64_t offset = 0;
  std::string bytes;  // fields 1 to 4
  json::Value tree;
  std::string classes_field;
  std::string frequencies;
  std::uint64_t stored_length = 0;
};

// Writes the book after a few leading bytes and reads it from the end of the
// file, as the page does.
Book written_book(const multiway::Game& g, std::int32_t stack,
                  const std::function<std::vector<float>(std::uint32_t)>& strategy) {
  testing::Scratch dir;
  const std::string path = dir.path("book");
  {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // Seven bytes in front make the book start away from 0, so a writer that assumed an empty file
    // would be noticed.
    EXPECT_TRUE(write_all(fd.get(), std::span(reinterpret_cast<const std::uint8_t*>("leading"), 7)).ok());
    EXPECT_TRUE(write_multi_book(fd.get(), g, stack, classes(), strategy).ok());
  }
  const std::string file = testing::file_bytes(path);
  Book b;
  EXPECT_EQ(file.substr(file.size() - 8), "QVPFBOOK");
  std::memcpy(&b.stored_length, file.data() + file.size() - 16, 8);
  // The file ends with an 8-byte length and the 8-byte tag. With L bytes of fields the file has 7
  // + L + 16 bytes, which gives an offset of 7.
  b.offset = file.size() - 16 - b.stored_length;
  b.bytes = file.substr(b.offset, b.stored_length);
  std::uint32_t j = 0;
  std::memcpy(&j, b.bytes.data(), 4);
  // The JSON follows its own 4-byte length, and the class table of 5 bytes per class follows the
  // JSON.
  Result<json::Value> tree = json::parse(b.bytes.substr(4, j));
  EXPECT_TRUE(tree.ok());
  b.tree = *tree;
  b.classes_field = b.bytes.substr(4 + j, 5 * kClassCount);
  b.frequencies = b.bytes.substr(4 + j + 5 * kClassCount);
  return b;
}

// A missing key records a failure and yields a static empty value, so the returned reference stays
// valid and the test carries on.
const json::Value& member(const json::Value& object, std::string_view key) {
  for (const json::Member& m : object.members)
    if (m.key == key) return m.value;
  ADD_FAILURE() << "no key " << key;
  static const json::Value none;
  return none;
}

// Keeps the stored order, so comparing with a list checks the order of the keys as well as their
// names.
std::vector<std::string> keys(const json::Value& object) {
  std::vector<std::string> out;
  for (const json::Member& m : object.members) out.push_back(m.key);
  return out;
}

// `at` counts 16-bit values, not bytes, hence the doubling.
std::uint16_t frequency(const Book& b, std::uint64_t at) {
  std::uint16_t v;
  std::memcpy(&v, b.frequencies.data() + 2 * at, 2);
  return v;
}

// Uniform play, except that class 0 always takes the first action.
std::vector<float> uniform_but_first(const multiway::Game& g, std::uint32_t node) {
  // The strategy is grouped by action: class c of action a is at a * kClassCount + c. With three
  // actions class 0 gets 1, 0, 0 and every other class a third each.
  const std::size_t actions = g.nodes[node].moves.size();
  std::vector<float> s(actions * kClassCount, 1.0f / static_cast<float>(actions));
  for (std::size_t a = 0; a < actions; ++a) s[a * kClassCount] = a == 0 ? 1.0f : 0.0f;
  return s;
}

TEST(Book, LayoutClassTableAndFrequencies) {
  const multiway::Game g = game(4, 10000);
  const Book b = written_book(g, 10000, [&](std::uint32_t n) { return uniform_but_first(g, n); });
  EXPECT_EQ(b.offset, 7u);
  EXPECT_EQ(keys(b.tree), (std::vector<std::string>{"classes", "decisions", "players", "root"}));
  EXPECT_EQ(member(b.tree, "classes").number, kClassCount);
  EXPECT_EQ(member(b.tree, "players").number, 4);
  // 16432 classes of 5 bytes each.
  EXPECT_EQ(b.classes_field.size(), 82160u);
  // The explicit length is needed because the record starts with a zero byte, which would
  // otherwise end the literal at once.
  EXPECT_EQ(b.classes_field.substr(0, 5), std::string("\x00\x01\x02\x03\x01", 5));
  EXPECT_EQ(b.classes_field.substr(82155), std::string("\x30\x31\x32\x33\x01", 5));
  const json::Value& root = member(b.tree, "root");
  EXPECT_EQ(keys(root), (std::vector<std::string>{"at", "commit", "moves", "seat"}));
  EXPECT_EQ(member(root, "at").number, 0);
  EXPECT_EQ(member(root, "commit").items.size(), 4u);
  // Decisions are numbered depth-first; each block is actions x classes.
  std::uint64_t decisions = 0, total = 0;
  std::function<void(const json::Value&)> walk = [&](const json::Value& node) {
    // A node with two members is an end of the hand; decisions have four.
    if (node.members.size() == 2) {
      EXPECT_EQ(keys(node), (std::vector<std::string>{"commit", "flop"}));
      return;
    }
    EXPECT_EQ(member(node, "at").number, static_cast<double>(total));
    EXPECT_EQ(member(node, "commit").items.size(), 4u);
    const auto& moves = member(node, "moves").items;
    const std::uint64_t actions = moves.size();
    // Class 0 plays its first action always; a uniform class stores round(65535 / A).
    const std::uint64_t at = total;
    // The file is grouped by class, unlike the strategy handed to the writer: the value after
    // class 0's first action is class 0's second action.
    EXPECT_EQ(frequency(b, at), 65535);
    EXPECT_EQ(frequency(b, at + 1), 0);
    const std::uint16_t uniform = static_cast<std::uint16_t>(std::lround(65535.0 / static_cast<double>(actions)));
    // Class 500, second action. With three actions this is value 1501 of the block and holds
    // 21845.
    EXPECT_EQ(frequency(b, at + actions * 500 + 1), uniform);
    ++decisions;
    // Advanced before the recursion, so the first decision below starts right after this block.
    // After a three-action root that is 49296.
    total += actions * kClassCount;
    for (const json::Value& m : moves) {
      EXPECT_EQ(keys(m), (std::vector<std::string>{"amount", "kind", "next"}));
      walk(member(m, "next"));
    }
  };
  walk(root);
  EXPECT_EQ(member(b.tree, "decisions").number, static_cast<double>(decisions));
  EXPECT_EQ(b.frequencies.size(), 2 * total);
  std::uint32_t j = 0;
  std::memcpy(&j, b.bytes.data(), 4);
  EXPECT_EQ(b.stored_length, 4 + j + 82160 + 2 * total);
}

TEST(Book, MovesAreClassifiedByLabelAndStack) {
  // Three big blinds deep: a pot-sized raise soon reaches the stack.
  const std::int32_t stack = 500;
  const multiway::Game g = game(3, stack);
  const Book b = written_book(g, stack, [&](std::uint32_t n) { return uniform_but_first(g, n); });
  std::set<std::string> seen;
  std::function<void(const json::Value&, int)> walk = [&](const json::Value& node, int seat) {
    const auto& moves = member(node, "moves").items;
    for (const json::Value& m : moves) {
      const std::string kind = member(m, "kind").text;
      const double amount = member(m, "amount").number;
      const json::Value& next = member(m, "next");
      // What the acting seat has committed once the move is made, read from the node the move
      // leads to.
      const double after = member(next, "commit").items[static_cast<std::size_t>(seat)].number;
      seen.insert(kind);
      if (kind == "fold" || kind == "check") {
        EXPECT_EQ(amount, 0);
      }
      if (kind == "raise") {
        // Raises and all-ins give the seat's new total, while a call gives only what it adds.
        // Going from 100 to 350 is 350 for a raise but 250 for a call.
        EXPECT_EQ(amount, after);
        EXPECT_LT(after, stack);
      }
      if (kind == "allin") {
        EXPECT_EQ(amount, after);
        EXPECT_GE(after, stack);
      }
      if (kind == "call") {
        const double before = member(node, "commit").items[static_cast<std::size_t>(seat)].number;
        EXPECT_EQ(amount, after - before);
      }
      if (next.members.size() == 2) {
        // One player left after a fold ends without a flop; any other end reaches it.
        if (kind != "fold") {
          EXPECT_TRUE(member(next, "flop").boolean) << kind;
        }
      } else {
        walk(next, static_cast<int>(member(next, "seat").number));
      }
    }
  };
  const json::Value& root = member(b.tree, "root");
  walk(root, static_cast<int>(member(root, "seat").number));
  // Exact equality shows that every branch above was exercised and that no other kind appeared.
  EXPECT_EQ(seen, (std::set<std::string>{"fold", "check", "call", "raise", "allin"}));
  // Fold, fold from the first seat: the big blind wins without a flop.
  const json::Value* node = &root;
  // Relies on fold being the first move listed at both decisions.
  for (int i = 0; i < 2; ++i) node = &member(member(*node, "moves").items[0], "next");
  EXPECT_EQ(keys(*node), (std::vector<std::string>{"commit", "flop"}));
  EXPECT_FALSE(member(*node, "flop").boolean);
}

}  // namespace
}  // namespace plo::preflop::saved
