#include "preflop/tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "core/cards.h"

namespace plo::preflop {
namespace {

std::vector<std::uint8_t> header(std::uint32_t n) {
  std::vector<std::uint8_t> b(kFlopMagic, kFlopMagic + 8);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return b;
}

// A one-flop table whose entry at a hand's position is (position, 65,535 - position % 65,536).
std::vector<std::uint8_t> one_flop(const Flop& f) {
  std::vector<std::uint8_t> b = header(1);
  b.insert(b.end(), f.begin(), f.end());
  for (std::uint32_t p = 0; p < kFlopHands; ++p) {
    const std::uint16_t first = static_cast<std::uint16_t>(p);
    const std::uint16_t second = static_cast<std::uint16_t>(65535 - first);
    b.push_back(static_cast<std::uint8_t>(first));
    b.push_back(static_cast<std::uint8_t>(first >> 8));
    b.push_back(static_cast<std::uint8_t>(second));
    b.push_back(static_cast<std::uint8_t>(second >> 8));
  }
  return b;
}

std::string write_temp(const std::vector<std::uint8_t>& bytes) {
  char name[] = "/tmp/flop-table-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return name;
}

Flop flop_of(const char* text) {
  Result<std::vector<Card>> c = parse_cards(text);
  return {(*c)[0], (*c)[1], (*c)[2]};
}

TEST(FlopTable, ReadingErrors) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  std::vector<std::uint8_t> wrong = header(0);
  wrong[7] = '2';
  std::vector<std::uint8_t> huge = header(0xFFFFFFFFu);
  std::vector<std::uint8_t> short_entries = one_flop(flop_of("2c2d2h"));
  short_entries.pop_back();
  const Case cases[] = {
      {wrong, "not a Quorvanta flop table"},
      {{'Q', 'V'}, "not a Quorvanta flop table"},
      {{}, "not a Quorvanta flop table"},
      {std::vector<std::uint8_t>(kFlopMagic, kFlopMagic + 8), "failed to fill whole buffer"},
      // A table holds each of the 1,755 flop classes once at most: a larger
      // count is refused from the header, before the file is read.
      {huge, "it claims 4,294,967,295 flops, more than the 1,755 flop classes."},
      {header(1756), "it claims 1,756 flops, more than the 1,755 flop classes."},
      {header(1755), "failed to fill whole buffer"},
      {short_entries, "failed to fill whole buffer"},
  };
  for (const Case& k : cases) {
    const std::string path = write_temp(k.bytes);
    Result<FlopTable> t = FlopTable::load(path);
    std::remove(path.c_str());
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error(), k.error);
    Result<FlopTable> p = FlopTable::parse(k.bytes);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error(), k.error);
  }
  Result<FlopTable> missing = FlopTable::load("/nonexistent/flop-table");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// A FIFO is refused at once, with a writer waiting on it or none: opening
// one for reading used to wait for a writer for ever, and reading it for as
// long as the writer liked.
TEST(FlopTable, FifoIsRefusedWithoutWaiting) {
  const std::string path = "/tmp/flop-table-fifo-" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Result<FlopTable> alone = FlopTable::load(path);
  ASSERT_FALSE(alone.ok());
  EXPECT_EQ(alone.error(), "it is not a file.");
  // A writer that opens without waiting for a reader and writes a header.
  const int writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::vector<std::uint8_t> bytes = header(0xFFFFFFF0u);
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  Result<FlopTable> fed = FlopTable::load(path);
  ::close(writer);
  std::remove(path.c_str());
  ASSERT_FALSE(fed.ok());
  EXPECT_EQ(fed.error(), "it is not a file.");
}

// Only regular files are read: a device or a folder is refused at once.
TEST(FlopTable, DevicesAndFoldersAreRefused) {
  for (const char* path : {"/dev/null", "/dev/zero", "/tmp", "/"}) {
    Result<FlopTable> t = FlopTable::load(path);
    ASSERT_FALSE(t.ok()) << path;
    EXPECT_EQ(t.error(), "it is not a file.") << path;
  }
  Result<FlopTable> missing = FlopTable::load("/nonexistent/flop-table");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// The size a budget counts is that of the file a load reads: through a link
// as the load goes through it, and none where the load finds no file.
TEST(FlopTable, FileBytesAreThoseOfTheFileALoadReads) {
  const std::string file = write_temp(header(0));
  const std::string link = file + "-link";
  const std::string fifo = file + "-fifo";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::optional<std::uint64_t> bytes;
  };
  const Case cases[] = {
      {file, 12}, {link, 12}, {fifo, std::nullopt}, {"/dev/null", std::nullopt}, {"/tmp", std::nullopt},
      {"/nonexistent/flop-table", std::nullopt},
  };
  for (const Case& k : cases) EXPECT_EQ(FlopTable::file_bytes(k.path), k.bytes) << k.path;
  for (const std::string& made : {fifo, link, file}) std::remove(made.c_str());
}

// The table goes to "<path>.tmp" beside it and is renamed over the path only
// when whole; a failure names the file and leaves no temporary behind.
TEST(FlopTable, WritingReplacesThePathWholeOrNamesWhatFailed) {
  char made[] = "/tmp/flop-table-write-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string folder = made;
  const std::string path = folder + "/table.bin";
  std::ofstream(path) << "an older table";
  const std::span<const Flop> flops;  // a table of no flops: quick to make
  ASSERT_TRUE(write_flop_table(path, flops, nullptr).ok());
  Result<FlopTable> t = FlopTable::load(path);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_TRUE(t->flops.empty());
  EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);

  const std::string in_folder = folder + "/sub";
  ASSERT_EQ(mkdir(in_folder.c_str(), 0700), 0);
  std::ofstream(in_folder + "/kept") << "x";
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {folder + "/missing/table.bin", "Cannot create " + folder + "/missing/table.bin.tmp: No such file or directory"},
      // rename(2) will not put a file over a folder.
      {in_folder, "Cannot replace " + in_folder + ": Is a directory"},
  };
  for (const Case& k : cases) {
    const Status st = write_flop_table(k.path, flops, nullptr);
    ASSERT_FALSE(st.ok()) << k.path;
    EXPECT_EQ(st.error(), k.error);
    EXPECT_EQ(access((k.path + ".tmp").c_str(), F_OK), -1) << k.path;
  }
  std::remove((in_folder + "/kept").c_str());
  rmdir(in_folder.c_str());
  std::remove(path.c_str());
  rmdir(folder.c_str());
}

TEST(FlopTable, EmptyTableLoadsAndIsIncomplete) {
  std::vector<std::uint8_t> bytes = header(0);
  bytes.push_back(7);  // trailing bytes are ignored
  Result<FlopTable> t = FlopTable::parse(bytes);
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(t->flops.empty());
  EXPECT_FALSE(t->complete());
  const Flop f = flop_of("AsKsQs");
  EXPECT_FALSE(t->has(f.data()));
}

TEST(FlopTable, LookupOfAnyOrderAndSuitImage) {
  // A rainbow flop: only the identity maps it onto itself, so every image of
  // (flop, hand) reads the same entry.
  const Flop canon = canonical_flop(flop_of("KhQd2c").data()).first;
  const std::string path = write_temp(one_flop(canon));
  Result<FlopTable> t = FlopTable::load(path);
  std::remove(path.c_str());
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_FALSE(t->complete());
  const Card hand[4] = {make_card(12, 0), make_card(12, 1), make_card(3, 2), make_card(7, 3)};
  const auto base = t->get(canon.data(), hand);
  // Position p holds (p, 65,535 - p): the pair reads back (p / 65,535, (65,535 - p) / 65,535 / 2).
  const std::uint32_t p = flop_hand_position(canon, hand);
  EXPECT_FLOAT_EQ(base.first, static_cast<float>(p % 65536) / 65535.0f);
  for (const SuitPermutation& perm : suit_permutations()) {
    Card f[3] = {permute_card(canon[2], perm), permute_card(canon[0], perm), permute_card(canon[1], perm)};
    Card h[4] = {permute_card(hand[3], perm), permute_card(hand[1], perm), permute_card(hand[0], perm),
                 permute_card(hand[2], perm)};
    EXPECT_TRUE(t->has(f));
    const auto got = t->get(f, h);
    EXPECT_EQ(got, base);
  }
}

TEST(FlopTable, SelfMapsOfTheFlopKeepTheEarliestPermutation) {
  // 2c2d2h is canonical and fixed by every permutation of clubs, diamonds and
  // hearts; the identity comes first, so a hand is read unmapped.
  const Flop canon = flop_of("2c2d2h");
  Result<FlopTable> t = FlopTable::parse(one_flop(canon));
  ASSERT_TRUE(t.ok());
  const Card a[4] = {make_card(12, 0), make_card(12, 1), make_card(5, 2), make_card(7, 3)};
  const Card b[4] = {make_card(12, 1), make_card(12, 2), make_card(5, 0), make_card(7, 3)};
  EXPECT_FLOAT_EQ(t->get(canon.data(), a).first, static_cast<float>(flop_hand_position(canon, a) % 65536) / 65535.0f);
  EXPECT_FLOAT_EQ(t->get(canon.data(), b).first, static_cast<float>(flop_hand_position(canon, b) % 65536) / 65535.0f);
  EXPECT_NE(t->get(canon.data(), a), t->get(canon.data(), b));
}

TEST(FlopTable, ScalingOfTheExtremes) {
  const Flop canon = canonical_flop(flop_of("2c2d2h").data()).first;
  std::vector<std::uint8_t> bytes = one_flop(canon);
  // Hand 0 of the flop: the four lowest cards off it (2s 3c 3d 3h).
  const Card low[4] = {3, 4, 5, 6};
  ASSERT_EQ(flop_hand_position(canon, low), 0u);
  bytes[15] = bytes[16] = 0;
  bytes[17] = bytes[18] = 0;
  const Card next[4] = {3, 4, 5, 7};
  const std::size_t at = 15 + 4 * flop_hand_position(canon, next);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), 0xFF);
  Result<FlopTable> t = FlopTable::parse(bytes);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->get(canon.data(), low), (std::pair<float, float>{0.0f, 0.0f}));
  EXPECT_EQ(t->get(canon.data(), next), (std::pair<float, float>{1.0f, 0.5f}));
}

TEST(FlopTable, CanonicalFlops) {
  const std::vector<Flop>& all = canonical_flops();
  ASSERT_EQ(all.size(), kFlopClassCount);
  EXPECT_EQ(all.front(), (Flop{0, 1, 2}));
  // The kept permutation is the earliest that reaches the smallest triple.
  EXPECT_EQ(canonical_flop(flop_of("2c2d2h").data()).second, 0);
  EXPECT_EQ(canonical_flop(flop_of("2s2d2h").data()).first, (Flop{0, 1, 2}));
  // 22,100 flops fall into 299 classes of 4, 1,170 of 12 and 286 of 24.
  std::map<Flop, int> sizes;
  for (int a = 0; a < 52; ++a)
    for (int b = a + 1; b < 52; ++b)
      for (int c = b + 1; c < 52; ++c) {
        const Card f[3] = {static_cast<Card>(a), static_cast<Card>(b), static_cast<Card>(c)};
        ++sizes[canonical_flop(f).first];
      }
  std::map<int, int> by_size;
  for (const auto& [f, n] : sizes) ++by_size[n];
  EXPECT_EQ(by_size, (std::map<int, int>{{4, 299}, {12, 1170}, {24, 286}}));
}

}  // namespace
}  // namespace plo::preflop
