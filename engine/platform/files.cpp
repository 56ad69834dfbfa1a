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

int try_creating_file(const char* path) {
  struct stat info {};
  if (::lstat(path, &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const int closed = ::close(fd);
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
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string password_home() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? std::string(pw->pw_dir) : std::string();
}

}  // namespace engine::platform
