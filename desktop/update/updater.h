#pragma once
// The update service: asks the update server for a newer release and
// installs one into the per-user layout made by scripts/install.sh,
//   ROOT/versions/<version>/quorvanta   (and the engine beside it)
//   ROOT/current -> versions/<version>
// only after the package's signature checks out.

#include <optional>
#include <string>

#include "result.h"
#include "update/fetch.h"

namespace desktop::update {

inline constexpr char kCannotUpdate[] =
    "This copy of Quorvanta cannot update itself; install it with scripts/install.sh.";

struct Settings {
  std::string endpoint;    // the release description's https address
  std::string public_key;  // base64 of the minisign key file
  std::string platform;    // "linux-x86_64"
  std::string current;     // the running version
  // The per-user layout's root; empty: this copy cannot update itself.
  std::string install_root;
  std::string ca_file;     // test builds only; empty: the system's authorities
};

struct Update {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// A newer release for this platform, or none. A newer release without an
// entry for the platform is none too.
Result<std::optional<Update>> check_update(const Settings& settings);

// Downloads the package into a fresh folder in the root, checks its
// signature and trusted comment ("quorvanta <version> <platform>"), unpacks
// it, then moves it to versions/<version> and `current` onto it. On failure
// the old version stays current and nothing of the new one is left.
Status install_update(const Settings& settings, const Update& update);

// Starts ROOT/current/quorvanta in a session of its own.
Status start_current(const Settings& settings);

// The answer of operation 67: {"available":null|{"notes","version"},"current"}.
std::string check_answer(const std::optional<Update>& update, const std::string& current);

// The root of the per-user layout that this program runs from, or empty
// when it runs from anywhere else (a build tree).
std::string installed_root();

}  // namespace desktop::update
