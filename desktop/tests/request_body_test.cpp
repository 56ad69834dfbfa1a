#include "bridge/request_body.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace desktop {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes frame(std::uint32_t announced, std::size_t payload_bytes) {
  Bytes b(12 + payload_bytes);
  b[0] = 17;
  std::memcpy(b.data() + 8, &announced, 4);
  for (std::size_t i = 12; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// A body handed over in pieces of at most `most` bytes; `fail_after` bytes
// in, the stream fails instead.
struct Source {
  Bytes bytes;
  std::size_t most;
  std::size_t fail_after = SIZE_MAX;
  std::size_t at = 0;
  int calls_after_end = 0;

  ReadPiece reader() {
    return [this](std::uint8_t* into, std::size_t size) -> std::ptrdiff_t {
      if (at >= fail_after) return -1;
      if (at == bytes.size()) {
        ++calls_after_end;
        return 0;
      }
      const std::size_t n = std::min({size, most, bytes.size() - at, fail_after - at});
      std::memcpy(into, bytes.data() + at, n);
      at += n;
      return static_cast<std::ptrdiff_t>(n);
    };
  }
};

// The whole body, with no limit on it.
Bytes read_all(const ReadPiece& read) {
  const RequestBody body = read_request_body(read, [](std::span<const std::uint8_t>) { return SIZE_MAX; });
  EXPECT_FALSE(body.too_large);
  return body.bytes;
}

TEST(RequestBody, ArrivesWholeWhateverThePieces) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::size_t most;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 65536},
      {"shorter than a header", Bytes{1, 2, 3, 4, 5}, 65536},
      {"header only", frame(0, 0), 65536},
      {"header in single bytes", frame(40, 40), 1},
      {"header split across pieces", frame(3000, 3000), 5},
      {"payload of one piece", frame(1 << 20, 1 << 20), 1 << 20},
      {"payload one byte over a piece", frame((1 << 20) + 1, (1 << 20) + 1), 1 << 20},
      {"large, stream's own piece size", frame(3 << 20, 3 << 20), 8192},
  };
  for (const Case& c : cases) {
    Source source{c.bytes, c.most};
    EXPECT_EQ(read_all(source.reader()), c.bytes) << c.name;
  }
}

// An honest frame of hundreds of megabytes must not be copied as it grows.
TEST(RequestBody, RoomForAnHonestFrameIsTakenOnce) {
  Source source{frame(5 << 20, 5 << 20), 65536};
  const Bytes body = read_all(source.reader());
  EXPECT_EQ(body, source.bytes);
  EXPECT_EQ(body.capacity(), body.size());
}

// The announced length only sizes the room: the body is what the stream
// holds, shorter or longer, so the bridge's frame check still sees the truth.
TEST(RequestBody, AnnouncedLengthIsOnlyAHint) {
  const std::vector<std::pair<std::uint32_t, std::size_t>> cases = {
      {100, 40}, {40, 100}, {0, 5000}, {5000, 0}};
  for (const auto& [announced, sent] : cases) {
    Source source{frame(announced, sent), 4096};
    EXPECT_EQ(read_all(source.reader()), source.bytes) << announced << " " << sent;
  }
}

TEST(RequestBody, HugeAnnouncementWithATinyBodyTakesLittleRoom) {
  Source source{frame(0xFFFFFFFFu, 10), 65536};
  const Bytes body = read_all(source.reader());
  EXPECT_EQ(body, source.bytes);
  EXPECT_LE(body.capacity(), kMostReservedBody);
}

TEST(RequestBody, FailingStreamEndsTheBodyWhereItFailed) {
  Source source{frame(100000, 100000), 7000, 30000};
  const Bytes body = read_all(source.reader());
  ASSERT_EQ(body.size(), 30000u);
  EXPECT_TRUE(std::equal(body.begin(), body.end(), source.bytes.begin()));
}

TEST(RequestBody, StopsAtTheFirstEmptyRead) {
  Source source{frame(50, 50), 16};
  (void)read_all(source.reader());
  EXPECT_EQ(source.calls_after_end, 1);
}

// The limit comes from the body's first bytes; a body that holds more is
// cut one byte past it, and nothing further is asked of the stream.
TEST(RequestBody, StopsOneBytePastItsLimit) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::size_t most;
    bool too_large;
  };
  const std::vector<Case> cases = {
      {"shorter than a header, under", Bytes{1, 2, 3}, 12 + 1, false},
      {"exactly the limit", frame(100, 100), 112, false},
      {"one byte over", frame(100, 101), 112, true},
      {"far over, announced honestly", frame(3 << 20, 3 << 20), 4096, true},
      {"far over, announced small", frame(10, 3 << 20), 22, true},
      {"a limit below the header still reads the header", frame(5, 5), 4, true},
  };
  for (const Case& c : cases) {
    Source source{c.bytes, 65536};
    Bytes head_seen;
    const RequestBody body = read_request_body(source.reader(), [&](std::span<const std::uint8_t> head) {
      head_seen.assign(head.begin(), head.end());
      return c.most;
    });
    EXPECT_EQ(head_seen, Bytes(c.bytes.begin(), c.bytes.begin() + std::min<std::size_t>(12, c.bytes.size())))
        << c.name;
    EXPECT_EQ(body.too_large, c.too_large) << c.name;
    const std::size_t kept = c.too_large ? std::max<std::size_t>(c.most, std::min<std::size_t>(12, c.bytes.size())) + 1
                                         : c.bytes.size();
    EXPECT_EQ(body.bytes, Bytes(c.bytes.begin(), c.bytes.begin() + std::min(kept, c.bytes.size()))) << c.name;
    EXPECT_EQ(source.at, std::min(kept, c.bytes.size())) << c.name << ": read no further than that";
  }
}

}  // namespace
}  // namespace desktop
