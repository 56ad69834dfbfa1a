#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace engine::platform
