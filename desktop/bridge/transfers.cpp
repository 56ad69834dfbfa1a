#include "bridge/transfers.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "bridge/engine_paths.h"
#include "bridge/part_journal.h"
#include "bridge/reply.h"
#include "platform/part_files.h"
#include "platform/process.h"

namespace desktop {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pieces between the engine's pipe and the disk: large enough that the
// system calls cost nothing beside the copying, small enough to cancel at once.
constexpr std::size_t kPiece = std::size_t{4} << 20;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kMostEarlyCancels = 16;
constexpr std::size_t kMostEndedParts = 16;

constexpr char kUnknown[] = "This version of Quorvanta does not offer this service.";
constexpr char kKeptGone[] = "The kept solve is no longer there.";
constexpr char kCutShort[] = "The saved solve is cut short.";
constexpr char kTooLarge[] = "This solve is too large to open.";
constexpr char kNotRegular[] = "That is not a file that can be opened.";

Bytes ok_bytes(std::int64_t code, std::uint64_t count) {
  std::uint8_t bytes[8];
  std::memcpy(bytes, &count, sizeof bytes);
  return answer_frame(code, std::span<const std::uint8_t>(bytes));
}
Bytes fail(std::string_view sentence) { return answer_frame(-1, sentence); }
Exchanged refused(std::string_view sentence) { return {false, fail(sentence)}; }
Exchanged lost() { return {true, {}}; }

template <class T>
T little_endian(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// The state a transfer publishes while it runs, found by its id.
class Registered {
 public:
  Registered(Transfers& transfers, std::uint32_t id) : transfers_(transfers), id_(id) {
    state_ = std::make_shared<TransferState>();
    if (id_ == 0) return;
    std::lock_guard hold(transfers_.lock);
    auto& early = transfers_.cancelled_early;
    if (auto at = std::find(early.begin(), early.end(), id_); at != early.end()) {
      early.erase(at);
      state_->cancelled = true;
    }
    auto& ended = transfers_.ended_parts;
    if (auto at = std::find_if(ended.begin(), ended.end(), [&](const auto& e) { return e.first == id_; });
        at != ended.end()) {
      state_->part = at->second + 1;
      ended.erase(at);
    }
    transfers_.running[id_] = state_;
  }
  ~Registered() {
    if (id_ == 0) return;
    std::lock_guard hold(transfers_.lock);
    if (auto at = transfers_.running.find(id_); at != transfers_.running.end() && at->second == state_)
      transfers_.running.erase(at);
    transfers_.ended_parts.emplace_back(id_, state_->part);
    if (transfers_.ended_parts.size() > kMostEndedParts) transfers_.ended_parts.pop_front();
  }
  TransferState& operator*() { return *state_; }
  TransferState* operator->() { return state_.get(); }

 private:
  Transfers& transfers_;
  std::uint32_t id_;
  std::shared_ptr<TransferState> state_;
};

Result<Place> place_of(Grants& grants, std::string_view path) {
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
    return Error{std::string(kNotUtf8)};
  return granted_file(grants, path);
}

// Writes all bytes; the system's error text on a failure.
std::optional<std::string> write_fd(int fd, const std::uint8_t* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::write(fd, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return os_error_text(errno);
    if (w == 0) return std::string("failed to write whole buffer");
    done += static_cast<std::size_t>(w);
  }
  return std::nullopt;
}

// A file for the program's own use that no other process finds: made
// unlinked (or unlinked at once), so it is gone when its descriptor closes,
// even when the program is killed.
Result<int> make_kept_file(const std::string& folder_setting) {
  const std::string folder = folder_setting.empty() ? std::string(g_get_tmp_dir()) : folder_setting;
  g_mkdir_with_parents(folder.c_str(), 0700);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/kept-solve-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return Error{os_error_text(errno)};
  ::unlink(name.c_str());
  return named;
}

// An open file to read a solve from: a granted path, or a kept file's copy of
// its descriptor (so dropping it meanwhile closes nothing in use).
Result<int> open_source(Transfers& transfers, Grants& grants, std::uint8_t kind,
                        std::span<const std::uint8_t> rest) {
  if (kind == 1) {
    if (rest.size() < 4) return Error{kTooShort};
    const auto id = little_endian<std::uint32_t>(rest.data());
    std::lock_guard hold(transfers.lock);
    const auto at = transfers.kept.find(id);
    if (at == transfers.kept.end()) return Error{kKeptGone};
    const int fd = ::fcntl(at->second, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Error{os_error_text(errno)};
    return fd;
  }
  if (kind != 0) return Error{kUnknown};
  auto place = place_of(grants, text_of(rest));
  if (!place) return Error{place.error()};
  // Non-blocking, so a FIFO planted at the path cannot hold the thread.
  const int fd = ::openat(place->folder, place->name.c_str(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | (place->no_follow ? O_NOFOLLOW : 0));
  if (fd < 0) return Error{os_error_text(errno)};
  return fd;
}

// The bytes from `offset` to the end of a regular file.
Result<std::uint64_t> bytes_after(int fd, std::uint64_t offset) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Error{os_error_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{kNotRegular};
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (offset > size) return Error{kCutShort};
  return size - offset;
}

// Reads exactly `size` bytes at `offset`; false at an early end or a failure.
bool pread_exact(int fd, std::uint8_t* into, std::size_t size, std::uint64_t offset) {
  for (std::size_t got = 0; got < size;) {
    const ssize_t r = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// Reads exactly `size` bytes of an answer, publishing the count as each
// read returns (a pipe gives 64 KiB at a time), so progress moves even while
// the engine pauses within a piece. False at an early end or a failure.
bool read_piece(int fd, std::uint8_t* into, std::size_t size, std::uint64_t before, TransferState& state) {
  for (std::size_t got = 0; got < size;) {
    const ssize_t r = ::read(fd, into + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
    state.done = before + got;
  }
  return true;
}

// Writes a whole request to an engine that owes nothing: a byte already
// waiting is a frame nobody asked for (or a dead engine), and reading on would
// hand every later request an earlier one's answer. False: the engine is lost.
bool send_request(EnginePipes engine, std::span<const std::uint8_t> request) {
  return !platform::readable_now(engine.from_engine) && platform::write_all(engine.to_engine, request);
}

// Reads frames off the engine up to its answer's 12-byte header, taking the
// progress notes before it into `notes` (none: read and dropped). False: the
// pipe failed, or the engine sent a frame it never sends ahead of an answer.
bool read_answer_head(int from_engine, std::uint8_t (&head)[kHeaderBytes], TransferState* notes) {
  for (;;) {
    if (!platform::read_exact(from_engine, head, sizeof head)) return false;
    const auto code = little_endian<std::int64_t>(head);
    if (code >= -1) return true;
    if (code != kProgressNote || little_endian<std::uint32_t>(head + 8) != 16) return false;
    std::uint8_t note[16];
    if (!platform::read_exact(from_engine, note, sizeof note)) return false;
    if (!notes) continue;
    const auto done = little_endian<std::uint64_t>(note);
    const auto total = little_endian<std::uint64_t>(note + 8);
    if (done > total) return false;
    // The total first: a reader that sees the transfer sized sees its size.
    notes->total = total;
    notes->done = done;
    notes->sized = true;
  }
}

// The rest of an answer after its header. The buffer grows as bytes come (at
// most to twice what has come), so a length that an engine out of step never
// sends in full costs no more memory than the bytes that do come.
Exchanged read_answer_after(int from_engine, const std::uint8_t (&head)[kHeaderBytes]) {
  constexpr std::size_t kFirst = std::size_t{1} << 20;
  const std::size_t size = kHeaderBytes + std::size_t{little_endian<std::uint32_t>(head + 8)};
  Bytes answer(std::min(size, kFirst));
  std::memcpy(answer.data(), head, sizeof head);
  for (std::size_t at = kHeaderBytes; at < size;) {
    const std::size_t upto = std::min(size, std::max(kFirst, 2 * at));
    answer.resize(upto);
    if (!platform::read_exact(from_engine, answer.data() + at, upto - at)) return lost();
    at = upto;
  }
  return {false, std::move(answer)};
}

Exchanged answer_to_file(Transfers& transfers, Grants& grants, EnginePipes engine,
                         std::uint32_t transfer, std::span<const std::uint8_t> payload) {
  if (payload.size() < kHeaderBytes) return refused(kTooShort);
  const std::uint32_t n = little_endian<std::uint32_t>(payload.data() + 8);
  if (payload.size() - kHeaderBytes < n) return refused(kTooShort);
  const auto request = payload.first(kHeaderBytes + n);
  // A path in the request stays within the grants, as on the endpoints.
  if (auto refusal = engine_path_refusal(grants, little_endian<std::uint32_t>(request.data()),
                                         request.subspan(kHeaderBytes)))
    return refused(*refusal);
  auto rest = payload.subspan(kHeaderBytes + n);
  if (rest.size() < 5) return refused(kTooShort);
  const std::uint8_t kind = rest[0];
  const std::uint32_t h = little_endian<std::uint32_t>(rest.data() + 1);
  if (rest.size() - 5 < h) return refused(kTooShort);
  const auto header = rest.subspan(5, h);
  const std::string_view path = text_of(rest.subspan(5 + std::size_t{h}));

  // The destination is opened before the engine is asked, so a refused path
  // costs the engine nothing.
  std::optional<Place> place;
  std::string part;
  Fd file;
  if (kind == 0) {
    auto granted = place_of(grants, path);
    if (!granted) return refused(granted.error());
    place.emplace(std::move(*granted));
    // Beside the target, so the rename never crosses file systems; the
    // target keeps its old bytes until the last piece is on disk. Locked
    // until the rename, under a name that proves it ours, so a save killed
    // with the program leaves a file the next save in the folder removes.
    engine::platform::PartFile made = engine::platform::create_part_file(place->folder, place->name, 0666);
    if (made.fd < 0) return refused(os_error_text(made.error));
    file.fd = made.fd;
    part = std::move(made.name);
    if (!note_part(grants, place->folder, part)) {
      ::unlinkat(place->folder, part.c_str(), 0);
      return refused(kClosing);
    }
  } else if (kind == 1) {
    auto made = make_kept_file(transfers.kept_folder);
    if (!made) return refused(made.error());
    file.fd = *made;
  } else {
    return refused(kUnknown);
  }
  const auto drop_part = [&] {
    if (!place) return;
    ::unlinkat(place->folder, part.c_str(), 0);
    forget_part(grants, part);
  };
  if (auto e = write_fd(file.fd, header.data(), header.size())) {
    drop_part();
    return refused(*e);
  }

  Registered state(transfers, transfer);
  std::uint8_t head[kHeaderBytes];
  // Notes ahead of the answer (a save to a path asked inside this) are the
  // engine's own work on the same move.
  if (!send_request(engine, request) || !read_answer_head(engine.from_engine, head, &*state)) {
    drop_part();
    return lost();
  }
  const auto code = little_endian<std::int64_t>(head);
  const std::uint32_t length = little_endian<std::uint32_t>(head + 8);
  Bytes piece(std::min<std::size_t>(kPiece, std::max<std::uint32_t>(length, 1)));
  if (code < 0) {
    // The engine's refusal, passed on; nothing was written.
    Bytes sentence(length);
    if (!platform::read_exact(engine.from_engine, sentence.data(), sentence.size())) {
      drop_part();
      return lost();
    }
    drop_part();
    return {false, answer_frame(code, sentence)};
  }
  state->done = 0;
  state->total = length;
  state->sized = true;
  // Every byte of the answer is read, whatever happens to the file, so the
  // engine's next answer starts where it should.
  std::optional<std::string> failure;
  for (std::uint64_t got = 0; got < length;) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - got));
    if (!read_piece(engine.from_engine, piece.data(), size, got, *state)) {
      drop_part();
      return lost();
    }
    if (!failure && !state->cancelled) failure = write_fd(file.fd, piece.data(), size);
    got += size;
  }
  if (failure) {
    drop_part();
    return refused(*failure);
  }
  if (kind == 1) {
    if (state->cancelled) return refused(kCancelled);
    std::lock_guard hold(transfers.lock);
    const std::uint32_t id = transfers.next_kept++;
    transfers.kept[id] = file.release();
    return {false, ok_bytes(id, length)};
  }
  if (state->cancelled || ::fsync(file.fd) != 0) {
    const int error = errno;
    drop_part();
    return refused(state->cancelled ? std::string(kCancelled) : os_error_text(error));
  }
  // The part file stays open, and so locked, through the rename: unlocked
  // under its own name, another save's sweep would take it.
  if (::renameat(place->folder, part.c_str(), place->folder, place->name.c_str()) != 0) {
    const int error = errno;
    drop_part();
    return refused(os_error_text(error));
  }
  ::close(file.release());
  forget_part(grants, part);
  if (::fsync(place->folder) != 0) return refused(os_error_text(errno));
  return {false, ok_bytes(0, length)};
}

Exchanged file_to_engine(Transfers& transfers, Grants& grants, EnginePipes engine,
                         std::uint32_t transfer, std::span<const std::uint8_t> payload) {
  if (payload.size() < 17) return refused(kTooShort);
  const std::uint32_t op = little_endian<std::uint32_t>(payload.data());
  const std::uint32_t arg = little_endian<std::uint32_t>(payload.data() + 4);
  const std::uint8_t kind = payload[8];
  const std::uint64_t offset = little_endian<std::uint64_t>(payload.data() + 9);
  // A request that carries a path never takes its payload from a file: the
  // path would reach the engine unchecked.
  if (carries_path(op)) return refused(std::string(kNotChosen));
  auto opened = open_source(transfers, grants, kind, payload.subspan(17));
  if (!opened) return refused(opened.error());
  Fd file(*opened);
  auto count = bytes_after(file.fd, offset);
  if (!count) return refused(count.error());
  if (*count > std::numeric_limits<std::uint32_t>::max()) return refused(kTooLarge);
  const auto length = static_cast<std::uint32_t>(*count);

  Registered state(transfers, transfer);
  state->total = length;
  state->sized = true;
  std::uint8_t head[kHeaderBytes];
  std::memcpy(head, &op, 4);
  std::memcpy(head + 4, &arg, 4);
  std::memcpy(head + 8, &length, 4);
  if (!send_request(engine, head)) return lost();
  Bytes piece(std::min<std::size_t>(kPiece, std::max<std::uint32_t>(length, 1)));
  for (std::uint64_t sent = 0; sent < length;) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - sent));
    // A file cut short under us leaves the engine inside a payload it would
    // read on for ever; padding it could restore a different solve. The
    // engine is ended instead (its caller starts a new one).
    if (!pread_exact(file.fd, piece.data(), size, offset + sent) ||
        !platform::write_all(engine.to_engine, std::span(piece.data(), size)))
      return lost();
    sent += size;
    state->done = sent;
  }
  // The move is done once the file is in; notes after it would send the bar back.
  if (!read_answer_head(engine.from_engine, head, nullptr)) return lost();
  return read_answer_after(engine.from_engine, head);
}

Bytes read_ahead(Transfers& transfers, Grants& grants, std::uint32_t transfer,
                 std::span<const std::uint8_t> payload) {
  if (payload.size() < 8) return fail(kTooShort);
  const std::uint64_t offset = little_endian<std::uint64_t>(payload.data());
  auto opened = open_source(transfers, grants, 0, payload.subspan(8));
  if (!opened) return fail(opened.error());
  Fd file(*opened);
  auto count = bytes_after(file.fd, offset);
  if (!count) return fail(count.error());
  Registered state(transfers, transfer);
  state->total = *count;
  state->sized = true;
  ::posix_fadvise(file.fd, static_cast<off_t>(offset), static_cast<off_t>(*count), POSIX_FADV_WILLNEED);
  Bytes piece(std::min<std::size_t>(kPiece, std::max<std::uint64_t>(*count, 1)));
  for (std::uint64_t got = 0; got < *count;) {
    if (state->cancelled) return fail(kCancelled);
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), *count - got));
    if (!pread_exact(file.fd, piece.data(), size, offset + got)) return fail(kCutShort);
    got += size;
    state->done = got;
  }
  if (state->cancelled) return fail(kCancelled);
  return ok_bytes(0, *count);
}

Bytes progress(Transfers& transfers, std::uint32_t transfer) {
  std::uint64_t done = 0, total = 0;
  std::uint8_t running = 0;
  std::uint32_t part = 1;
  {
    std::lock_guard hold(transfers.lock);
    if (auto at = transfers.running.find(transfer); at != transfers.running.end()) {
      part = at->second->part;
      if (at->second->sized) {
        done = at->second->done;
        total = at->second->total;
        running = 1;
      }
    } else if (auto ended = std::find_if(transfers.ended_parts.begin(), transfers.ended_parts.end(),
                                         [&](const auto& e) { return e.first == transfer; });
               ended != transfers.ended_parts.end()) {
      part = ended->second;
    }
  }
  std::uint8_t bytes[21];
  std::memcpy(bytes, &done, 8);
  std::memcpy(bytes + 8, &total, 8);
  bytes[16] = running;
  std::memcpy(bytes + 17, &part, 4);
  return answer_frame(0, std::span<const std::uint8_t>(bytes));
}

Bytes cancel(Transfers& transfers, std::uint32_t transfer) {
  std::lock_guard hold(transfers.lock);
  if (auto at = transfers.running.find(transfer); at != transfers.running.end()) {
    at->second->cancelled = true;
  } else if (transfer != 0) {
    transfers.cancelled_early.push_back(transfer);
    if (transfers.cancelled_early.size() > kMostEarlyCancels) transfers.cancelled_early.pop_front();
  }
  return answer_frame(0, std::span<const std::uint8_t>());
}

Bytes drop_kept(Transfers& transfers, std::uint32_t id) {
  std::lock_guard hold(transfers.lock);
  if (auto at = transfers.kept.find(id); at != transfers.kept.end()) {
    ::close(at->second);
    transfers.kept.erase(at);
  }
  return answer_frame(0, std::span<const std::uint8_t>());
}

}  // namespace

void configure_transfers(Transfers& transfers) {
  transfers.kept_folder = std::string(g_get_user_cache_dir()) + "/quorvanta/kept";
}

Transfers::~Transfers() {
  for (const auto& [id, fd] : kept) ::close(fd);
}

bool is_engine_transfer(std::uint32_t op) { return op == kAnswerToFile || op == kFileToEngine; }

bool is_transfer_service(std::uint32_t op) { return op >= kReadAhead && op <= kDropKept; }

std::uint32_t session_progress_id(std::span<const std::uint8_t> request) {
  if (request.size() < kHeaderBytes) return 0;
  const auto op = little_endian<std::uint32_t>(request.data());
  const std::size_t at = op == kHeadsUpIterate ? 4 : op == kHeadsUpQuality ? 0 : SIZE_MAX;
  if (at == SIZE_MAX || request.size() < kHeaderBytes + at + 4) return 0;
  return little_endian<std::uint32_t>(request.data() + kHeaderBytes + at);
}

std::uint32_t notes_transfer(std::span<const std::uint8_t> request) {
  if (request.size() < 8) return 0;
  if (const std::uint32_t op = little_endian<std::uint32_t>(request.data());
      op == kThreeWaySaveTo || op == kThreeWayOpenFrom)
    return little_endian<std::uint32_t>(request.data() + 4);
  return session_progress_id(request);
}

Exchanged read_engine_answer(Transfers& transfers, int from_engine, std::uint32_t transfer) {
  // Most requests name no transfer and cost no registration.
  std::optional<Registered> state;
  if (transfer != 0) state.emplace(transfers, transfer);
  std::uint8_t head[kHeaderBytes];
  if (!read_answer_head(from_engine, head, state ? &**state : nullptr)) return lost();
  return read_answer_after(from_engine, head);
}

Exchanged engine_exchange(Transfers& transfers, EnginePipes engine, std::span<const std::uint8_t> request) {
  if (!send_request(engine, request)) return lost();
  return read_engine_answer(transfers, engine.from_engine, notes_transfer(request));
}

Exchanged engine_transfer(Transfers& transfers, Grants& grants, EnginePipes engine, std::uint32_t op,
                          std::uint32_t transfer, std::span<const std::uint8_t> payload) {
  if (op == kAnswerToFile) return answer_to_file(transfers, grants, engine, transfer, payload);
  if (op == kFileToEngine) return file_to_engine(transfers, grants, engine, transfer, payload);
  return refused(kUnknown);
}

std::vector<std::uint8_t> transfer_service(Transfers& transfers, Grants& grants, std::uint32_t op,
                                           std::uint32_t argument, std::span<const std::uint8_t> payload) {
  switch (op) {
    case kReadAhead: return read_ahead(transfers, grants, argument, payload);
    case kTransferProgress: return progress(transfers, argument);
    case kCancelTransfer: return cancel(transfers, argument);
    case kDropKept: return drop_kept(transfers, argument);
    default: return fail(kUnknown);
  }
}

}  // namespace desktop
