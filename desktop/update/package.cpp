/*
 * Checks update packages with libarchive and unpacks them below a staging folder. walk() runs
 * check_entry() on entry after entry, which judges name, kind and running totals without writing.
 * check_package() does just this for bytes in memory. unpack_package() does it for a file, then
 * opens the file a second time and writes, putting each entry through check_entry() again. Files
 * and folders are made relative to open folder descriptors, starting from the staging folder's,
 * not by joined path strings.
 */
#include "update/package.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace desktop::update {

namespace {

using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Only gzip and tar are enabled, so libarchive does not try its other formats on the package. The
// deleter frees the reader on each way out.
Archive reader() {
  Archive a(archive_read_new(), &archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  return a;
}

Error refuse_entry(std::string_view name, std::string_view why) {
  return Error{"The update package holds an entry that is not allowed: \"" + std::string(name) +
               "\" (" + std::string(why) + ")."};
}

// The entry's path split into components, "./" prefixes dropped; an empty
// list is the package's top folder.
Result<std::vector<std::string>> components(const char* raw) {
  // "./a//b" gives {"a", "b"} and "./" gives an empty list. ".." is refused wherever it stands,
  // even in "a/..", which would not leave the package.
  if (!raw || !*raw) return Error{"The update package holds an entry without a name."};
  std::string_view path(raw);
  // Only the first 64 characters are quoted, to keep the error sentence short.
  if (path.size() > 4096) return refuse_entry(path.substr(0, 64), "name too long");
  if (path.front() == '/') return refuse_entry(path, "absolute path");
  std::vector<std::string> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return refuse_entry(path, "\"..\" in its path");
    parts.emplace_back(part);
  }
  return parts;
}

// Running sums over one pass through a package; each pass starts with its own.
struct Totals {
  std::uint64_t bytes = 0;
  std::size_t entries = 0;
};

// The entry's kind is one we unpack and it fits the limits.
Status check_entry(archive_entry* entry, const PackageLimits& limits, Totals& totals) {
  const char* name = archive_entry_pathname(entry);
  auto parts = components(name);
  if (!parts) return Error{parts.error()};
  // Links are asked for separately because a hard link has no file type of its own to be told by.
  if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
    return refuse_entry(name, "a link");
  const auto type = archive_entry_filetype(entry);
  if (type != AE_IFREG && type != AE_IFDIR) return refuse_entry(name, "not a file or folder");
  // A file needs a last component: unpack_package() takes parts.size() - 1 and parts.back().
  if (type == AE_IFREG && parts->empty()) return refuse_entry(name, "a file without a name");
  if (++totals.entries > limits.max_entries)
    return Error{"The update package holds too many entries."};
  const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
  // `totals.bytes` stays at or below the limit, so the subtraction cannot wrap. With a limit of
  // 100 and 70 counted, a size of 30 passes and 31 is refused.
  if (size < 0 || static_cast<std::uint64_t>(size) > limits.max_total_bytes - totals.bytes)
    return Error{"The update package unpacks larger than allowed."};
  totals.bytes += static_cast<std::uint64_t>(size);
  return Done{};
}

Status read_failure(archive* a) {
  const char* text = archive_error_string(a);
  return Error{std::string("The update package cannot be read: ") + (text ? text : "damaged") + "."};
}

Status walk(archive* a, const PackageLimits& limits) {
  Totals totals;
  archive_entry* entry;
  int r;
  while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    if (Status s = check_entry(entry, limits, totals); !s) return s;
    // Skipping still reads through the entry's data, so damage there can show up in this pass,
    // before anything is written.
    if (archive_read_data_skip(a) != ARCHIVE_OK) return read_failure(a);
  }
  // The loop ends on any result but ARCHIVE_OK, warnings included; only the proper end of the
  // archive counts as success.
  if (r != ARCHIVE_EOF) return read_failure(a);
  if (totals.entries == 0) return Error{"The update package is empty."};
  return Done{};
}

// Closes its descriptor when it goes out of scope, which covers the early returns in
// unpack_package(). Do not copy one: both copies would close the same number.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens (making when missing) the folders of `parts` below `root`, never
// through a link.
int open_folders(int root, const std::vector<std::string>& parts, std::size_t count) {
  // Works on a duplicate, so each step can close `current` without closing the caller's `root`.
  // With a count of 0 the duplicate itself is returned; either way the caller closes the result.
  int current = ::dup(root);
  for (std::size_t i = 0; i < count && current >= 0; ++i) {
    // A folder that is already there is fine, as many entries share parents. If the name belongs
    // to a file or a link instead, the openat() below fails.
    if (::mkdirat(current, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      ::close(current);
      return -1;
    }
    const int next =
        ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(current);
    // A failed open stores -1 here, which ends the loop and is returned.
    current = next;
  }
  return current;
}

Status write_failure(std::string_view name) {
  return Error{"The update could not be unpacked (" + std::string(name) + "): " +
               std::string(std::strerror(errno)) + "."};
}

}  // namespace

Status check_package(std::span<const std::uint8_t> bytes, const PackageLimits& limits) {
  Archive a = reader();
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return read_failure(a.get());
  return walk(a.get(), limits);
}

Status unpack_package(const std::string& package, const std::string& staging,
                      const PackageLimits& limits) {
  {
    // The whole package first, so a bad entry anywhere leaves nothing unpacked.
    Archive a = reader();
    if (archive_read_open_filename(a.get(), package.c_str(), 1 << 16) != ARCHIVE_OK)
      return read_failure(a.get());
    if (Status s = walk(a.get(), limits); !s) return s;
  }
  // Errors from here on leave what is already unpacked in the staging folder.
  Fd root{::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (root.fd < 0) return write_failure("staging folder");
  // A new reader, because the first has already run to the end of the archive.
  Archive a = reader();
  if (archive_read_open_filename(a.get(), package.c_str(), 1 << 16) != ARCHIVE_OK)
    return read_failure(a.get());
  Totals totals;
  archive_entry* entry;
  int r;
  std::vector<std::uint8_t> buffer(1 << 16);
  while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
    if (Status s = check_entry(entry, limits, totals); !s) return s;
    const char* name = archive_entry_pathname(entry);
    // check_entry() has just accepted this name, so the result is known to hold a value.
    const auto parts = *components(name);
    const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
    // For the file "a/b/c.txt" this opens "a" and then "b", leaving "c.txt" to be created below.
    // For a folder entry `parent` is that folder itself.
    Fd parent{open_folders(root.fd, parts, folder ? parts.size() : parts.size() - 1)};
    if (parent.fd < 0) return write_failure(name);
    if (folder) {
      if (::fsync(parent.fd) != 0) return write_failure(name);
      continue;
    }
    // Of the package's permissions only "executable by anyone" is kept: 0700 becomes 0755 and 0600
    // becomes 0644, before the umask. Set-user-id bits are dropped.
    const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
    // O_EXCL makes a name that occurs twice in the package an error instead of overwriting the
    // first file.
    Fd file{::openat(parent.fd, parts.back().c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (file.fd < 0) return write_failure(name);
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
      if (n < 0) return read_failure(a.get());
      if (n == 0) break;
      for (la_ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(file.fd, buffer.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return write_failure(name);
        done += w;
      }
    }
    // The file's sync covers its content, the folder's sync its name; without the second, the new
    // file could be missing after a power cut.
    if (::fsync(file.fd) != 0 || ::fsync(parent.fd) != 0) return write_failure(name);
  }
  if (r != ARCHIVE_EOF) return read_failure(a.get());
  if (::fsync(root.fd) != 0) return write_failure("staging folder");
  return Done{};
}

}  // namespace desktop::update
