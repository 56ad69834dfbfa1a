// An engine's output as the bridge reads it after a request: any bytes give
// an answer frame or a lost engine, and progress notes only ever feed the
// transfer the request names. The bytes wait in a pipe whose writer has gone,
// so a frame cut short ends the read instead of waiting.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "bridge/transfers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static desktop::Transfers transfers;
  // A pipe holds 64 KiB without a reader; larger inputs add nothing here.
  if (size < 1 || size > 60'000) return 0;
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return 0;
  // The first byte picks the request: a save naming a transfer, or any other.
  const std::uint32_t op = data[0] % 2 ? desktop::kThreeWaySaveTo : 5;
  const std::uint32_t argument = 9;
  const std::span engine_output(data + 1, size - 1);
  bool written = true;
  for (std::size_t at = 0; at < engine_output.size() && written;) {
    const ssize_t n = ::write(in[1], engine_output.data() + at, engine_output.size() - at);
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  // Read as the answer to a request already written (the check before a
  // request is written would take any waiting byte for a lost engine).
  if (written) {
    const desktop::Exchanged done = desktop::read_engine_answer(transfers, in[0], op == desktop::kThreeWaySaveTo ? argument : 0);
    if (!done.engine_lost && done.answer.size() < 12) __builtin_trap();
  }
  ::close(in[0]);
  return 0;
}
