/*
 * Turns a running solve into one flat run of bytes and puts such bytes back into a game of the
 * same spot. Saving sizes the whole output first, then hands out a header, the decision stores in
 * windows filled in parallel, and a tail of statistics and profiles. Restoring makes a validating
 * walk that turns each store into a StorePlan of byte offsets and checked values, then gets its
 * memory, and only then copies. The size functions, the writers and the readers describe one
 * layout, so a change to a field has to be made in all of them, with a version test on the reading
 * side. A compact snapshot keeps 16-bit shares of the sums and no regrets, so a game restored from
 * it is not resumable.
 */
#include "core/formats/snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include <tbb/parallel_for.h>

#include "core/solver/fresh.h"
#include "core/solver/game.h"
#include "core/suit_swap.h"

namespace plo {

namespace snapshot {

std::string differs(std::string_view part) {
  return "The saved solve does not fit this spot: " + std::string(part) +
         " differs. It was saved from a different spot or an older version.";
}

// Turns each row's values into fractions of the row total, scaled to 0..65535. A block is laid out
// action by action, so one row's values lie `rows` apart. With values 1 and 3 the total is 4, and
// the codes are 16384 (from 16383.75) and 49151 (from 49151.25). `out` must be at least as long as
// `values`.
void shares_into(std::span<const float> values, std::uint64_t actions, std::uint64_t rows,
                 std::span<std::uint16_t> out) {
  std::fill(out.begin(), out.end(), std::uint16_t{0});
  if (actions == 0 || rows == 0) return;
  const std::uint64_t block_len = actions * rows;
  const std::uint64_t blocks = values.size() / block_len;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    const float* v = values.data() + b * block_len;
    std::uint16_t* o = out.data() + b * block_len;
    for (std::uint64_t r = 0; r < rows; ++r) {
      float total = -0.0f;
      for (std::uint64_t a = 0; a < actions; ++a) total += v[a * rows + r];
      // The negated test also skips a row whose total is NaN, so such a row keeps the zeros from
      // the fill, as an empty row does.
      if (!(total > 0.0f)) continue;
      for (std::uint64_t a = 0; a < actions; ++a) {
        const float x = std::round(v[a * rows + r] / total * 65535.0f);
        // The bounds are tested before the cast because converting NaN or an out-of-range float to
        // an integer is undefined. Values 3 and -1 total 2, giving 98302.5 and -32767.5 before
        // rounding, and are stored as 65535 and 0.
        o[a * rows + r] = !(x > 0.0f) ? 0 : x >= 65535.0f ? 65535 : static_cast<std::uint16_t>(x);
      }
    }
  }
}

std::vector<std::uint16_t> shares(std::span<const float> values, std::uint64_t actions, std::uint64_t rows) {
  std::vector<std::uint16_t> out(values.size());
  shares_into(values, actions, rows, out);
  return out;
}

Status Reader::expect(std::uint64_t expected, std::string_view part) {
  auto v = one<std::uint32_t>();
  if (!v) return fail(v.error());
  if (*v != expected) return fail(differs(part));
  return ok();
}

namespace {

// One form word, then three f32 arrays (targets, offsets, measured) with a value per block and
// action, and a fourth when there is a base. Two blocks of three actions take 4 + 12 * 6 = 76
// bytes, or 100 with a base.
std::uint64_t aim_bytes(const Store& s) {
  if (!s.aim) return 4;
  return 4 + (s.aim->base ? 16 : 12) * s.blocks * s.actions;
}

}  // namespace

// Has to agree with save_store byte for byte: snapshot_stream places each store by these sizes,
// and checks after writing that the store ended exactly where the next one begins.
std::uint64_t saved_bytes(const Store& store, bool compact) {
  std::uint64_t n = 0;
  for (const Store* s = &store; s != nullptr; s = s->next.get()) {
    // The 16 bytes are four 32-bit words: entry count, visit count, locked flag and row lock
    // count.
    n += 16 + s->row_locks.size() + 4 * s->visits.size();
    if (compact) {
      n += 2 * s->entries();
    } else if (s->is_packed()) {
      // A form tag, two f32 scales for each block and action, then a 16-bit regret and a 16-bit
      // sum for each entry.
      n += 4 + 8 * s->blocks * s->actions + 4 * s->entries();
    } else {
      n += 4 + 8 * s->entries();
    }
    n += 4;
    // Each pin has an 8-byte key and a 4-byte flag count ahead of its flags and rows.
    for (const BoardPins& p : s->pins) n += 12 + p.flags.size() + 4 * p.rows.size();
    n += aim_bytes(*s);
  }
  return n;
}

}  // namespace snapshot

namespace {

using snapshot::kCutShort;
using snapshot::kDamaged;
using snapshot::Reader;
using snapshot::StorePlan;

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Where a store's bytes go: appended to a vector, or written at a place
// already sized for them, so that stores can be written side by side.
struct Cursor {
  // Moves forward with each write and knows no end, so the space must have been sized beforehand;
  // the callers compare its final place with the expected one.
  std::uint8_t* at;
};

void append(std::vector<std::uint8_t>& out, const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }

void append(Cursor& out, const std::uint8_t* p, std::size_t n) {
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(out.at, p, n);
  out.at += n;
}

// Copies the value's bytes as they lie in memory, without padding or alignment, so numbers are
// stored in the byte order of the host.
template <class T, class Out>
void put(Out& out, T v) {
  append(out, reinterpret_cast<const std::uint8_t*>(&v), sizeof(T));
}

template <class T, class Out>
void put_array(Out& out, std::span<const T> v) {
  append(out, reinterpret_cast<const std::uint8_t*>(v.data()), v.size_bytes());
}

void put_zeros(std::vector<std::uint8_t>& out, std::size_t n) { out.insert(out.end(), n, 0); }

void put_zeros(Cursor& out, std::size_t n) {
  if (n > 0) std::memset(out.at, 0, n);
  out.at += n;
}

// Drops the high half without notice. snapshot_stream therefore refuses counts above kU32Max
// before it writes anything.
std::uint32_t low32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

// Every count the format keeps in 32 bits.
bool store_counts_fit(const Store& store) {
  // The whole chain is walked, since save_store writes the counts of each store linked through
  // `next` as well.
  for (const Store* s = &store; s != nullptr; s = s->next.get()) {
    if (s->entries() > kU32Max || s->visits.size() > kU32Max || s->row_locks.size() > kU32Max ||
        s->pins.size() > kU32Max)
      return false;
    for (const BoardPins& p : s->pins)
      if (p.flags.size() > kU32Max) return false;
  }
  return true;
}

// The order of these five arrays is the file order; skip_sums and apply_sums list the same arrays
// in the same order and must change with it.
template <class Out>
void save_sums(const Sums& s, Out& out) {
  put_array<float>(out, s.value[0]);
  put_array<float>(out, s.reach[0]);
  put_array<float>(out, s.value[1]);
  put_array<float>(out, s.reach[1]);
  put_array<float>(out, s.action);
}

std::uint64_t sums_bytes(const Sums& s) {
  return 4 * (s.value[0].size() + s.reach[0].size() + s.value[1].size() + s.reach[1].size() + s.action.size());
}

template <class T>
void copy_from(const std::uint8_t* at, T* out, std::size_t count) {
  if (count > 0) std::memcpy(out, at, count * sizeof(T));
}

// Infinity is refused in either mode; `allow_nan` only decides whether NaN passes.
bool all_finite(std::span<const float> v, bool allow_nan) {
  for (float x : v)
    if (std::isinf(x) || (!allow_nan && std::isnan(x))) return false;
  return true;
}

// Reads `count` f32 into a vector once they are known to fit.
Result<std::vector<float>> floats(Reader& r, std::uint64_t count) {
  // Dividing what remains, instead of multiplying the count, cannot overflow, and it keeps a
  // damaged count from asking for a huge allocation.
  if (count > r.remaining() / 4) return fail(kCutShort);
  std::vector<float> v(count);
  if (auto s = r.take<float>(v); !s) return fail(s.error());
  return v;
}

}  // namespace

// Takes the arrays as given and compares no lengths. Store::load passes arrays of blocks * actions
// values each.
Aim Aim::restore(std::vector<float> targets, std::optional<std::vector<float>> base,
                 std::span<const float> offsets, std::span<const float> measured) {
  Aim aim;
  aim.targets = std::move(targets);
  aim.base = std::move(base);
  aim.offsets.assign(offsets.begin(), offsets.end());
  aim.measured.assign(measured.begin(), measured.end());
  return aim;
}

namespace {

// The strategy sums of a store as `Game::reset_average` leaves them: zero,
// but for the rows of hands locked there.
template <class Out>
void save_reset_sums(const Store& s, Out& out) {
  if (s.is_packed()) {
    put_zeros(out, s.packed->sums16.size() * sizeof(std::uint16_t));
    return;
  }
  if (s.locked_rows == 0) {
    put_zeros(out, s.sums.size() * sizeof(float));
    return;
  }
  // Built one block at a time in file order: the block starts as zeros and only rows flagged 1 get
  // their sums back. With 3 rows, row 2 of action 1 is written at place 1 * 3 + 2 = 5.
  std::vector<float> block(s.block_len);
  for (std::uint64_t b = 0; b < s.blocks; ++b) {
    std::fill(block.begin(), block.end(), 0.0f);
    for (std::uint64_t a = 0; a < s.actions; ++a)
      for (std::uint64_t r = 0; r < s.rows; ++r)
        if (s.row_locks[b * s.rows + r] == 1) block[a * s.rows + r] = s.sums[s.row_start(b, a) + r];
    put_array<float>(out, block);
  }
}

// One store and the rest of its chain. `reset`: its sums as a pending reset
// of the average would leave them (a resumable snapshot only).
template <class Out>
void save_store(const Store& first, bool compact, Out& out, bool reset = false) {
  // The chain is written front to back with no marker between stores; Store::load follows `next`
  // in the same order, so both chains must have the same length and shapes.
  for (const Store* store = &first; store != nullptr; store = store->next.get()) {
    const Store& s = *store;
    put(out, low32(s.entries()));
    put(out, low32(s.visits.size()));
    put<std::uint32_t>(out, s.locked ? 1 : 0);
    put(out, low32(s.row_locks.size()));
    put_array<std::uint8_t>(out, s.row_locks);
    put_array<std::uint32_t>(out, s.visits);
    if (compact) {
      // One block at a time, so a packed store is never decoded whole.
      packed::Scratch block(s.is_packed() ? s.block_len : 0);
      std::vector<std::uint16_t> codes(s.block_len);
      for (std::uint64_t b = 0; b < s.blocks; ++b) {
        std::span<const float> values;
        if (s.is_packed()) {
          s.read_block_sums(b, block.span());
          values = block.span();
        } else {
          values = std::span<const float>(s.sums).subspan(b * s.block_len, s.block_len);
        }
        snapshot::shares_into(values, s.actions, s.rows, codes);
        put_array<std::uint16_t>(out, codes);
      }
    } else if (s.is_packed()) {
      put<std::uint32_t>(out, 1);
      if (reset) {
        // Works on a copy because saving must leave the game untouched. Only the sum scales are
        // zeroed; the regret scales in the same array are written as they are.
        std::vector<float> scales = s.packed->scales;
        for (std::uint64_t b = 0; b < s.blocks; ++b)
          for (std::uint64_t a = 0; a < s.actions; ++a) scales[s.sum_scale_index(b, a)] = 0.0f;
        put_array<float>(out, scales);
      } else {
        put_array<float>(out, s.packed->scales);
      }
      put_array<std::int16_t>(out, s.packed->regrets16);
      if (reset) {
        save_reset_sums(s, out);
      } else {
        put_array<std::uint16_t>(out, s.packed->sums16);
      }
    } else {
      put<std::uint32_t>(out, 0);
      put_array<float>(out, s.regrets);
      if (reset) {
        save_reset_sums(s, out);
      } else {
        put_array<float>(out, s.sums);
      }
    }
    put(out, low32(s.pins.size()));
    for (const BoardPins& p : s.pins) {
      put(out, p.key);
      put(out, low32(p.flags.size()));
      put_array<std::uint8_t>(out, p.flags);
      put_array<float>(out, p.rows);
    }
    if (!s.aim) {
      put<std::uint32_t>(out, 0);
    } else {
      // The form word tells the reader how many arrays follow: 1 for three, 2 when the base comes
      // after them.
      put<std::uint32_t>(out, s.aim->base ? 2 : 1);
      put_array<float>(out, s.aim->targets);
      put_array<float>(out, s.aim->offsets);
      put_array<float>(out, s.aim->measured);
      if (s.aim->base) put_array<float>(out, *s.aim->base);
    }
  }
}

}  // namespace

void Store::save(bool compact, std::vector<std::uint8_t>& out) const { save_store(*this, compact, out); }

// Validates one store and the rest of its chain without changing them. Large arrays are only
// skipped, with their offsets noted in the plan, while small ones are read into the plan;
// Game::restore applies the plans once the whole file has passed. `hands` is the size of the
// acting player's range.
Status Store::load(bool compact, std::uint32_t version, Reader& r, std::uint64_t hands,
                   std::vector<StorePlan>& plans) {
  StorePlan plan;
  plan.store = this;
  if (auto s = r.expect(entries(), "the size of a decision"); !s) return s;
  if (auto s = r.expect(visits.size(), "the texture"); !s) return s;
  if (version >= 2) {
    auto v = r.one<std::uint32_t>();
    if (!v) return fail(v.error());
    plan.locked = *v != 0;
  }
  if (version >= 3) {
    auto n = r.one<std::uint32_t>();
    if (!n) return fail(n.error());
    // Row locks come either not at all or as one flag for every row of every block, and not at all
    // for a bucketed store: 2 blocks of 5 rows need exactly 10 flags.
    if (*n > 0 && (bucketed || *n != blocks * rows)) return fail(kDamaged);
    // The place is noted before the skip and the flags are read after it, because the skip is what
    // proves that those bytes are there.
    const std::size_t at = r.pos();
    if (auto s = r.skip(*n, 1); !s) return s;
    const std::uint8_t* flags = r.bytes().data() + at;
    plan.locked_rows = static_cast<std::uint64_t>(std::count_if(flags, flags + *n, [](std::uint8_t f) { return f != 0; }));
    // A list with no flag set leaves the plan's row_locks empty. Other flags are brought to 0 or
    // 1, since save_reset_sums keeps a row only when its flag equals 1.
    if (plan.locked_rows > 0) {
      plan.row_locks.resize(*n);
      for (std::uint32_t i = 0; i < *n; ++i) plan.row_locks[i] = flags[i] != 0 ? 1 : 0;
    }
  }
  plan.visits_at = r.pos();
  if (auto s = r.skip(visits.size(), 4); !s) return s;
  if (compact) {
    plan.body_at = r.pos();
    if (auto s = r.skip(entries(), 2); !s) return s;
  } else {
    // A compact body has the same form for packed and plain stores and carries no tag; a full body
    // has had one since version 5.
    if (version >= 5) {
      auto tag = r.one<std::uint32_t>();
      if (!tag) return fail(tag.error());
      plan.packed_body = *tag != 0;
    }
    plan.body_at = r.pos();
    if (plan.packed_body) {
      // Two f32 scales per block and action, then 4 bytes per entry for the 16-bit regret and the
      // 16-bit sum. The plain form below takes 8 bytes per entry for two f32.
      if (auto s = r.skip(2 * blocks * actions, 4); !s) return s;
      if (auto s = r.skip(entries(), 4); !s) return s;
    } else {
      if (auto s = r.skip(entries(), 8); !s) return s;
    }
  }
  if (version >= 6) {
    auto count = r.one<std::uint32_t>();
    if (!count) return fail(count.error());
    if (*count > 0 && !bucketed) return fail(kDamaged);
    // Every record holds at least its key and flag count.
    if (*count > r.remaining() / 12) return fail(kCutShort);
    plan.pins.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
      BoardPins pin;
      auto key = r.one<std::uint64_t>();
      if (!key) return fail(key.error());
      auto n = r.one<std::uint32_t>();
      if (!n) return fail(n.error());
      // The game indexes the flags by the acting player's hands.
      if (*n > snapshot::kMaxPinFlags || *n != hands) return fail(kDamaged);
      // The first test keeps the subtraction in the second from wrapping below zero. Ten flags and
      // 3 actions need 10 + 4 * 30 = 130 bytes; with just 130 left, (130 - 10) / 4 = 30 and the
      // record fits. This is also why the results of the two reads below can be dropped.
      if (*n > r.remaining() || static_cast<std::uint64_t>(*n) * actions > (r.remaining() - *n) / 4)
        return fail(kCutShort);
      pin.key = *key;
      pin.flags.resize(*n);
      (void)r.take<std::uint8_t>(pin.flags);
      for (std::uint8_t& f : pin.flags) f = f != 0 ? 1 : 0;
      pin.rows.resize(static_cast<std::size_t>(*n) * actions);
      (void)r.take<float>(pin.rows);
      // The negated form refuses NaN along with infinity and negative values.
      for (float x : pin.rows)
        if (!(std::isfinite(x) && x >= 0.0f)) return fail(kDamaged);
      plan.pins.push_back(std::move(pin));
    }
  }
  if (version >= 7) {
    auto form = r.one<std::uint32_t>();
    if (!form) return fail(form.error());
    if (*form > 2 || (*form > 0 && bucketed)) return fail(kDamaged);
    if (*form > 0) {
      const std::uint64_t len = blocks * actions;
      // Form 2 has four arrays and form 1 three. With 72 bytes left, form 1 allows 72 / 4 / 3 = 6
      // values per array.
      if (len > r.remaining() / 4 / (*form == 2 ? 4 : 3)) return fail(kCutShort);
      // The fit was checked above, so these reads cannot fail.
      std::vector<float> targets = floats(r, len).value();
      std::vector<float> offsets = floats(r, len).value();
      std::vector<float> measured = floats(r, len).value();
      std::optional<std::vector<float>> base;
      if (*form == 2) base = floats(r, len).value();
      // NaN is accepted in these arrays and infinity is not; the offsets below must be real
      // numbers from -8 to 8.
      if (!all_finite(targets, true) || !all_finite(measured, true) || (base && !all_finite(*base, true)))
        return fail(kDamaged);
      for (float x : offsets)
        if (!(std::isfinite(x) && std::fabs(x) <= 8.0f)) return fail(kDamaged);
      plan.aim = Aim::restore(std::move(targets), std::move(base), offsets, measured);
    }
  }
  // The plan is moved into the list before the recursion, so plans stand in file order.
  plans.push_back(std::move(plan));
  if (next) return next->load(compact, version, r, hands, plans);
  return ok();
}

// Tells whether suit swaps can be found for this board and these ranges. The save compares this
// with the game's own `swaps`: an empty list where swaps exist is recorded in the header, and
// restore then clears the list again.
bool Game::spot_has_twins() const {
  return !abstracted() && start_street() < 2 && !find_swaps(board, ranges[0], ranges[1]).empty();
}

Result<std::vector<std::uint8_t>> Game::snapshot_as(bool compact) const { return snapshot_as(compact, {}); }

Result<std::vector<std::uint8_t>> Game::snapshot_as(bool compact,
                                                    const std::function<void(std::uint64_t)>& sized) const {
  std::vector<std::uint8_t> out;
  // The size arrives before the first piece, so one reservation covers every later insert. The
  // caller's own `sized` runs after that reservation has succeeded.
  auto status = snapshot_stream(
      compact,
      [&](std::uint64_t size) {
        out.reserve(size);
        // A large snapshot's pages are faulted in as its pieces are copied.
        advise_huge_pages(out.data(), out.capacity());
        if (sized) sized(size);
      },
      [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
      });
  if (!status) return fail(status.error());
  return out;
}

// Calls `sized` once with the full byte count, then `piece` in file order: the header, each window
// of stores, and the tail. A `piece` that returns false ends the save with kNotPassedOn. The span
// handed to `piece` for a window is overwritten by the next one, so a receiver must use or copy it
// before returning.
Status Game::snapshot_stream(bool compact, const std::function<void(std::uint64_t)>& sized,
                             const std::function<bool(std::span<const std::uint8_t>)>& piece,
                             std::uint64_t window_bytes) const {
  // A resumable snapshot holds the solve as the pending reset of the average
  // would leave it, so that a solve opened from it goes on as this one will;
  // the reset itself waits for this game's next iteration, and until then
  // everything read from the game stays as the last iteration left it.
  const bool reset = !compact && average_reset_pending;
  // A count above 32 bits would be written cut and could not be read back.
  if (ranges[0].size() > kU32Max || ranges[1].size() > kU32Max || tree.nodes.size() > kU32Max ||
      deck_pos > kU32Max || deck.size() > kU32Max)
    return fail(snapshot::kTooLarge);
  std::uint64_t size = snapshot::kHeaderBytes + deck.size();
  // Every store's place is known from the sizes before it, so the stores of
  // one window are written side by side on the pool below: the bytes are the
  // same at any thread count and any window.
  std::vector<const Store*> saved;
  std::vector<std::uint64_t> at;
  for (const auto& s : stores) {
    if (!s) continue;
    if (!store_counts_fit(*s)) return fail(snapshot::kTooLarge);
    saved.push_back(&*s);
    at.push_back(size);
    size += snapshot::saved_bytes(*s, compact);
  }
  const std::uint64_t end = size;
  // Stores lie without gaps, so each ends where the next starts, and the last ends where the tail
  // begins.
  const auto end_of = [&](std::size_t i) { return i + 1 < saved.size() ? at[i + 1] : end; };
  for (const auto& st : stats)
    if (st) size += sums_bytes(st->all) + sums_bytes(st->fifteenth);
  for (const ProfileSlot& p : profiles) size += p.on ? 24 : 4;

  // The windows (first store of each, and the end), and every buffer they
  // need, are settled before the size goes out: once a receiver has the size
  // it is owed every byte, so running out of memory must come before it.
  std::vector<std::size_t> firsts;
  std::uint64_t largest = 0;
  // Packs stores greedily into windows, and a store larger than `window_bytes` gets a window of
  // its own. Sizes 40, 50, 30 and 200 with a limit of 100 give windows of 90, 30 and 200 bytes, so
  // the shared buffer takes 200.
  for (std::size_t first = 0; first < saved.size();) {
    std::size_t last = first + 1;
    while (last < saved.size() && end_of(last) - at[first] <= window_bytes) ++last;
    firsts.push_back(first);
    largest = std::max(largest, end_of(last - 1) - at[first]);
    first = last;
  }
  // The closing entry lets window w run from firsts[w] to firsts[w + 1]. With no stores it is the
  // only entry, and the loop over windows does not run.
  firsts.push_back(saved.size());
  // One buffer for every window: its pages are faulted in once, not for each.
  std::vector<std::uint8_t> window(static_cast<std::size_t>(largest));
  std::vector<std::uint8_t> rest(static_cast<std::size_t>(size - end));
  std::vector<std::uint8_t> head;
  head.reserve(snapshot::kHeaderBytes + deck.size());
  if (sized) sized(size);

  // Game::restore reads these fields in this order, the first 16 bytes at fixed offsets: signature
  // at 0, version at 4, kind at 8 and iteration at 12.
  head.insert(head.end(), {'P', 'L', 'O', 'S'});
  put(head, snapshot::kVersion);
  std::uint32_t kind = compact ? snapshot::kCompactBit : 0;
  if (swaps.empty() && spot_has_twins()) kind |= snapshot::kNoTwinsBit;
  put(head, kind);
  put(head, iteration);
  put(head, low32(ranges[0].size()));
  put(head, low32(ranges[1].size()));
  put(head, low32(tree.nodes.size()));
  put(head, low32(deck_pos));
  put(head, low32(deck.size()));
  put(head, rng);
  if (reset) {
    put_zeros(head, sizeof(sample_sums));
  } else {
    put_array<double>(head, sample_sums);
  }
  put_array<Card>(head, deck);
  PLO_CHECK(head.size() == snapshot::kHeaderBytes + deck.size());
  if (!piece(head)) return fail(snapshot::kNotPassedOn);

  for (std::size_t w = 0; w + 1 < firsts.size(); ++w) {
    const std::size_t first = firsts[w], last = firsts[w + 1];
    const std::uint64_t from = at[first];
    const auto bytes = static_cast<std::size_t>(end_of(last - 1) - from);
    // Each task writes only its own range of the window, from at[i] up to the next store's place,
    // so the tasks need no lock.
    tbb::parallel_for(first, last, [&](std::size_t i) {
      Cursor cursor{window.data() + (at[i] - from)};
      // A locked store is left out of the reset, so its sums are written as they stand.
      save_store(*saved[i], compact, cursor, reset && !saved[i]->locked);
      PLO_CHECK(cursor.at == window.data() + (end_of(i) - from));
    });
    if (!piece(std::span<const std::uint8_t>(window.data(), bytes))) return fail(snapshot::kNotPassedOn);
  }
  window = {};

  Cursor tail{rest.data()};
  for (const auto& st : stats)
    if (st) {
      if (reset) {
        put_zeros(tail, sums_bytes(st->all) + sums_bytes(st->fifteenth));
      } else {
        save_sums(st->all, tail);
        save_sums(st->fifteenth, tail);
      }
    }
  for (const ProfileSlot& p : profiles) {
    put<std::uint32_t>(tail, p.on ? 1 : 0);
    if (p.on) {
      // Twenty bytes after the flag, which makes the 24 counted above. Restore fills a Profile
      // from the five values by position, so their order matters.
      const float v[5] = {p.profile.fold, p.profile.raise, p.profile.bet, p.profile.bet_min, p.profile.raise_min};
      put_array<float>(tail, v);
    }
  }
  PLO_CHECK(tail.at == rest.data() + rest.size());
  if (!piece(rest)) return fail(snapshot::kNotPassedOn);
  return ok();
}

namespace {

// Copies one store's body from the bytes (already checked) into the store.
// `scratch` holds 2 x block_len floats, `codes16` block_len u16 and
// `signed16` block_len i16, all allocated before the restore began.
void apply_body(const StorePlan& plan, const std::uint8_t* bytes, bool compact, std::vector<float>& scratch,
                std::vector<std::uint16_t>& codes16, std::vector<std::int16_t>& signed16) {
  Store& s = *plan.store;
  const std::uint8_t* body = bytes + plan.body_at;
  const std::uint64_t len = s.block_len;
  // The scratch is empty when no store of this restore goes through it.
  const bool scratched = scratch.size() >= 2 * len;
  const std::span<float> regrets = scratched ? std::span(scratch).first(len) : std::span<float>();
  const std::span<float> sums = scratched ? std::span(scratch).subspan(len, len) : std::span<float>();
  if (compact) {
    // No regrets are in a compact body, so each block is set with zeros for them and the decoded
    // shares as its sums. Code 16384 becomes 16384 / 65535, about 0.25.
    std::fill(regrets.begin(), regrets.end(), 0.0f);
    for (std::uint64_t b = 0; b < s.blocks; ++b) {
      copy_from(body + 2 * b * len, codes16.data(), len);
      for (std::uint64_t i = 0; i < len; ++i) sums[i] = static_cast<float>(codes16[i]) / 65535.0f;
      s.set_block(b, regrets, sums);
    }
    return;
  }
  const std::uint64_t scales = 2 * s.blocks * s.actions;
  if (plan.packed_body) {
    // The body is the scales as f32, then all regrets as i16, then all sums as u16. With 2 blocks
    // of 3 actions there are 12 scales, so the regrets start 48 bytes in.
    const std::uint8_t* r16 = body + 4 * scales;
    const std::uint8_t* s16 = r16 + 2 * s.entries();
    if (s.is_packed()) {
      copy_from(body, s.packed->scales.data(), scales);
      copy_from(r16, s.packed->regrets16.data(), s.entries());
      copy_from(s16, s.packed->sums16.data(), s.entries());
      return;
    }
    // A packed body for a store held as floats: each action's rows are decoded with their own two
    // scales straight into the store.
    for (std::uint64_t b = 0; b < s.blocks; ++b) {
      copy_from(r16 + 2 * b * len, signed16.data(), len);
      copy_from(s16 + 2 * b * len, codes16.data(), len);
      for (std::uint64_t a = 0; a < s.actions; ++a) {
        float rs, ss;
        // Copied bytewise because the body may start at an address that is not aligned for a
        // float.
        std::memcpy(&rs, body + 4 * s.regret_scale_index(b, a), 4);
        std::memcpy(&ss, body + 4 * s.sum_scale_index(b, a), 4);
        packed::unpack_signed(std::span(signed16).subspan(a * s.rows, s.rows), rs, s.regret_row(b, a));
        packed::unpack_unsigned(std::span(codes16).subspan(a * s.rows, s.rows), ss, s.sum_row(b, a));
      }
    }
    return;
  }
  const std::uint8_t* f_sums = body + 4 * s.entries();
  if (!s.is_packed()) {
    copy_from(body, s.regrets.data(), s.entries());
    copy_from(f_sums, s.sums.data(), s.entries());
    return;
  }
  // A float body for a packed store goes in block by block through set_block, the same call the
  // compact path uses.
  for (std::uint64_t b = 0; b < s.blocks; ++b) {
    copy_from(body + 4 * b * len, regrets.data(), len);
    copy_from(f_sums + 4 * b * len, sums.data(), len);
    s.set_block(b, regrets, sums);
  }
}

// Skips one statistics record's `Sums` in file order.
Status skip_sums(Reader& r, const Sums& s) {
  for (const std::vector<float>* v : {&s.value[0], &s.reach[0], &s.value[1], &s.reach[1], &s.action})
    if (auto st = r.skip(v->size(), 4); !st) return st;
  return ok();
}

// `scale` 1 takes the arrays as stored.
const std::uint8_t* apply_sums(const std::uint8_t* at, Sums& s, float scale) {
  for (std::vector<float>* v : {&s.value[0], &s.reach[0], &s.value[1], &s.reach[1], &s.action}) {
    copy_from(at, v->data(), v->size());
    at += 4 * v->size();
    if (scale != 1.0f)
      for (float& x : *v) x *= scale;
  }
  return at;
}

std::string gigabytes(std::uint64_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e9);
  return buf;
}

}  // namespace

// Works in three stages: check the whole file, reserve the memory and widen stores, then copy.
// Refusals belong to the first two, so the copying stage has no way to fail halfway and leave a
// mixed game.
Status Game::restore(std::span<const std::uint8_t> bytes) {
  // Validating pass: nothing in the game changes until it is through.
  if (bytes.size() < 4) return fail(kCutShort);
  if (std::memcmp(bytes.data(), "PLOS", 4) != 0) return fail(snapshot::kNotSnapshot);
  if (bytes.size() < 8) return fail(kCutShort);
  std::uint32_t version;
  std::memcpy(&version, bytes.data() + 4, 4);
  if (version < 1 || version > snapshot::kVersion) return fail(snapshot::kNewer);
  if (bytes.size() < 16) return fail(kCutShort);
  const std::uint8_t kind = bytes[8];
  const bool compact = (kind & snapshot::kCompactBit) != 0;
  std::uint32_t saved_iteration;
  std::memcpy(&saved_iteration, bytes.data() + 12, 4);

  Reader r(bytes);
  if (auto s = r.expect(ranges[0].size(), "the first range"); !s) return s;
  if (auto s = r.expect(ranges[1].size(), "the second range"); !s) return s;
  if (auto s = r.expect(tree.nodes.size(), "the betting tree"); !s) return s;
  auto pos = r.one<std::uint32_t>();
  if (!pos) return fail(pos.error());
  auto len = r.one<std::uint32_t>();
  if (!len) return fail(len.error());
  // A deck holds at most 52 cards, and the dealing position may equal the length when all have
  // been dealt.
  if (!(*len < 53 && *pos <= *len)) return fail(kDamaged);
  auto saved_rng = r.one<std::uint64_t>();
  if (!saved_rng) return fail(saved_rng.error());
  // Files before version 4 hold only the first three sums; the other five are filled in during the
  // applying pass.
  std::array<double, 8> sums{};
  if (auto s = r.take<double>(std::span(sums).first(3)); !s) return s;
  if (version >= 4)
    if (auto s = r.take<double>(std::span(sums).subspan(3)); !s) return s;
  std::vector<Card> saved_deck(*len);
  if (auto s = r.take<Card>(saved_deck); !s) return s;
  // The sampler deals from the deck: every live card once, or nothing yet.
  if (!abstraction) {
    if (*len != 0 || *pos != 0) return fail(kDamaged);
  } else if (*len != 0) {
    // One bit for each card. A card out of range, on the board or already seen is refused, so a
    // deck whose length equals live_count has no repeats.
    CardSet on_board = 0, seen = 0;
    for (Card c : board) on_board |= CardSet{1} << c;
    for (Card c : saved_deck) {
      if (c >= kCardCount || ((on_board | seen) >> c & 1) != 0) return fail(kDamaged);
      seen |= CardSet{1} << c;
    }
    if (*len != live_count) return fail(kDamaged);
  }
  // The next iteration and the mark schedule count on from here.
  if (saved_iteration == std::numeric_limits<std::uint32_t>::max()) return fail(kDamaged);

  std::vector<StorePlan> plans;
  for (std::size_t i = 0; i < stores.size(); ++i)
    if (stores[i])
      if (auto s = stores[i]->load(compact, version, r, ranges[tree.nodes[i].player].size(), plans); !s)
        return s;
  // The statistics are only measured here; apply_sums starts again from this offset once the file
  // has passed.
  const std::size_t stats_at = r.pos();
  for (const auto& st : stats) {
    if (!st) continue;
    if (auto s = skip_sums(r, st->all); !s) return s;
    if (version >= 4)
      if (auto s = skip_sums(r, st->fifteenth); !s) return s;
  }
  // Files before version 7 hold no profiles, so both slots stay as constructed and still replace
  // the game's own at the end.
  std::array<ProfileSlot, 2> saved_profiles{};
  if (version >= 7) {
    for (ProfileSlot& slot : saved_profiles) {
      auto flag = r.one<std::uint32_t>();
      if (!flag) return fail(flag.error());
      if (*flag == 0) continue;
      float v[5];
      if (auto s = r.take<float>(v); !s) return s;
      slot.on = true;
      slot.profile = Profile{v[0], v[1], v[2], v[3], v[4]};
      if (!slot.profile.valid()) return fail(kDamaged);
    }
  }
  if (r.remaining() != 0) return fail(snapshot::kHoldsMore);

  // Everything the applying pass allocates, before the first field changes.
  std::uint64_t peak = 0, lasting = 0, scratch_len = 0;
  for (const StorePlan& p : plans) {
    const Store& s = *p.store;
    const bool widen = p.locked_rows > 0 && s.is_packed();
    if (widen) {
      const std::uint64_t wide = saturating_mul(s.entries(), 8);
      const std::uint64_t packed_bytes =
          saturating_add(saturating_mul(s.entries(), 4), saturating_mul(s.blocks * s.actions, 8));
      peak = saturating_add(peak, wide);
      lasting = saturating_add(lasting, wide - std::min(wide, packed_bytes));
    }
    peak = saturating_add(peak, p.row_locks.size());
    // Scratch is needed for a compact file, or when the saved form differs from the one the store
    // will have after widening. One buffer sized for the longest such block serves all stores.
    if (compact || p.packed_body != (s.is_packed() && !widen)) scratch_len = std::max(scratch_len, s.block_len);
  }
  // The sums saturate, so an enormous total stays above the budget instead of wrapping to a small
  // number.
  if (saturating_add(saturating_add(complete_memory_bytes, widened_bytes), peak) > memory_budget_bytes)
    return fail("Restoring this solve needs " + gigabytes(peak) + " GB more memory, beyond the " +
                gigabytes(memory_budget_bytes) + " GB available to this spot.");
  std::vector<float> scratch;
  std::vector<std::uint16_t> codes16;
  std::vector<std::int16_t> signed16;
  // Running out of memory here becomes a refusal while the stores and counters are still as they
  // were.
  try {
    scratch.resize(2 * scratch_len);
    codes16.resize(scratch_len);
    signed16.resize(scratch_len);
  } catch (const std::bad_alloc&) {
    return fail("Restoring this solve needs more memory than the machine can give.");
  }
  // Packed stores that receive locked rows are widened before the copying, because apply_body
  // chooses its branch by asking is_packed().
  for (const StorePlan& p : plans)
    if (p.locked_rows > 0 && p.store->is_packed())
      if (!p.store->widen())
        return fail("Restoring this solve needs " + gigabytes(peak) + " GB more memory, beyond the " +
                    gigabytes(memory_budget_bytes) + " GB available to this spot.");
  widened_bytes = saturating_add(widened_bytes, lasting);

  // Applying pass: copies only.
  const std::uint8_t* data = bytes.data();
  bool any_locked_rows = false;
  for (StorePlan& p : plans) {
    Store& s = *p.store;
    s.locked = p.locked;
    s.row_locks = std::move(p.row_locks);
    s.locked_rows = p.locked_rows;
    // Only stores of level 0 count here; a locked row in one of them makes the suit swaps get
    // cleared below.
    if (s.level == 0 && s.locked_rows > 0) any_locked_rows = true;
    copy_from(data + p.visits_at, s.visits.data(), s.visits.size());
    apply_body(p, data, compact, scratch, codes16, signed16);
    s.pins = std::move(p.pins);
    s.aim = std::move(p.aim);
  }
  // Before version 4 the running sums were kept divided by the squared
  // iteration count, in f64 (n² overflows a u64 weight sum far sooner).
  const double n = saved_iteration;
  // Multiplying by n squared undoes the division in old files: at iteration 100 a stored 0.5
  // becomes 5000. Newer files are taken with scale 1.
  const double t = n * n;
  const float scale = version < 4 ? static_cast<float>(t) : 1.0f;
  const std::uint8_t* at = data + stats_at;
  for (const auto& st : stats) {
    if (!st) continue;
    at = apply_sums(at, st->all, scale);
    if (version >= 4) {
      at = apply_sums(at, st->fifteenth, 1.0f);
    } else {
      st->fifteenth.clear();
    }
  }
  if (version < 4) {
    for (int i = 0; i < 3; ++i) sums[i] *= t;
    sums[3] = sums[4] = sums[5] = sums[7] = 0.0;
    // The closed form of 1 + 4 + 9 + ... + n²: for n = 3 it is 3 * 4 * 7 / 6 = 14.
    sums[6] = n * (n + 1) * (2 * n + 1) / 6;
  }
  profiles = saved_profiles;
  iteration = saved_iteration;
  rng = *saved_rng;
  deck = std::move(saved_deck);
  deck_pos = *pos;
  sample_sums = sums;
  // A compact file brought back zero regrets, so an exact continuation needs a full one.
  resumable = !compact;
  // The saved sums are the average to go on from, and every store, statistic
  // and count an iteration writes now comes from the snapshot.
  average_reset_pending = false;
  unsound = false;
  if (any_locked_rows || (kind & snapshot::kNoTwinsBit) != 0) swaps.clear();
  restart_marks(0);
  if (abstraction && iteration > 0) mark();
  return ok();
}

}  // namespace plo
