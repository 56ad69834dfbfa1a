#include "bridge/host_services.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/part_journal.h"
#include "bridge/reply.h"
#include "config.h"
#include "platform/part_files.h"

namespace desktop {

OpenPart::OpenPart(OpenPart&& other) noexcept
    : folder(std::exchange(other.folder, -1)),
      fd(std::exchange(other.fd, -1)),
      part(std::move(other.part)),
      target(std::move(other.target)) {}

OpenPart& OpenPart::operator=(OpenPart&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    if (folder >= 0) ::close(folder);
    folder = std::exchange(other.folder, -1);
    fd = std::exchange(other.fd, -1);
    part = std::move(other.part);
    target = std::move(other.target);
  }
  return *this;
}

OpenPart::~OpenPart() {
  if (fd >= 0) ::close(fd);
  if (folder >= 0) ::close(folder);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

using engine::ops::desktop::kChooseFolder, engine::ops::desktop::kChooseSaveFile, engine::ops::desktop::kWriteFile,
    engine::ops::desktop::kChooseOpenFile, engine::ops::desktop::kReadFile, engine::ops::desktop::kFileSize,
    engine::ops::desktop::kOpenExternal, engine::ops::desktop::kUpdateCheck, engine::ops::desktop::kUpdateInstall;

constexpr char kNoDialogs[] = "This copy of Quorvanta cannot show dialogs.";
constexpr char kNotWeb[] = "Only web addresses open from here.";
constexpr char kNoBrowser[] = "The browser could not be opened.";
constexpr char kNoUpdate[] = "No update was found to install.";
constexpr char kNoEarlierPieces[] = "The start of this file was not written here, so it was not saved. Save it again.";

Bytes ok(std::span<const std::uint8_t> bytes = {}) { return answer_frame(0, bytes); }
Bytes ok(std::string_view text) {
  return answer_frame(0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
Bytes fail(std::string_view sentence) { return answer_frame(-1, sentence); }

std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool valid_utf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// Payload text for a dialog: invalid bytes read as U+FFFD. An empty payload
// (the page's open request with no folder remembered) may have no data at all,
// which GLib refuses.
std::string dialog_text(std::string_view text) {
  if (text.empty()) return {};
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

template <class T>
T little_endian(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> parts;
  while (true) {
    const std::size_t end = text.find(at);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// A dialog's answer: the chosen path, granted, or nothing when cancelled.
Bytes dialog_answer(HostServices& host, const platform::DialogRequest& request) {
  if (!host.shell.choose) return fail(kNoDialogs);
  std::optional<std::string> path = host.shell.choose(request);
  if (!path || path->empty()) return ok();
  if (!valid_utf8(*path)) return fail(kNotUtf8);
  if (request.kind == platform::DialogKind::save) {
    // A name without an extension gets ".plosolve"; the dialog asked about
    // replacing the name the user typed, not this one.
    const std::size_t slash = path->rfind('/');
    const std::size_t dot = path->rfind('.');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot <= name_start) {
      *path += ".plosolve";
      struct stat st;
      if (::lstat(path->c_str(), &st) == 0 &&
          !(host.shell.confirm_overwrite && host.shell.confirm_overwrite(*path)))
        return ok();
    }
  }
  if (request.kind == platform::DialogKind::folder) grant_folder(host.grants, *path);
  else grant_file(host.grants, *path);
  return ok(*path);
}

Bytes choose_folder(HostServices& host, std::string_view payload) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::folder;
  request.title = "Choose a folder for saved solves";
  request.start_folder = dialog_text(payload);
  return dialog_answer(host, request);
}

Bytes choose_save_file(HostServices& host, std::string_view payload) {
  const std::string text = dialog_text(payload);
  platform::DialogRequest request;
  request.kind = platform::DialogKind::save;
  request.title = "Save solve";
  const std::size_t feed = text.find('\n');
  if (feed == std::string::npos) {
    request.suggested_name = text;
  } else {
    request.start_folder = text.substr(0, feed);
    request.suggested_name = text.substr(feed + 1);
  }
  request.filter_name = "Quorvanta solve";
  request.extensions = {"plosolve"};
  return dialog_answer(host, request);
}

Bytes choose_open_file(HostServices& host, std::string_view payload) {
  const std::string text = dialog_text(payload);
  const std::vector<std::string> lines = split(text, '\n');
  platform::DialogRequest request;
  request.kind = platform::DialogKind::open;
  if (lines.size() == 4) {
    request.start_folder = lines[0];
    request.title = lines[1];
    request.filter_name = lines[2];
    for (std::string& e : split(lines[3], ','))
      if (!e.empty()) request.extensions.push_back(std::move(e));
  } else {
    request.start_folder = text;
    request.title = "Open solve";
    request.filter_name = "Quorvanta solve";
    request.extensions = {"plosolve"};
  }
  return dialog_answer(host, request);
}

Result<Place> payload_place(HostServices& host, std::string_view path) {
  if (!valid_utf8(path)) return Error{std::string(kNotChosen)};
  return granted_file(host.grants, path);
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Ends a sequence that will not be finished: its part file goes, the
// target keeps what it held.
void drop(const Grants& grants, OpenPart& part) {
  if (part.fd >= 0) {
    ::unlinkat(part.folder, part.part.c_str(), 0);
    forget_part(grants, part.part);
  }
  part = OpenPart();
}

// One piece of a file: the pieces go to a part file beside the target (a
// name that proves it ours, locked while the sequence lasts), which replaces
// the target only once the last piece is on disk, so the target always holds
// either its old or its whole new contents, and a save killed with the
// program leaves a file that the next save in that folder removes.
Bytes write_file(HostServices& host, std::span<const std::uint8_t> payload) {
  if (payload.size() < 5) return fail(kTooShort);
  const std::uint8_t flags = payload[0];
  const std::uint32_t n = little_endian<std::uint32_t>(payload.data() + 1);
  if (payload.size() - 5 < n) return fail(kTooShort);
  const std::string_view path = text_of(payload.subspan(5, n));
  const std::span<const std::uint8_t> data = payload.subspan(5 + std::size_t{n});
  auto place = payload_place(host, path);
  if (!place) return fail(place.error());
  const bool first = flags & 1, last = flags & 2;
  // Taken out while this piece is written: a piece for the same target
  // arriving meanwhile finds no sequence rather than a half-written one.
  OpenPart part;
  {
    std::lock_guard hold(host.parts_lock);
    if (auto it = host.parts.find(path); it != host.parts.end()) {
      part = std::move(it->second);
      host.parts.erase(it);
    }
  }
  if (first) {
    // A sequence begun before for this target and never finished is given up.
    drop(host.grants, part);
    engine::platform::PartFile made = engine::platform::create_part_file(place->folder, place->name, 0666);
    if (made.fd < 0) return fail(os_error_text(made.error));
    part.folder = std::exchange(place->folder, -1);
    part.fd = made.fd;
    part.part = std::move(made.name);
    part.target = place->name;
    if (!note_part(host.grants, part.folder, part.part)) {
      ::unlinkat(part.folder, part.part.c_str(), 0);
      part = OpenPart();
      return fail(kClosing);
    }
  } else if (part.fd < 0) {
    return fail(kNoEarlierPieces);
  }
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t w = ::write(part.fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    const int error = errno;
    if (w <= 0) {
      drop(host.grants, part);
      return fail(w < 0 ? os_error_text(error) : std::string("failed to write whole buffer"));
    }
    done += static_cast<std::size_t>(w);
  }
  if (!last) {
    std::unique_lock hold(host.parts_lock);
    if (!host.closing) {
      host.parts[std::string(path)] = std::move(part);
      return ok();
    }
    hold.unlock();
    drop(host.grants, part);
    return fail(kNoEarlierPieces);
  }
  // Renamed while still open, so still locked: unlocked under its own name,
  // another save's sweep could take it.
  if (::fsync(part.fd) != 0 ||
      ::renameat(part.folder, part.part.c_str(), part.folder, part.target.c_str()) != 0) {
    const int error = errno;
    drop(host.grants, part);
    return fail(os_error_text(error));
  }
  forget_part(host.grants, part.part);
  const int synced = ::fsync(part.folder) == 0 ? 0 : errno;
  part = OpenPart();
  if (synced != 0) return fail(os_error_text(synced));
  return ok();
}

}  // namespace

void drop_open_parts(HostServices& host) {
  std::map<std::string, OpenPart, std::less<>> given_up;
  {
    std::lock_guard hold(host.parts_lock);
    host.closing = true;
    given_up.swap(host.parts);
  }
  for (auto& [path, part] : given_up) drop(host.grants, part);
}

namespace {

Bytes read_file(HostServices& host, std::span<const std::uint8_t> payload) {
  if (payload.size() < 12) return fail(kTooShort);
  const std::uint64_t offset = little_endian<std::uint64_t>(payload.data());
  const std::uint32_t length = little_endian<std::uint32_t>(payload.data() + 8);
  // The answer is built whole in memory and passes the web view whole: a
  // read of gigabytes would hold this program and the page for minutes.
  if (length > kMostReadBytes) return fail(kReadTooLong);
  auto place = payload_place(host, text_of(payload.subspan(12)));
  if (!place) return fail(place.error());
  // Non-blocking, so a FIFO planted at the path cannot hold the thread.
  Fd file{::openat(place->folder, place->name.c_str(),
                   O_RDONLY | O_CLOEXEC | O_NONBLOCK | (place->no_follow ? O_NOFOLLOW : 0))};
  if (file.fd < 0) return fail(os_error_text(errno));
  struct stat st;
  if (::fstat(file.fd, &st) != 0) return fail(os_error_text(errno));
  // A folder is refused alike at every offset, before any arithmetic on one.
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  // Never more than the file holds, whatever length was asked for.
  const std::uint64_t want = offset >= size ? 0 : std::min<std::uint64_t>(length, size - offset);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return ok();
  // Read straight into the answer frame: one buffer of 12 + want bytes.
  Bytes answer = answer_frame(0, std::span<const std::uint8_t>());
  answer.resize(12 + want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t r = ::pread(file.fd, answer.data() + 12 + got, want - got,
                              static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(os_error_text(errno));
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  answer.resize(12 + got);
  const auto answered = static_cast<std::uint32_t>(got);
  std::memcpy(answer.data() + 8, &answered, 4);
  return answer;
}

Bytes file_size(HostServices& host, std::span<const std::uint8_t> payload) {
  auto place = payload_place(host, text_of(payload));
  if (!place) return fail(place.error());
  struct stat st;
  if (::fstatat(place->folder, place->name.c_str(), &st,
                place->no_follow ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    return fail(os_error_text(errno));
  if (S_ISLNK(st.st_mode)) return fail(os_error_text(ELOOP));
  // Linux gives folders a size of their own; the page counts them as empty.
  const std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  std::uint8_t bytes[8];
  std::memcpy(bytes, &size, sizeof bytes);
  return ok(std::span<const std::uint8_t>(bytes));
}

Bytes open_external(HostServices& host, std::string_view text) {
  const std::optional<std::string> address = allowed_address(text, host.support_address);
  if (!address) return fail(kNotWeb);
  if (!host.shell.open_uri || !host.shell.open_uri(*address)) return fail(kNoBrowser);
  return ok();
}

Bytes update_check(HostServices& host) {
  auto found = update::check_update(host.update);
  if (!found) return fail(found.error());
  const std::string answer = update::check_answer(*found, host.update.current);
  {
    std::lock_guard hold(host.pending_lock);
    host.pending = std::move(*found);
  }
  return ok(answer);
}

Bytes update_install(HostServices& host) {
  std::optional<update::Update> update;
  {
    std::lock_guard hold(host.pending_lock);
    update.swap(host.pending);
  }
  if (!update) return fail(kNoUpdate);
  if (Status s = update::install_update(host.update, *update); !s) return fail(s.error());
  if (Status s = update::start_current(host.update); !s) return fail(s.error());
  if (host.exit_program) host.exit_program();
  return ok();
}

}  // namespace

std::optional<std::string> allowed_address(std::string_view text, std::string_view support_address) {
  if (!valid_utf8(text)) return std::nullopt;
  std::string address;
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c < 0x20 || c == '"' || (c >= 0x7F && c <= 0x9F)) return std::nullopt;
  }
  for (char c : text) {
    if (c == ' ') address += "%20";
    else address += c;
  }
  if (address.size() < 8) return std::nullopt;
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const std::string_view h = host ? host : "";
  bool allowed = false;
  if (!g_uri_get_userinfo(uri)) {
    if (g_ascii_strcasecmp(scheme, "https") == 0) {
      allowed = !h.empty();
    } else if (g_ascii_strcasecmp(scheme, "http") == 0) {
      allowed = h == "localhost" || h == "127.0.0.1";
    } else if (g_ascii_strcasecmp(scheme, "mailto") == 0) {
      allowed = !host && !support_address.empty() && g_uri_get_path(uri) == support_address;
    }
  }
  g_uri_unref(uri);
  if (!allowed) return std::nullopt;
  return address;
}

void configure_host_services(HostServices& host) {
  host.grants.data_folder =
      std::string(g_get_user_data_dir()) + "/" + std::string(config::kDataFolder);
  host.support_address = config::kSupportAddress;
  host.update.endpoint = config::kUpdateEndpoint;
  host.update.public_key = config::kUpdatePublicKey;
  host.update.platform = config::kUpdatePlatform;
  host.update.current = std::string(config::kVersion);
  host.update.install_root = update::installed_root();
  host.exit_program = [] {
    // The new version is running; end now, from this request thread, like
    // any other exit (the engines end with the program).
    std::fflush(nullptr);
    ::_exit(0);
  };
}

std::vector<std::uint8_t> host_service(HostServices& host, std::uint32_t op,
                                       std::span<const std::uint8_t> payload) {
  switch (op) {
    case kChooseFolder: return choose_folder(host, text_of(payload));
    case kChooseSaveFile: return choose_save_file(host, text_of(payload));
    case kWriteFile: return write_file(host, payload);
    case kChooseOpenFile: return choose_open_file(host, text_of(payload));
    case kReadFile: return read_file(host, payload);
    case kFileSize: return file_size(host, payload);
    case kOpenExternal: return open_external(host, text_of(payload));
    case kUpdateCheck: return update_check(host);
    case kUpdateInstall: return update_install(host);
    default: return fail("This version of Quorvanta does not offer this service.");
  }
}

}  // namespace desktop
