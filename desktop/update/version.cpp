/*
 * Parses and orders version texts made of three numbers and an optional pre-release part. The
 * parser consumes the view from the front, so what is left after each step decides what may
 * follow; a text with an unexpected remainder is refused whole. compare works on the parsed
 * numbers and turns to the pre-release lists only when these are equal.
 */
#include "update/version.h"

#include <charconv>

namespace desktop::update {

namespace {

bool read_number(std::string_view& text, std::uint64_t& out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // Refuses "01" but lets a lone 0 through.
  if (text[0] == '0' && text.size() > 1 && text[1] >= '0' && text[1] <= '9') return false;
  // A value too large for 64 bits fails here instead of wrapping.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// Pre-release identifiers as semantic versioning orders them: numeric ones
// by value and below alphanumeric ones, the shorter list first on a tie.
int compare_pre(std::string_view a, std::string_view b) {
  while (true) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
    const std::size_t da = a.find('.'), db = b.find('.');
    const std::string_view ia = a.substr(0, da), ib = b.substr(0, db);
    a = da == std::string_view::npos ? std::string_view() : a.substr(da + 1);
    b = db == std::string_view::npos ? std::string_view() : b.substr(db + 1);
    const bool na = all_digits(ia), nb = all_digits(ib);
    int c;
    // Numbers are compared by length before text, with no conversion that could overflow: "2"
    // against "10" is 1 character against 2, so -1.
    if (na && nb)
      c = ia.size() != ib.size() ? (ia.size() < ib.size() ? -1 : 1) : ia.compare(ib);
    else if (na != nb)
      c = na ? -1 : 1;
    else
      c = ia.compare(ib);
    if (c != 0) return c < 0 ? -1 : 1;
  }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version v;
  if (!read_number(text, v.major) || text.empty() || text[0] != '.') return std::nullopt;
  text.remove_prefix(1);
  if (!read_number(text, v.minor) || text.empty() || text[0] != '.') return std::nullopt;
  text.remove_prefix(1);
  if (!read_number(text, v.patch)) return std::nullopt;
  if (text.empty()) return v;
  // The size includes the hyphen, so the pre-release part has at most 63 characters.
  if (text[0] != '-' || text.size() == 1 || text.size() > 64) return std::nullopt;
  text.remove_prefix(1);
  // The updater uses the version as a folder name, so a slash must not pass.
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '.' || c == '-';
    if (!ok) return std::nullopt;
  }
  if (text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
    return std::nullopt;
  v.pre = std::string(text);
  return v;
}

int compare(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release ranks above its own pre-releases: 1.2.0-beta against 1.2.0 gives -1.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  return compare_pre(a.pre, b.pre);
}

}  // namespace desktop::update
