/*
 * Wraps POSIX file calls so that most failures come back as an errno value, copied out before a
 * later close or unlink can overwrite it; the yes-or-no and list queries at the end answer false
 * or empty instead. The opening functions hand a descriptor to the caller, who passes it to the
 * read, write, sync and position functions and ends with close_file. No state is kept here between
 * calls.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace engine::platform {

RegularFile open_regular(const char* path) {
  RegularFile out;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    out.error = errno;
    return out;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    out.error = errno;
    ::close(fd);
    return out;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    out.not_regular = true;
    return out;
  }
  out.fd = fd;
  out.size = static_cast<std::uint64_t>(info.st_size);
  return out;
}

Transfer read_some(int fd, void* out, std::size_t bytes) {
  for (;;) {
    const ssize_t got = ::read(fd, out, bytes);
    // A short count is returned as it is: asked for 100 bytes, a pipe holding 40 gives 40, so a
    // caller that needs them all must loop.
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

Transfer write_some(int fd, const void* data, std::size_t bytes) {
  for (;;) {
    const ssize_t put = ::write(fd, data, bytes);
    if (put >= 0) return {static_cast<std::size_t>(put), 0};
    if (errno != EINTR) return {0, errno};
  }
}

Transfer read_some_at(int fd, void* out, std::size_t bytes, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, out, bytes, static_cast<off_t>(offset));
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

namespace {

// Reads errno, so nothing may run between the system call that gave fd and this; passing the call
// itself as the argument ensures that. The same holds for answer below.
Opened opened(int fd) { return fd >= 0 ? Opened{fd, 0} : Opened{-1, errno}; }

int answer(int result) { return result == 0 ? 0 : errno; }

}  // namespace

Opened open_for_writing(const char* path, WriteAt at, Links links, unsigned mode) {
  // With O_APPEND the kernel moves to the end before each write, so set_file_position does not
  // change where such a write lands.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (at == WriteAt::emptied ? O_TRUNC : O_APPEND) |
                    (links == Links::refuse ? O_NOFOLLOW : 0);
  return opened(::open(path, flags, static_cast<mode_t>(mode)));
}

Opened open_folder(const char* path) { return opened(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

Opened duplicate(int fd) { return opened(::dup(fd)); }

int close_file(int fd) { return answer(::close(fd)); }

int sync_file(int fd) { return answer(::fsync(fd)); }

int sync_folder(const char* path) {
  const Opened folder = open_folder(path);
  if (folder.fd < 0) return folder.error;
  // The fsync result is what the caller needs; it is kept across the close, whose own result is
  // not reported.
  const int error = sync_file(folder.fd);
  ::close(folder.fd);
  return error;
}

Bytes file_size(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {0, errno};
  return {static_cast<std::uint64_t>(info.st_size), 0};
}

Bytes file_position(int fd) {
  // A move of 0 from the current position changes nothing and returns where the descriptor stands;
  // a pipe has no position and fails with ESPIPE.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return {0, errno};
  return {static_cast<std::uint64_t>(at), 0};
}

int set_file_position(int fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int rename_file(const char* from, const char* to) { return answer(::rename(from, to)); }

int remove_file(const char* path) { return answer(::unlink(path)); }

Examined examine(const char* path) {
  struct stat info {};
  if (::stat(path, &info) != 0) return {FileKind::other, errno};
  if (S_ISREG(info.st_mode)) return {FileKind::regular, 0, static_cast<std::uint64_t>(info.st_size)};
  return {S_ISDIR(info.st_mode) ? FileKind::folder : FileKind::other, 0};
}

int make_folder(const char* path, unsigned mode) { return answer(::mkdir(path, static_cast<mode_t>(mode))); }

int make_folders(const char* path, unsigned mode) {
  std::string at(path);
  if (at.empty()) return EINVAL;
  // From the end of the path up to the nearest thing there, so that nothing
  // is made (nor any mkdir tried on a folder this user may not write) when
  // the folder is there already.
  std::vector<std::string> missing;
  // For "/a/b//c/" with only /a there, the passes examine /a/b//c, /a/b and /a; the last ends the
  // loop with two names in missing.
  for (;;) {
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    const Examined there = examine(at.c_str());
    if (there.error == 0) {
      if (there.kind != FileKind::folder) return ENOTDIR;
      break;
    }
    // Only ENOENT sends the walk one level up. Another error, such as EACCES, ends it before
    // anything has been made.
    if (there.error != ENOENT) return there.error;
    missing.push_back(at);
    const std::size_t slash = at.rfind('/');
    if (slash == std::string::npos) break;  // a relative path's first folder
    // Keeps the root's own slash: "/a" is cut to "/", not to an empty string.
    at.resize(slash == 0 ? 1 : slash);
  }
  // The topmost missing folder was pushed last, so going backwards makes each parent before its
  // child. A failure part-way leaves the folders already made in place.
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (::mkdir(folder->c_str(), static_cast<mode_t>(mode)) == 0) continue;
    // Made meanwhile by someone else, or a ".." in the path: what is there must be a folder (a link
    // to nothing is not).
    const int error = errno;
    if (error != EEXIST) return error;
    if (const Examined made = examine(folder->c_str()); made.error != 0 || made.kind != FileKind::folder) return EEXIST;
  }
  return 0;
}

// mkdtemp writes over the last six characters in the string's own buffer, so its length stays the
// same.
int make_unique_folder(std::string& name_template) { return ::mkdtemp(name_template.data()) ? 0 : errno; }

int remove_empty_folder(const char* path) { return answer(::rmdir(path)); }

bool own_folder(const char* path) {
  struct stat info {};
  return ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

int try_creating_file(const char* path) {
  struct stat info {};
  // The unlink result can be ignored: if the old file stays, O_EXCL makes the open below fail with
  // EEXIST.
  if (::lstat(path, &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const int closed = ::close(fd);
  // Taken before the unlink, which may change errno; it has a meaning only when closed is not 0.
  const int error = errno;
  ::unlink(path);
  // After EINTR the descriptor is closed all the same.
  return closed != 0 && error != EINTR ? error : 0;
}

std::vector<std::string> folder_names(const char* path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // The name is copied, since the next readdir may overwrite the entry.
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string password_home() {
  // The record lies in storage that a later password lookup may reuse, so the folder is returned
  // as a copy.
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? std::string(pw->pw_dir) : std::string();
}

}  // namespace engine::platform
