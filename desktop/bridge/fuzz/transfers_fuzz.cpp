// Transfer payloads from the page (answer to file, file to engine, read ahead,
// progress, cancel, drop), and the progress id of a heads-up request: any
// bytes give an answer frame or a lost engine;
// no path is granted and the engine's pipes are closed ends, so no file is
// touched and nothing waits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "bridge/engine_paths.h"
#include "bridge/transfers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static desktop::Transfers* transfers = [] {
    auto* t = new desktop::Transfers;
    t->kept_folder = "/tmp/quorvanta-transfers-fuzz";
    return t;
  }();
  static desktop::Grants grants;
  // The whole input as an engine request: the progress id an iterate or a
  // quality request carries is read within its bytes, or is 0.
  const std::uint32_t noted = desktop::session_progress_id(std::span(data, size));
  if (noted != 0 && size < 16) __builtin_trap();
  if (size < 5) return 0;
  const std::uint32_t op = desktop::kAnswerToFile + data[0] % 6;
  std::uint32_t argument;
  std::memcpy(&argument, data + 1, 4);
  const std::span payload(data + 5, size - 5);
  // Whether the program's table lets the request through on an endpoint:
  // the transfer's own operation, and the one of the request it carries.
  (void)desktop::operation_refusal(engine::ops::kOperations, data[1] % 3, op, payload);
  if (desktop::is_engine_transfer(op))
    (void)desktop::engine_transfer(*transfers, grants, {-1, -1}, op, argument, payload);
  else
    (void)desktop::transfer_service(*transfers, grants, op, argument, payload);
  return 0;
}
