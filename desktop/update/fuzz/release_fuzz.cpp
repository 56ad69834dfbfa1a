// The update server's release description and the versions in it: any bytes
// give a release or a sentence.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/release.h"
#include "update/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto release = desktop::update::parse_release(text, "linux-x86_64");
  if (release) {
    const auto v = desktop::update::parse_version(release->version);
    const auto current = desktop::update::parse_version("1.0.1");
    if (v && current) (void)desktop::update::compare(*v, *current);
  }
  (void)desktop::update::parse_version(text);
  return 0;
}
