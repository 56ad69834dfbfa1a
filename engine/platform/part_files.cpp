#include "platform/part_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace engine::platform {
namespace {

constexpr std::string_view kPart = ".part";
constexpr std::size_t kNonceDigits = 8;
constexpr std::size_t kTagDigits = 8;

// FNV-1a over a key only this rule uses, then the text; folded to 32 bits.
// Not a secret: it only makes a name of this shape that another program
// made by chance fail the check.
std::uint32_t tag_of(std::string_view text) {
  constexpr std::string_view kKey = "quorvanta part file\n";
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string_view part : {kKey, text})
    for (const char c : part) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001b3ull;
    }
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

bool lower_hex(std::string_view digits) {
  for (const char c : digits)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

std::string part_file_name(std::string_view target_name, std::uint64_t draw) {
  std::string name(target_name.substr(0, NAME_MAX - kPartSuffixBytes));
  char nonce[kNonceDigits + 1];
  std::snprintf(nonce, sizeof nonce, "%08x", static_cast<unsigned>(draw & 0xffffffffu));
  name += '.';
  name += nonce;
  char tag[kTagDigits + 1];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(tag_of(name)));
  name += tag;
  name += kPart;
  return name;
}

bool is_part_file_name(std::string_view name) {
  if (name.size() < kPartSuffixBytes || !name.ends_with(kPart)) return false;
  const std::size_t dot = name.size() - kPartSuffixBytes;
  if (name[dot] != '.') return false;
  const std::string_view signed_part = name.substr(0, dot + 1 + kNonceDigits);
  const std::string_view tag = name.substr(dot + 1 + kNonceDigits, kTagDigits);
  if (!lower_hex(name.substr(dot + 1, kNonceDigits)) || !lower_hex(tag)) return false;
  char want[kTagDigits + 1];
  std::snprintf(want, sizeof want, "%08x", static_cast<unsigned>(tag_of(signed_part)));
  return tag == std::string_view(want, kTagDigits);
}

std::size_t sweep_part_files(int folder_fd) {
  // fdopendir takes over a descriptor of its own, so `folder_fd` stays usable
  // for the unlinks.
  const int listed = ::dup(folder_fd);
  if (listed < 0) return 0;
  DIR* listing = ::fdopendir(listed);
  if (!listing) {
    ::close(listed);
    return 0;
  }
  ::rewinddir(listing);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(listing))
    if (is_part_file_name(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(listing);
  std::size_t removed = 0;
  for (const std::string& name : names) {
    const Descriptor part(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {}, named {};
    if (part.get() < 0 || ::fstat(part.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    // The tag proves the name is this rule's, not that the file is this
    // user's: in a folder others write too, theirs stay theirs.
    if (held.st_uid != ::geteuid()) continue;
    // A live writer holds its lock until it has renamed the file or given up.
    if (::flock(part.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // The name must still be the file that was locked.
    if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino)
      continue;
    if (::unlinkat(folder_fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

bool note_part_file(const std::string& notes, int folder_fd, std::string_view part_name) {
  // The folder as the system opened it, whatever path the writer was given.
  char fd_link[32];
  std::snprintf(fd_link, sizeof fd_link, "/proc/self/fd/%d", folder_fd);
  char where[PATH_MAX];
  const ssize_t n = ::readlink(fd_link, where, sizeof where - 1);
  if (n <= 0 || where[0] != '/') return false;
  where[n] = '\0';
  const std::string note = notes + "/" + std::string(part_name);
  return ::symlink(where, note.c_str()) == 0;
}

void forget_part_file(const std::string& notes, std::string_view part_name) {
  const std::string note = notes + "/" + std::string(part_name);
  ::unlink(note.c_str());
}

std::size_t sweep_noted_part_files(const std::string& notes) {
  const Descriptor folder(::open(notes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) return 0;
  std::vector<std::string> names;
  {
    const int listed = ::dup(folder.get());
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
      if (listed >= 0) ::close(listed);
      return 0;
    }
    while (const dirent* e = ::readdir(listing))
      if (is_part_file_name(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(listing);
  }
  std::size_t removed = 0;
  for (const std::string& name : names) {
    struct stat note {};
    if (::fstatat(folder.get(), name.c_str(), &note, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(note.st_mode) ||
        note.st_uid != ::geteuid())
      continue;
    // The note's link is followed here, and only to a folder.
    const Descriptor noted(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (noted.get() >= 0) removed += sweep_part_files(noted.get());
    ::unlinkat(folder.get(), name.c_str(), 0);
  }
  return removed;
}

PartFile create_part_file(int folder_fd, std::string_view target_name, mode_t mode) {
  sweep_part_files(folder_fd);
  std::random_device device;
  std::mt19937_64 draw((std::uint64_t{device()} << 32) ^ device() ^
                       static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  PartFile out;
  for (int attempt = 0; attempt <= 16; ++attempt) {
    std::string name = part_file_name(target_name, draw());
    Descriptor fd(::openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) {
      out.error = errno;
      if (out.error != EEXIST) return out;
      continue;
    }
    // A sweep in another process may have found the new file before its
    // lock: it then removed it, and this name is given up for another.
    while (::flock(fd.get(), LOCK_EX) != 0)
      if (errno != EINTR) {
        out.error = errno;
        ::unlinkat(folder_fd, name.c_str(), 0);
        return out;
      }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
      out.error = errno;
      ::unlinkat(folder_fd, name.c_str(), 0);
      return out;
    }
    if (info.st_nlink > 0) {
      out.fd = fd.release();
      out.name = std::move(name);
      out.error = 0;
      return out;
    }
    out.error = ENOENT;
  }
  return out;
}

}  // namespace engine::platform
