/*
 * Hands out zeroed memory for cell tables and takes it back. A large request tries explicit huge
 * pages, then an aligned mapping for which huge pages are merely advised, and at last the ordinary
 * heap, which also serves small requests. Each block records which of these it came from, so that
 * release uses the matching call and keeps the byte counter right. Whether huge pages may be used
 * is settled once per process from an environment variable and two kernel texts.
 */
#include "preflop/large.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/memory.h"
#include "platform/system.h"

namespace plo::preflop::large {
namespace {

// Relaxed order is enough throughout: this is a running total that guards no other data.
std::atomic<std::uint64_t> g_large_bytes{0};
std::once_flag g_once;
// Kept apart from the once flag so that `decision()` can look without causing the decision to be
// made.
std::atomic<int> g_decision{-1};  // -1 undecided, else 0 or 1

// The value of "<key>:" in /proc/meminfo, digits only; nullopt when absent.
std::optional<std::uint64_t> meminfo_number(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The colon must follow the key at once, so a longer name that merely begins with the key does
    // not match.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
    std::string_view rest = line.substr(key.size() + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    std::uint64_t value = 0;
    // Parsing stops at the first character that is not a digit: "2048 kB" gives 2048. A matching
    // line without a number ends the search with nullopt.
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc{}) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// Anonymous memory aligned to `align` (a power of two or any multiple of the
// base page), so transparent huge pages can back it whole; nullptr on failure.
// The advice is only that: the kernel may decline.
void* map_aligned(std::size_t bytes, std::size_t align) {
  void* p = engine::platform::map_zeroed_aligned(bytes, align);
  if (p != nullptr) engine::platform::advise_huge_pages(p, bytes);
  return p;
}

System make_system() {
  System s;
  s.page_size = parse_page_size(engine::platform::memory_info_text());
  s.allowed = &allowed;
  s.map_huge = &engine::platform::map_zeroed_huge;
  return s;
}

}  // namespace

std::uint64_t parse_page_size(std::string_view meminfo) {
  const std::optional<std::uint64_t> kb = meminfo_number(meminfo, "Hugepagesize");
  // A larger count would lose its top bits in the shift to bytes, so it is treated as no huge
  // pages. 2048 kB becomes 2097152.
  if (!kb || *kb > (UINT64_MAX >> 10)) return 0;
  return *kb << 10;
}

// Only the exact value "0" switches huge pages off; other values do not force them on, and the
// remaining checks still apply. One free reserved page is enough; failing that, the transparent
// mode in force, which the kernel puts in brackets, must be always or madvise.
bool decide(const char* env, std::uint64_t page_size, std::string_view meminfo, std::string_view thp_enabled) {
  if (env && std::strcmp(env, "0") == 0) return false;
  if (page_size == 0) return false;
  const std::optional<std::uint64_t> free_pages = meminfo_number(meminfo, "HugePages_Free");
  if (free_pages && *free_pages > 0) return true;
  return thp_enabled.find("[always]") != std::string_view::npos ||
         thp_enabled.find("[madvise]") != std::string_view::npos;
}

bool allowed() {
  std::call_once(g_once, [] {
    const std::string meminfo = engine::platform::memory_info_text();
    const std::string thp = engine::platform::huge_page_mode_text();
    const std::optional<std::string> asked = engine::platform::environment("QUORVANTA_LARGE_PAGES");
    const bool yes = decide(asked ? asked->c_str() : nullptr, parse_page_size(meminfo), meminfo, thp);
    // Pairs with the acquire load in `decision()`, which may run on a thread that never went
    // through the once flag.
    g_decision.store(yes ? 1 : 0, std::memory_order_release);
  });
  return g_decision.load(std::memory_order_acquire) == 1;
}

std::optional<bool> decision() {
  const int d = g_decision.load(std::memory_order_acquire);
  if (d < 0) return std::nullopt;
  return d == 1;
}

const System& system() {
  static const System s = make_system();
  return s;
}

std::uint64_t large_page_bytes() { return g_large_bytes.load(std::memory_order_relaxed); }

std::uint64_t round_to_page(std::uint64_t bytes, std::uint64_t page) {
  // Dividing first avoids the overflow that adding page - 1 to a huge size could cause. 5 MiB in
  // pages of 2 MiB gives 2 + 1 = 3 pages, hence 6 MiB.
  const std::uint64_t pages = bytes / page + (bytes % page != 0);
  if (pages > UINT64_MAX / page) throw std::bad_alloc();
  return pages * page;
}

namespace detail {

Block allocate(std::uint64_t n, std::uint64_t cell_bytes, const System& sys) {
  if (n == 0) return {};
  // A table beyond what can be addressed, or what the system grants, is the
  // request's want of memory (the services answer it with their memory
  // sentence), never the engine's end.
  if (n > UINT64_MAX / cell_bytes) throw std::bad_alloc();
  const std::uint64_t bytes = n * cell_bytes;
  if (bytes > SIZE_MAX) throw std::bad_alloc();
  if (bytes >= kLargeBytes && sys.allowed && sys.allowed() && sys.page_size > 0) {
    // The size check keeps the rounding from throwing, so a failure here still leaves the later
    // fallbacks to try.
    if (sys.map_huge && bytes <= UINT64_MAX - sys.page_size) {
      const std::uint64_t size = round_to_page(bytes, sys.page_size);
      if (void* p = sys.map_huge(static_cast<std::size_t>(size))) {
        // Counts the rounded size, the same number stored in the block, so that `release`
        // subtracts exactly what was added.
        g_large_bytes.fetch_add(size, std::memory_order_relaxed);
        return {p, size, Source::huge};
      }
    }
    const std::uint64_t size = bytes <= UINT64_MAX - sys.page_size ? round_to_page(bytes, sys.page_size) : bytes;
    if (void* p = map_aligned(static_cast<std::size_t>(size), static_cast<std::size_t>(sys.page_size)))
      return {p, size, Source::mapped};
  }
  // Reached by small buffers, by processes without huge pages, and after both mappings have
  // failed; calloc keeps the promise of zeroed cells.
  void* p = std::calloc(static_cast<std::size_t>(n), static_cast<std::size_t>(cell_bytes));
  if (!p) throw std::bad_alloc();
  return {p, bytes, Source::heap};
}

void release(Block& block) {
  switch (block.source) {
    case Source::none:
      break;
    case Source::heap:
      std::free(block.memory);
      break;
    case Source::huge:
      engine::platform::unmap(block.memory, static_cast<std::size_t>(block.bytes));
      g_large_bytes.fetch_sub(block.bytes, std::memory_order_relaxed);
      break;
    case Source::mapped:
      engine::platform::unmap(block.memory, static_cast<std::size_t>(block.bytes));
      break;
  }
  // An emptied block has source none, so releasing it again does nothing.
  block = {};
}

}  // namespace detail
}  // namespace plo::preflop::large
