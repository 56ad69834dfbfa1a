#pragma once
// Runs the real engine program on a given standard input and collects what
// it writes, for tests of the framing and exit codes.

#include <cstdint>
#include <string>
#include <vector>

namespace engine::testing {

struct EngineRun {
  int exit_code = -1;
  std::vector<std::uint8_t> out;
  std::string err;
  // The process's peak resident size (kernel's maxrss, KiB); it counts the
  // test's own pages the child held between fork and exec.
  std::uint64_t peak_rss_kib = 0;
};

// `address_space_cap` (bytes, 0 for none) caps the engine's address space as
// `prlimit --as` does.
EngineRun run_engine(const std::vector<std::uint8_t>& input, std::uint64_t address_space_cap = 0);

// Frames a request: op, arg, payload length, payload.
void add_request(std::vector<std::uint8_t>& input, std::uint32_t op, std::uint32_t arg,
                 const std::vector<std::uint8_t>& payload = {});

struct Frame {
  std::int64_t code;
  std::vector<std::uint8_t> bytes;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Splits the answer stream into frames; fails the test on a torn frame.
std::vector<Frame> frames(const std::vector<std::uint8_t>& out);

// The length-prefixed blocks of a view answer (JSON, reach x2, mass x2, ev x2,
// score x2, strategy, action values, locked hands); fails the test unless
// they fill the answer.
std::vector<std::vector<std::uint8_t>> blocks(const Frame& f);

std::vector<std::uint8_t> u32_bytes(std::uint32_t v);

// Spots several tests share. A river with three decisions (the first player
// bets or checks, the second folds or calls a bet), and a small flop solved
// with hand abstraction.
inline const std::string kRiverSpot =
    R"({"board":"Kc Js 9h 7d 2c","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h","KdKs8c8h"],)"
    R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{},{},{}]]})";
inline const std::string kAbstractedFlopSpot =
    R"({"board":"Qs 8d 3c","pot":10,"stack":20,"maxRaises":1,)"
    R"("ranges":["AsKsQdJd 9h9c7h6c KhKdTc9s AhQh8s8c","JhTh9d8h QcJcTdTs 7s7c5d4d AdAc3d3h"],)"
    R"("sizes":[[{"bet":[75]},{"bet":[75]},{"bet":[75]}],[{"bet":[75]},{"bet":[75]},{"bet":[75]}]],)"
    R"("abstraction":{"buckets":3,"boards":4}})";

// A payload of text bytes.
std::vector<std::uint8_t> text(const std::string& s);
// A path payload: u32 count, then the signed steps.
std::vector<std::uint8_t> path(const std::vector<std::int32_t>& steps);
// The path step that deals the card named `name` ("Kc").
std::int32_t card(const char* name);

// Xorshift64 for reproducible random requests.
struct XorShift {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

}  // namespace engine::testing
