#include "preflop/saved/sections.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "fake_solve.h"

namespace plo::preflop::saved {
namespace {

using testing::file_bytes;
using testing::put_bytes;
using testing::Scratch;

// Writes through `write` into a file and answers its bytes.
template <class Write>
std::string written(const Scratch& dir, Write write) {
  const std::string path = dir.path("section");
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  EXPECT_GE(fd.get(), 0);
  EXPECT_TRUE(write(fd.get()).ok());
  fd = Fd();
  return file_bytes(path);
}

std::string hex(const std::string& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

TEST(Sections, SharesConvertAsRoundedF32Products) {
  struct ToF32 {
    std::uint16_t share;
    std::uint32_t bits;
  };
  for (const ToF32& c : {ToF32{65535, 0x3F800000}, ToF32{32768, 0x3F000080}, ToF32{0, 0}})
    EXPECT_EQ(std::bit_cast<std::uint32_t>(share_to_f32(c.share)), c.bits) << c.share;
  struct ToShare {
    float value;
    std::uint16_t share;
  };
  for (const ToShare& c : {ToShare{1.0f, 65535}, ToShare{0.5f, 32768}, ToShare{0.25f, 16384}, ToShare{1.25f, 65535},
                           ToShare{-0.1f, 0}, ToShare{std::nanf(""), 0}, ToShare{share_to_f32(32768), 32768}})
    EXPECT_EQ(f32_to_share(c.value), c.share) << c.value;
}

TEST(Sections, MarksHaveTheirFixedBytes) {
  Scratch dir;
  struct Case {
    std::vector<Mark> marks;
    const char* hex;
  };
  const Case cases[] = {
      {{}, "00000000"},
      {{Mark{7, {}}}, "01000000" "07000000" "00000000"},
      {{Mark{9, {{}}}}, "01000000" "09000000" "01000000" "00000000"},
      {{Mark{1, {{1.0f, 0.5f}}}}, "01000000" "01000000" "01000000" "02000000" "0000803f" "0000003f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(written(dir, [&](int fd) {
                Writer w(fd);
                if (Status st = write_marks(w, c.marks); !st) return st;
                return w.flush();
              })),
              c.hex);
  }
}

TEST(Sections, MarksReadBackBitForBitAndSharesRoundTrip) {
  Scratch dir;
  const std::vector<Mark> f32 = {Mark{3, {{0.1f, std::nanf(""), -0.0f}, {}}}, Mark{8, {}}};
  const std::vector<ShareMark> shares = {ShareMark{4, {{0, 1, 32767, 32768, 65534, 65535}}}};
  const std::string a = written(dir, [&](int fd) {
    Writer w(fd);
    if (Status st = write_marks(w, f32); !st) return st;
    if (Status st = write_marks(w, shares); !st) return st;
    return w.flush();
  });
  const std::string path = dir.path("marks");
  put_bytes(path, a);
  Result<Fd> fd = open_regular(path);
  Result<Reader> r = Reader::over(fd->get());
  std::vector<Mark> back;
  std::vector<ShareMark> back_shares;
  ASSERT_TRUE(read_marks(*r, back).ok());
  ASSERT_TRUE(read_marks(*r, back_shares).ok());
  ASSERT_EQ(back.size(), 2u);
  ASSERT_EQ(back[0].rows[0].size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back[0].rows[0][i]), std::bit_cast<std::uint32_t>(f32[0].rows[0][i]));
  EXPECT_EQ(back_shares, shares);
}

TEST(Sections, CompactPowerComesBackWithItsDecodeTable) {
  Scratch dir;
  Shared regrets = Shared::compact(20, 4, 64);
  Shared sums = Shared::make(4, 2);
  regrets.compact_part()->set_power(3);
  const std::string bytes = written(dir, [&](int fd) { return write_tables(fd, regrets, sums); });
  EXPECT_EQ(bytes.size(), 2 * 4 + 16 + 4 + 2 * 4u);
  const std::string path = dir.path("t");
  put_bytes(path, bytes);
  Shared back = Shared::compact(20, 4, 64);
  Shared back_sums = Shared::make(4, 2);
  Result<Fd> fd = open_regular(path);
  Result<Reader> r = Reader::over(fd->get());
  ASSERT_TRUE(read_tables(*r, back, back_sums).ok());
  const Compact& c = *back.compact_part();
  EXPECT_EQ(c.scale(), 8.0f);
  EXPECT_EQ(c.inverse_scale(), 0.125f);
  struct Code {
    std::uint8_t code;
    float value;
  };
  for (const Code& k : {Code{1, 0x1p-10f * 8}, Code{8, 0x1p-7f * 8}, Code{127, 1920.0f}, Code{129, -0x1p-10f * 8}})
    EXPECT_EQ(c.decode(k.code), k.value) << int(k.code);
}

TEST(Sections, APieceOverSixtyFourMiBIsOneContiguousCopy) {
  Scratch dir;
  const std::uint64_t n = (kPieceBytes / 2) + 3;  // 64 MiB + 6 bytes of 16-bit cells
  Shared regrets = Shared::make(n, 2);
  Shared sums = Shared::make(0, 2);
  std::uint64_t s = 1;
  for (std::uint64_t i = 0; i < n; i += 4099) regrets.set(i, static_cast<float>(i), s);
  regrets.set(n - 1, -2.0f, s);
  const std::string path = dir.path("big");
  {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(write_tables(fd.get(), regrets, sums).ok());
  }
  EXPECT_EQ(std::filesystem::file_size(path), 2 * n);
  Shared back = Shared::make(n, 2);
  Result<Fd> fd = open_regular(path);
  Result<Reader> r = Reader::over(fd->get());
  std::uint8_t first[3];
  ASSERT_TRUE(r->read(first).ok());  // leaves bytes in the reader's buffer
  r->seek(0);
  ASSERT_TRUE(read_tables(*r, back, sums).ok());
  EXPECT_EQ(std::memcmp(back.half_cells().data(), regrets.half_cells().data(), 2 * n), 0);
}

TEST(Sections, IsMultiReadsTheMagicAndRefusesWhatIsNotAFile) {
  Scratch dir;
  struct Case {
    std::string bytes;
    std::optional<bool> multi;
  };
  const Case cases[] = {{"QVPM0001xyz", true}, {"QVPF0001", false}, {"QVPM000", std::nullopt}, {"QVPM0", std::nullopt},
                        {"hello world", false}};
  for (const Case& c : cases) {
    put_bytes(dir.path("f"), c.bytes);
    Result<bool> m = is_multi(dir.path("f"));
    ASSERT_EQ(m.ok(), c.multi.has_value()) << c.bytes;
    if (m.ok()) {
      EXPECT_EQ(*m, *c.multi);
    } else {
      EXPECT_EQ(m.error(), kShortFile);
    }
  }
  EXPECT_FALSE(is_multi(dir.path("missing")).ok());
  // A FIFO under a solve's name would block a plain open until a writer came.
  ASSERT_EQ(::mkfifo(dir.path("fifo.qvpf").c_str(), 0600), 0);
  EXPECT_FALSE(is_multi(dir.path("fifo.qvpf")).ok());
  EXPECT_FALSE(is_multi(dir.dir.string()).ok());
}

}  // namespace
}  // namespace plo::preflop::saved
