/*
 * Runs read_some and write_some over real pipes and checks the byte count and the error
 * separately, since zero bytes with error 0 means the end of the stream while zero bytes with an
 * errno value means failure.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/files.h"

namespace engine::platform {
namespace {

TEST(PlatformTransfer, BytesGoThroughAPipeAndItsEndReadsAsNoBytesWithoutAnError) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const char text[] = "frame";
  const Transfer put = write_some(ends[1], text, sizeof text);
  EXPECT_EQ(put.bytes, sizeof text);
  EXPECT_EQ(put.error, 0);
  // While a writing end stays open, the second read would block instead of reporting the end.
  close(ends[1]);
  char got[64] = {};
  const Transfer first = read_some(ends[0], got, sizeof got);
  EXPECT_EQ(first.bytes, sizeof text);
  EXPECT_EQ(first.error, 0);
  EXPECT_STREQ(got, text);
  const Transfer end = read_some(ends[0], got, sizeof got);
  EXPECT_EQ(end.bytes, 0u);
  EXPECT_EQ(end.error, 0);
  close(ends[0]);
}

TEST(PlatformTransfer, AFailureNamesItsCause) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  char byte = 0;
  struct Case {
    const char* what;
    Transfer got;
    int error;
  };
  // The number is kept after closing. Nothing opens a descriptor before the calls below, so it
  // still refers to nothing.
  const int closed = ends[1];
  close(closed);
  const Case cases[] = {
      {"read of a closed descriptor", read_some(closed, &byte, 1), EBADF},
      {"write of a closed descriptor", write_some(closed, &byte, 1), EBADF},
      {"write to a pipe's reading end", write_some(ends[0], &byte, 1), EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got.bytes, 0u);
    EXPECT_EQ(c.got.error, c.error) << std::strerror(c.got.error);
  }
  close(ends[0]);
}

}  // namespace
}  // namespace engine::platform
