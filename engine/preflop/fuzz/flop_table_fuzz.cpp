// Flop table bytes: any file must load or give a reading error, and every
// lookup into a loaded table must stay inside it. The same bytes read from a
// file must give what parsing them gives: the same table, or the same error;
// and the file's index alone (what a spot's check reads) the same flops and
// lookup, or the same error.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "preflop/tables.h"

namespace {

struct FromFile {
  plo::Result<plo::preflop::FlopTable> loaded;
  plo::Result<plo::preflop::FlopTable> index;
};

// The bytes as a file, read back through the file readers.
FromFile load_as_file(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/flop-table-fuzz-" + std::to_string(::getpid());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) __builtin_trap();
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::write(fd, data + at, size - at);
    if (n <= 0) __builtin_trap();
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  FromFile out{plo::preflop::FlopTable::load(path), plo::preflop::FlopTable::load_index(path)};
  ::unlink(path.c_str());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plo::Result<plo::preflop::FlopTable> table = plo::preflop::FlopTable::parse(std::span<const uint8_t>(data, size));
  FromFile file = load_as_file(data, size);
  const plo::Result<plo::preflop::FlopTable>& loaded = file.loaded;
  const plo::Result<plo::preflop::FlopTable>& index = file.index;
  if (table.ok() != loaded.ok() || table.ok() != index.ok()) __builtin_trap();
  if (!table) {
    if (table.error() != loaded.error() || table.error() != index.error()) __builtin_trap();
    return 0;
  }
  if (table->flops != loaded->flops || table->entries != loaded->entries || table->lookup != loaded->lookup)
    __builtin_trap();
  if (index->flops != table->flops || index->lookup != table->lookup || !index->entries.empty()) __builtin_trap();
  if (index->complete() != table->complete()) __builtin_trap();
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
