// Host service payloads from the page (the dialogs, write, read, size,
// outside address): any bytes, none at all included, give an answer frame;
// every dialog is cancelled and no path is granted, so nothing is touched.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "bridge/host_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static desktop::HostServices* host = [] {
    auto* h = new desktop::HostServices;
    h->grants.data_folder = "/nonexistent/quorvanta-fuzz";
    h->support_address = "support@quorvanta.com";
    h->shell = desktop::platform::scripted_shell({});
    return h;
  }();
  if (size < 1) return 0;
  static constexpr std::uint32_t kOps[] = {60, 61, 62, 63, 64, 65, 66};
  const std::uint32_t op = kOps[data[0] % std::size(kOps)];
  (void)desktop::host_service(*host, op, std::span(data + 1, size - 1));
  (void)desktop::allowed_address({reinterpret_cast<const char*>(data + 1), size - 1},
                                 "support@quorvanta.com");
  return 0;
}
