/*
 * Writes a game's state as a flat run of bytes, with each field that came later behind a version
 * test. encode_version puts the header, running sums and deck first, then the store chains, the
 * statistics and the profiles; put_store follows next, so a chain lies together. The order of the
 * calls is the format: no tags or offsets are written, and moving one put shifts everything after
 * it.
 */
#include "snapshot_encoder.h"

#include <cstring>

#include "core/formats/snapshot.h"

namespace plo::testing {
namespace {

// Copies the value as it lies in memory, so the width written is that of T and the byte order is
// the machine's. Counts are cast to std::uint32_t by the callers for this reason: a 64-bit size
// would take 8 bytes instead of 4.
template <class T>
void put(std::vector<std::uint8_t>& out, T v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

// Any array the stores keep (plain vectors and the fresh-page vectors alike).
template <class Array>
void put_all(std::vector<std::uint8_t>& out, const Array& v) {
  for (const auto& x : v) put(out, x);
}

void put_scaled(std::vector<std::uint8_t>& out, const std::vector<float>& v, float divide) {
  for (float x : v) put(out, divide != 1.0f ? x / divide : x);
}

void put_sums(std::vector<std::uint8_t>& out, const Sums& s, float divide) {
  for (const std::vector<float>* v : {&s.value[0], &s.reach[0], &s.value[1], &s.reach[1], &s.action})
    put_scaled(out, *v, divide);
}

void put_store(std::vector<std::uint8_t>& out, const Store& s, std::uint32_t version, bool compact) {
  put(out, static_cast<std::uint32_t>(s.entries()));
  put(out, static_cast<std::uint32_t>(s.visits.size()));
  if (version >= 2) put<std::uint32_t>(out, s.locked ? 1 : 0);
  if (version >= 3) {
    put(out, static_cast<std::uint32_t>(s.row_locks.size()));
    put_all(out, s.row_locks);
  }
  put_all(out, s.visits);
  // Scratch for one block. The read_block calls deliver floats even when the store is packed,
  // which the versions before 5 need.
  std::vector<float> block(s.block_len);
  // Compact keeps the average sums as 16-bit shares and drops the regrets, so no form word is
  // needed to tell two bodies apart.
  if (compact) {
    for (std::uint64_t b = 0; b < s.blocks; ++b) {
      s.read_block_sums(b, block);
      put_all(out, snapshot::shares(block, s.actions, s.rows));
    }
  } else if (s.is_packed() && version >= 5) {
    // Form 1 is the packed arrays as they are, form 0 below is floats. Before version 5 there is
    // no form word and a packed store is written out as floats.
    put<std::uint32_t>(out, 1);
    put_all(out, s.packed->scales);
    put_all(out, s.packed->regrets16);
    put_all(out, s.packed->sums16);
  } else {
    if (version >= 5) put<std::uint32_t>(out, 0);
    for (std::uint64_t b = 0; b < s.blocks; ++b) {
      s.read_block_regrets(b, block);
      put_all(out, block);
    }
    for (std::uint64_t b = 0; b < s.blocks; ++b) {
      s.read_block_sums(b, block);
      put_all(out, block);
    }
  }
  if (version >= 6) {
    put(out, static_cast<std::uint32_t>(s.pins.size()));
    for (const BoardPins& p : s.pins) {
      put(out, p.key);
      put(out, static_cast<std::uint32_t>(p.flags.size()));
      put_all(out, p.flags);
      put_all(out, p.rows);
    }
  }
  if (version >= 7) {
    // Form 0 is no aim, 1 an aim without a base, 2 an aim with one. The base goes last, so the
    // three arrays before it lie at the same places in both forms.
    if (!s.aim) {
      put<std::uint32_t>(out, 0);
    } else {
      put<std::uint32_t>(out, s.aim->base ? 2 : 1);
      put_all(out, s.aim->targets);
      put_all(out, s.aim->offsets);
      put_all(out, s.aim->measured);
      if (s.aim->base) put_all(out, *s.aim->base);
    }
  }
  // Nothing in the bytes announces a further store; a reader has to know the length of the chain
  // from its own game.
  if (s.next) put_store(out, *s.next, version, compact);
}

}  // namespace

std::vector<std::uint8_t> encode_version(const Game& game, std::uint32_t version, bool compact) {
  std::vector<std::uint8_t> out = {'P', 'L', 'O', 'S'};
  put(out, version);
  put<std::uint32_t>(out, compact ? 1 : 0);
  put(out, game.iteration);
  put(out, static_cast<std::uint32_t>(game.ranges[0].size()));
  put(out, static_cast<std::uint32_t>(game.ranges[1].size()));
  put(out, static_cast<std::uint32_t>(game.tree.nodes.size()));
  put(out, static_cast<std::uint32_t>(game.deck_pos));
  put(out, static_cast<std::uint32_t>(game.deck.size()));
  put(out, game.rng);
  // After 5 iterations t is 25 and a sum of 50 is written as 2 in the old layouts. At iteration 0
  // the sums go out undivided, which avoids 0 / 0.
  const double t = static_cast<double>(game.iteration) * game.iteration;
  const bool old = version < 4;
  for (int i = 0; i < 3; ++i) put(out, old && t > 0 ? game.sample_sums[i] / t : game.sample_sums[i]);
  if (!old)
    for (int i = 3; i < 8; ++i) put(out, game.sample_sums[i]);
  put_all(out, game.deck);
  for (const auto& s : game.stores)
    if (s) put_store(out, *s, version, compact);
  const float divide = old && t > 0 ? static_cast<float>(t) : 1.0f;
  for (const auto& st : game.stats) {
    if (!st) continue;
    put_sums(out, st->all, divide);
    // Exists from version 4 on, when the sums were no longer divided, hence the fixed 1.
    if (!old) put_sums(out, st->fifteenth, 1.0f);
  }
  if (version >= 7)
    for (const ProfileSlot& p : game.profiles) {
      // A slot that is off takes 4 bytes, one that is on 24: the flag and five floats.
      put<std::uint32_t>(out, p.on ? 1 : 0);
      if (p.on)
        for (float x : {p.profile.fold, p.profile.raise, p.profile.bet, p.profile.bet_min, p.profile.raise_min})
          put(out, x);
    }
  return out;
}

}  // namespace plo::testing
