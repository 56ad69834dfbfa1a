#pragma once
// Zeroed cell buffers for the solvers' tables. Buffers of 64 MiB or more try
// huge pages when the process may use them; a process-wide counter keeps the
// bytes of huge-page memory in use so the status answer can report it.
//
// Cells are plain integers accessed only through relaxed atomic loads and
// stores: every pool thread reads and writes the same table at once, and a
// lost update is acceptable where a data race would not be.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace plo::preflop::large {

// Byte size from which a buffer may take huge pages (64 MiB).
inline constexpr std::uint64_t kLargeBytes = std::uint64_t{64} << 20;

// The operating system as the buffers see it, injectable for tests.
struct System {
  // The huge-page size in bytes; 0 when the system has none.
  std::uint64_t page_size = 0;
  // Whether huge pages may be used at all; asked only for a buffer of
  // kLargeBytes or more, so the process decision is made no earlier.
  bool (*allowed)() = nullptr;
  // Maps `bytes` (a multiple of page_size) of zeroed memory backed by huge
  // pages, or returns nullptr.
  void* (*map_huge)(std::size_t bytes) = nullptr;
};

// This machine: page size from "Hugepagesize" in /proc/meminfo, the
// decision of `allowed()`, and mmap with MAP_HUGETLB.
const System& system();

// The "Hugepagesize:" line of a /proc/meminfo text in bytes; 0 when absent.
std::uint64_t parse_page_size(std::string_view meminfo);
// The decision from its inputs: the value of QUORVANTA_LARGE_PAGES (nullptr
// when unset), the huge-page size, the /proc/meminfo text and the content of
// /sys/kernel/mm/transparent_hugepage/enabled.
bool decide(const char* env, std::uint64_t page_size, std::string_view meminfo, std::string_view thp_enabled);

// The process decision, made once on first call (thread-safe) and fixed for
// the life of the process.
bool allowed();
// The decision if it has been made, without making it.
std::optional<bool> decision();

// Bytes of huge-page memory held by live buffers.
std::uint64_t large_page_bytes();

// `bytes` rounded up to a whole number of pages (page > 0); std::bad_alloc
// past 64 bits.
std::uint64_t round_to_page(std::uint64_t bytes, std::uint64_t page);

namespace detail {

enum class Source : std::uint8_t { none, heap, huge, mapped };

struct Block {
  void* memory = nullptr;
  std::uint64_t bytes = 0;  // mapped length (huge, mapped) or allocation size (heap)
  Source source = Source::none;
};

// n cells of `cell_bytes` each; throws std::bad_alloc when the byte size
// does not fit in 64 bits or the memory cannot be had.
Block allocate(std::uint64_t n, std::uint64_t cell_bytes, const System& sys);
void release(Block& block);

}  // namespace detail

// n zeroed cells of T (u8, u16, u32 or u64).
template <class T>
class Buffer {
  static_assert(std::atomic_ref<T>::is_always_lock_free);

 public:
  Buffer() = default;
  static Buffer zeroed(std::uint64_t n) { return zeroed(n, system()); }
  static Buffer zeroed(std::uint64_t n, const System& sys) {
    Buffer b;
    b.block_ = detail::allocate(n, sizeof(T), sys);
    b.n_ = n;
    return b;
  }

  Buffer(Buffer&& o) noexcept
      : block_(std::exchange(o.block_, detail::Block{})), n_(std::exchange(o.n_, 0)) {}
  Buffer& operator=(Buffer&& o) noexcept {
    if (this != &o) {
      detail::release(block_);
      block_ = std::exchange(o.block_, detail::Block{});
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { detail::release(block_); }

  std::uint64_t size() const { return n_; }
  // Bytes of huge pages held (counted in `large_page_bytes`), 0 otherwise.
  std::uint64_t large_bytes() const { return block_.source == detail::Source::huge ? block_.bytes : 0; }

  T load(std::uint64_t i) const {
    return std::atomic_ref<T>(data()[i]).load(std::memory_order_relaxed);
  }
  void store(std::uint64_t i, T v) const { std::atomic_ref<T>(data()[i]).store(v, std::memory_order_relaxed); }
  std::atomic_ref<T> cell(std::uint64_t i) const { return std::atomic_ref<T>(data()[i]); }

  // The raw cells, for bulk work that never overlaps the walks (clearing,
  // saving, loading).
  T* data() const { return static_cast<T*>(block_.memory); }

 private:
  detail::Block block_;
  std::uint64_t n_ = 0;
};

}  // namespace plo::preflop::large
