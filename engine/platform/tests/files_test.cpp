#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"

namespace engine::platform {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "platform-files-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~Folder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(PlatformFiles, CreatingAFileIsTriedWithoutLeavingItOrFollowingALink) {
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string probe = folder.path() + "/probe";
  const std::string target = folder.path() + "/target";

  EXPECT_EQ(try_creating_file(probe.c_str()), 0);
  EXPECT_FALSE(fs::exists(probe));

  // One an earlier try left is removed and the try made again.
  std::ofstream(probe) << "left";
  EXPECT_EQ(try_creating_file(probe.c_str()), 0);
  EXPECT_FALSE(fs::exists(probe));

  // A link planted there is neither followed nor removed.
  fs::create_symlink(target, probe);
  EXPECT_EQ(try_creating_file(probe.c_str()), EEXIST);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(probe));
  fs::remove(probe);

  EXPECT_EQ(try_creating_file((folder.path() + "/missing/probe").c_str()), ENOENT);
  if (geteuid() != 0) {  // the superuser writes anywhere
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(try_creating_file(probe.c_str()), EACCES);
  }
}

TEST(PlatformFiles, AFoldersNamesAreListedWithoutItsOwnEntries) {
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  EXPECT_TRUE(folder_names(folder.path().c_str()).empty());
  const std::vector<std::string> made = {"a.qvpf", "b", ".hidden", "name with spaces", "\xff\xfe"};
  for (const std::string& name : made) std::ofstream(folder.path() + "/" + name) << "x";
  fs::create_directory(folder.path() + "/sub");
  std::vector<std::string> names = folder_names(folder.path().c_str());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = made;
  expected.push_back("sub");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(folder_names((folder.path() + "/missing").c_str()).empty());
  EXPECT_TRUE(folder_names((folder.path() + "/b").c_str()).empty());  // a file, not a folder
}

TEST(PlatformFiles, TheHomeFromThePasswordDatabaseIsAFolderPath) {
  const std::string home = password_home();
  if (!home.empty()) {
    EXPECT_EQ(home.front(), '/') << home;
  }
}

}  // namespace
}  // namespace engine::platform
