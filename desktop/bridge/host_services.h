#pragma once
// Operations 60 to 68, answered by the desktop program itself on whichever
// endpoint they arrive, always with status 200: the dialogs (through the
// shell), file writing and reading (within the grants), outside links, and
// the update check and install.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/grants.h"
#include "host/operations.h"
#include "platform/shell.h"
#include "update/updater.h"

namespace desktop {

inline constexpr std::uint32_t kFirstHostService = engine::ops::desktop::kChooseFolder;
inline constexpr std::uint32_t kLastHostService = engine::ops::desktop::kUpdateInstall;

// The most one read_file answers: the page reads in pieces of 16 or 32 MiB.
inline constexpr std::uint32_t kMostReadBytes = std::uint32_t{32} << 20;
inline constexpr char kReadTooLong[] =
    "One read takes at most 32 MiB (33,554,432 bytes); read a larger part of a file in pieces.";

// The part file of an unfinished writeFile sequence: open, and so locked,
// from its first piece to its last, so no save's sweep takes it between
// pieces; closed with its folder when dropped.
struct OpenPart {
  int folder = -1;
  int fd = -1;
  std::string part;    // its name in `folder`
  std::string target;  // the name it replaces in `folder`

  OpenPart() = default;
  OpenPart(OpenPart&& other) noexcept;
  OpenPart& operator=(OpenPart&& other) noexcept;
  ~OpenPart();
};

struct HostServices {
  platform::Shell shell;  // without its functions, dialogs and links are refused
  Grants grants;
  std::string support_address;  // the one "mailto:" address that opens
  update::Settings update;
  // The update the last successful check found, taken by an install.
  std::mutex pending_lock;
  std::optional<update::Update> pending;
  // By the target path the page names.
  std::mutex parts_lock;
  std::map<std::string, OpenPart, std::less<>> parts;
  bool closing = false;  // under parts_lock: set at a close, no sequence is kept any more
  // Called once an update is installed and the new version started.
  std::function<void()> exit_program;
};

// The configured services of the running program (data folder, support
// address, update server and key, install root); the shell is the caller's.
void configure_host_services(HostServices& host);

// At a close: gives up every file sequence the page has not finished (its
// part file goes, the target keeps what it held), and any piece still being
// written gives up its own.
void drop_open_parts(HostServices& host);

// The answer body (an answer frame) for host operation `op`.
std::vector<std::uint8_t> host_service(HostServices& host, std::uint32_t op,
                                       std::span<const std::uint8_t> payload);

// Operation 66's rule: the address to open (spaces percent-encoded), or none.
std::optional<std::string> allowed_address(std::string_view text, std::string_view support_address);

}  // namespace desktop
