// Our DEFLATE decoder (table-driven and bitwise reference) beside zlib's
// inflate on the same buffers, in MB/s of output: a synthetic strategy stream
// of a save (about 64 MB), a range entry, and text packed at levels 6 and 9.
//
// inflate_bench [REPEATS]   (best of REPEATS runs; the reference runs once)
//
// "Fresh memory": every decoder writes into newly allocated memory, as an
// import does; page faults count (slow on virtual machines). "Warm": zlib
// writes into a buffer it used before, and ours into a recycled block.

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/formats/monker/zip.h"

// Large blocks freed by the bench are kept and handed out again while
// `recycle` is on, so that a decoder's output can land in memory that is
// already paged in: the warm measure of our decoders beside zlib's warm one.
namespace recycling {
bool on = false;
struct Block {
  void* p;
  std::size_t n;
};
Block kept[8];
int count = 0;
constexpr std::size_t kLarge = 1u << 20;
constexpr std::size_t kHeader = 64;
}  // namespace recycling

void* operator new(std::size_t n) {
  using namespace recycling;
  if (on && n >= kLarge)
    for (int i = 0; i < count; ++i)
      if (kept[i].n >= n) {
        void* p = kept[i].p;
        kept[i] = kept[--count];
        return static_cast<char*>(p) + kHeader;
      }
  char* p = static_cast<char*>(std::malloc(n + kHeader));
  if (!p) throw std::bad_alloc();
  std::memcpy(p, &n, sizeof n);
  return p + kHeader;
}
void operator delete(void* q) noexcept {
  using namespace recycling;
  if (!q) return;
  char* p = static_cast<char*>(q) - kHeader;
  std::size_t n;
  std::memcpy(&n, p, sizeof n);
  if (on && n >= kLarge && count < 8) {
    kept[count++] = {p, n};
    return;
  }
  std::free(p);
}
void operator delete(void* q, std::size_t) noexcept { operator delete(q); }

namespace {

using plo::monker::Bytes;
using Clock = std::chrono::steady_clock;

Bytes deflate_raw(const Bytes& data, int level) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&s, data.size()));
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Into fresh memory, as every decoder of an import writes, or into a buffer
// used before (warm: no page faults, which are slow on virtual machines).
bool zlib_inflate(const Bytes& in, std::size_t size, std::uint8_t* warm = nullptr) {
  const std::unique_ptr<std::uint8_t[]> fresh(warm ? nullptr : new std::uint8_t[size]);
  std::uint8_t* const out = warm ? warm : fresh.get();
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out;
  s.avail_out = static_cast<uInt>(size);
  const int r = inflate(&s, Z_FINISH);
  inflateEnd(&s);
  return r == Z_STREAM_END && s.total_out == size;
}

// Rows of strategy bytes as a save holds them: per hand a few columns of
// frequencies from -100 to 100, most hands playing one action purely.
Bytes strategy_stream(std::size_t size, std::mt19937& rng) {
  Bytes s = {0xAC, 0xED, 0x00, 0x05, 0x77, 0x00};
  std::uniform_int_distribution<int> mixed(-100, 100), pick(0, 9);
  while (s.size() < size) {
    const std::size_t columns = 2 + rng() % 3, rows = 2000 + rng() % 20000;
    s.insert(s.end(), {0x75, 0x71, 0x00, 0x7E, 0x00, 0x00});
    const std::size_t n = rows * columns;
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
    for (std::size_t r = 0; r < rows; ++r) {
      const int kind = pick(rng);
      const std::size_t pure = rng() % columns;
      for (std::size_t c = 0; c < columns; ++c) {
        int v = kind < 6 ? (c == pure ? 100 : -100) : mixed(rng);
        s.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v)));
      }
    }
  }
  s.resize(size);
  return s;
}

// 270,725 big-endian weights: a third of the hands in, some of them partly.
Bytes range_entry(std::mt19937& rng) {
  Bytes b;
  std::uniform_real_distribution<double> part(0.0, 1.0);
  for (int j = 0; j < 270725; ++j) {
    const unsigned kind = rng() % 6;
    const double w = kind < 4 ? 0.0 : kind == 4 ? 1.0 : part(rng);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(w);
    for (int k = 7; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
  }
  return b;
}

Bytes text(std::size_t size, std::mt19937& rng) {
  static const char* words[] = {"the",   "turn",  "river", "flop",   "check", "bet",    "raise", "call",
                                "fold",  "pot",   "stack", "hand",   "range", "value", "bluff", "equity",
                                "nuts",  "draw",  "pair",  "flush",  "a",     "of",    "and",   "to",
                                "solver", "plays", "with", "against", "every", "card",  "suit",  "board"};
  std::string t;
  std::geometric_distribution<int> skew(0.12);
  while (t.size() < size) {
    t += words[std::min(skew(rng), 31)];
    t += rng() % 12 == 0 ? ".\n" : " ";
  }
  t.resize(size);
  return Bytes(t.begin(), t.end());
}

template <class F>
double best_seconds(int repeats, F&& f) {
  double best = 1e9;
  for (int r = 0; r < repeats; ++r) {
    const auto t = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
  }
  return best;
}

void run(const char* name, const Bytes& data, int level, int repeats) {
  const Bytes packed = deflate_raw(data, level);
  const double mb = static_cast<double>(data.size()) / 1e6;
  const double z = best_seconds(repeats, [&] {
    if (!zlib_inflate(packed, data.size())) std::abort();
  });
  Bytes warm(data.size());
  const double zw = best_seconds(repeats, [&] {
    if (!zlib_inflate(packed, data.size(), warm.data())) std::abort();
  });
  const double fast = best_seconds(repeats, [&] {
    auto r = plo::monker::inflate(packed, data.size(), std::uint64_t{1} << 32);
    if (!r || *r != data) std::abort();
  });
  recycling::on = true;
  const double fast_warm = best_seconds(repeats + 1, [&] {
    auto r = plo::monker::inflate(packed, data.size(), std::uint64_t{1} << 32);
    if (!r || r->size() != data.size()) std::abort();
  });
  recycling::on = false;
  const double reference = best_seconds(1, [&] {
    auto r = plo::monker::inflate_reference(packed, data.size(), std::uint64_t{1} << 32);
    if (!r || *r != data) std::abort();
  });
  std::printf("%-16s level %d  %5.1f MB -> %5.1f MB | fresh memory: zlib %6.1f, fast %6.1f MB/s (%.2fx) | "
              "warm: zlib %6.1f, fast %6.1f MB/s (%.2fx) | reference %6.1f MB/s\n",
              name, level, static_cast<double>(packed.size()) / 1e6, mb, mb / z, mb / fast, z / fast, mb / zw,
              mb / fast_warm, zw / fast_warm, mb / reference);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::mt19937 rng(20);
  const Bytes strategy = strategy_stream(64u << 20, rng);
  const Bytes range = range_entry(rng);
  const Bytes words = text(16u << 20, rng);
  run("strategy stream", strategy, 6, repeats);
  run("range entry", range, 6, repeats);
  run("text", words, 6, repeats);
  run("text", words, 9, repeats);
  return 0;
}
