/*
 * Finds a newer release, installs it and starts it. check_update turns the fetched description
 * into an Update, which install_update takes through download, signature check, unpacking and the
 * switch of the `current` link; start_current then runs the program that `current` leads to. The
 * order in install_update carries the guarantees: nothing is unpacked before its signature holds,
 * and `current` moves only once the new folder is in place. Scope guards remove the work of a
 * failed attempt.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <json-glib/json-glib.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "update/minisign.h"
#include "update/package.h"
#include "update/release.h"
#include "update/version.h"

extern char** environ;

namespace desktop::update {

namespace {

constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{512} << 20;

// Empty when the path does not resolve, so two missing paths compare equal; callers test for empty
// first.
std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

bool sync_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

Error system_failure(const std::string& what) {
  return Error{"The update could not be installed: " + what + " failed (" + std::strerror(errno) + ")."};
}

// Removes the folder it names when it goes away, unless released.
struct Cleanup {
  // An empty path disarms the guard.
  std::string path;
  ~Cleanup() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

Result<std::optional<Update>> check_update(const Settings& settings) {
  FetchLimits limits;
  limits.max_bytes = kMaxReleaseBytes;
  limits.total_ms = 30000;
  limits.ca_file = settings.ca_file;
  auto text = fetch_text(settings.endpoint, limits);
  if (!text) return Error{text.error()};
  auto release = parse_release(*text, settings.platform);
  if (!release) return Error{release.error()};
  const auto published = parse_version(release->version);
  const auto current = parse_version(settings.current);
  if (!published || !current)
    return Error{"The update server's release description names no valid version."};
  if (compare(*published, *current) <= 0 || !release->asset) return std::optional<Update>();
  return std::optional<Update>(
      Update{release->version, release->notes, release->asset->url, release->asset->signature});
}

Status install_update(const Settings& settings, const Update& update) {
  if (settings.install_root.empty()) return Error{kCannotUpdate};
  const auto version = parse_version(update.version);
  const auto current = parse_version(settings.current);
  // Checked again here because an Update can be built without check_update, and a validly signed
  // old package would otherwise be a downgrade. Parsing also keeps a slash out of update.version,
  // which names a folder below.
  if (!version || !current || compare(*version, *current) <= 0)
    return Error{"Only a newer version than " + settings.current + " is installed."};
  const std::string& root = settings.install_root;
  // Key and signature first: a malformed one fails before any download.
  auto key = parse_public_key(settings.public_key);
  if (!key) return Error{key.error()};
  auto sig = parse_signature(update.signature);
  if (!sig) return Error{sig.error()};

  std::string work = root + "/.update-XXXXXX";
  if (!::mkdtemp(work.data())) return system_failure("making a download folder");
  // Runs on success too: by then the staging folder has been moved out and just the package is
  // left.
  Cleanup cleanup{work};
  const std::string package = work + "/package.tar.gz";
  {
    const int fd = ::open(package.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return system_failure("creating the download file");
    FetchLimits limits;
    limits.max_bytes = kMaxPackageBytes;
    limits.ca_file = settings.ca_file;
    Status fetched = fetch_to_file(update.url, fd, limits);
    ::close(fd);
    if (!fetched) return fetched;
  }
  // The expected comment carries the offered version and platform, for example "quorvanta 1.2.0
  // linux-x86_64", so a signed package made for another version or platform does not match.
  const std::string comment = "quorvanta " + update.version + " " + settings.platform;
  if (Status s = verify_file(*key, *sig, package, comment); !s) return s;

  const std::string staging = work + "/staging";
  if (::mkdir(staging.c_str(), 0755) != 0) return system_failure("making the staging folder");
  if (Status s = unpack_package(package, staging); !s) return s;
  // lstat does not follow links, so a symlink called quorvanta is refused as well.
  struct stat program;
  if (::lstat((staging + "/quorvanta").c_str(), &program) != 0 || !S_ISREG(program.st_mode))
    return Error{"The update package holds no quorvanta program."};

  const std::string versions = root + "/versions";
  if (::mkdir(versions.c_str(), 0755) != 0 && errno != EEXIST)
    return system_failure("making the versions folder");
  const std::string target = versions + "/" + update.version;
  const std::string in_use = real_path(root + "/current");
  // The folder in use must not reach the remove_all below, which would delete the installed
  // program. Without the empty test, a missing `current` and a missing target would look the same.
  if (!in_use.empty() && in_use == real_path(target))
    return Error{"Version " + update.version + " is already installed and in use."};
  {
    // A folder of this version that is not in use is left from an
    // interrupted install.
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
  }
  // A rename makes the version folder appear whole or not at all.
  if (::rename(staging.c_str(), target.c_str()) != 0) return system_failure("moving the new version");
  Cleanup new_version{target};
  // The new folder's name must reach the disk before the link does, or a crash could leave
  // `current` pointing at nothing.
  if (!sync_folder(versions)) return system_failure("syncing the versions folder");
  // symlink fails when the name exists, so a leftover is removed first. The link is made beside
  // `current` and renamed over it, which replaces the old one in a single step.
  const std::string link = root + "/current.new";
  ::unlink(link.c_str());
  if (::symlink(("versions/" + update.version).c_str(), link.c_str()) != 0)
    return system_failure("linking the new version");
  if (::rename(link.c_str(), (root + "/current").c_str()) != 0) {
    ::unlink(link.c_str());
    return system_failure("switching to the new version");
  }
  new_version.path.clear();  // in use now; the previous version's folder stays too
  // The switch has happened already, so a failed sync is not reported as a failed install.
  sync_folder(root);
  return Done{};
}

Status start_current(const Settings& settings) {
  const std::string program = settings.install_root + "/current/quorvanta";
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid;
  // posix_spawn returns its error number instead of setting errno, hence strerror(error) below.
  const int error = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (error != 0)
    return Error{"Quorvanta was updated but could not be started again (" +
                 std::string(std::strerror(error)) + "); start it yourself."};
  return Done{};
}

// Members come out in the order they are added, and an absent value is written as null rather than
// left out.
std::string check_answer(const std::optional<Update>& update, const std::string& current) {
  JsonBuilder* b = json_builder_new();
  json_builder_begin_object(b);
  json_builder_set_member_name(b, "available");
  if (update) {
    json_builder_begin_object(b);
    json_builder_set_member_name(b, "notes");
    if (update->notes) json_builder_add_string_value(b, update->notes->c_str());
    else json_builder_add_null_value(b);
    json_builder_set_member_name(b, "version");
    json_builder_add_string_value(b, update->version.c_str());
    json_builder_end_object(b);
  } else {
    json_builder_add_null_value(b);
  }
  json_builder_set_member_name(b, "current");
  json_builder_add_string_value(b, current.c_str());
  json_builder_end_object(b);
  JsonNode* root = json_builder_get_root(b);
  JsonGenerator* g = json_generator_new();
  json_generator_set_root(g, root);
  gchar* text = json_generator_to_data(g, nullptr);
  std::string answer(text);
  g_free(text);
  g_object_unref(g);
  json_node_unref(root);
  g_object_unref(b);
  return answer;
}

std::string installed_root() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return "";
  const std::string root = real_path(std::string(home) + "/.local/lib/quorvanta");
  // Both sides are resolved, so a home reached through a link still compares equal.
  const std::string own = real_path("/proc/self/exe");
  if (root.empty() || own.empty()) return "";
  // ROOT/versions/<version>/quorvanta, reached through ROOT/current.
  const std::filesystem::path exe(own);
  // For ROOT/versions/1.0.1/quorvanta two steps up give ROOT/versions.
  if (exe.parent_path().parent_path() != std::filesystem::path(root) / "versions") return "";
  struct stat link;
  if (::lstat((root + "/current").c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return "";
  return root;
}

}  // namespace desktop::update
