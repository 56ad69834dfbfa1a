#include "core/formats/monker/zip.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <cstdio>
#include <new>

#include "core/utf8.h"

namespace plo::monker {
namespace {

constexpr const char* kNotSave = "This is not a MonkerSolver save.";
constexpr const char* kUnknownKind = "This is not a MonkerSolver save, or a kind this reader does not know.";
constexpr const char* kDamaged = "The file is damaged.";
constexpr const char* kEndsEarly = "The file ends early.";
constexpr const char* kUnknownMethod = "The file is packed in a way this reader does not know.";

// DEFLATE's best case is 258 output bytes per two bits, so no honest stream
// unpacks to more than 1,032 times its size: a larger hint is a lie that
// would reserve memory the stream cannot fill.
constexpr std::uint64_t kMaxExpansion = 1032;

// RFC 1951 base lengths and extra bits of length symbols 257..285, and of
// distance symbols 0..29.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                     33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the code-length alphabet's lengths.
constexpr std::array<std::uint8_t, 19> kLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// Writes a back reference of `length` bytes at `to` from `distance` bytes
// back (distance at least 1, the bytes before `to` already written); may
// write up to seven bytes past the length. Returns the end of the copy.
inline std::uint8_t* copy_match(std::uint8_t* to, std::uint64_t distance, std::uint32_t length) {
  const std::uint8_t* from = to - distance;
  if (distance >= 8) {
    // Eight bytes at a time: each piece reads only bytes already written.
    for (std::uint32_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
  } else if (distance == 1) {
    std::memset(to, *from, length);
  } else {
    for (std::uint32_t i = 0; i < length; ++i) to[i] = from[i];
  }
  return to + length;
}

// Output that refuses to grow past the caller's limit; `budget` is only the
// figure the refusal names. `bytes` is sized ahead of the decoded bytes
// (`used`) in steps of at most a mebibyte within its capacity, so the decoder
// writes through a pointer while untouched capacity stays unpaged.
struct Output {
  Bytes bytes;
  std::uint64_t used = 0;
  std::uint64_t limit;
  std::uint64_t budget;

  // Room for a copy that may write this far past its length.
  static constexpr std::uint64_t kSlack = 8;
  // Held beyond the expected size, so that the decoder's look-ahead room at
  // the end of the output does not move the whole output to a larger block.
  static constexpr std::uint64_t kReserve = 1024;

  bool room(std::uint64_t more) const { return more <= limit && used <= limit - more; }
  // At least `more` writable bytes after `used` (the caller checked room).
  void ensure(std::uint64_t more) {
    if (bytes.size() - used >= more) return;
    const std::uint64_t want = used + more;
    if (want > bytes.capacity())
      bytes.reserve(std::min(limit + kReserve, std::max<std::uint64_t>(want, 2 * bytes.capacity())));
    bytes.resize(std::max(want, std::min<std::uint64_t>(bytes.capacity(), used + (std::uint64_t{1} << 20))));
  }
  void put(std::uint8_t b) {
    ensure(1);
    bytes[used++] = b;
  }
  void append(const std::uint8_t* from, std::uint64_t n) {
    ensure(n);
    if (n > 0) std::memcpy(bytes.data() + used, from, n);
    used += n;
  }
  // A back reference, distance at most `used`; room for length + kSlack ensured.
  void copy_back(std::uint64_t distance, std::uint32_t length) {
    copy_match(bytes.data() + used, distance, length);
    used += length;
  }
  Bytes finish() {
    bytes.resize(used);
    return std::move(bytes);
  }
};

// Canonical decoding one bit at a time from the counts: the reference, and the
// path for codes a table cannot hold (incomplete or over-subscribed ones).
template <class B>
Result<std::uint16_t> read_bitwise(const Codes& c, B& bits) {
  int code = 0, first = 0, index = 0;
  for (int l = 1; l <= 15; ++l) {
    Result<std::uint32_t> bit = bits.take(1);
    if (!bit) return fail(bit.error());
    code |= static_cast<int>(*bit);
    const int count = c.counts[l];
    if (code - count < first) return c.symbols[index + code - first];
    index += count;
    first = (first + count) * 2;
    code *= 2;
  }
  return fail(kDamaged);
}

// The block loop runs once per symbol; it passes failures as negative codes
// rather than as sentences, which would cost a string per symbol.
constexpr std::int32_t kCodeEndsEarly = -1, kCodeDamaged = -2;
const char* sentence_of(std::int32_t code) { return code == kCodeEndsEarly ? kEndsEarly : kDamaged; }
template <class T>
std::int32_t code_of(const Result<T>& r) {
  if (r) return static_cast<std::int32_t>(*r);
  return r.error() == kEndsEarly ? kCodeEndsEarly : kCodeDamaged;
}

struct ReferenceReader : Bits {
  using Table = Codes;
  Result<std::uint16_t> read(const Codes& c) { return c.read(*this); }
  std::int32_t symbol(const Codes& c) { return code_of(c.read(*this)); }
  std::int32_t extra(std::uint32_t n) { return code_of(take(n)); }
  // Held bits are always fewer than eight here: bytes are loaded only on need.
  void align_to_byte() { buffer = count = 0; }
};

// A complete code in a 10-bit lookup table indexed by the next input bits
// (codes are stored bit-reversed, as they arrive). Longer codes are walked
// from the counts with the bits already buffered. Incomplete and
// over-subscribed codes keep to the bitwise walk, so that a stream gives the
// same symbols, and the same sentence, on both paths.
constexpr int kTableBits = 10;

struct FastReader;

struct FastCodes {
  Codes codes;
  bool complete = false;
  // symbol << 4 | code length; 0 where the code is longer than kTableBits
  std::array<std::uint16_t, 1u << kTableBits> table{};

  static FastCodes make(std::span<const std::uint8_t> lengths) {
    FastCodes f;
    f.codes = Codes::make(lengths);
    std::uint32_t space = 0;
    for (int l = 1; l <= 15; ++l) space += static_cast<std::uint32_t>(f.codes.counts[l]) << (15 - l);
    f.complete = space == (1u << 15);
    if (!f.complete) return f;
    std::array<std::uint32_t, 16> next{};
    std::uint32_t code = 0;
    for (int l = 1; l <= 15; ++l) {
      code = (code + f.codes.counts[l - 1]) << 1;
      next[l] = code;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      const int l = lengths[s] & 15;
      if (l == 0) continue;
      const std::uint32_t c = next[l]++;
      if (l > kTableBits) continue;
      std::uint32_t reversed = 0;
      for (int i = 0; i < l; ++i) reversed |= ((c >> i) & 1u) << (l - 1 - i);
      for (std::uint32_t k = reversed; k < f.table.size(); k += 1u << l)
        f.table[k] = static_cast<std::uint16_t>(s << 4 | static_cast<std::uint32_t>(l));
    }
    return f;
  }
  // One symbol of a complete code from at least 15 buffered bits.
  std::uint32_t fast_symbol(FastReader& bits) const;
};

// Up to 64 bits buffered ahead of the decoder. A failure comes exactly where
// the bitwise reader would fail: only when fewer bits remain than are needed.
struct FastReader {
  using Table = FastCodes;
  ByteView input;
  std::uint64_t pos = 0;
  std::uint64_t buffer = 0;
  std::uint32_t count = 0;

  void refill() {
    while (count <= 56 && pos < input.size()) {
      buffer |= static_cast<std::uint64_t>(input[pos++]) << count;
      count += 8;
    }
  }
  void consume(std::uint32_t n) {
    buffer >>= n;
    count -= n;
  }
  Result<std::uint32_t> take(std::uint32_t n) {
    if (count < n) refill();
    if (count < n) return fail(kEndsEarly);
    const std::uint32_t value = static_cast<std::uint32_t>(buffer & ((std::uint64_t{1} << n) - 1));
    consume(n);
    return value;
  }
  std::int32_t extra(std::uint32_t n) {
    if (count < n) refill();
    if (count < n) return kCodeEndsEarly;
    const std::uint32_t value = static_cast<std::uint32_t>(buffer & ((std::uint64_t{1} << n) - 1));
    consume(n);
    return static_cast<std::int32_t>(value);
  }
  std::int32_t symbol(const FastCodes& f) {
    if (count < 15) refill();
    if (!f.complete || count < 15) return code_of(read_bitwise(f.codes, *this));
    const std::uint16_t hit = f.table[buffer & ((1u << kTableBits) - 1)];
    if (hit != 0) {
      consume(hit & 15u);
      return hit >> 4;
    }
    return code_of(read(f));
  }
  Result<std::uint16_t> read(const FastCodes& f) {
    if (count < 15) refill();
    if (!f.complete || count < 15) return read_bitwise(f.codes, *this);
    const std::uint16_t hit = f.table[buffer & ((1u << kTableBits) - 1)];
    if (hit != 0) {
      consume(hit & 15u);
      return static_cast<std::uint16_t>(hit >> 4);
    }
    int code = 0, first = 0, index = 0;
    for (int l = 1; l <= 15; ++l) {
      code |= static_cast<int>((buffer >> (l - 1)) & 1);
      const int n = f.codes.counts[l];
      if (code - n < first) {
        consume(static_cast<std::uint32_t>(l));
        return f.codes.symbols[index + code - first];
      }
      index += n;
      first = (first + n) * 2;
      code *= 2;
    }
    return fail(kDamaged);  // unreachable for a complete code
  }
  // Tops the buffer up to 56 bits or more with one unaligned load; needs
  // eight input bytes. Bits above `count` are the input's next bits (or
  // zero), so loading them again changes nothing.
  void refill_fast() {
    static_assert(std::endian::native == std::endian::little, "the load below reads the bytes in order");
    std::uint64_t word;
    std::memcpy(&word, input.data() + pos, 8);
    buffer |= word << count;
    pos += (63 - count) >> 3;
    count |= 56;
  }
  // The next n buffered bits (n <= count).
  std::uint32_t bits(std::uint32_t n) {
    const std::uint32_t value = static_cast<std::uint32_t>(buffer & ((std::uint64_t{1} << n) - 1));
    consume(n);
    return value;
  }
  // Drops the bits up to the byte boundary; whole buffered bytes go back to
  // the input, where the stored block's length is read.
  void align_to_byte() {
    pos -= count / 8;
    buffer = 0;
    count = 0;
  }
};

// The table-driven loop, while at least eight input bytes and 258 output
// bytes of budget remain: every symbol with its extra bits then fits in the
// buffered bits, so no check for the end of input is needed. Returns true at
// the end of the block, false where the careful loop must go on. Its
// refusals are the careful loop's, at the same symbol.
bool fast_block(FastReader& bits, const FastCodes& lit, const FastCodes& dist, Output& out, Status& status);

std::uint32_t FastCodes::fast_symbol(FastReader& bits) const {
  const std::uint16_t hit = table[bits.buffer & ((1u << kTableBits) - 1)];
  if (hit != 0) {
    bits.consume(hit & 15u);
    return hit >> 4;
  }
  int code = 0, first = 0, index = 0;
  for (int l = 1; l <= 15; ++l) {
    code |= static_cast<int>((bits.buffer >> (l - 1)) & 1);
    const int n = codes.counts[l];
    if (code - n < first) {
      bits.consume(static_cast<std::uint32_t>(l));
      return codes.symbols[index + code - first];
    }
    index += n;
    first = (first + n) * 2;
    code *= 2;
  }
  return 0xFFFF;  // unreachable for a complete code
}

template <class Reader>
Status inflate_block(Reader& bits, const typename Reader::Table& lit, const typename Reader::Table& dist,
                     Output& out) {
  if constexpr (std::is_same_v<Reader, FastReader>) {
    if (lit.complete && dist.complete) {
      Status status = ok();
      if (fast_block(bits, lit, dist, out, status)) return status;
    }
  }
  for (;;) {
    const std::int32_t sym = bits.symbol(lit);
    if (sym < 0) return fail(sentence_of(sym));
    if (sym < 256) {
      if (!out.room(1)) return fail(too_large(out.budget));
      out.put(static_cast<std::uint8_t>(sym));
      continue;
    }
    if (sym == 256) return ok();
    const std::uint32_t li = static_cast<std::uint32_t>(sym) - 257u;
    if (li >= kLengthBase.size()) return fail(kDamaged);
    const std::int32_t lx = bits.extra(kLengthExtra[li]);
    if (lx < 0) return fail(sentence_of(lx));
    const std::uint32_t length = kLengthBase[li] + static_cast<std::uint32_t>(lx);
    const std::int32_t ds = bits.symbol(dist);
    if (ds < 0) return fail(sentence_of(ds));
    if (static_cast<std::uint32_t>(ds) >= kDistBase.size()) return fail(kDamaged);
    const std::int32_t dx = bits.extra(kDistExtra[ds]);
    if (dx < 0) return fail(sentence_of(dx));
    const std::uint64_t distance = kDistBase[ds] + static_cast<std::uint64_t>(dx);
    if (distance > out.used) return fail(kDamaged);
    if (!out.room(length)) return fail(too_large(out.budget));
    out.ensure(length + Output::kSlack);
    out.copy_back(distance, length);
  }
}

bool fast_block(FastReader& bits, const FastCodes& lit, const FastCodes& dist, Output& out, Status& status) {
  constexpr std::uint64_t kMaxMatch = 258;
  constexpr std::uint64_t kMask = (1u << kTableBits) - 1;
  // The hot state lives in locals: byte stores through the output pointer
  // could otherwise alias every field and force them back to memory.
  const std::uint8_t* const input = bits.input.data();
  const std::uint64_t end = bits.input.size();
  std::uint64_t pos = bits.pos, buffer = bits.buffer;
  std::uint32_t count = bits.count;
  const std::uint16_t* const lit_table = lit.table.data();
  const std::uint16_t* const dist_table = dist.table.data();
  // Whatever a codes walk needs, it reads and writes through the reader.
  auto walk = [&](const FastCodes& codes) {
    bits.buffer = buffer;
    bits.count = count;
    const std::uint32_t sym = codes.fast_symbol(bits);
    buffer = bits.buffer;
    count = bits.count;
    return sym;
  };
  // One symbol: from the table, or walked when its code is longer.
  auto decode = [&](const std::uint16_t* table, const FastCodes& codes) -> std::uint32_t {
    const std::uint16_t hit = table[buffer & kMask];
    if (hit == 0) return walk(codes);
    buffer >>= hit & 15u;
    count -= hit & 15u;
    return hit >> 4;
  };
  auto take = [&](std::uint32_t n) {
    const std::uint32_t v = static_cast<std::uint32_t>(buffer & ((std::uint64_t{1} << n) - 1));
    buffer >>= n;
    count -= n;
    return v;
  };
  bool done = false;
  while (pos + 8 <= end && out.room(2 * kMaxMatch)) {
    out.ensure(2 * kMaxMatch + Output::kSlack);
    std::uint8_t* const base = out.bytes.data();
    std::uint8_t* dst = base + out.used;
    // A run of symbols while the output has room for two matches more.
    std::uint8_t* const stop = base + std::min<std::uint64_t>(out.bytes.size() - 2 * kMaxMatch - Output::kSlack,
                                                             out.limit - 2 * kMaxMatch);
    do {
      // 56 bits or more: a length symbol, its extra bits, a distance symbol
      // and its extra bits take at most 15 + 5 + 15 + 13 = 48.
      std::uint64_t word;
      std::memcpy(&word, input + pos, 8);
      buffer |= word << count;
      pos += (63 - count) >> 3;
      count |= 56;
      const std::uint32_t sym = decode(lit_table, lit);
      if (sym < 256) {
        *dst++ = static_cast<std::uint8_t>(sym);
        // A second literal from the same bits; anything else waits for the
        // next round, which starts with a full buffer.
        const std::uint16_t hit = lit_table[buffer & kMask];
        if (hit != 0 && (hit >> 4) < 256) {
          buffer >>= hit & 15u;
          count -= hit & 15u;
          *dst++ = static_cast<std::uint8_t>(hit >> 4);
        }
        continue;
      }
      if (sym == 256) {
        done = true;
        break;
      }
      const std::uint32_t li = sym - 257u;
      if (li >= kLengthBase.size()) {
        status = fail(kDamaged);
        done = true;
        break;
      }
      const std::uint32_t length = kLengthBase[li] + take(kLengthExtra[li]);
      const std::uint32_t ds = decode(dist_table, dist);
      if (ds >= kDistBase.size()) {
        status = fail(kDamaged);
        done = true;
        break;
      }
      const std::uint64_t distance = kDistBase[ds] + take(kDistExtra[ds]);
      if (distance > static_cast<std::uint64_t>(dst - base)) {
        status = fail(kDamaged);
        done = true;
        break;
      }
      dst = copy_match(dst, distance, length);
    } while (dst < stop && pos + 8 <= end);
    out.used = static_cast<std::uint64_t>(dst - base);
    if (done) break;
  }
  bits.pos = pos;
  bits.buffer = buffer;
  bits.count = count;
  return done;
}

template <class Reader>
Status read_dynamic(Reader& bits, typename Reader::Table& lit, typename Reader::Table& dist) {
  Result<std::uint32_t> hlit = bits.take(5);
  if (!hlit) return fail(hlit.error());
  Result<std::uint32_t> hdist = bits.take(5);
  if (!hdist) return fail(hdist.error());
  Result<std::uint32_t> hclen = bits.take(4);
  if (!hclen) return fail(hclen.error());
  const std::uint32_t nlit = *hlit + 257, ndist = *hdist + 1, nclen = *hclen + 4;

  std::array<std::uint8_t, 19> clens{};
  for (std::uint32_t i = 0; i < nclen; ++i) {
    Result<std::uint32_t> l = bits.take(3);
    if (!l) return fail(l.error());
    clens[kLengthOrder[i]] = static_cast<std::uint8_t>(*l);
  }
  const typename Reader::Table clcodes = Reader::Table::make(clens);

  std::array<std::uint8_t, 288 + 32> lengths{};
  const std::uint32_t total = nlit + ndist;
  for (std::uint32_t i = 0; i < total;) {
    Result<std::uint16_t> sym = bits.read(clcodes);
    if (!sym) return fail(sym.error());
    if (*sym < 16) {
      lengths[i++] = static_cast<std::uint8_t>(*sym);
      continue;
    }
    std::uint8_t value = 0;
    std::uint32_t extra = 0, base = 0;
    if (*sym == 16) {
      if (i == 0) return fail(kDamaged);
      value = lengths[i - 1];
      extra = 2, base = 3;
    } else if (*sym == 17) {
      extra = 3, base = 3;
    } else {
      extra = 7, base = 11;
    }
    Result<std::uint32_t> n = bits.take(extra);
    if (!n) return fail(n.error());
    const std::uint32_t repeat = base + *n;
    if (repeat > total - i) return fail(kDamaged);
    for (std::uint32_t k = 0; k < repeat; ++k) lengths[i++] = value;
  }
  lit = Reader::Table::make(std::span(lengths.data(), nlit));
  dist = Reader::Table::make(std::span(lengths.data() + nlit, ndist));
  return ok();
}

template <class Table>
const Table& fixed_literals() {
  static const Table codes = [] {
    std::array<std::uint8_t, 288> l{};
    std::fill(l.begin(), l.begin() + 144, 8);
    std::fill(l.begin() + 144, l.begin() + 256, 9);
    std::fill(l.begin() + 256, l.begin() + 280, 7);
    std::fill(l.begin() + 280, l.end(), 8);
    return Table::make(l);
  }();
  return codes;
}

template <class Table>
const Table& fixed_distances() {
  static const Table codes = [] {
    std::array<std::uint8_t, 30> l{};
    l.fill(5);
    return Table::make(l);
  }();
  return codes;
}

template <class Reader>
Result<Bytes> inflate_within(ByteView data, std::uint64_t capacity_hint, std::uint64_t limit,
                             std::uint64_t budget) {
  Output out{{}, 0, limit, budget};
  const std::uint64_t most = data.size() > limit / kMaxExpansion ? limit : data.size() * kMaxExpansion;
  const std::uint64_t hint = capacity_hint > most ? most : capacity_hint;
  out.bytes.reserve(std::min(most, hint + Output::kReserve));
  Reader bits;
  bits.input = data;
  typename Reader::Table lit, dist;
  for (;;) {
    Result<std::uint32_t> header = bits.take(3);
    if (!header) return fail(header.error());
    const bool final_block = (*header & 1) != 0;
    const std::uint32_t type = *header >> 1;
    if (type == 0) {
      bits.align_to_byte();
      if (data.size() - bits.pos < 4) return fail(kEndsEarly);
      const std::uint32_t len = data[bits.pos] | (data[bits.pos + 1] << 8);
      bits.pos += 4;  // NLEN is not compared: some writers leave it wrong
      if (data.size() - bits.pos < len) return fail(kEndsEarly);
      if (!out.room(len)) return fail(too_large(budget));
      out.append(data.data() + bits.pos, len);
      bits.pos += len;
    } else if (type == 1) {
      if (Status s = inflate_block(bits, fixed_literals<typename Reader::Table>(),
                                             fixed_distances<typename Reader::Table>(), out); !s) return fail(s.error());
    } else if (type == 2) {
      if (Status s = read_dynamic(bits, lit, dist); !s) return fail(s.error());
      if (Status s = inflate_block(bits, lit, dist, out); !s) return fail(s.error());
    } else {
      return fail(kDamaged);
    }
    if (final_block) return out.finish();
  }
}

std::uint16_t u16_at(ByteView b, std::uint64_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
std::uint32_t u32_at(ByteView b, std::uint64_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::string name_text(ByteView raw) {
  if (raw.size() >= 2 && raw[0] == 0xFE && raw[1] == 0xFF) {
    std::string out;
    const std::size_t units = (raw.size() - 2) / 2;
    auto unit = [&](std::size_t i) { return static_cast<char32_t>((raw[2 + 2 * i] << 8) | raw[3 + 2 * i]); };
    auto put = [&](char32_t cp) {
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    };
    for (std::size_t i = 0; i < units; ++i) {
      const char32_t u = unit(i);
      if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
        put(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
        ++i;
      } else if (u >= 0xD800 && u < 0xE000) {
        put(0xFFFD);
      } else {
        put(u);
      }
    }
    return out;
  }
  return quotable(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

// One central directory entry, located and checked but not yet decoded.
struct Located {
  std::string name;
  std::uint16_t method;
  std::uint64_t data_start;
  std::uint64_t packed_size;
  std::uint64_t unpacked_size;
};

Result<EntryMap> read_entries(ByteView file, std::uint64_t budget_bytes, std::span<const std::string_view> wanted) {
  const std::uint64_t len = file.size();
  if (len < 22 || file[0] != 'P' || file[1] != 'K') return fail(kNotSave);
  const std::uint64_t lowest = len > 70021 ? len - 70021 : 0;
  std::uint64_t end = len - 22;
  for (;; --end) {
    if (file[end] == 0x50 && file[end + 1] == 0x4B && file[end + 2] == 0x05 && file[end + 3] == 0x06) break;
    if (end == lowest) return fail(kNotSave);
  }
  const std::uint32_t count = u16_at(file, end + 10);
  const std::uint64_t directory = u32_at(file, end + 16);

  // Walk the whole directory before decoding anything, so that entries whose
  // data overlap (a small file unpacking the same bytes many times) are
  // refused before they cost memory. A structural failure at entry k is
  // reported after the decoding failures of the entries before it, as a
  // reader working entry by entry would report them.
  std::vector<Located> located;
  std::string walk_error;
  std::uint64_t o = directory;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (o > len || len - o < 4 || file[o] != 0x50 || file[o + 1] != 0x4B || file[o + 2] != 0x01 ||
        file[o + 3] != 0x02) {
      walk_error = kDamaged;
      break;
    }
    if (len - o < 46) {
      walk_error = kEndsEarly;
      break;
    }
    const std::uint64_t n = u16_at(file, o + 28), e = u16_at(file, o + 30), k = u16_at(file, o + 32);
    if (len - o - 46 < n) {
      walk_error = kEndsEarly;
      break;
    }
    Located entry;
    entry.name = name_text(file.subspan(o + 46, n));
    entry.method = u16_at(file, o + 10);
    entry.packed_size = u32_at(file, o + 20);
    entry.unpacked_size = u32_at(file, o + 24);
    const std::uint64_t local = u32_at(file, o + 42);
    if (local + 30 > len) {
      walk_error = kEndsEarly;
      break;
    }
    entry.data_start = local + 30 + u16_at(file, local + 26) + u16_at(file, local + 28);
    if (entry.data_start + entry.packed_size > len) {
      walk_error = kEndsEarly;
      break;
    }
    const bool read = wanted.empty() || std::find(wanted.begin(), wanted.end(), entry.name) != wanted.end();
    if (entry.method != 0 && entry.method != 8 && read) {
      walk_error = kUnknownMethod;
      located.push_back(std::move(entry));
      break;
    }
    located.push_back(std::move(entry));
    o += 46 + n + e + k;  // all terms below 2^32 + 3 * 2^16: no wrap in 64 bits
  }
  // Every record read takes part, whatever broke the walk after it: a broken
  // record behind many overlapping ones must not let them be decoded first.
  // The directory's span runs to the first record not read whole.
  if (!located.empty()) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const Located& l : located)
      if (l.packed_size > 0) spans.emplace_back(l.data_start, l.data_start + l.packed_size);
    if (o > directory) spans.emplace_back(directory, o);
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
      if (spans[i].first < spans[i - 1].second) return fail(kDamaged);
  }
  const bool walked = walk_error.empty();
  if (walk_error == kUnknownMethod) located.pop_back();  // reported once the entries before it are decoded

  EntryMap map;
  std::uint64_t used = 0;
  for (const Located& l : located) {
    // Entries nobody reads are never decoded: they cost neither time nor budget.
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), l.name) == wanted.end()) continue;
    const ByteView packed = file.subspan(l.data_start, l.packed_size);
    Bytes bytes;
    if (l.method == 0) {
      if (packed.size() > budget_bytes - used) return fail(too_large(budget_bytes));
      bytes.assign(packed.begin(), packed.end());
    } else {
      Result<Bytes> r = inflate_within<FastReader>(packed, l.unpacked_size, budget_bytes - used, budget_bytes);
      if (!r) return fail(r.error());
      bytes = std::move(r).value();
    }
    used += bytes.size();
    map[l.name] = std::move(bytes);
  }
  if (!walked) return fail(walk_error);
  return map;
}

}  // namespace

Result<std::uint32_t> Bits::take(std::uint32_t n) {
  while (count < n) {
    if (pos >= input.size()) return fail(kEndsEarly);
    buffer |= static_cast<std::uint32_t>(input[pos++]) << count;
    count += 8;
  }
  const std::uint32_t value = buffer & ((1u << n) - 1);
  buffer = n == 32 ? 0 : buffer >> n;
  count -= n;
  return value;
}

Codes Codes::make(std::span<const std::uint8_t> lengths) {
  Codes c;
  for (std::uint8_t l : lengths) ++c.counts[l & 15];
  c.counts[0] = 0;
  std::array<std::uint16_t, 16> offs{};
  for (int l = 1; l < 15; ++l) offs[l + 1] = static_cast<std::uint16_t>(offs[l] + c.counts[l]);
  c.symbols.assign(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (const int l = lengths[s] & 15; l != 0) c.symbols[offs[l]++] = static_cast<std::uint16_t>(s);
  return c;
}

Result<std::uint16_t> Codes::read(Bits& bits) const { return read_bitwise(*this, bits); }

Result<Bytes> inflate(ByteView data, std::uint64_t capacity_hint, std::uint64_t budget_bytes) {
  try {
    return inflate_within<FastReader>(data, capacity_hint, budget_bytes, budget_bytes);
  } catch (const std::bad_alloc&) {
    return fail(too_large(budget_bytes));
  }
}

Result<Bytes> inflate_reference(ByteView data, std::uint64_t capacity_hint, std::uint64_t budget_bytes) {
  try {
    return inflate_within<ReferenceReader>(data, capacity_hint, budget_bytes, budget_bytes);
  } catch (const std::bad_alloc&) {
    return fail(too_large(budget_bytes));
  }
}

std::string too_large(std::uint64_t budget_bytes) {
  char figure[64];
  std::snprintf(figure, sizeof figure, "%.1f", static_cast<double>(budget_bytes) / 1e9);
  return std::string("This file unpacks to more than the ") + figure + " GB available.";
}

Result<EntryMap> entries(ByteView file, std::uint64_t budget_bytes, std::span<const std::string_view> wanted) {
  try {
    return read_entries(file, budget_bytes, wanted);
  } catch (const std::bad_alloc&) {
    return fail(too_large(budget_bytes));
  }
}

Result<ByteView> entry(const EntryMap& map, std::string_view name) {
  const auto it = map.find(std::string(name));
  if (it == map.end()) return fail(kUnknownKind);
  return ByteView(it->second);
}

}  // namespace plo::monker
