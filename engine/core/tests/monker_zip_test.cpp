#include "core/formats/monker/zip.h"

#include "monker_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace plo::monker {
namespace {

// Archives are built field by field (monker_fixture.h), so that the tests
// can say what each field holds, including what a well-behaved writer never
// writes.
using fixture::make_zip;
using fixture::zlib_deflate;
using fixture::ZipEntry;

constexpr std::uint64_t kBudget = 1ull << 30;
const std::string kDamaged = "The file is damaged.";
const std::string kEndsEarly = "The file ends early.";
const std::string kNotSave = "This is not a MonkerSolver save.";

Bytes bytes_of(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string text_of(const Result<Bytes>& r) {
  if (!r) return "error: " + r.error();
  return std::string(r->begin(), r->end());
}

TEST(Inflate, KnownStreams) {
  struct Case {
    Bytes stream;
    std::string expected;  // decoded text, or "error: " + sentence
  };
  const std::vector<Case> cases = {
      {bytes_of({0x03, 0x00}), ""},
      {bytes_of({0x01, 0x00, 0x00, 0xFF, 0xFF}), ""},
      {bytes_of({0x01, 0x03, 0x00, 0xFC, 0xFF, 0x61, 0x62, 0x63}), "abc"},
      {bytes_of({0x4B, 0x4C, 0x4A, 0x06, 0x00}), "abc"},
      {bytes_of({0x4B, 0x4C, 0xA4, 0x3D, 0x00, 0x00}), std::string(100, 'a')},
      {bytes_of({0x4B, 0x04, 0x02, 0x00}), "aaaa"},
      {bytes_of({0x03, 0x02, 0x00}), "error: " + kDamaged},
      {bytes_of({0x07}), "error: " + kDamaged},
      {bytes_of({0x02, 0x00}), "error: " + kEndsEarly},
      {bytes_of({}), "error: " + kEndsEarly},
      // NLEN is not the complement of LEN: accepted.
      {bytes_of({0x01, 0x03, 0x00, 0x00, 0x00, 0x78, 0x79, 0x7A}), "xyz"},
      // A zlib trailer after the final block is not read.
      {bytes_of({0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27}), "abc"},
      // Stored block cut short in its header or its data.
      {bytes_of({0x01, 0x03, 0x00}), "error: " + kEndsEarly},
      {bytes_of({0x01, 0x03, 0x00, 0xFC, 0xFF, 0x61}), "error: " + kEndsEarly},
      // A non-final block with nothing after it.
      {bytes_of({0x00, 0x00, 0x00, 0xFF, 0xFF}), "error: " + kEndsEarly},
      // Dynamic block whose first code length is a repeat (16) of nothing:
      // HLIT 0, HDIST 0, HCLEN 0 (four lengths: 16 gets 1, 17 gets 1, 18 and 0
      // get 0), then the code for 16.
      {bytes_of({0x05, 0x00, 0x12, 0x00}), "error: " + kDamaged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(inflate(c.stream, 0, kBudget)), c.expected);
    EXPECT_EQ(text_of(inflate_reference(c.stream, 0, kBudget)), c.expected);
  }
}

TEST(Inflate, ReadsZlibStreamFromItsThirdByte) {
  const Bytes z = bytes_of({0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27});
  EXPECT_EQ(text_of(inflate(ByteView(z).subspan(2), 3, kBudget)), "abc");
}

// Fixed-code block: "a" then a back reference of length 3 at a distance of
// 1 (equal to the output so far) or 2 (one past it).
TEST(Inflate, BackReferenceReachesExactlyTheFirstByte) {
  // Bits, least significant first: BFINAL 1, BTYPE 01, literal 'a' (8 bits
  // 10010001), length symbol 257 (7 bits 0000001), distance code (5 bits),
  // end of block (7 bits 0000000).
  auto stream = [](int distance_code) {
    std::vector<int> bits = {1, 1, 0};
    for (int b : {1, 0, 0, 1, 0, 0, 0, 1}) bits.push_back(b);
    for (int b : {0, 0, 0, 0, 0, 0, 1}) bits.push_back(b);
    for (int i = 4; i >= 0; --i) bits.push_back((distance_code >> i) & 1);
    for (int i = 0; i < 7; ++i) bits.push_back(0);
    Bytes out((bits.size() + 7) / 8);
    for (std::size_t i = 0; i < bits.size(); ++i) out[i / 8] |= static_cast<std::uint8_t>(bits[i] << (i % 8));
    return out;
  };
  EXPECT_EQ(text_of(inflate(stream(0), 0, kBudget)), "aaaa");
  EXPECT_EQ(text_of(inflate(stream(1), 0, kBudget)), "error: " + kDamaged);
}

TEST(Codes, CanonicalOrderAndUnassignedCodes) {
  // RFC 1951 section 3.2.2 example: lengths (3,3,3,3,3,2,4,4) for A..H.
  const Bytes lengths = bytes_of({3, 3, 3, 3, 3, 2, 4, 4});
  const Codes c = Codes::make(lengths);
  EXPECT_EQ(c.counts[2], 1);
  EXPECT_EQ(c.counts[3], 5);
  EXPECT_EQ(c.counts[4], 2);
  EXPECT_EQ(c.symbols, (std::vector<std::uint16_t>{5, 0, 1, 2, 3, 4, 6, 7}));
  // Code 1111 is H (symbol 7), written most significant bit first.
  Bytes in = bytes_of({0x0F});
  Bits bits{in};
  Result<std::uint16_t> s = c.read(bits);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, 7);
  // A code of one symbol of length 1 leaves code 1 unassigned: damaged after
  // fifteen bits, or ends early before them.
  const Codes single = Codes::make(bytes_of({0, 1}));
  Bytes ones = bytes_of({0xFF, 0xFF});
  Bits b2{ones};
  EXPECT_EQ(single.read(b2).error(), kDamaged);
  Bytes one = bytes_of({0xFF});
  Bits b3{one};
  EXPECT_EQ(single.read(b3).error(), kEndsEarly);
}

TEST(Inflate, OutputBudgetAndCapacityHint) {
  Bytes zeros(100000, 0);
  uLongf size = compressBound(zeros.size());
  Bytes z(size);
  ASSERT_EQ(compress2(z.data(), &size, zeros.data(), zeros.size(), 9), Z_OK);
  const ByteView raw = ByteView(z).subspan(2, size - 2);
  EXPECT_EQ(inflate(raw, 0, 99999).error(), "This file unpacks to more than the 0.0 GB available.");
  EXPECT_EQ(inflate(raw, 0, 2'500'000'000ull).value(), zeros);
  EXPECT_EQ(inflate(raw, 0, 100000).value(), zeros);
  // A hint far beyond what the stream can hold must not be reserved.
  Result<Bytes> r = inflate(raw, std::uint64_t{1} << 60, std::uint64_t{1} << 62);
  ASSERT_TRUE(r);
  EXPECT_LE(r->capacity(), raw.size() * 1032);
  // Stored blocks count too.
  EXPECT_EQ(inflate(bytes_of({0x01, 0x03, 0x00, 0xFC, 0xFF, 0x61, 0x62, 0x63}), 0, 2).error(),
            "This file unpacks to more than the 0.0 GB available.");
}

// zlib as the oracle: raw DEFLATE of its own making, and the same streams
// mutated. Where zlib decodes, we must give the same bytes; where it refuses,
// we may accept only what we deliberately allow.
struct ZlibAnswer {
  int code;  // Z_STREAM_END, Z_DATA_ERROR, or Z_BUF_ERROR when input ran out
  std::string msg;
  Bytes out;
};

ZlibAnswer zlib_inflate(ByteView in) {
  z_stream s{};
  EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
  ZlibAnswer a;
  a.out.resize(in.size() * 1032 + 64);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = a.out.data();
  s.avail_out = static_cast<uInt>(a.out.size());
  a.code = ::inflate(&s, Z_FINISH);
  if (s.msg) a.msg = s.msg;
  a.out.resize(s.total_out);
  inflateEnd(&s);
  return a;
}

Bytes sample_data(int kind, std::size_t size, std::mt19937& rng) {
  Bytes d(size);
  switch (kind) {
    case 0:  // uniform noise: stored blocks at any level
      for (auto& b : d) b = static_cast<std::uint8_t>(rng());
      break;
    case 1: {  // skewed: a few common bytes, geometric
      std::geometric_distribution<int> g(0.3);
      for (auto& b : d) b = static_cast<std::uint8_t>(std::min(g(rng), 255));
      break;
    }
    default: {  // runs and repeated phrases, like strategy tables
      std::size_t i = 0;
      while (i < size) {
        const std::size_t run = 1 + rng() % 300;
        const std::uint8_t v = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 0);
        for (std::size_t k = 0; k < run && i < size; ++k, ++i)
          d[i] = (i >= 40 && rng() % 3 == 0) ? d[i - 40] : v;
      }
    }
  }
  return d;
}

TEST(Inflate, MatchesZlibOnItsOwnStreams) {
  std::mt19937 rng(20);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (int kind = 0; kind < 3; ++kind) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{70000}, std::size_t{300000}}) {
      const Bytes data = sample_data(kind, size, rng);
      for (int level : {0, 1, 6, 9}) {
        for (int strategy : strategies) {
          SCOPED_TRACE("kind " + std::to_string(kind) + " size " + std::to_string(size) + " level " +
                       std::to_string(level) + " strategy " + std::to_string(strategy));
          const Bytes raw = zlib_deflate(data, level, strategy, -15);
          Result<Bytes> ours = inflate(raw, size, kBudget);
          ASSERT_TRUE(ours) << ours.error();
          EXPECT_TRUE(*ours == data);
          EXPECT_TRUE(inflate_reference(raw, 0, kBudget).value() == data);
          const Bytes wrapped = zlib_deflate(data, level, strategy, 15);
          Result<Bytes> from_wrapped = inflate(ByteView(wrapped).subspan(2), 0, kBudget);
          ASSERT_TRUE(from_wrapped) << from_wrapped.error();
          EXPECT_TRUE(*from_wrapped == data);
        }
      }
    }
  }
}

TEST(Inflate, AgreesWithZlibOnDamagedStreams) {
  // zlib's refusals that we accept on purpose: NLEN unchecked, incomplete or
  // over-subscribed codes, HLIT up to 288 and HDIST up to 32, no code for 256.
  const std::vector<std::string> lenient = {"invalid stored block lengths", "invalid code lengths set",
                                            "invalid literal/lengths set",  "invalid distances set",
                                            "too many length or distance symbols",
                                            "invalid code -- missing end-of-block"};
  std::mt19937 rng(2020);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  int lenient_accepts = 0;
  for (int round = 0; round < 3000; ++round) {
    const Bytes data = sample_data(round % 3, 1 + rng() % 3000, rng);
    Bytes stream = zlib_deflate(data, static_cast<int>(rng() % 10), strategies[rng() % 5], -15);
    switch (rng() % 4) {
      case 0:  // flip a few bits, often in the block header
        for (unsigned k = 0, n = 1 + rng() % 3; k < n; ++k) {
          const std::size_t at = rng() % 2 == 0 ? rng() % std::min<std::size_t>(stream.size(), 40)
                                                : rng() % stream.size();
          stream[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        }
        break;
      case 1:  // cut short
        stream.resize(rng() % stream.size());
        break;
      case 2:  // random bytes
        for (unsigned k = 0, n = 1 + rng() % 4; k < n; ++k) stream[rng() % stream.size()] = static_cast<std::uint8_t>(rng());
        break;
      default:  // garbage after a damaged header
        stream[0] ^= static_cast<std::uint8_t>(rng());
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const ZlibAnswer z = zlib_inflate(stream);
    Result<Bytes> ours = inflate(stream, 0, kBudget);
    EXPECT_EQ(text_of(ours), text_of(inflate_reference(stream, 0, kBudget)));
    if (z.code == Z_STREAM_END) {
      ASSERT_TRUE(ours) << ours.error();
      EXPECT_TRUE(*ours == z.out);
    } else if (z.code == Z_BUF_ERROR) {
      // zlib ran out of input where it accepted everything so far.
      ASSERT_FALSE(ours);
      EXPECT_EQ(ours.error(), kEndsEarly);
    } else if (ours) {
      ASSERT_EQ(z.code, Z_DATA_ERROR);
      EXPECT_NE(std::find(lenient.begin(), lenient.end(), z.msg), lenient.end()) << z.msg;
      ++lenient_accepts;
    }
  }
  std::printf("accepted %d streams zlib refuses for a tolerated reason\n", lenient_accepts);
}

// Streams no zlib writes: random bits behind each block type, where
// incomplete, over-subscribed and truncated codes are common. The table path
// must give the reference's bytes or sentence on every one.
TEST(Inflate, TablePathEqualsReference) {
  std::mt19937 rng(7);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes stream(1 + rng() % 200);
    for (auto& b : stream) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng());
    stream[0] = static_cast<std::uint8_t>((stream[0] & ~6u) | (rng() % 3 == 0 ? 2u : 4u));
    const std::uint64_t budget = rng() % 4 == 0 ? rng() % 64 : kBudget;
    const Result<Bytes> fast = inflate(stream, 0, budget);
    ASSERT_EQ(text_of(fast), text_of(inflate_reference(stream, 0, budget))) << "round " << round;
    accepted += fast.ok();
  }
  EXPECT_GT(accepted, 100);
}

std::string map_text(const Result<EntryMap>& r) {
  if (!r) return "error: " + r.error();
  std::string s;
  for (const auto& [name, bytes] : *r) s += name + "=" + std::string(bytes.begin(), bytes.end()) + ";";
  return s;
}

TEST(Entries, KnownArchives) {
  Bytes end_only = bytes_of({0x50, 0x4B, 0x05, 0x06});
  end_only.resize(22, 0);
  const Bytes deflated_abc = bytes_of({0x4B, 0x4C, 0x4A, 0x06, 0x00});
  Bytes far_end = end_only;  // end record more than 70,021 bytes before the end
  far_end.resize(22 + 70000, 0);
  Bytes near_end = end_only;
  near_end.resize(70021, 0);  // its signature exactly at len - 70,021
  struct Case {
    const char* what;
    Bytes file;
    std::string expected;
  };
  auto zip = [](std::vector<ZipEntry> list) { return make_zip(list); };
  const std::vector<Case> cases = {
      {"end record alone", end_only, ""},
      {"too short", bytes_of({0x50, 0x4B, 0x05, 0x06}), "error: " + kNotSave},
      {"no PK", bytes_of(std::string(30, 'x')), "error: " + kNotSave},
      {"PK without end record", bytes_of("PK" + std::string(40, 'x')), "error: " + kNotSave},
      {"end record too far back", far_end, "error: " + kNotSave},
      {"end record at the farthest place searched", near_end, ""},
      {"stored and deflated",
       zip({{bytes_of("tree"), 0, bytes_of("xyz"), 3}, {bytes_of("game"), 8, deflated_abc, 3},
            {bytes_of("empty"), 0, {}, 0}}),
       "empty=;game=abc;tree=xyz;"},
      {"UTF-16 name", zip({{bytes_of({0xFE, 0xFF, 0x00, 0x74, 0x00, 0x72, 0x00, 0x65, 0x00, 0x65}), 0, bytes_of("t"), 1}}),
       "tree=t;"},
      {"UTF-16 name with an odd last byte",
       zip({{bytes_of({0xFE, 0xFF, 0x00, 0x74, 0x00, 0x72, 0x00, 0x65, 0x00, 0x65, 0x41}), 0, bytes_of("t"), 1}}),
       "tree=t;"},
      {"UTF-16 lone surrogate", zip({{bytes_of({0xFE, 0xFF, 0xD8, 0x00, 0x00, 0x61}), 0, bytes_of("t"), 1}}),
       "\xEF\xBF\xBD" "a=t;"},
      {"UTF-16 surrogate pair", zip({{bytes_of({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), 0, bytes_of("t"), 1}}),
       "\xF0\x9F\x98\x80=t;"},
      {"invalid UTF-8 name", zip({{bytes_of({0x61, 0xFF}), 0, bytes_of("t"), 1}}), "a\xEF\xBF\xBD=t;"},
      {"duplicate name keeps the later",
       zip({{bytes_of("tree"), 0, bytes_of("first"), 5}, {bytes_of("tree"), 0, bytes_of("second"), 6}}),
       "tree=second;"},
      {"unknown method", zip({{bytes_of("tree"), 12, bytes_of("xyz"), 3}}),
       "error: The file is packed in a way this reader does not know."},
      {"damaged deflate", zip({{bytes_of("tree"), 8, bytes_of({0x07}), 3}}), "error: " + kDamaged},
      {"inflate error before a later unknown method",
       zip({{bytes_of("a"), 8, bytes_of({0x02, 0x00}), 3}, {bytes_of("b"), 12, bytes_of("xyz"), 3}}),
       "error: " + kEndsEarly},
  };
  for (const Case& c : cases) EXPECT_EQ(map_text(entries(c.file, kBudget)), c.expected) << c.what;
}

TEST(Entries, BrokenDirectoryFields) {
  std::vector<std::uint32_t> offsets;
  const Bytes good = make_zip({{bytes_of("tree"), 0, bytes_of("xyz"), 3}}, &offsets);
  const std::size_t end = good.size() - 22, dir = end - 46 - 4;
  auto patched = [&](std::size_t at, std::uint64_t value, int width) {
    Bytes f = good;
    for (int i = 0; i < width; ++i) f[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return f;
  };
  struct Case {
    const char* what;
    Bytes file;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"directory offset past the file", patched(end + 16, 0xFFFFFFFF, 4), "error: " + kDamaged},
      {"directory offset at the end", patched(end + 16, good.size(), 4), "error: " + kDamaged},
      {"no central signature", patched(dir, 0, 1), "error: " + kDamaged},
      {"two entries counted, one present", patched(end + 10, 2, 2), "error: " + kDamaged},
      {"name past the end", patched(dir + 28, 0xFFFF, 2), "error: " + kEndsEarly},
      {"local header past the end", patched(dir + 42, 0xFFFFFFFF, 4), "error: " + kEndsEarly},
      {"data past the end", patched(dir + 20, 0xFFFFFFFF, 4), "error: " + kEndsEarly},
      {"local extra past the end", patched(28, 0xFFFF, 2), "error: " + kEndsEarly},
      // The data runs into the central directory.
      {"data over the directory", patched(dir + 20, 10, 4), "error: " + kDamaged},
  };
  for (const Case& c : cases) EXPECT_EQ(map_text(entries(c.file, kBudget)), c.expected) << c.what;
}

TEST(Entries, RefusesEntriesThatShareBytes) {
  // Two central entries pointing at one local header: a small file that would
  // unpack the same deflated bytes twice.
  std::vector<std::uint32_t> offsets;
  Bytes f = make_zip({{bytes_of("a"), 0, bytes_of("xyz"), 3}, {bytes_of("b"), 0, bytes_of("uvw"), 3}}, &offsets);
  const std::size_t second_central = f.size() - 22 - 47;
  ASSERT_EQ(f[second_central], 0x50);
  for (int i = 0; i < 4; ++i) f[second_central + 42 + i] = 0;
  EXPECT_EQ(map_text(entries(f, kBudget)), "error: " + kDamaged);
}

TEST(Entries, RefusesSharedBytesBeforeDecodingWhenALaterRecordIsBroken) {
  // Records 1 and 2 point at one deflated run of zeros; record 3 is broken.
  // The overlap is refused before anything is decoded, so the budget (far
  // below the run's unpacked size) is never reached.
  const Bytes zeros = zlib_deflate(Bytes(1 << 20, 0), 9, Z_DEFAULT_STRATEGY, -15);
  Bytes f = make_zip({{bytes_of("tree"), 8, zeros, 1 << 20},
                      {bytes_of("tree"), 0, bytes_of("xyz"), 3},
                      {bytes_of("tree"), 0, bytes_of("uvw"), 3}});
  const std::size_t end = f.size() - 22;
  std::size_t record = f[end + 16] | f[end + 17] << 8 | f[end + 18] << 16 | std::size_t{f[end + 19]} << 24;
  std::vector<std::size_t> records;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(f[record + 2], 0x01);
    records.push_back(record);
    record += 46 + 4;
  }
  for (int i = 0; i < 4; ++i) f[records[1] + 42 + i] = 0;  // record 2's local header is record 1's
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "third record broken" : "directory whole");
    Bytes g = f;
    if (broken) g[records[2]] = 0;
    EXPECT_EQ(map_text(entries(g, 1000)), "error: " + kDamaged);
  }
}

TEST(Entries, CountsEveryEntryAgainstTheBudget) {
  const Bytes z = zlib_deflate(Bytes(600, 'q'), 9, Z_DEFAULT_STRATEGY, -15);
  const Bytes f = make_zip({{bytes_of("a"), 0, Bytes(600, 'p'), 600}, {bytes_of("b"), 8, z, 600}});
  EXPECT_TRUE(entries(f, 1200));
  EXPECT_EQ(entries(f, 1199).error(), "This file unpacks to more than the 0.0 GB available.");
  EXPECT_EQ(entries(f, 599).error(), "This file unpacks to more than the 0.0 GB available.");
}

TEST(Entry, LooksUpByExactName) {
  const Result<EntryMap> map = entries(make_zip({{bytes_of("tree"), 0, bytes_of("xyz"), 3}}), kBudget);
  ASSERT_TRUE(map);
  ASSERT_TRUE(entry(*map, "tree"));
  EXPECT_EQ(entry(*map, "tree")->size(), 3u);
  const std::string unknown = "This is not a MonkerSolver save, or a kind this reader does not know.";
  EXPECT_EQ(entry(*map, "Tree").error(), unknown);
  EXPECT_EQ(entry(*map, "tree ").error(), unknown);
  Bytes end_only = bytes_of({0x50, 0x4B, 0x05, 0x06});
  end_only.resize(22, 0);
  const Result<EntryMap> empty = entries(end_only, kBudget);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(entry(*empty, "tree").error(), unknown);
}

// Archives written by another program: Python's zipfile.
TEST(Entries, ReadsArchivesWrittenByPython) {
  const auto dir = std::filesystem::temp_directory_path() / ("monker_zip_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto script = dir / "make.py", archive = dir / "a.zip";
  {
    std::ofstream py(script);
    py << "import sys, warnings, zipfile\n"
          "warnings.simplefilter('ignore')\n"
          "big = bytes((i * 7919 // 13) % 251 for i in range(200000))\n"
          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
          "    z.writestr('stored', b'plain bytes', compress_type=zipfile.ZIP_STORED)\n"
          "    z.writestr('deflated', big, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)\n"
          "    z.writestr('empty', b'', compress_type=zipfile.ZIP_DEFLATED)\n"
          "    z.writestr('caf\\u00e9', b'x', compress_type=zipfile.ZIP_STORED)\n"
          "    z.writestr('dup', b'first', compress_type=zipfile.ZIP_DEFLATED)\n"
          "    z.writestr('dup', b'second', compress_type=zipfile.ZIP_STORED)\n";
  }
  const std::string command = "python3 " + script.string() + " " + archive.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(archive, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);

  const Result<EntryMap> map = entries(file, kBudget);
  ASSERT_TRUE(map) << map.error();
  EXPECT_EQ(map->size(), 5u);
  auto text = [&](const char* name) {
    Result<ByteView> e = entry(*map, name);
    return e ? std::string(e->begin(), e->end()) : "missing";
  };
  EXPECT_EQ(text("stored"), "plain bytes");
  EXPECT_EQ(text("empty"), "");
  EXPECT_EQ(text("caf\xC3\xA9"), "x");
  EXPECT_EQ(text("dup"), "second");
  Bytes big(200000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i * 7919 / 13) % 251);
  const Result<ByteView> d = entry(*map, "deflated");
  ASSERT_TRUE(d);
  EXPECT_TRUE(Bytes(d->begin(), d->end()) == big);
}

}  // namespace
}  // namespace plo::monker
