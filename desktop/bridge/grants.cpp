/*
 * Decides whether a path may be used and where it lies. Paths recorded by grant_file and
 * grant_folder match as exact strings; any other path must resolve to the data folder or below it.
 * granted_file turns a path into an open folder and a name, and engine_may_read builds on that
 * result. The sets are read and changed under grants.lock, which is not recursive, so
 * engine_may_read takes it only after granted_file has returned.
 */
#include "bridge/grants.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace desktop {

namespace {

std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// `real` is the data folder or lies below it; both are resolved paths.
bool inside_data_folder(const Grants& grants, const std::string& real) {
  if (grants.data_folder.empty()) return false;
  const std::string root = real_path(grants.data_folder);
  if (root.empty()) return false;
  // With root /d/app, /d/app/x passes but /d/apple does not: the byte after the prefix must be a
  // slash. A root of "/" already ends in one.
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                          (root.back() == '/' || real[root.size()] == '/'));
}

// A NUL inside the path would end it early in the system calls, so the path checked would not be
// the one opened.
bool usable_text(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

}  // namespace

void grant_file(Grants& grants, const std::string& path) {
  std::lock_guard hold(grants.lock);
  grants.files.insert(path);
}

void grant_folder(Grants& grants, const std::string& path) {
  std::lock_guard hold(grants.lock);
  grants.folders.insert(path);
}

Place::Place(Place&& other) noexcept
    : folder(other.folder), name(std::move(other.name)), no_follow(other.no_follow) {
  // The moved-from destructor still runs; -1 keeps it from closing the descriptor now owned here.
  other.folder = -1;
}

Place::~Place() {
  if (folder >= 0) ::close(folder);
}

Result<Place> granted_file(Grants& grants, std::string_view path) {
  if (!usable_text(path) || path.back() == '/') return Error{std::string(kNotChosen)};
  const std::string text(path);
  bool chosen;
  {
    std::lock_guard hold(grants.lock);
    chosen = grants.files.contains(path);
  }
  const std::size_t slash = text.rfind('/');
  // "/a" gives parent "/" and name "a"; a bare "a" gives parent ".".
  std::string parent = slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
  Place place;
  place.name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (!chosen) {
    // Below the data folder: its folder resolved, so no link leads out of
    // it, and the last component itself never followed.
    if (place.name == "." || place.name == "..") return Error{std::string(kNotChosen)};
    parent = real_path(parent);
    std::lock_guard hold(grants.lock);
    if (parent.empty() || !inside_data_folder(grants, parent)) return Error{std::string(kNotChosen)};
    place.no_follow = true;
  }
  place.folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (place.folder < 0) return Error{os_error_text(errno)};
  return place;
}

bool engine_may_read(Grants& grants, std::string_view path) {
  Result<Place> place = granted_file(grants, path);
  if (!place) return false;
  // A dialog's answer names the file the user meant, link or not.
  if (!place->no_follow) return true;
  struct stat st;
  // A name that does not exist passes, as there is no link to follow; any other failure refuses.
  if (::fstatat(place->folder, place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISLNK(st.st_mode)) return true;
  const std::string real = real_path(std::string(path));
  std::lock_guard hold(grants.lock);
  return !real.empty() && inside_data_folder(grants, real);
}

bool folder_granted(Grants& grants, std::string_view path) {
  if (!usable_text(path)) return false;
  std::lock_guard hold(grants.lock);
  if (grants.folders.contains(path)) return true;
  // The whole path is resolved, last component included, so a link is judged by where it leads.
  const std::string real = real_path(std::string(path));
  return !real.empty() && inside_data_folder(grants, real);
}

std::string os_error_text(int error) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be in `buffer`.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

}  // namespace desktop
