#pragma once
// The saved solves' own file layer over descriptors (platform/files.h): full reads and
// writes that repeat interrupted and partial calls, a 1 MiB buffered reader
// and writer for the small sections, direct transfers of table memory in
// pieces of at most 64 MiB, and replacement of a file through a unique
// temporary file beside it (fsync, rename(2), fsync of the folder).
//
// Errors are sentences: the system's text for a failed call, and the two
// fixed texts "failed to fill whole buffer" (the file ends early) and
// "failed to write whole buffer" (a write that takes no bytes).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace plo::preflop::saved {

inline constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
inline constexpr std::size_t kPieceBytes = std::size_t{64} << 20;
// A watched reader's direct reads: a 64 MiB piece from a slow or busy disk is
// most of a second with nothing to report.
inline constexpr std::size_t kWatchedReadBytes = std::size_t{8} << 20;
inline constexpr const char* kShortFile = "failed to fill whole buffer";
inline constexpr const char* kShortWrite = "failed to write whole buffer";

// Whole seconds since 1970 for "saved"; tests replace it to compare files.
using Clock = std::uint64_t (*)();
std::uint64_t system_clock();

// An owned descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  // Closes now, reporting the system's error.
  Status close();

 private:
  int fd_ = -1;
};

// Opens a regular file for reading. The open never blocks (a FIFO or a
// device under the name is refused, not waited on).
Result<Fd> open_regular(const std::string& path);

// Every byte of `bytes` at the descriptor's position.
Status write_all(int fd, std::span<const std::uint8_t> bytes);

// While one is in scope, every write_all this thread makes to `fd` is
// counted, at most kWatchedWriteBytes a call, and the running count handed
// to `note`: a save long enough to watch reports how far it has come without
// its writers knowing.
inline constexpr std::size_t kWatchedWriteBytes = std::size_t{1} << 20;
class WriteWatch {
 public:
  using Note = std::function<void(std::uint64_t written)>;
  WriteWatch(int fd, Note note);
  ~WriteWatch();
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  void add(int fd, std::uint64_t bytes);

 private:
  int fd_;
  Note note_;
  std::uint64_t written_ = 0;
  WriteWatch* outer_;
};

// Exactly bytes.size() bytes, or kShortFile at the end of the file.
Status read_all(int fd, std::span<std::uint8_t> bytes);
// The same at an absolute offset, leaving the position alone.
Status pread_all(int fd, std::span<std::uint8_t> bytes, std::uint64_t offset);

// A buffered reader over an open file that knows the file's size, so every
// count read from the file can be checked against the bytes left before
// anything is allocated for it.
class Reader {
 public:
  // Takes the size with fstat; the descriptor stays owned by the caller.
  // A reader of headers alone gets by with a small buffer.
  static Result<Reader> over(int fd, std::size_t buffer_bytes = kBufferBytes);

  std::uint64_t position() const { return position_; }
  std::uint64_t size() const { return size_; }
  std::uint64_t left() const { return size_ > position_ ? size_ - position_ : 0; }
  // True when `count` elements of `width` bytes fit in the bytes left
  // (computed without overflow).
  bool holds(std::uint64_t count, std::uint64_t width) const;

  Status read(std::span<std::uint8_t> out);
  Status read_u32(std::uint32_t& out);
  Status read_i32(std::int32_t& out);
  Status read_f32(float& out);
  Status skip(std::uint64_t bytes);
  // Large reads straight into `out` (no copy through the buffer), in pieces
  // of at most 64 MiB.
  Status read_direct(std::span<std::uint8_t> out);
  // Bytes at an absolute offset, leaving the position and the buffer alone.
  Status read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Moves to an absolute offset, dropping what is buffered.
  void seek(std::uint64_t offset);
  // Handed the file position each time the reader has taken more of the
  // file, a buffer's worth or a piece of a direct read (at most
  // kWatchedReadBytes once watched): an open long enough to watch reports
  // how far it has come without its readers knowing.
  using Watch = std::function<void(std::uint64_t position)>;
  void watch(Watch watch) { watch_ = std::move(watch); }

 private:
  Reader(int fd, std::uint64_t size, std::size_t buffer_bytes);
  Status fill();

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;  // logical: the next byte the caller gets
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // buffered bytes not yet consumed
  bool positioned_ = true;           // the descriptor's offset equals position_ + (end_ - begin_)
  Watch watch_;
};

// A regular file opened for reading, with a reader at its start.
struct OpenFile {
  Fd fd;
  Reader reader;
};
Result<OpenFile> open_reader(const std::string& path, std::size_t buffer_bytes = kBufferBytes);

// A buffered writer; `flush` before writing to the descriptor directly.
class Writer {
 public:
  explicit Writer(int fd);
  Status write(std::span<const std::uint8_t> bytes);
  Status write(const void* data, std::size_t size) {
    return write(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size));
  }
  Status u32(std::uint32_t v);
  Status u64(std::uint64_t v);
  Status f32(float v);
  Status flush();

 private:
  int fd_;
  std::vector<std::uint8_t> buffer_;
};

// Table memory straight to the descriptor in pieces of at most 64 MiB.
Status write_direct(int fd, std::span<const std::uint8_t> bytes);

inline constexpr const char* kNulInPath = "A path cannot hold a NUL character.";

// A file written beside its target and renamed over it only when complete:
// a part file of the target's folder (platform/part_files.h), created
// exclusively (never through a link), so two writers never share one.
// Removed unless committed.
//
// The writer holds an advisory lock (flock) on its part file from its
// creation through the rename, and the system drops it when the writer dies.
// Creating one first sweeps the folder: part files whose name proves they are
// ours and that nobody holds are what a killed save left behind, and are
// removed; one that another engine is writing is locked and stays, and a
// file of another program is never touched.
//
// While it lives, a part file is also noted where note_part_files_in says
// (platform::note_part_file), so that a start after a kill finds it even in
// a folder no later save writes to.
class Replacement {
 public:
  static Result<Replacement> create(const std::string& target);
  Replacement(Replacement&& o) noexcept;
  Replacement& operator=(Replacement&&) = delete;
  Replacement(const Replacement&) = delete;
  ~Replacement();

  int fd() const { return fd_.get(); }
  const std::string& temporary() const { return temporary_; }
  // fsync, size, close, rename over the target, fsync of the folder; the size.
  Result<std::uint64_t> commit();

 private:
  // Where its part file is noted, and under what name; empty: not noted.
  struct Note {
    std::string folder, name;
  };
  Replacement(Fd fd, std::string target, std::string temporary, Note note);
  void forget();
  Fd fd_;
  std::string target_;
  std::string temporary_;
  Note note_;
  bool done_ = false;
};

// The folder this process notes its part files in, asked for at each
// Replacement::create (made then, if need be); none, or no function, notes
// nothing. The engine names its private folder, which the next start sweeps
// once the process is gone.
using PartNotes = std::function<std::optional<std::string>()>;
void note_part_files_in(PartNotes notes);

}  // namespace plo::preflop::saved
