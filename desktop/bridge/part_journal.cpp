#include "bridge/part_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "platform/part_files.h"

namespace desktop {

namespace {

std::string journal_of(const Grants& grants) {
  return grants.data_folder.empty() ? std::string() : grants.data_folder + "/unfinished-saves";
}

// The part files this program's saves have on disk, of every bridge, by
// name: a close waits for them whichever thread writes them, and removes
// itself what a save's thread did not in time (one stuck syncing a slow
// disk, say), so no part file of ours outlives the program.
struct Underway {
  struct Part {
    int folder = -1;  // our own copy of the folder's descriptor
    std::string journal;
    bool engines = false;  // an engine's save, noted under a name of ours
  };
  std::mutex lock;
  std::condition_variable none;
  std::map<std::string, Part, std::less<>> parts;
  // Set when a close begins to wait: a part file noted after it would be
  // left on disk by a program that has ended.
  bool closing = false;
};

// Never destroyed: request threads may still end their saves while the
// program exits.
Underway& underway() {
  static auto* parts = new Underway;
  return *parts;
}

bool part_begun(const Grants& grants, int folder, const std::string& part, bool engines) {
  Underway::Part begun{::fcntl(folder, F_DUPFD_CLOEXEC, 0), journal_of(grants), engines};
  Underway& u = underway();
  std::lock_guard hold(u.lock);
  if (u.closing) {
    if (begun.folder >= 0) ::close(begun.folder);
    return false;
  }
  auto [at, added] = u.parts.try_emplace(part, std::move(begun));
  if (!added && begun.folder >= 0) ::close(begun.folder);
  return true;
}

void part_ended(const std::string& part) {
  Underway& u = underway();
  std::lock_guard hold(u.lock);
  const auto at = u.parts.find(part);
  if (at == u.parts.end()) return;  // already taken by a close
  if (at->second.folder >= 0) ::close(at->second.folder);
  u.parts.erase(at);
  if (u.parts.empty()) u.none.notify_all();
}

bool note(const Grants& grants, int folder, const std::string& part, bool engines) {
  if (!part_begun(grants, folder, part, engines)) return false;
  const std::string journal = journal_of(grants);
  if (journal.empty()) return true;
  // The folder as the system opened it, whatever path the page named.
  char fd_link[32];
  std::snprintf(fd_link, sizeof fd_link, "/proc/self/fd/%d", folder);
  char where[PATH_MAX];
  const ssize_t n = ::readlink(fd_link, where, sizeof where - 1);
  if (n <= 0 || where[0] != '/') return true;
  where[n] = '\0';
  if (g_mkdir_with_parents(journal.c_str(), 0700) != 0) return true;
  (void)::symlink(where, (journal + "/" + part).c_str());
  return true;
}

}  // namespace

bool note_part(const Grants& grants, int folder, const std::string& part) { return note(grants, folder, part, false); }

void forget_part(const Grants& grants, const std::string& part) {
  const std::string journal = journal_of(grants);
  if (!journal.empty()) ::unlink((journal + "/" + part).c_str());
  part_ended(part);
}

namespace {

// Whether the open folder still holds a part file for the target of the
// part file name `name` (that one, or an engine's under another nonce).
bool holds_part_for(int folder, const std::string& name) {
  const std::string_view target = std::string_view(name).substr(0, name.size() - engine::platform::kPartSuffixBytes);
  const int listed = ::dup(folder);
  DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!listing) {
    if (listed >= 0) ::close(listed);
    return true;  // cannot tell: the note stays
  }
  // The copy shares the folder's read position, which the sweep left at the end.
  ::rewinddir(listing);
  bool found = false;
  while (const dirent* e = ::readdir(listing)) {
    const std::string_view entry(e->d_name);
    if (entry.size() == name.size() && entry.starts_with(target) && engine::platform::is_part_file_name(entry)) {
      found = true;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

// Sweeps the folder the note `name` in the open journal `notes` leads to;
// whether the note was dropped (no part file for its target is left: a
// live writer's stays, and so does its note).
bool sweep_one(int notes, const std::string& name) {
  struct stat st;
  if (::fstatat(notes, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return false;
  // The note's link is followed here, and only to a folder.
  const int folder = ::openat(notes, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool still_there = false;
  if (folder >= 0) {
    engine::platform::sweep_part_files(folder);
    still_there = holds_part_for(folder, name);
    ::close(folder);
  }
  return !still_there && ::unlinkat(notes, name.c_str(), 0) == 0;
}

}  // namespace

void reopen_parts_after_close() {
  Underway& u = underway();
  std::lock_guard hold(u.lock);
  u.closing = false;
}

bool finish_parts(std::chrono::milliseconds bound) {
  Underway& u = underway();
  std::map<std::string, Underway::Part, std::less<>> left;
  {
    std::unique_lock hold(u.lock);
    u.closing = true;
    if (u.none.wait_for(hold, bound, [&] { return u.parts.empty(); })) return true;
    // Their threads, should they get on, find them gone and leave them be.
    left.swap(u.parts);
  }
  bool none_left = true;
  for (auto& [name, part] : left) {
    if (part.folder < 0) {
      none_left = false;
      continue;
    }
    if (!part.engines) {
      // Only the part file's own name: renamed over its target meanwhile,
      // it is gone from here and the target is whole.
      if (::unlinkat(part.folder, name.c_str(), 0) != 0 && errno != ENOENT) none_left = false;
      if (!part.journal.empty()) ::unlink((part.journal + "/" + name).c_str());
    } else {
      // The engine's own part file, whose name the bridge never learns: its
      // engine was killed, so nobody holds it once the engine is gone.
      engine::platform::sweep_part_files(part.folder);
      if (holds_part_for(part.folder, name)) none_left = false;
      else if (!part.journal.empty()) ::unlink((part.journal + "/" + name).c_str());
    }
    ::close(part.folder);
  }
  return none_left;
}

EngineSaveNote::EngineSaveNote(Grants& grants, std::optional<std::string_view> target) : grants_(grants) {
  if (!target) return;
  Result<Place> place = granted_file(grants, *target);
  if (!place) return;  // refused before the engine sees it
  std::random_device device;
  part_ = engine::platform::part_file_name(place->name, (std::uint64_t{device()} << 32) ^ device());
  // A close under way has stopped the engines: the request fails by itself.
  if (!note(grants, place->folder, part_, true)) part_.clear();
}

EngineSaveNote::~EngineSaveNote() {
  // Every engine request ends here; only a save to a path noted anything.
  if (part_.empty()) return;
  const std::string journal = journal_of(grants_);
  const int notes = journal.empty() ? -1 : ::open(journal.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (notes >= 0) {
    sweep_one(notes, part_);
    ::close(notes);
  }
  part_ended(part_);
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
  for (const std::string& name : names)
    if (sweep_one(notes, name)) ++dropped;
  ::close(notes);
  return dropped;
}

}  // namespace desktop
