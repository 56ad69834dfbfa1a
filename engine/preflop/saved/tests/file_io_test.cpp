#include "preflop/saved/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "fake_solve.h"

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

// Names up to the system's limit save; the temporary never makes one fail.
TEST(FileIo, ATargetNameAtTheLimitStillReplaces) {
  testing::Scratch dir;
  struct Case {
    std::size_t stem_bytes;
    bool saves;
  };
  for (const Case& c : {Case{10, true}, Case{233, true}, Case{250, true}, Case{251, false}}) {
    SCOPED_TRACE(c.stem_bytes);
    const std::string target = dir.path(std::string(c.stem_bytes, 'n') + ".qvpf");
    Result<std::uint64_t> size = fail("not created");
    {
      Result<Replacement> r = Replacement::create(target);
      ASSERT_TRUE(r) << r.error();
      ASSERT_EQ(::write(r->fd(), "x", 1), 1);
      size = r->commit();
    }
    if (!c.saves) {
      ASSERT_FALSE(size);
      EXPECT_EQ(size.error(), std::strerror(ENAMETOOLONG));
      EXPECT_TRUE(std::filesystem::is_empty(dir.dir));
      continue;
    }
    ASSERT_TRUE(size) << size.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
    std::filesystem::remove(target);
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir));
  }
}

}  // namespace
}  // namespace plo::preflop::saved
