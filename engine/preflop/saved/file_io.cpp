/*
 * Moves the bytes of saved solves between memory and descriptors, looping until a request is met
 * or failing with a sentence. Reader and Writer put a buffer in front of the plain read and write
 * loops, and large transfers go past that buffer. Reader keeps a logical position apart from the
 * descriptor's own offset and moves the descriptor only when it next reads. Replacement gives a
 * save its part file: create, write through fd(), then commit, and dropping it uncommitted removes
 * the part file. Progress reaches a WriteWatch through a per-thread chain that write_all feeds.
 */
#include "preflop/saved/file_io.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/part_files.h"
#include "platform/system.h"

namespace plo::preflop::saved {
namespace {

namespace platform = engine::platform;

Failure system_error(int error) { return fail(std::strerror(error)); }

// Keeps the answer usable as a folder to open: "a.bin" gives ".", "/a.bin" gives "/" and
// "/x/a.bin" gives "/x".
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::uint64_t system_clock() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 counts negative seconds, which would wrap to a huge unsigned number,
  // so it yields 0.
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test a self-move would close the descriptor and then keep its dead number.
  if (this != &o) {
    if (fd_ >= 0) platform::close_file(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) platform::close_file(fd_);
}

Status Fd::close() {
  const int fd = fd_;
  // Given up before the close, so the destructor cannot close the same number again, which by then
  // may belong to another open file. A second close() finds -1 and succeeds.
  fd_ = -1;
  if (fd < 0) return ok();
  // After EINTR the descriptor is closed all the same.
  if (const int error = platform::close_file(fd); error != 0 && error != EINTR) return system_error(error);
  return ok();
}

Result<Fd> open_regular(const std::string& path) {
  // c_str() would end at the NUL and open a different, shorter path than the one asked for.
  if (path.find('\0') != std::string::npos) return fail(kNulInPath);
  // The open does not wait on a FIFO, and only a regular file is kept.
  const platform::RegularFile opened = platform::open_regular(path.c_str());
  if (opened.not_regular) return fail("This is not a file that can be read as a saved solve.");
  if (opened.fd < 0) return fail(std::strerror(opened.error));
  return Fd(opened.fd);
}

namespace {
// Innermost watch of this thread; the others hang off it through outer_.
thread_local WriteWatch* watching = nullptr;
}  // namespace

// Watches nest like a stack: each keeps the one it covers and the destructor restores it, so they
// must be destroyed in reverse order of construction, on the thread that made them.
WriteWatch::WriteWatch(int fd, Note note) : fd_(fd), note_(std::move(note)), outer_(watching) { watching = this; }

WriteWatch::~WriteWatch() { watching = outer_; }

void WriteWatch::add(int fd, std::uint64_t bytes) {
  if (fd == fd_) {
    written_ += bytes;
    if (note_) note_(written_);
  }
  // Passed outward even when the descriptor is not this watch's own, because an outer watch may be
  // for another file and does its own comparison.
  if (outer_) outer_->add(fd, bytes);
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A watched file takes its bytes a MiB a call: one call of 64 MiB to a
    // slow disk is seconds with nothing to report.
    const std::size_t most = watching ? kWatchedWriteBytes : bytes.size();
    const platform::Transfer put = platform::write_some(fd, bytes.data(), std::min(bytes.size(), most));
    if (put.error != 0) return system_error(put.error);
    // A write that takes nothing and reports no error would otherwise repeat forever.
    if (put.bytes == 0) return fail(kShortWrite);
    if (watching) watching->add(fd, put.bytes);
    bytes = bytes.subspan(put.bytes);
  }
  return ok();
}

Status read_all(int fd, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const platform::Transfer got = platform::read_some(fd, bytes.data(), bytes.size());
    if (got.error != 0) return system_error(got.error);
    if (got.bytes == 0) return fail(kShortFile);
    bytes = bytes.subspan(got.bytes);
  }
  return ok();
}

Status pread_all(int fd, std::span<std::uint8_t> bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const platform::Transfer got = platform::read_some_at(fd, bytes.data(), bytes.size(), offset);
    if (got.error != 0) return system_error(got.error);
    if (got.bytes == 0) return fail(kShortFile);
    bytes = bytes.subspan(got.bytes);
    offset += got.bytes;
  }
  return ok();
}

// ---- Reader --------------------------------------------------------------------

Reader::Reader(int fd, std::uint64_t size, std::size_t buffer_bytes)
    : fd_(fd), size_(size), buffer_(std::max<std::size_t>(buffer_bytes, 1)) {}

// Starts at the descriptor's current offset, not at 0, so a reader can take over partway through a
// file. The size is read once here and is the limit that left() and holds() work from.
Result<Reader> Reader::over(int fd, std::size_t buffer_bytes) {
  const platform::Bytes size = platform::file_size(fd);
  if (size.error != 0) return system_error(size.error);
  const platform::Bytes at = platform::file_position(fd);
  if (at.error != 0) return system_error(at.error);
  Reader r(fd, size.bytes, buffer_bytes);
  r.position_ = at.bytes;
  return r;
}

bool Reader::holds(std::uint64_t count, std::uint64_t width) const {
  // Dividing avoids the overflow that count * width could hit. With 10 bytes left and a width of
  // 4, 10 / 4 is 2, so a count of 3 is refused.
  return width == 0 || count <= left() / width;
}

// Overwrites the buffer from its start, so it may be called only when begin_ equals end_.
// position_ stays put, since the caller has not been given these bytes yet; the descriptor is then
// ahead of it by end_.
Status Reader::fill() {
  if (!positioned_) {
    if (const int error = platform::set_file_position(fd_, position_); error != 0) return system_error(error);
    positioned_ = true;
  }
  const platform::Transfer got = platform::read_some(fd_, buffer_.data(), buffer_.size());
  if (got.error != 0) return system_error(got.error);
  if (got.bytes == 0) return fail(kShortFile);
  begin_ = 0;
  end_ = got.bytes;
  if (watch_) watch_(position_ + end_);
  return ok();
}

Status Reader::read(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (begin_ == end_) {
      // With nothing buffered, a request at least as large as the buffer gains nothing from a copy
      // through it.
      if (out.size() >= buffer_.size()) return read_direct(out);
      if (Status st = fill(); !st) return st;
    }
    const std::size_t n = std::min(out.size(), end_ - begin_);
    std::memcpy(out.data(), buffer_.data() + begin_, n);
    begin_ += n;
    position_ += n;
    out = out.subspan(n);
  }
  return ok();
}

Status Reader::read_u32(std::uint32_t& out) {
  std::uint8_t b[4];
  if (Status st = read(b); !st) return st;
  // Assembled lowest byte first, so the value is the same whatever the host's byte order: 01 02 00
  // 00 reads as 513.
  out = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  return ok();
}

Status Reader::read_i32(std::int32_t& out) {
  std::uint32_t u = 0;
  if (Status st = read_u32(u); !st) return st;
  out = static_cast<std::int32_t>(u);
  return ok();
}

Status Reader::read_f32(float& out) {
  std::uint32_t u = 0;
  if (Status st = read_u32(u); !st) return st;
  out = std::bit_cast<float>(u);
  return ok();
}

Status Reader::skip(std::uint64_t bytes) {
  const std::uint64_t buffered = end_ - begin_;
  if (bytes <= buffered) {
    begin_ += bytes;
    position_ += bytes;
    return ok();
  }
  // Checked before the addition, which also keeps position_ + bytes from wrapping on a huge count
  // taken from the file.
  if (bytes > left()) return fail(kShortFile);
  seek(position_ + bytes);
  return ok();
}

// Once the buffered bytes are used up, the descriptor's offset and position_ agree again, unless a
// seek is still pending, so the rest can be read straight from the descriptor.
Status Reader::read_direct(std::span<std::uint8_t> out) {
  // Bytes already buffered come first.
  const std::size_t from_buffer = std::min(out.size(), end_ - begin_);
  if (from_buffer) {
    std::memcpy(out.data(), buffer_.data() + begin_, from_buffer);
    begin_ += from_buffer;
    position_ += from_buffer;
    out = out.subspan(from_buffer);
  }
  if (out.empty()) return ok();
  if (!positioned_) {
    if (const int error = platform::set_file_position(fd_, position_); error != 0) return system_error(error);
    positioned_ = true;
  }
  const std::size_t piece = watch_ ? kWatchedReadBytes : kPieceBytes;
  while (!out.empty()) {
    const std::size_t n = std::min(out.size(), piece);
    if (Status st = read_all(fd_, out.first(n)); !st) return st;
    position_ += n;
    out = out.subspan(n);
    if (watch_) watch_(position_);
  }
  return ok();
}

Status Reader::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  return pread_all(fd_, out, offset);
}

// Only records the move; the descriptor follows at the next fill or direct read. The offset is not
// checked here: past the end, left() is 0 and the next read fails.
void Reader::seek(std::uint64_t offset) {
  position_ = offset;
  begin_ = end_ = 0;
  positioned_ = false;
}

Result<OpenFile> open_reader(const std::string& path, std::size_t buffer_bytes) {
  Result<Fd> fd = open_regular(path);
  if (!fd) return fail(fd.error());
  Result<Reader> r = Reader::over(fd->get(), buffer_bytes);
  if (!r) return fail(r.error());
  // The reader holds the bare descriptor number, which moving the Fd does not change. The OpenFile
  // must outlive any use of its reader.
  return OpenFile{std::move(*fd), std::move(*r)};
}

// ---- Writer --------------------------------------------------------------------

Writer::Writer(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }

Status Writer::write(std::span<const std::uint8_t> bytes) {
  // Flushing first keeps the file in call order. With 1,000,000 bytes waiting, 100,000 more would
  // pass 1,048,576, so the old bytes go out and the new ones start an empty buffer.
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    if (Status st = flush(); !st) return st;
    if (bytes.size() >= kBufferBytes) return write_direct(fd_, bytes);
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return ok();
}

Status Writer::u32(std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  return write(b);
}

Status Writer::u64(std::uint64_t v) {
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return write(b);
}

Status Writer::f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }

// The buffer is emptied even when the write fails, so a failed flush cannot be retried. Nothing
// flushes on destruction, so the owner must call this last and check it.
Status Writer::flush() {
  Status st = write_all(fd_, buffer_);
  buffer_.clear();
  return st;
}

Status write_direct(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kPieceBytes);
    if (Status st = write_all(fd, bytes.first(n)); !st) return st;
    bytes = bytes.subspan(n);
  }
  return ok();
}

// ---- Replacement ---------------------------------------------------------------

namespace {

PartNotes& part_notes() {
  // Built on first use, so it is ready even if called during static initialisation.
  static PartNotes notes;
  return notes;
}

}  // namespace

void note_part_files_in(PartNotes notes) { part_notes() = std::move(notes); }

Replacement::Replacement(Fd fd, std::string target, std::string temporary, Note note)
    : fd_(std::move(fd)), target_(std::move(target)), temporary_(std::move(temporary)), note_(std::move(note)) {}

Replacement::Replacement(Replacement&& o) noexcept
    : fd_(std::move(o.fd_)),
      target_(std::move(o.target_)),
      temporary_(std::move(o.temporary_)),
      note_(std::move(o.note_)),
      done_(o.done_) {
  // Marks the source as finished, so its destructor leaves alone the part file that now belongs to
  // this object.
  o.done_ = true;
  o.note_ = Note();
}

Replacement::~Replacement() {
  if (done_) return;
  fd_ = Fd();
  platform::remove_file(temporary_.c_str());
  // Last, so a kill before the removal still leaves the note that leads to the part file.
  forget();
}

void Replacement::forget() {
  if (note_.folder.empty()) return;
  platform::forget_part_file(note_.folder, note_.name);
  note_ = Note();
}

Result<Replacement> Replacement::create(const std::string& target) {
  if (target.find('\0') != std::string::npos) return fail(kNulInPath);
  const std::string folder = folder_of(target);
  const std::size_t slash = target.find_last_of('/');
  const std::string_view name = std::string_view(target).substr(slash == std::string::npos ? 0 : slash + 1);
  const platform::Opened opened = platform::open_folder(folder.c_str());
  if (opened.fd < 0) return system_error(opened.error);
  const Fd dir(opened.fd);
  // Noted before the part file exists, so a kill at any moment of its life
  // finds a note; the note's name is one of the rule's for the same target,
  // since the part file's own is drawn only when it is made.
  Note note;
  if (const PartNotes& where = part_notes())
    if (std::optional<std::string> notes = where()) {
      std::string noted = platform::part_file_name(name, platform::random_bits());
      // Noting is optional: if it fails, note stays empty and the save goes on without one.
      if (platform::note_part_file(*notes, dir.get(), noted)) note = Note{std::move(*notes), std::move(noted)};
    }
  platform::PartFile part = platform::create_part_file(dir.get(), name, 0644);
  if (part.fd < 0) {
    if (!note.folder.empty()) platform::forget_part_file(note.folder, note.name);
    return system_error(part.error);
  }
  // Keeps the target's own prefix: "/x/a.bin" gives "/x/" plus the part name, and a bare name
  // gives a bare part name.
  std::string temporary = slash == std::string::npos ? part.name : target.substr(0, slash + 1) + part.name;
  return Replacement(Fd(part.fd), target, std::move(temporary), std::move(note));
}

// Any failure up to and including the rename returns with done_ still false, so the destructor
// removes the part file and the target keeps its old content.
Result<std::uint64_t> Replacement::commit() {
  // Data must be on disk before the rename, or a power cut could leave the target's name on an
  // incomplete file.
  if (const int error = platform::sync_file(fd_.get()); error != 0) return system_error(error);
  const platform::Bytes size = platform::file_size(fd_.get());
  if (size.error != 0) return system_error(size.error);
  // The lock is held through the rename: a part file unlocked under its
  // temporary name is one that another saver's sweep removes. The duplicate
  // shares the lock, so closing `fd_` still reports what it reports.
  const platform::Opened duplicate = platform::duplicate(fd_.get());
  if (duplicate.fd < 0) return system_error(duplicate.error);
  const Fd held(duplicate.fd);
  if (Status st = fd_.close(); !st) return fail(st.error());
  if (const int error = platform::rename_file(temporary_.c_str(), target_.c_str()); error != 0)
    return system_error(error);
  // Set as soon as the rename succeeds, since the temporary name no longer belongs to this object.
  done_ = true;
  forget();
  // The rename reaches the disk only with its folder; the file is in place
  // whether or not that succeeds.
  platform::sync_folder(folder_of(target_).c_str());
  return size.bytes;
}

}  // namespace plo::preflop::saved
