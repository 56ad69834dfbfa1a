/*
 * Runs the platform's file calls against real files in a temporary folder and compares their
 * results with errno values, while standard streams and std::filesystem prepare the scene and
 * inspect what was left. Each test that touches files starts with a Folder of its own and asserts
 * that its path is not empty before building names from it. Steps within a test lean on the ones
 * before, so their order matters. Where many inputs share one check, a table of cases drives a
 * loop.
 */
#include <fcntl.h>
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

// A fresh folder for one test, removed with everything in it when the test's scope ends, also
// after a failed ASSERT returns early.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "platform-files-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in `pattern`. On failure the path stays empty,
    // and a test that went on would build names such as "/probe" in the root folder.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~Folder() {
    std::error_code ec;
    // One test takes the owner's write permission away, and entries of such a folder cannot be
    // removed, so the permissions come back first. The error_code overloads report failures
    // through `ec` instead of throwing from the destructor.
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
  // EEXIST shows that the link itself counts as the existing file; the next two checks show that
  // its target was not created and the link is still there.
  EXPECT_EQ(try_creating_file(probe.c_str()), EEXIST);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(probe));
  fs::remove(probe);

  EXPECT_EQ(try_creating_file((folder.path() + "/missing/probe").c_str()), ENOENT);
  if (geteuid() != 0) {  // the superuser writes anywhere
    // Creating an entry needs write permission on the folder, so reading and entering alone give
    // EACCES. Nothing more can be made here until the destructor restores the permissions.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(try_creating_file(probe.c_str()), EACCES);
  }
}

TEST(PlatformFiles, AFoldersNamesAreListedWithoutItsOwnEntries) {
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  EXPECT_TRUE(folder_names(folder.path().c_str()).empty());
  // ".hidden" shows that a leading dot alone does not drop a name, and "\xff\xfe", which is not
  // valid UTF-8, that names come back as raw bytes.
  const std::vector<std::string> made = {"a.qvpf", "b", ".hidden", "name with spaces", "\xff\xfe"};
  for (const std::string& name : made) std::ofstream(folder.path() + "/" + name) << "x";
  fs::create_directory(folder.path() + "/sub");
  std::vector<std::string> names = folder_names(folder.path().c_str());
  // The system lists a folder in no particular order, so both sides are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = made;
  expected.push_back("sub");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // A folder that cannot be listed gives the same empty result as an empty one; a caller cannot
  // tell them apart by it.
  EXPECT_TRUE(folder_names((folder.path() + "/missing").c_str()).empty());
  EXPECT_TRUE(folder_names((folder.path() + "/b").c_str()).empty());  // a file, not a folder
}

// A file that cannot be opened reads as an empty string here, so a comparison with non-empty text
// also proves that the file exists.
std::string contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `text` through the descriptor and closes it.
void put(Opened opened, const std::string& text) {
  // A failed ASSERT returns from this helper only, before the bad descriptor is used; the calling
  // test still goes on.
  ASSERT_GE(opened.fd, 0) << opened.error;
  EXPECT_EQ(write_some(opened.fd, text.data(), text.size()).bytes, text.size());
  EXPECT_EQ(close_file(opened.fd), 0);
}

TEST(PlatformFiles, AFileOpenedForWritingIsEmptiedOrAddedToAndALinkIsFollowedOnlyWhenAllowed) {
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string file = folder.path() + "/file";
  const std::string link = folder.path() + "/link";
  put(open_for_writing(file.c_str(), WriteAt::emptied, Links::refuse, 0600), "first");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  put(open_for_writing(file.c_str(), WriteAt::end, Links::refuse, 0600), "+more");
  EXPECT_EQ(contents(file), "first+more");
  put(open_for_writing(file.c_str(), WriteAt::emptied, Links::refuse, 0600), "new");
  EXPECT_EQ(contents(file), "new");

  fs::create_symlink(file, link);
  const Opened refused = open_for_writing(link.c_str(), WriteAt::emptied, Links::refuse, 0600);
  EXPECT_EQ(refused.fd, -1);
  EXPECT_EQ(refused.error, ELOOP);
  // The refused open asked for the file to be emptied, so unchanged contents prove that the
  // refusal came before any truncation through the link.
  EXPECT_EQ(contents(file), "new");
  put(open_for_writing(link.c_str(), WriteAt::end, Links::follow, 0600), "!");
  EXPECT_EQ(contents(file), "new!");

  const Opened missing = open_for_writing((folder.path() + "/no/file").c_str(), WriteAt::emptied, Links::follow, 0644);
  EXPECT_EQ(missing.fd, -1);
  EXPECT_EQ(missing.error, ENOENT);
}

TEST(PlatformFiles, ReadsAtAnOffsetLeaveThePositionAndSizesAndPositionsAreTheFiles) {
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string file = folder.path() + "/file";
  std::ofstream(file) << "abcdefgh";
  const RegularFile opened = open_regular(file.c_str());
  ASSERT_GE(opened.fd, 0);
  struct Case {
    std::uint64_t offset;
    std::size_t bytes;
    std::string read;
  };
  // The file holds 8 bytes: 8 asked for at offset 5 give the 3 that remain, "fgh". Offsets 8 and
  // 100, at and past the end, give 0 bytes and no error.
  const Case cases[] = {{0, 3, "abc"}, {5, 8, "fgh"}, {8, 4, ""}, {100, 4, ""}};
  for (const Case& k : cases) {
    char out[16] = {};
    const Transfer got = read_some_at(opened.fd, out, k.bytes, k.offset);
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(std::string(out, got.bytes), k.read) << k.offset;
    // Still 0 after each read, so the offset passed in is not carried over into the descriptor's
    // own position.
    EXPECT_EQ(file_position(opened.fd).bytes, 0u);
  }
  EXPECT_EQ(file_size(opened.fd).bytes, 8u);
  EXPECT_EQ(set_file_position(opened.fd, 6), 0);
  EXPECT_EQ(file_position(opened.fd).bytes, 6u);
  // A duplicate shares the position.
  const Opened second = duplicate(opened.fd);
  ASSERT_GE(second.fd, 0);
  char out[4] = {};
  // The position was set to 6 through the first descriptor, so 4 bytes asked for through the
  // duplicate give only the last 2, and the first then stands at 8.
  EXPECT_EQ(read_some(second.fd, out, sizeof out).bytes, 2u);
  EXPECT_EQ(file_position(opened.fd).bytes, 8u);
  EXPECT_EQ(close_file(second.fd), 0);
  EXPECT_EQ(close_file(opened.fd), 0);

  // The number is kept after closing to provoke EBADF. Nothing may be opened between here and the
  // last of these checks, since the system hands out the lowest free number again.
  const int closed = opened.fd;
  EXPECT_EQ(file_size(closed).error, EBADF);
  EXPECT_EQ(file_position(closed).error, EBADF);
  EXPECT_EQ(read_some_at(closed, out, 1, 0).error, EBADF);
  EXPECT_EQ(close_file(closed), EBADF);
  EXPECT_EQ(duplicate(closed).error, EBADF);
  EXPECT_EQ(sync_file(closed), EBADF);
}

TEST(PlatformFiles, WhatAPathNamesFollowingLinks) {
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string base = folder.path() + "/";
  std::ofstream(base + "file") << "x";
  fs::create_directory(base + "folder");
  // Opening a fifo for reading normally waits for a writer, so this case would hang if examining a
  // path did a plain open.
  ASSERT_EQ(mkfifo((base + "fifo").c_str(), 0600), 0);
  fs::create_symlink(base + "folder", base + "to-folder");
  fs::create_symlink(base + "file", base + "to-file");
  fs::create_symlink(base + "gone", base + "dangling");
  struct Case {
    std::string path;
    FileKind kind;
    int error;
    std::uint64_t size_bytes;
  };
  const Case cases[] = {
      {base + "file", FileKind::regular, 0, 1},        {base + "folder", FileKind::folder, 0, 0},
      {base + "fifo", FileKind::other, 0, 0},          {"/dev/null", FileKind::other, 0, 0},
      {base + "to-folder", FileKind::folder, 0, 0},    {base + "to-file", FileKind::regular, 0, 1},
      {base + "dangling", FileKind::other, ENOENT, 0}, {base + "missing", FileKind::other, ENOENT, 0},
      {base + "file/under", FileKind::other, ENOTDIR, 0},
  };
  for (const Case& k : cases) {
    const Examined e = examine(k.path.c_str());
    EXPECT_EQ(e.error, k.error) << k.path;
    EXPECT_EQ(e.size_bytes, k.size_bytes) << k.path;
    // The kind is compared only on success; in the rows with an error it merely fills the field.
    if (k.error == 0) {
      EXPECT_EQ(e.kind, k.kind) << k.path;
    }
  }
  // Only a folder itself, never one reached through a link, is this user's own.
  EXPECT_TRUE(own_folder((base + "folder").c_str()));
  EXPECT_FALSE(own_folder((base + "to-folder").c_str()));
  EXPECT_FALSE(own_folder((base + "file").c_str()));
  EXPECT_FALSE(own_folder((base + "missing").c_str()));
  if (geteuid() != 0) {  // the superuser owns "/"
    EXPECT_FALSE(own_folder("/"));
  }
}

TEST(PlatformFiles, FilesAreRenamedAndRemovedAndFoldersMadeAndRemovedWhenEmpty) {
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string base = folder.path() + "/";
  std::ofstream(base + "old") << "old";
  std::ofstream(base + "new") << "new";
  EXPECT_EQ(rename_file((base + "new").c_str(), (base + "old").c_str()), 0);
  EXPECT_EQ(contents(base + "old"), "new");
  EXPECT_FALSE(fs::exists(base + "new"));
  // The first rename took the source name away, so the same call now finds nothing to move.
  EXPECT_EQ(rename_file((base + "new").c_str(), (base + "old").c_str()), ENOENT);
  EXPECT_EQ(sync_folder(folder.path().c_str()), 0);
  EXPECT_EQ(sync_folder((base + "old").c_str()), ENOTDIR);
  EXPECT_EQ(sync_folder((base + "missing").c_str()), ENOENT);
  const Opened opened_folder = open_folder(folder.path().c_str());
  ASSERT_GE(opened_folder.fd, 0);
  EXPECT_EQ(sync_file(opened_folder.fd), 0);
  EXPECT_EQ(close_file(opened_folder.fd), 0);

  EXPECT_EQ(make_folder((base + "made").c_str(), 0700), 0);
  EXPECT_EQ(make_folder((base + "made").c_str(), 0700), EEXIST);
  EXPECT_EQ(make_folder((base + "no/made").c_str(), 0700), ENOENT);
  std::ofstream(base + "made/inside") << "x";
  // The file inside makes the removal fail; once it is gone, the same call succeeds below.
  EXPECT_EQ(remove_empty_folder((base + "made").c_str()), ENOTEMPTY);
  EXPECT_EQ(remove_file((base + "made/inside").c_str()), 0);
  EXPECT_EQ(remove_file((base + "made/inside").c_str()), ENOENT);
  EXPECT_EQ(remove_empty_folder((base + "made").c_str()), 0);
  EXPECT_FALSE(fs::exists(base + "made"));

  // The name is passed in and changed in place: the X's are replaced by what was chosen. Without
  // them at the end, as in `unfit`, the answer is EINVAL.
  std::string name = base + "unique-XXXXXX";
  EXPECT_EQ(make_unique_folder(name), 0);
  EXPECT_EQ(name.find("XXXXXX"), std::string::npos);
  EXPECT_TRUE(own_folder(name.c_str()));
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms::owner_all);
  std::string unfit = base + "unique";
  EXPECT_EQ(make_unique_folder(unfit), EINVAL);
}

// The folders a save asks for are made as the C++ library would make them,
// with its errors, so its callers' sentences stay as they were.
TEST(PlatformFiles, FoldersAreMadeWithTheFoldersAboveThemAsTheLibraryMakesThem) {
  struct Case {
    const char* path;  // under a fresh folder; "" stands for the empty path
    int error;
    const char* folder_after;  // a folder there afterwards, or none
  };
  // "to-folder/e/f" goes through the link, so its folders appear under "there". "there/../g/h"
  // climbs back out and makes "g/h" beside it. A link to nothing occupies its name without being a
  // folder, hence EEXIST.
  const Case cases[] = {
      {"a/b/c", 0, "a/b/c"},
      {"there", 0, "there"},
      {"there/d//", 0, "there/d"},
      {"to-folder/e/f", 0, "there/e/f"},
      {"there/../g/h", 0, "g/h"},
      {"file", ENOTDIR, nullptr},
      {"file/i", ENOTDIR, nullptr},
      {"to-file/j", ENOTDIR, nullptr},
      {"dangling", EEXIST, nullptr},
      {"", EINVAL, nullptr},
  };
  for (const Case& k : cases) {
    // The library's run checks the table itself, and ours must match the same row. Each run gets a
    // fresh scene, so folders made by one cannot help the other.
    for (const bool library : {false, true}) {
      Folder folder;
      ASSERT_FALSE(folder.path().empty());
      const std::string base = folder.path() + "/";
      fs::create_directory(base + "there");
      std::ofstream(base + "file") << "x";
      fs::create_symlink(base + "there", base + "to-folder");
      fs::create_symlink(base + "file", base + "to-file");
      fs::create_symlink(base + "gone", base + "dangling");
      // Joining the empty path to `base` would name the existing test folder and succeed, so it is
      // passed on as it is to reach EINVAL.
      const std::string path = *k.path ? base + k.path : std::string();
      std::error_code ec;
      if (library)
        fs::create_directories(path, ec);
      else
        ec.assign(make_folders(path.c_str(), 0777), std::generic_category());
      EXPECT_EQ(ec.value(), k.error) << (library ? "the library, " : "") << k.path;
      if (k.folder_after) {
        EXPECT_TRUE(fs::is_directory(base + k.folder_after)) << k.path;
      }
    }
  }
}

TEST(PlatformFiles, TheHomeFromThePasswordDatabaseIsAFolderPath) {
  const std::string home = password_home();
  // An empty answer is accepted, so the test also passes where no home is found; only a non-empty
  // one must be absolute.
  if (!home.empty()) {
    EXPECT_EQ(home.front(), '/') << home;
  }
}

}  // namespace
}  // namespace engine::platform
