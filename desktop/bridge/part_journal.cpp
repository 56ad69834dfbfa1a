#include "bridge/part_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/part_files.h"

namespace desktop {

namespace {

std::string journal_of(const Grants& grants) {
  return grants.data_folder.empty() ? std::string() : grants.data_folder + "/unfinished-saves";
}

}  // namespace

void note_part(const Grants& grants, int folder, const std::string& part) {
  const std::string journal = journal_of(grants);
  if (journal.empty()) return;
  // The folder as the system opened it, whatever path the page named.
  char fd_link[32];
  std::snprintf(fd_link, sizeof fd_link, "/proc/self/fd/%d", folder);
  char where[PATH_MAX];
  const ssize_t n = ::readlink(fd_link, where, sizeof where - 1);
  if (n <= 0 || where[0] != '/') return;
  where[n] = '\0';
  if (g_mkdir_with_parents(journal.c_str(), 0700) != 0) return;
  (void)::symlink(where, (journal + "/" + part).c_str());
}

void forget_part(const Grants& grants, const std::string& part) {
  const std::string journal = journal_of(grants);
  if (!journal.empty()) ::unlink((journal + "/" + part).c_str());
}

std::size_t sweep_noted_parts(const Grants& grants) {
  const std::string journal = journal_of(grants);
  if (journal.empty()) return 0;
  const int notes = ::open(journal.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (notes < 0) return 0;
  std::vector<std::string> names;
  const int listed = ::dup(notes);
  if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
    while (const dirent* e = ::readdir(listing))
      if (engine::platform::is_part_file_name(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(listing);
  } else if (listed >= 0) {
    ::close(listed);
  }
  std::size_t dropped = 0;
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(notes, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) continue;
    // The note's link is followed here, and only to a folder.
    const int folder = ::openat(notes, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool still_there = false;
    if (folder >= 0) {
      engine::platform::sweep_part_files(folder);
      struct stat part;
      still_there = ::fstatat(folder, name.c_str(), &part, AT_SYMLINK_NOFOLLOW) == 0;
      ::close(folder);
    }
    if (!still_there && ::unlinkat(notes, name.c_str(), 0) == 0) ++dropped;
  }
  ::close(notes);
  return dropped;
}

}  // namespace desktop
