/*
 * Makes, saves, loads and looks up a table that gives each four-card hand on a flop two numbers:
 * its average rank among the live hands over the turns and rivers, and the spread of that rank.
 * Flops that differ only by suits share one block of entries, so a lookup maps the flop to its
 * canonical form and moves the hand by the same suit change. flop_entries computes a block,
 * write_flop_table stores blocks through a temporary file, and parse or load brings them back.
 * Loaders build the sorted lookup last, and has and get search it.
 */
#include "preflop/tables.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include "core/eval.h"
#include "platform/files.h"
#include "preflop/showdown.h"

namespace plo::preflop {

namespace {

namespace platform = engine::platform;

// A descriptor closed when it goes out of scope.
struct Descriptor {
  explicit Descriptor(int owned) : fd(owned) {}
  // A copy would close the same descriptor twice.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { platform::close_file(fd); }
  int fd;
};

// Up to `bytes` bytes into `out`: fewer only at the end of the file, or when
// a read fails (`error`).
platform::Transfer read_up_to(int fd, std::uint8_t* out, std::size_t bytes) {
  std::size_t got = 0;
  while (got < bytes) {
    const platform::Transfer t = platform::read_some(fd, out + got, bytes - got);
    if (t.error != 0) return {got, t.error};
    if (t.bytes == 0) break;
    got += t.bytes;
  }
  return {got, 0};
}

// Three bytes packed high to low, so keys sort as the flops do card by card; cards 0, 5, 9 give 5
// x 256 + 9 = 1289.
std::uint32_t flop_key(const Flop& f) { return std::uint32_t{f[0]} << 16 | std::uint32_t{f[1]} << 8 | f[2]; }

// Least significant byte first, whatever the machine's own byte order.
std::uint32_t read_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Bytes the file must hold for n flops; the product cannot overflow 64 bits.
std::uint64_t table_bytes(std::uint64_t n) { return 12 + 3 * n + kFlopEntryBytes * n; }

void build_lookup(FlopTable& t) {
  t.lookup.clear();
  t.lookup.reserve(t.flops.size());
  // The index kept beside each key is the flop's place in flops and also the number of its block
  // in entries.
  for (std::uint32_t i = 0; i < t.flops.size(); ++i) t.lookup.emplace_back(flop_key(t.flops[i]), i);
  std::sort(t.lookup.begin(), t.lookup.end());
}

// The writer keeps one entry a flop class, so a larger count is damage; it
// used to be read in full (gigabytes) before the class check refused it.
std::string too_many_flops(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out = "it claims ";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out += " flops, more than the 1,755 flop classes.";
  return out;
}

void decode_entries(const std::uint8_t* p, std::size_t count, FlopEntry* out) {
  for (std::size_t i = 0; i < count; ++i, p += 4)
    out[i] = {static_cast<std::uint16_t>(p[0] | p[1] << 8), static_cast<std::uint16_t>(p[2] | p[3] << 8)};
}

}  // namespace

// Tries all 24 suit permutations, sorts the result each time and keeps the smallest flop. The
// strict < keeps the first permutation when several give the same flop, so the answer is fixed. A
// hand that goes with the flop has to be moved by the returned permutation too, or its suits no
// longer match.
std::pair<Flop, int> canonical_flop(const Card* flop) {
  const auto& perms = suit_permutations();
  Flop best{};
  int kept = -1;
  for (int i = 0; i < 24; ++i) {
    Flop m{permute_card(flop[0], perms[i]), permute_card(flop[1], perms[i]), permute_card(flop[2], perms[i])};
    std::sort(m.begin(), m.end());
    if (kept < 0 || m < best) {
      best = m;
      kept = i;
    }
  }
  return {best, kept};
}

// Renumbers the hand within the 49 cards off the flop: each card drops by the number of flop cards
// below it, so card 15 on flop 3, 10, 20 becomes 13. The hand must share no card with the flop.
// The order has to agree with the loops of flop_entries, since the position picks the stored
// entry.
std::uint32_t flop_hand_position(const Flop& flop, const Card* hand) {
  std::array<std::uint32_t, 4> r{};
  for (int i = 0; i < 4; ++i) {
    std::uint32_t below = 0;
    for (Card f : flop) below += f < hand[i];
    r[i] = hand[i] - below;
  }
  std::sort(r.begin(), r.end());
  return colex4(r[0], r[1], r[2], r[3]);
}

// Goes through all 22,100 flops and keeps those that are their own canonical form, one for each
// class. The list is built at the first call; concurrent callers wait for it, and later ones share
// it.
const std::vector<Flop>& canonical_flops() {
  static const std::vector<Flop> list = [] {
    std::vector<Flop> out;
    for (int a = 0; a < 52; ++a)
      for (int b = a + 1; b < 52; ++b)
        for (int c = b + 1; c < 52; ++c) {
          const Card f[3] = {static_cast<Card>(a), static_cast<Card>(b), static_cast<Card>(c)};
          const Flop canon = canonical_flop(f).first;
          if (canon == Flop{f[0], f[1], f[2]}) out.push_back(canon);
        }
    PLO_CHECK(out.size() == kFlopClassCount);
    return out;
  }();
  return list;
}

Result<FlopTable> FlopTable::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kFlopMagic, 8) != 0) return fail("not a Quorvanta flop table");
  if (bytes.size() < 12) return fail("failed to fill whole buffer");
  const std::uint64_t n = read_u32(bytes.data() + 8);
  if (n > kFlopClassCount) return fail(too_many_flops(n));
  // Checked before the resizes below, so that they are bounded by data that is really there; bytes
  // after the table are ignored.
  if (bytes.size() < table_bytes(n)) return fail("failed to fill whole buffer");
  FlopTable t;
  t.flops.resize(n);
  for (std::uint64_t i = 0; i < n; ++i)
    t.flops[i] = {bytes[12 + 3 * i], bytes[13 + 3 * i], bytes[14 + 3 * i]};
  t.entries.resize(n * kFlopHands);
  decode_entries(bytes.data() + 12 + 3 * n, t.entries.size(), t.entries.data());
  build_lookup(t);
  return t;
}

std::optional<std::uint64_t> FlopTable::file_bytes(const std::string& path) {
  const platform::Examined there = platform::examine(path.c_str());
  if (there.error != 0 || there.kind != platform::FileKind::regular) return std::nullopt;
  return there.size_bytes;
}

namespace {

// The open file of `path` read up to its entries, with every check of its
// header and flop list: `flops` filled, `fd` at the first entry.
struct Opened {
  // Behind a pointer because Descriptor cannot be moved, while Opened has to move into its Result.
  std::unique_ptr<Descriptor> file;
  FlopTable table;
};

Result<Opened> open_table(const std::string& path) {
  // Only a regular file is read, and the open does not wait on a FIFO.
  const platform::RegularFile opened = platform::open_regular(path.c_str());
  if (opened.not_regular) return fail("it is not a file.");
  if (opened.fd < 0) return fail(std::strerror(opened.error));
  Opened out{std::make_unique<Descriptor>(opened.fd), {}};
  std::uint8_t head[12];
  const platform::Transfer got = read_up_to(out.file->fd, head, sizeof head);
  // A short or foreign start is reported as the wrong kind of file, unless a read error explains
  // the missing bytes.
  if (got.bytes < 8 || std::memcmp(head, kFlopMagic, 8) != 0) {
    if (got.error != 0) return fail(std::strerror(got.error));
    return fail("not a Quorvanta flop table");
  }
  if (got.bytes < 12) return fail("failed to fill whole buffer");
  const std::uint64_t n = read_u32(head + 8);
  // The count is outside data: a table holds each flop class once at most,
  // and the file must hold what the count promises, before allocating for it.
  if (n > kFlopClassCount) return fail(too_many_flops(n));
  if (opened.size < table_bytes(n)) return fail("failed to fill whole buffer");
  std::vector<std::uint8_t> cards(3 * n);
  if (read_up_to(out.file->fd, cards.data(), cards.size()).bytes != cards.size())
    return fail("failed to fill whole buffer");
  out.table.flops.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.table.flops.push_back({cards[3 * i], cards[3 * i + 1], cards[3 * i + 2]});
  return out;
}

}  // namespace

// Reads just the header and the flop list, so has and complete work, but entries stays empty and
// get must not be called.
Result<FlopTable> FlopTable::load_index(const std::string& path) {
  Result<Opened> opened = open_table(path);
  if (!opened) return fail(opened.error());
  FlopTable t = std::move(opened->table);
  build_lookup(t);
  return t;
}

Result<FlopTable> FlopTable::load(const std::string& path) {
  Result<Opened> opened = open_table(path);
  if (!opened) return fail(opened.error());
  const Descriptor& file = *opened->file;
  FlopTable t = std::move(opened->table);
  const std::uint64_t n = t.flops.size();
  t.entries.reserve(n * kFlopHands);
  // One flop's raw bytes are held at a time, so loading needs little more memory than the decoded
  // entries.
  std::vector<std::uint8_t> chunk(n > 0 ? kFlopEntryBytes : 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (read_up_to(file.fd, chunk.data(), chunk.size()).bytes != chunk.size()) return fail("failed to fill whole buffer");
    t.entries.resize((i + 1) * kFlopHands);
    decode_entries(chunk.data(), kFlopHands, t.entries.data() + i * kFlopHands);
  }
  build_lookup(t);
  return t;
}

bool FlopTable::has(const Card* flop) const {
  const std::uint32_t key = flop_key(canonical_flop(flop).first);
  // Index 0 sorts before any other with the same key, so the search lands on the key's first pair
  // if there is one.
  const auto it = std::lower_bound(lookup.begin(), lookup.end(), std::pair<std::uint32_t, std::uint32_t>{key, 0});
  return it != lookup.end() && it->first == key;
}

bool FlopTable::complete() const {
  for (const Flop& f : canonical_flops())
    if (!has(f.data())) return false;
  return true;
}

std::pair<float, float> FlopTable::get(const Card* flop, const Card* hand) const {
  const auto [canon, perm] = canonical_flop(flop);
  const std::uint32_t key = flop_key(canon);
  const auto it = std::lower_bound(lookup.begin(), lookup.end(), std::pair<std::uint32_t, std::uint32_t>{key, 0});
  PLO_CHECK(it != lookup.end() && it->first == key);
  const SuitPermutation& p = suit_permutations()[perm];
  const Card mapped[4] = {permute_card(hand[0], p), permute_card(hand[1], p), permute_card(hand[2], p),
                          permute_card(hand[3], p)};
  const std::uint32_t position = flop_hand_position(canon, mapped);
  PLO_CHECK(position < kFlopHands);
  const FlopEntry& e = entries[std::size_t{it->second} * kFlopHands + position];
  // Undoes the scaling of flop_entries: the second number was stored doubled, hence the 0.5.
  // Entries 32768 and 13107 come back as about 0.5 and 0.1.
  return {static_cast<float>(e[0]) / 65535.0f, static_cast<float>(e[1]) / 65535.0f * 0.5f};
}

// ---- Producing a table ----------------------------------------------------------

std::vector<FlopEntry> flop_entries(const Flop& flop) {
  CardSet flop_mask = card_bit(flop[0]) | card_bit(flop[1]) | card_bit(flop[2]);
  std::vector<Card> live;
  for (int c = 0; c < kCardCount; ++c)
    if (!(flop_mask & card_bit(static_cast<Card>(c)))) live.push_back(static_cast<Card>(c));
  PLO_CHECK(live.size() == 49);

  // The flop's hands in position order: colex over the 49 live cards.
  struct FlopHand {
    std::array<std::uint16_t, 6> pairs;
    CardSet mask;
  };
  std::vector<FlopHand> hands;
  hands.reserve(kFlopHands);
  // The highest card is the outermost loop, so the hands run live cards 0 1 2 3, then 0 1 2 4. get
  // relies on this order through flop_hand_position.
  for (int d = 3; d < 49; ++d)
    for (int c = 2; c < d; ++c)
      for (int b = 1; b < c; ++b)
        for (int a = 0; a < b; ++a) {
          const Card h[4] = {live[a], live[b], live[c], live[d]};
          hands.push_back({{static_cast<std::uint16_t>(pair_index(h[0], h[1])), static_cast<std::uint16_t>(pair_index(h[0], h[2])),
                            static_cast<std::uint16_t>(pair_index(h[0], h[3])), static_cast<std::uint16_t>(pair_index(h[1], h[2])),
                            static_cast<std::uint16_t>(pair_index(h[1], h[3])), static_cast<std::uint16_t>(pair_index(h[2], h[3]))},
                           card_bit(h[0]) | card_bit(h[1]) | card_bit(h[2]) | card_bit(h[3])});
        }
  PLO_CHECK(hands.size() == kFlopHands);

  const BoardEval flop_eval = BoardEval::build(flop);
  std::vector<std::pair<Card, Card>> runouts;
  for (int i = 0; i < 49; ++i)
    for (int j = i + 1; j < 49; ++j) runouts.emplace_back(live[i], live[j]);

  // Per thread: sums of 2 x midrank and of its square over the runouts, in
  // integers (exact, so the order of the runouts does not matter).
  struct Acc {
    std::vector<std::uint64_t> s1 = std::vector<std::uint64_t>(kFlopHands);
    std::vector<std::uint64_t> s2 = std::vector<std::uint64_t>(kFlopHands);
    // Scratch for one runout: cells of hands that the runout blocks keep old values, so the
    // summing loop has to skip those hands as well.
    std::vector<std::uint16_t> rank = std::vector<std::uint16_t>(kFlopHands);
  };
  tbb::combinable<Acc> accs;
  tbb::parallel_for(std::size_t{0}, runouts.size(), [&](std::size_t r) {
    Acc& acc = accs.local();
    const auto [turn, river] = runouts[r];
    const Card four[4] = {flop[0], flop[1], flop[2], turn};
    const Card five[5] = {flop[0], flop[1], flop[2], turn, river};
    const BoardEval eval = flop_eval.extend(four).extend(five);
    // Pair values to dense ranks, so each hand's strength is a small number
    // and the hands are ranked by a counting sort instead of a comparison sort.
    std::uint32_t sorted_values[kPairCount];
    std::copy(eval.values.begin(), eval.values.end(), sorted_values);
    std::sort(sorted_values, sorted_values + kPairCount);
    const std::size_t distinct = static_cast<std::size_t>(std::unique(sorted_values, sorted_values + kPairCount) - sorted_values);
    std::uint16_t pair_rank[kPairCount];
    for (int p = 0; p < kPairCount; ++p)
      pair_rank[p] = static_cast<std::uint16_t>(std::lower_bound(sorted_values, sorted_values + distinct, eval.values[p]) - sorted_values);
    std::vector<std::uint32_t> count(distinct + 1, 0);
    const CardSet dead = card_bit(turn) | card_bit(river);
    for (std::uint32_t h = 0; h < kFlopHands; ++h) {
      const FlopHand& fh = hands[h];
      if (fh.mask & dead) continue;
      std::uint16_t best = 0;
      for (std::uint16_t p : fh.pairs) best = std::max(best, pair_rank[p]);
      acc.rank[h] = best;
      ++count[best];
    }
    // 2 x midrank = 2 x below + equal (the hand itself counted among equals).
    std::vector<std::uint32_t> below(distinct + 1, 0);
    for (std::size_t v = 1; v <= distinct; ++v) below[v] = below[v - 1] + count[v - 1];
    for (std::uint32_t h = 0; h < kFlopHands; ++h) {
      if (hands[h].mask & dead) continue;
      const std::uint16_t v = acc.rank[h];
      // With 10 hands below and 3 equal this is 23, for a midrank of 11.5; doubling keeps halves
      // out of the integers. The hands counted may share cards with this one. The value is at most
      // 356,730, so its square summed over 990 runouts is about 1.3e14 and fits 64 bits.
      const std::uint64_t twice = 2ull * below[v] + count[v];
      acc.s1[h] += twice;
      acc.s2[h] += twice * twice;
    }
  });
  std::vector<std::uint64_t> s1(kFlopHands, 0), s2(kFlopHands, 0);
  accs.combine_each([&](const Acc& a) {
    for (std::uint32_t h = 0; h < kFlopHands; ++h) {
      s1[h] += a.s1[h];
      s2[h] += a.s2[h];
    }
  });
  // The 47 cards off the full board make the hands ranked on it; a hand and the flop leave 45
  // cards for the turn and river.
  constexpr double kLiveHands = 178365.0;  // C(47, 4)
  constexpr double kRunouts = 990.0;       // C(45, 2) runouts miss each hand
  std::vector<FlopEntry> out(kFlopHands);
  for (std::uint32_t h = 0; h < kFlopHands; ++h) {
    // Dividing by twice the live hands puts the midrank between 0 and 1; the square needs that
    // factor twice, hence the 4 below.
    const double mean = static_cast<double>(s1[h]) / (2.0 * kLiveHands * kRunouts);
    const double square = static_cast<double>(s2[h]) / (4.0 * kLiveHands * kLiveHands * kRunouts);
    // For a hand whose rank hardly moves, rounding can leave the difference slightly below zero,
    // and its square root would be NaN.
    const double spread = std::sqrt(std::max(0.0, square - mean * mean));
    const auto scale = [](double x) {
      return static_cast<std::uint16_t>(std::clamp(std::round(x * 65535.0), 0.0, 65535.0));
    };
    // The spread of values between 0 and 1 is at most 0.5, so doubling it uses the full 16 bits; a
    // mean of 0.25 is stored as 16,384.
    out[h] = {scale(mean), scale(2.0 * spread)};
  }
  return out;
}

// Everything goes to a file beside the target, which is renamed over it once it is complete,
// flushed and closed. A failure before that removes the temporary file and leaves the old table in
// place. The given flops may come in any suits and repeat: each class is written once, in the
// order first seen.
Status write_flop_table(const std::string& path, std::span<const Flop> given,
                        void (*progress)(std::size_t done, std::size_t total)) {
  std::vector<Flop> flops;
  for (const Flop& f : given) {
    const Flop canon = canonical_flop(f.data()).first;
    if (std::find(flops.begin(), flops.end(), canon) == flops.end()) flops.push_back(canon);
  }
  const std::string temp = path + ".tmp";
  const platform::Opened opened =
      platform::open_for_writing(temp.c_str(), platform::WriteAt::emptied, platform::Links::follow, 0644);
  if (opened.fd < 0) return fail("Cannot create " + temp + ": " + std::strerror(opened.error));
  const int fd = opened.fd;
  int write_error = 0;
  auto write_all = [&](const void* data, std::size_t size) -> bool {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const platform::Transfer put = platform::write_some(fd, p, size);
      if (put.error != 0 || put.bytes == 0) {
        // A write that moves no bytes and names no error would repeat forever, so it counts as an
        // I/O error.
        write_error = put.error != 0 ? put.error : EIO;
        return false;
      }
      p += put.bytes;
      size -= put.bytes;
    }
    return true;
  };
  auto abandon = [&](const std::string& what, int error) -> Status {
    platform::close_file(fd);
    platform::remove_file(temp.c_str());
    return fail(what + " " + temp + ": " + std::strerror(error));
  };
  std::vector<std::uint8_t> head(12 + 3 * flops.size());
  std::memcpy(head.data(), kFlopMagic, 8);
  const std::uint32_t n = static_cast<std::uint32_t>(flops.size());
  for (int i = 0; i < 4; ++i) head[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  for (std::size_t i = 0; i < flops.size(); ++i) std::copy(flops[i].begin(), flops[i].end(), head.begin() + 12 + 3 * i);
  if (!write_all(head.data(), head.size())) return abandon("Cannot write", write_error);
  // One block is computed and written at a time, low byte first as decode_entries expects.
  std::vector<std::uint8_t> bytes(kFlopEntryBytes);
  for (std::size_t i = 0; i < flops.size(); ++i) {
    const std::vector<FlopEntry> entries = flop_entries(flops[i]);
    for (std::uint32_t h = 0; h < kFlopHands; ++h) {
      bytes[4 * h] = static_cast<std::uint8_t>(entries[h][0]);
      bytes[4 * h + 1] = static_cast<std::uint8_t>(entries[h][0] >> 8);
      bytes[4 * h + 2] = static_cast<std::uint8_t>(entries[h][1]);
      bytes[4 * h + 3] = static_cast<std::uint8_t>(entries[h][1] >> 8);
    }
    if (!write_all(bytes.data(), bytes.size())) return abandon("Cannot write", write_error);
    if (progress) progress(i + 1, flops.size());
  }
  // Flushed before the rename, so that the final name does not come to stand for data that has not
  // reached the disk.
  if (const int error = platform::sync_file(fd); error != 0) return abandon("Cannot flush", error);
  // close_file has already been called at this point, so abandon, which would call it a second
  // time, is not used.
  if (const int error = platform::close_file(fd); error != 0) {
    platform::remove_file(temp.c_str());
    return fail("Cannot close " + temp + ": " + std::strerror(error));
  }
  if (const int error = platform::rename_file(temp.c_str(), path.c_str()); error != 0) {
    platform::remove_file(temp.c_str());
    return fail("Cannot replace " + path + ": " + std::strerror(error));
  }
  return ok();
}

}  // namespace plo::preflop
