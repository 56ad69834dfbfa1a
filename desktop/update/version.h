#pragma once
// Release versions: MAJOR.MINOR.PATCH with an optional pre-release after "-",
// compared as numbers (1.10.0 is newer than 1.9.0).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace desktop::update {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;  // empty for a release; a pre-release sorts before it
};

// None when the text is not such a version. Its characters are only digits,
// letters, "." and "-", so a valid version is also a safe folder name.
std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as a is older than, the same as or newer than b.
int compare(const Version& a, const Version& b);

}  // namespace desktop::update
