#pragma once
// The release description that the update server publishes:
// {"version", "notes"?, "pub_date", "platforms": {KEY: {"url", "signature"}}}.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace desktop::update {

inline constexpr std::size_t kMaxReleaseBytes = 1 << 20;

struct Asset {
  std::string url;
  std::string signature;  // base64 of the package's .minisig text
};

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<Asset> asset;  // the entry for the platform asked about
};

// Reads the description; `platform` picks the asset ("linux-x86_64").
Result<Release> parse_release(std::string_view json, std::string_view platform);

}  // namespace desktop::update
