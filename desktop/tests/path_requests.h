#pragma once
// Requests that name a file or folder, as the page sends them, for the tables
// that check the bridge refuses every path outside what the user chose.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace desktop::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Operation 96's payload: u32 H, H leading bytes ("PLO"), then the path.
inline Bytes save_to(const std::string& path) { return text_bytes(std::string("\x03\0\0\0PLO", 7) + path); }

// A request, and whether its path lies inside the grants.
struct PathCase {
  std::uint32_t op;
  Bytes payload;
  bool passes;
};

}  // namespace desktop::test
