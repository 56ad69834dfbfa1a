#pragma once
// WebKit's sandbox records ("webkit-<pid>-<n>" folders under the runtime
// folder's .flatpak) are named by the program that started the sandboxed
// processes. No GUI code, so the tests read names directly.

#include <optional>
#include <string_view>

namespace desktop::platform {

// The pid in a record's folder name, or none when the name is not a record's.
std::optional<long> sandbox_record_pid(std::string_view name);

}  // namespace desktop::platform
