#pragma once
// HTTPS downloads for the update service: https only, also on redirects,
// checked against the system's certificate authorities.

#include <cstdint>
#include <string>

#include "result.h"

namespace desktop::update {

struct FetchLimits {
  std::uint64_t max_bytes = 0;
  long connect_ms = 10000;
  long total_ms = 0;        // 0: no limit on the whole transfer
  long stall_seconds = 30;  // give up when nothing arrives for this long
  // Test builds only: a certificate file trusted instead of the system's.
  std::string ca_file;
};

Result<std::string> fetch_text(const std::string& url, const FetchLimits& limits);

// Writes the body to `fd` (an empty, new file).
Status fetch_to_file(const std::string& url, int fd, const FetchLimits& limits);

}  // namespace desktop::update
