#pragma once
// Files and folders: opening a file that a reader was named (without
// waiting, and only when it is a regular file), reads and writes begun again
// after a signal, and the calls a save is made of (write, fsync, rename).
// Every call answers with the errno value that stopped it, 0 when none did:
// the callers turn it into their own sentences.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::platform {

// An open descriptor owned by the caller (`fd` >= 0) with the file's size, or
// why there is none: `error` (an errno value) when the file could not be
// opened or examined, `not_regular` when it is a FIFO, a device, a folder or
// anything else that is not a regular file.
struct RegularFile {
  int fd = -1;
  std::uint64_t size = 0;
  int error = 0;
  bool not_regular = false;
};

// The open does not wait (O_NONBLOCK: a FIFO without a writer would hold the
// reader for ever, and one with a slow writer for as long as it likes), and
// the kind is checked on the open file, so a name swapped after a check
// cannot slip a device or a FIFO in.
RegularFile open_regular(const char* path);

// What one read or write on a descriptor moved: `bytes`, or the errno value
// that stopped it in `error`. A read of 0 bytes without an error is the end
// of input.
struct Transfer {
  std::size_t bytes = 0;
  int error = 0;
};

// One read(2) or write(2) of up to `bytes`, begun again when a signal
// interrupts it before anything moved.
Transfer read_some(int fd, void* out, std::size_t bytes);
Transfer write_some(int fd, const void* data, std::size_t bytes);

// One pread(2) of up to `bytes` at `offset`, leaving the descriptor's
// position alone; begun again like the two above.
Transfer read_some_at(int fd, void* out, std::size_t bytes, std::uint64_t offset);

// A descriptor that was opened, or the errno value that stopped it.
struct Opened {
  int fd = -1;  // owned by the caller
  int error = 0;
};

// Where a write opened by open_for_writing goes: from the start of an emptied
// file, or after what the file holds.
enum class WriteAt { emptied, end };
// Whether the last part of the path may be a symbolic link to follow.
enum class Links { follow, refuse };

// Opens `path` write-only and close-on-exec, creating it with `mode` (before
// the umask) when it is missing.
Opened open_for_writing(const char* path, WriteAt at, Links links, unsigned mode);

// The folder at `path`, opened for the *at calls and fsync.
Opened open_folder(const char* path);

// A second descriptor for the same open file (sharing its locks).
Opened duplicate(int fd);

// close(2). Linux frees the descriptor even when this reports EINTR.
int close_file(int fd);

// fsync(2): the file's bytes reach the disk.
int sync_file(int fd);

// Opens the folder at `path`, fsyncs it and closes it: a rename or a new name
// in it reaches the disk only with it.
int sync_folder(const char* path);

// A count of bytes, or the errno value that stopped the call.
struct Bytes {
  std::uint64_t bytes = 0;
  int error = 0;
};

// The open file's size (fstat).
Bytes file_size(int fd);
// The descriptor's position, and moving it to `offset` from the start.
Bytes file_position(int fd);
int set_file_position(int fd, std::uint64_t offset);

// rename(2): `to` is replaced at once, never seen half-written.
int rename_file(const char* from, const char* to);
// unlink(2).
int remove_file(const char* path);

// What a path names, following links, and a regular file's size; `error`
// when it cannot be examined (ENOENT when nothing is there).
enum class FileKind { regular, folder, other };
struct Examined {
  FileKind kind = FileKind::other;
  int error = 0;
  std::uint64_t size_bytes = 0;  // of a regular file only
};
Examined examine(const char* path);

// mkdir(2) with `mode` before the umask; EEXIST when something is there.
int make_folder(const char* path, unsigned mode);

// The folder at `path` and every missing folder above it, each made with
// `mode` before the umask. 0 when the folder is there at the end (also when
// it was there before, or is a link to a folder); ENOTDIR when something
// other than a folder stands in the way, EEXIST when it is a link to
// nothing; EINVAL for an empty path.
int make_folders(const char* path, unsigned mode);

// mkdtemp(3): `name_template` ends in "XXXXXX", which the new folder's name
// (only this user may enter it) replaces in place.
int make_unique_folder(std::string& name_template);

// rmdir(2): only an empty folder goes.
int remove_empty_folder(const char* path);

// Whether `path` itself (not a link to one) is a folder owned by this user.
bool own_folder(const char* path);

// Whether files can be created at `path`: creates it (never through a link,
// refusing one already there) and removes it at once; a regular file left
// there by an earlier try is removed first. 0, or the errno value that
// stopped it.
int try_creating_file(const char* path);

// The names in the folder at `path` ("." and ".." left out); empty when it
// cannot be read.
std::vector<std::string> folder_names(const char* path);

// This user's home folder from the password database; empty when it has none.
std::string password_home();

}  // namespace engine::platform
