#include "preflop/saved/file_io.h"

#include <gtest/gtest.h>

namespace plo::preflop::saved {
namespace {

TEST(FileIo, TheTemporaryNameDropsOnlyTheFileNamesExtension) {
  struct Case {
    const char* target;
    const char* stem;
  };
  for (const Case& c : {Case{"abc.qvpf", "abc"}, Case{"a.b.qvpf", "a.b"}, Case{"/x/solves/abc", "/x/solves/abc"},
                        Case{"/x/dir.v2/abc", "/x/dir.v2/abc"}, Case{"/x/.hidden", "/x/.hidden"},
                        Case{"/x/abc.", "/x/abc"}})
    EXPECT_EQ(part_stem(c.target), c.stem) << c.target;
}

}  // namespace
}  // namespace plo::preflop::saved
