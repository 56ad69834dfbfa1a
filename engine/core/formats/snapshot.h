#pragma once
// Saved solves: the byte form of a heads-up game's solver state ("PLOS"),
// read back into a game built anew from the same spot.
//
// Reading runs in two passes. The first walks the whole byte string and
// checks every count, fit, length and value without writing anything into
// the game; it only builds the small records the game will take over (hand
// lock flags, pins, aims). The second copies the bodies in place. So a
// refused restore leaves the game exactly as it was, without ever holding a
// second copy of the stores.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/solver/store.h"

namespace plo::snapshot {

inline constexpr std::uint32_t kVersion = 7;
// Bit 0 of the kind byte: compact. Bit 1: the game solved twin cards on
// their own (its suit swaps were dropped), so the restored game must too.
inline constexpr std::uint8_t kCompactBit = 1;
inline constexpr std::uint8_t kNoTwinsBit = 2;
// Bytes of the header before the deck.
inline constexpr std::size_t kHeaderBytes = 108;
inline constexpr std::uint32_t kMaxPinFlags = 1u << 20;

inline constexpr const char* kCutShort = "The saved solve is cut short.";
inline constexpr const char* kNotSnapshot = "This is not a saved solve.";
inline constexpr const char* kNewer = "The saved solve comes from a newer version of the solver.";
inline constexpr const char* kDamaged = "The saved solve is damaged.";
inline constexpr const char* kHoldsMore =
    "The saved solve does not fit this spot: it holds more than the spot has room for.";
inline constexpr const char* kTooLarge = "This solve is too large to save.";
// A snapshot passed on as it is made whose receiver took no more of it.
inline constexpr const char* kNotPassedOn = "The solve's bytes could not be passed on as they were made.";

// The fit sentence for one part of the spot ("the first range", ...).
std::string differs(std::string_view part);

// Compact shares of a store body of `actions` x `rows` blocks: per row each
// action's value over the row's total, times 65,535, rounded half away from
// zero; a row whose total is not above 0 stays zero, as does a trailing
// incomplete block. `shares_into` writes into `out` (the values' length).
std::vector<std::uint16_t> shares(std::span<const float> values, std::uint64_t actions, std::uint64_t rows);
void shares_into(std::span<const float> values, std::uint64_t actions, std::uint64_t rows,
                 std::span<std::uint16_t> out);

// The read cursor over a snapshot's bytes.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes, std::size_t pos = 16) : bytes_(bytes), pos_(pos) {}

  // The next u32 or u64, or the cut-short sentence.
  template <class T>
  Result<T> one() {
    if (remaining() < sizeof(T)) return fail(kCutShort);
    T v;
    std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  // Fills `out` with the next out.size() elements.
  template <class T>
  Status take(std::span<T> out) {
    const std::size_t at = pos_;
    if (auto s = skip(out.size(), sizeof(T)); !s) return s;
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + at, out.size() * sizeof(T));
    return ok();
  }
  // Passes over `count` elements of `size` bytes (a length overflow counts
  // as too few bytes).
  Status skip(std::uint64_t count, std::size_t size) {
    if (count > remaining() / size) return fail(kCutShort);
    pos_ += count * size;
    return ok();
  }
  // A u32 that must equal `expected`, else the fit sentence for `part`.
  Status expect(std::uint64_t expected, std::string_view part);

  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_;
};

// What the validating pass found for one store: where its arrays lie in the
// bytes, and the records the store takes over when the restore goes ahead.
struct StorePlan {
  Store* store = nullptr;
  bool locked = false;
  std::vector<std::uint8_t> row_locks;
  std::uint64_t locked_rows = 0;
  std::size_t visits_at = 0;
  std::size_t body_at = 0;
  bool packed_body = false;  // resumable packed arrays
  std::vector<BoardPins> pins;
  std::optional<Aim> aim;
};

// Exact byte length of `Store::save` for a chain.
std::uint64_t saved_bytes(const Store& store, bool compact);

}  // namespace plo::snapshot
