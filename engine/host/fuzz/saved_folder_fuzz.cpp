// Request bodies of the saved-solve operations: the name and folder records,
// the name rule and the byte range of a part request. Nothing here touches
// the file system.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/json.h"
#include "host/saved_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace folder = engine::saved_folder;
  const std::span<const std::uint8_t> payload(data, size);
  if (auto name = folder::read_text_field(payload, "struct Named", "name")) {
    const std::string cleaned = folder::clean_name(*name);
    // The rule never lets a separator, a control character or an outer blank through.
    for (const char c : cleaned)
      if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) __builtin_trap();
    if (!cleaned.empty() && (cleaned.back() == '.' || cleaned.front() == ' ')) __builtin_trap();
    if (plo::json::to_valid_utf8(cleaned) != cleaned) __builtin_trap();
  }
  (void)folder::read_text_field(payload, "struct Chosen", "path");
  if (auto range = folder::read_range(payload)) (void)(range->to - range->from);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view trimmed = folder::trim_white(text);
  if (trimmed.size() > text.size()) __builtin_trap();
  (void)folder::clean_name(text);
  return 0;
}
