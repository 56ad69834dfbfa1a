// Flop table bytes: any file must load or give a reading error, and every
// lookup into a loaded table must stay inside it. The same bytes read from a
// file must give what parsing them gives: the same table, or the same error.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "preflop/tables.h"

namespace {

// The bytes as a file, read back through the file reader.
plo::Result<plo::preflop::FlopTable> load_as_file(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/flop-table-fuzz-" + std::to_string(::getpid());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) __builtin_trap();
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::write(fd, data + at, size - at);
    if (n <= 0) __builtin_trap();
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  plo::Result<plo::preflop::FlopTable> loaded = plo::preflop::FlopTable::load(path);
  ::unlink(path.c_str());
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plo::Result<plo::preflop::FlopTable> table = plo::preflop::FlopTable::parse(std::span<const uint8_t>(data, size));
  plo::Result<plo::preflop::FlopTable> loaded = load_as_file(data, size);
  if (table.ok() != loaded.ok()) __builtin_trap();
  if (!table) {
    if (table.error() != loaded.error()) __builtin_trap();
    return 0;
  }
  if (table->flops != loaded->flops || table->entries != loaded->entries || table->lookup != loaded->lookup)
    __builtin_trap();
  (void)table->complete();
  for (const plo::preflop::Flop& f : table->flops) {
    if (f[0] >= 52 || f[1] >= 52 || f[2] >= 52 || f[0] == f[1] || f[0] == f[2] || f[1] == f[2]) continue;
    if (!table->has(f.data())) continue;
    plo::Card hand[4];
    int n = 0;
    for (plo::Card c = 0; c < 52 && n < 4; ++c)
      if (c != f[0] && c != f[1] && c != f[2]) hand[n++] = c;
    (void)table->get(f.data(), hand);
  }
  return 0;
}
