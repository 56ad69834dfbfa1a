#include "bridge/request_body.h"

#include <algorithm>
#include <cstring>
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
    EXPECT_EQ(read_request_body(source.reader()), c.bytes) << c.name;
  }
}

// An honest frame of hundreds of megabytes must not be copied as it grows.
TEST(RequestBody, RoomForAnHonestFrameIsTakenOnce) {
  Source source{frame(5 << 20, 5 << 20), 65536};
  const Bytes body = read_request_body(source.reader());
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
    EXPECT_EQ(read_request_body(source.reader()), source.bytes) << announced << " " << sent;
  }
}

TEST(RequestBody, HugeAnnouncementWithATinyBodyTakesLittleRoom) {
  Source source{frame(0xFFFFFFFFu, 10), 65536};
  const Bytes body = read_request_body(source.reader());
  EXPECT_EQ(body, source.bytes);
  EXPECT_LE(body.capacity(), kMostReservedBody);
}

TEST(RequestBody, FailingStreamEndsTheBodyWhereItFailed) {
  Source source{frame(100000, 100000), 7000, 30000};
  const Bytes body = read_request_body(source.reader());
  ASSERT_EQ(body.size(), 30000u);
  EXPECT_TRUE(std::equal(body.begin(), body.end(), source.bytes.begin()));
}

TEST(RequestBody, StopsAtTheFirstEmptyRead) {
  Source source{frame(50, 50), 16};
  (void)read_request_body(source.reader());
  EXPECT_EQ(source.calls_after_end, 1);
}

}  // namespace
}  // namespace desktop
