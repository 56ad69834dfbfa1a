#pragma once
// Update packages: a .tar.gz of regular files and folders only, unpacked
// below a staging folder. Entries with an absolute path, a ".." component,
// links or devices are refused, as are packages that unpack too large.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "result.h"

namespace desktop::update {

struct PackageLimits {
  std::uint64_t max_total_bytes = std::uint64_t{2} << 30;  // unpacked
  std::size_t max_entries = 10000;
};

// Reads every entry header of the package in memory without writing anything.
Status check_package(std::span<const std::uint8_t> bytes, const PackageLimits& limits = {});

// Checks the package file, then unpacks it into the existing empty folder
// `staging`, each file and folder synced.
Status unpack_package(const std::string& package, const std::string& staging,
                      const PackageLimits& limits = {});

}  // namespace desktop::update
