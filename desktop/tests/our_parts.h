#pragma once
// The part files of ours in a folder, by name: what a save's sweep would
// recognise as its own, whatever their target.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/part_files.h"

namespace desktop {

inline std::vector<std::string> our_parts(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (engine::platform::is_part_file_name(e.path().filename().string())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace desktop
