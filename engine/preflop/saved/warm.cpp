#include "preflop/saved/warm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace plo::preflop::saved {
namespace {

constexpr std::uint64_t kChunk = 4096;
constexpr std::uint64_t kChunkSeed = 0x6a09e667f3bcc908ULL;

enum class Stored : std::uint8_t { f32, half, code };

std::uint64_t width_of(Stored s) { return s == Stored::f32 ? 4 : s == Stored::half ? 2 : 1; }

float decode(Stored s, const std::uint8_t* p, float scale) {
  switch (s) {
    case Stored::f32: {
      std::uint32_t u;
      std::memcpy(&u, p, 4);
      return std::bit_cast<float>(u);
    }
    case Stored::half: {
      std::uint16_t u;
      std::memcpy(&u, p, 2);
      return half_value(u);
    }
    case Stored::code:
      break;
  }
  const float v = code_magnitude(*p & 0x7Fu) * scale;
  return (*p & 0x80) ? -v : v;
}

// Entries [begin, end) of the table, stored as `kind` from the reader's
// position on, in pieces of at most 64 MiB of stored bytes read through
// `buffer` (taken before the first range, so a want of memory comes before
// the table is touched).
Status warm_range(Reader& r, Shared& table, Stored kind, std::uint64_t begin, std::uint64_t end, float weight,
                  float scale, std::vector<std::uint8_t>& buffer) {
  if (begin >= end) return ok();
  const std::uint64_t width = width_of(kind);
  const std::uint64_t per_piece = kPieceBytes / width;  // a multiple of kChunk
  for (std::uint64_t first = begin; first < end; first += per_piece) {
    const std::uint64_t count = std::min(per_piece, end - first);
    if (Status st = r.read(std::span(buffer.data(), count * width)); !st) return st;
    // Each chunk has its own generator fixed by its first index, so the
    // stored values do not depend on the thread count or the scheduling.
    const std::uint64_t chunks = (count + kChunk - 1) / kChunk;
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, chunks, 1), [&](const tbb::blocked_range<std::uint64_t>& b) {
      for (std::uint64_t k = b.begin(); k != b.end(); ++k) {
        const std::uint64_t lo = k * kChunk, hi = std::min(count, lo + kChunk);
        std::uint64_t g = (first + lo) ^ kChunkSeed;
        for (std::uint64_t j = lo; j < hi; ++j) {
          const float v = decode(kind, buffer.data() + j * width, scale) * weight;
          if (v == 0.0f) continue;
          table.set(first + j, v, g);
        }
      }
    });
  }
  return ok();
}

Result<std::uint32_t> finish(Result<std::uint32_t> m, std::uint32_t* warm) {
  if (m) *warm = *m;
  return m;
}

}  // namespace

std::uint32_t saved_effort(std::uint32_t iteration, std::uint32_t warm) {
  const std::uint64_t e = std::uint64_t{iteration} + warm;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(e, 0xFFFFFFFFu));
}

WarmWeight warm_weight(std::uint32_t effort) {
  WarmWeight w;
  w.kept = std::min(effort, kWarmKept);
  if (effort <= kWarmKept) return w;
  const double m = w.kept, e = effort;
  w.weight = static_cast<float>((m * (m + 1) / 2) / (e * (e + 1) / 2));
  return w;
}

Result<std::uint32_t> read_warm(Reader& r, Shared& table, Precision saved, std::uint64_t entries,
                                std::uint64_t split, std::uint32_t effort) {
  if (effort == 0) return std::uint32_t{0};
  PLO_CHECK(entries == table.size());
  const WarmWeight w = warm_weight(effort);
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(entries * 4, kPieceBytes));
  if (saved != Precision::compact) {
    const Stored kind = saved == Precision::full ? Stored::f32 : Stored::half;
    if (Status st = warm_range(r, table, kind, 0, entries, w.weight, 1.0f, buffer); !st) return fail(st.error());
    return w.kept;
  }
  // The power follows the codes; it is needed before the first code.
  const std::uint64_t half = std::min(split, entries);
  std::uint8_t bytes[4];
  if (Status st = r.read_at(r.position() + 2 * half + (entries - half), bytes); !st) return fail(st.error());
  const auto power = static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                               std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
  const float scale = std::ldexp(1.0f, std::clamp(power, 0, 1 << 16));
  if (Status st = warm_range(r, table, Stored::half, 0, half, w.weight, 1.0f, buffer); !st) return fail(st.error());
  if (Status st = warm_range(r, table, Stored::code, half, entries, w.weight, scale, buffer); !st)
    return fail(st.error());
  return w.kept;
}

namespace {

// The checks and the transfer both kinds share once the header is read:
// every count is compared with the new table and with the file's length
// before a byte of the table is read, so a forged header cannot write past
// the table.
template <class H, class P, class Config>
Result<std::uint32_t> warm_from(Reader& r, const H& h, const P& solver, ShapeOf<Config> shape_of,
                                std::optional<std::uint64_t> split) {
  Result<std::uint64_t> shape = h.shape(shape_of);
  if (!shape) return fail(shape.error());
  if (*shape != solver.shape) return fail(kOtherLayout);
  if (h.entries != solver.regrets->size()) return invalid();
  const Precision saved = h.config.precision;
  if (saved == Precision::compact && (!split || *split != solver.sums->size())) return invalid();
  if (Status st = skip_marks(r); !st) return fail(st.error());
  const std::uint64_t bytes = stored_bytes(saved == Precision::full      ? Shared::Form::full
                                           : saved == Precision::compact ? Shared::Form::compact
                                                                         : Shared::Form::half,
                                           h.entries, split.value_or(0));
  if (r.left() < bytes) return invalid();
  return finish(read_warm(r, *solver.regrets, saved, h.entries, split.value_or(0), saved_effort(h.iteration, h.warm)),
                solver.warm);
}

}  // namespace

Result<std::uint32_t> warm_sampled(const HeadsUpParts& solver, const std::string& path,
                                   ShapeOf<SampledConfig> shape_of) {
  Result<OpenFile> f = open_reader(path);
  if (!f) return fail(f.error());
  Result<Header> h = read_header(f->reader);
  if (!h) return fail(h.error());
  // A heads-up table is never compact; such a file is damaged.
  if (h->config.precision == Precision::compact || h->tables == Precision::compact) return invalid();
  return warm_from(f->reader, *h, solver, shape_of, std::nullopt);
}

Result<std::uint32_t> warm_multi(const MultiParts& solver, const std::string& path,
                                 ShapeOf<multi::MultiConfig> shape_of) {
  Result<OpenFile> f = open_reader(path);
  if (!f) return fail(f.error());
  Result<MultiHeader> h = read_multi_header(f->reader);
  if (!h) return fail(h.error());
  return warm_from(f->reader, *h, solver, shape_of, std::optional<std::uint64_t>(h->sum_entries));
}

}  // namespace plo::preflop::saved
