#pragma once
// The book that closes every preflop saved solve: the preflop betting tree as
// JSON, the class table, and every preflop decision's average strategy in 16
// bits per class and action, so a reader without a solver can walk the tree
// from the end of the file. The engine writes it and never reads it back.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "preflop/classes.h"
#include "preflop/multiway.h"

namespace plo::preflop::saved {

inline constexpr char kBookTag[9] = "QVPFBOOK";

// One node of a solver's tree as the book sees it.
struct BookNode {
  bool preflop_decision = false;
  bool folded_out = false;  // the hand ended with one player left
  std::uint8_t seat = 0;
  std::array<std::int32_t, 6> commit{};
  std::vector<std::string> labels;      // "Fold", "Check", "Call", "Raise ..."
  std::vector<std::uint32_t> children;  // one per action at a decision
};

// What a book needs of a solver: its tree node by node, the configured stack,
// the class table and each preflop decision's average strategy (A x C f32,
// action-major).
struct BookSource {
  int players = 2;
  std::int32_t stack = 0;
  const Classes* classes = nullptr;
  std::function<BookNode(std::uint32_t)> node;
  std::function<std::vector<float>(std::uint32_t)> strategy;
};

// Writes the node object of `n` and everything below it; each preflop
// decision is appended to `decisions` and its "at" is the running total
// before it (advanced by actions x classes).
void book_point(json::Writer& w, std::uint32_t n, const BookSource& source, std::vector<std::uint32_t>& decisions,
                std::uint64_t& total);

// Appends the book at the file's current end.
Status write_book(int fd, const BookSource& source);

// A multi-player solve's game as a book source.
BookSource multi_book_source(const multiway::Game& game, std::int32_t stack, const Classes& classes,
                             std::function<std::vector<float>(std::uint32_t)> strategy);
Status write_multi_book(int fd, const multiway::Game& game, std::int32_t stack, const Classes& classes,
                        std::function<std::vector<float>(std::uint32_t)> strategy);
// The heads-up solver hands out its walk tree the same way.
inline Status write_sampled_book(int fd, const BookSource& source) { return write_book(fd, source); }

}  // namespace plo::preflop::saved
