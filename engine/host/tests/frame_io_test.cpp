#include "host/frame_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace engine {
namespace {

// A writer thread feeds `stream` into a pipe in pieces of random size, as the
// desktop program's pieces and the pipe's own 64 KiB turns cut it.
class PipeFeed {
 public:
  explicit PipeFeed(std::vector<std::uint8_t> stream) : stream_(std::move(stream)) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_fd = fds[0];
    write_fd_ = fds[1];
    writer_ = std::thread([this] {
      std::mt19937 pick(7);
      for (std::size_t at = 0; at < stream_.size();) {
        const std::size_t piece = std::min<std::size_t>(stream_.size() - at, 1 + pick() % 200'000);
        const ssize_t put = write(write_fd_, stream_.data() + at, piece);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
      }
      close(write_fd_);
    });
  }
  ~PipeFeed() {
    close(read_fd);  // a writer still blocked gets EPIPE and ends
    writer_.join();
  }
  int read_fd;

 private:
  std::vector<std::uint8_t> stream_;
  int write_fd_;
  std::thread writer_;
};

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 131 + seed + (i >> 16));
  return v;
}

TEST(FdReader, PayloadsOfEverySizeArriveWholeAndInOrder) {
  // Sizes around the buffer, the first growth step and several doublings;
  // each payload is followed by a short read that must come from the bytes
  // right after it, whichever way the payload was read.
  const std::vector<std::size_t> sizes = {0, 1, 8191, 8192, 8193, (1u << 20) - 1, 1u << 20, (1u << 20) + 1,
                                          5'000'003};
  std::vector<std::uint8_t> stream;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto body = pattern(sizes[i], static_cast<std::uint8_t>(i));
    stream.insert(stream.end(), body.begin(), body.end());
    stream.insert(stream.end(), {0xA0, static_cast<std::uint8_t>(i), 0xA1});
  }
  PipeFeed feed(stream);
  FdReader in(feed.read_fd);
  Payload payload;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_TRUE(in.read_into(payload, sizes[i])) << in.error();
    const auto want = pattern(sizes[i], static_cast<std::uint8_t>(i));
    ASSERT_EQ(payload.bytes().size(), sizes[i]);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), payload.bytes().begin())) << "payload " << i;
    std::uint8_t mark[3];
    ASSERT_TRUE(in.read_exact(mark, 3)) << in.error();
    EXPECT_EQ(mark[0], 0xA0);
    EXPECT_EQ(mark[1], i) << "the bytes after payload " << i;
    EXPECT_EQ(mark[2], 0xA1);
  }
  std::uint8_t more;
  EXPECT_FALSE(in.read_exact(&more, 1));
  EXPECT_EQ(in.error(), "end of input");
}

TEST(FdReader, APayloadCutShortSaysSoAndHoldsNoMoreThanTwiceWhatCame) {
  // Three MiB come of the 4 GiB announced: the payload grew by doubling from
  // what arrived, never to the size only promised.
  PipeFeed feed(pattern(3u << 20, 1));
  FdReader in(feed.read_fd);
  Payload payload;
  EXPECT_FALSE(in.read_into(payload, 0xFFFFFFFFu));
  EXPECT_EQ(in.error(), "the request's payload was cut short by the end of input");
  EXPECT_LE(payload.capacity(), std::size_t{4} << 20);
}

}  // namespace
}  // namespace engine
