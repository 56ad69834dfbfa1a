/*
 * Takes the pid out of a record's folder name by strict parsing, so a name that departs from the
 * expected shape yields nothing.
 */
#include "platform/sandbox_records.h"

#include <charconv>

namespace desktop::platform {

namespace {

// Digits only, all of them read, no overflow.
std::optional<long> number(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<long> sandbox_record_pid(std::string_view name) {
  constexpr std::string_view prefix = "webkit-";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  // "webkit-4321-7" gives 4321; "webkit-4321" and "webkit-4321-7x" give none.
  if (dash == std::string_view::npos || !number(name.substr(dash + 1))) return std::nullopt;
  const std::optional<long> pid = number(name.substr(0, dash));
  // Zero is refused: kill with pid 0 addresses the caller's own process group, not one process.
  if (!pid || *pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace desktop::platform
