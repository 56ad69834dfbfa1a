/*
 * Turns the settings text at the front of a saved solve into a header struct and back. Writing
 * goes through the two header_json overloads, which share a head and a tail and differ in the keys
 * between them. Reading runs from the magic and length checks to the JSON text, then to a per-key
 * callback that sends the keys common to both kinds to one shared function. The layout fingerprint
 * stays as text in the header and is turned into a number on request, with the configuration as
 * fallback.
 */
#include "preflop/saved/header.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "core/json.h"

namespace plo::preflop::saved {
namespace {

// A null empties the optional. Any other value must read completely as a Precision before out is
// touched, so a failed read leaves the old content in place.
Status read_precision(const json::Value& v, std::optional<Precision>& out) {
  if (v.kind == json::Kind::null) {
    out.reset();
    return ok();
  }
  Precision p{};
  if (Status st = read(v, p); !st) return st;
  out = p;
  return ok();
}

// The fields both headers share, by key.
template <class H>
Status read_common(std::string_view key, const json::Value& x, H& h) {
  // The callers handle their own keys first and pass the rest here. A key added to their lists
  // therefore needs a branch either there or here, or it runs into the check at the end.
  if (key == "iteration") return json::read(x, h.iteration);
  if (key == "deals") return json::read(x, h.deals);
  if (key == "value") return read_value_array(x, h.value);
  if (key == "settling") return read_settling(x, h.settling);
  if (key == "seconds") return read_f64_or_nan(x, h.seconds);
  if (key == "saved") return json::read(x, h.saved);
  if (key == "entries") return json::read(x, h.entries);
  if (key == "nextMark") return json::read(x, h.next_mark);
  if (key == "values") return json::read(x, h.values);
  if (key == "actionValues") return json::read(x, h.action_values);
  if (key == "warm") return json::read(x, h.warm);
  if (key == "shape") return json::read(x, h.shape_text);
  PLO_CHECK(false);
  return ok();
}

// Puts the settings message in front of both JSON syntax errors and field errors. Failures of the
// magic or the length come from read_header_text and do not get this prefix.
Failure unreadable(const std::string& message) { return fail(kUnreadable + message); }

// Writes the run of keys from "iteration" to "entries", which both kinds hold in the same order.
// The caller has already opened the object and written "config".
template <class H>
void write_common_head(json::Writer& w, const H& h) {
  w.key("iteration");
  w.u64(h.iteration);
  w.key("deals");
  w.u64(h.deals);
  w.key("value");
  w.begin_array();
  for (double v : h.value) w.f64(v);
  w.end_array();
  w.key("settling");
  write_json(w, h.settling);
  w.key("seconds");
  w.f64(h.seconds);
  w.key("saved");
  w.u64(h.saved);
  w.key("entries");
  w.u64(h.entries);
}

// The key is written even when there is no value, with null in its place, so the set of keys in
// the text does not depend on the solve.
void write_optional_u64(json::Writer& w, std::string_view key, const std::optional<std::uint64_t>& v) {
  w.key(key);
  if (v)
    w.u64(*v);
  else
    w.null();
}

template <class H>
void write_common_tail(json::Writer& w, const H& h) {
  write_optional_u64(w, "values", h.values);
  write_optional_u64(w, "actionValues", h.action_values);
  w.key("warm");
  w.u64(h.warm);
  w.key("shape");
  if (h.shape_text)
    w.string(*h.shape_text);
  else
    w.null();
}

// Joins the two reading stages: the framed text is taken from the reader, then parsed. The magic
// and its refusal message come in as a pair, so a file of the other kind is refused before its
// JSON is looked at.
template <class H, class Parse>
Result<H> read_any(Reader& r, const char* magic, const char* wrong_magic, Parse parse) {
  Result<std::string> text = read_header_text(r, magic, wrong_magic);
  if (!text) return fail(text.error());
  return parse(*text);
}

// A missing text and one that parse_shape rejects are treated alike: both fall through to the
// fingerprint computed from the configuration, and an error from that computation is what the
// caller gets.
template <class Config>
Result<std::uint64_t> shape_or(const std::optional<std::string>& text, const Config& config,
                               ShapeOf<Config> shape_of) {
  if (text)
    if (std::optional<std::uint64_t> s = parse_shape(*text)) return *s;
  return shape_of(config);
}

}  // namespace

Status read_f64_or_nan(const json::Value& v, double& out) {
  if (v.kind == json::Kind::null) {
    out = std::numeric_limits<double>::quiet_NaN();
    return ok();
  }
  return json::read(v, out);
}

// Accepts null, an array in the order change, iteration, since, or an object with those three
// keys. For example [null, 200, 50] gives a NaN change, iteration 200 and since 50. The result is
// built in a local and copied to out at the end, so a failure leaves out as it was.
Status read_settling(const json::Value& v, std::optional<Settling>& out) {
  if (v.kind == json::Kind::null) {
    out.reset();
    return ok();
  }
  Settling s;
  if (v.kind == json::Kind::array) {
    if (!v.items.empty())
      if (Status st = read_f64_or_nan(v.items[0], s.change); !st) return st;
    if (v.items.size() > 1)
      if (Status st = json::read(v.items[1], s.iteration); !st) return st;
    if (v.items.size() > 2)
      if (Status st = json::read(v.items[2], s.since); !st) return st;
    // The length is checked after the elements, so an element of the wrong type is reported ahead
    // of a wrong count.
    if (v.items.size() != 3) return json::invalid_length(v, "struct Settling with 3 elements");
  } else {
    Status st = json::read_object(v, "struct Settling", {"change", "iteration", "since"},
                                  {"change", "iteration", "since"},
                                  [&](std::string_view key, const json::Value& x) -> Status {
                                    if (key == "change") return read_f64_or_nan(x, s.change);
                                    // "change" has already returned, which leaves "since" as the
                                    // other possible key.
                                    return json::read(x, key == "iteration" ? s.iteration : s.since);
                                  });
    if (!st) return st;
  }
  out = s;
  return ok();
}

Result<std::string> read_header_text(Reader& r, const char* magic, const char* wrong_magic) {
  std::uint8_t head[8];
  if (Status st = r.read(head); !st) return fail(st.error());
  // Compares the eight characters without the terminating zero that the magic constants also
  // carry; that zero is not in the file.
  if (std::memcmp(head, magic, 8) != 0) return fail(wrong_magic);
  std::uint32_t length = 0;
  if (Status st = r.read_u32(length); !st) return fail(st.error());
  // Both limits must hold before the string is allocated: at most 64 << 20 = 67108864 bytes, and
  // no more than the file still has.
  if (length > kMaxHeaderBytes || !r.holds(length, 1)) return fail(kShortFile);
  std::string text(length, '\0');
  if (Status st = r.read(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())); !st)
    return fail(st.error());
  return text;
}

// Each digit shifts the value left by four bits, so "+1f" gives 1, then 1 * 16 + 15 = 31. A lone
// "+" counts as empty and is rejected.
std::optional<std::uint64_t> parse_shape(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    // Tests the value rather than the number of digits, so leading zeros cost nothing. "1"
    // followed by sixteen zeros reaches 2^60 after sixteen digits and is refused at the
    // seventeenth.
    if (v >> 60) return std::nullopt;  // the next digit would pass 2^64
    v = v << 4 | d;
  }
  return v;
}

std::string format_shape(std::uint64_t shape) {
  // Sixteen digits and the terminating zero; 255 becomes "00000000000000ff".
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(shape));
  return text;
}

Result<std::uint64_t> Header::shape(ShapeOf<SampledConfig> shape_of) const {
  return shape_or(shape_text, config, shape_of);
}

Result<std::uint64_t> MultiHeader::shape(ShapeOf<multi::MultiConfig> shape_of) const {
  return shape_or(shape_text, config, shape_of);
}

std::string header_json(const Header& h) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("config");
  write_json(w, h.config);
  write_common_head(w, h);
  w.key("tables");
  if (h.tables)
    write_json(w, *h.tables);
  else
    w.null();
  // Optional here but a plain number in the multi-player header, which is why this key is kept out
  // of the shared head.
  write_optional_u64(w, "sumEntries", h.sum_entries);
  w.key("nextMark");
  w.u64(h.next_mark);
  write_common_tail(w, h);
  w.end_object();
  return out;
}

std::string header_json(const MultiHeader& h) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("config");
  multi::write_json(w, h.config);
  write_common_head(w, h);
  w.key("sumEntries");
  w.u64(h.sum_entries);
  w.key("nextMark");
  w.u64(h.next_mark);
  write_common_tail(w, h);
  w.end_object();
  return out;
}

// The first list names the accepted keys, the second those that must be present. The fields of the
// remaining keys start as empty optionals, or as 0 for "warm", and keep that when the key is
// absent.
Result<Header> parse_header(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  if (!v) return unreadable(v.error());
  Header h;
  Status st = json::read_object(
      *v, "struct Header",
      {"config", "iteration", "deals", "value", "settling", "seconds", "saved", "entries", "tables", "sumEntries",
       "nextMark", "values", "actionValues", "warm", "shape"},
      {"config", "iteration", "deals", "value", "seconds", "saved", "entries", "nextMark"},
      [&](std::string_view key, const json::Value& x) -> Status {
        if (key == "config") return read(x, h.config);
        if (key == "tables") return read_precision(x, h.tables);
        if (key == "sumEntries") return json::read(x, h.sum_entries);
        return read_common(key, x, h);
      });
  if (!st) return unreadable(st.error());
  return h;
}

// Same path as the heads-up parser, but "sumEntries" is required and "tables" is not an accepted
// key.
Result<MultiHeader> parse_multi_header(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  if (!v) return unreadable(v.error());
  MultiHeader h;
  Status st = json::read_object(
      *v, "struct MultiHeader",
      {"config", "iteration", "deals", "value", "settling", "seconds", "saved", "entries", "sumEntries", "nextMark",
       "values", "actionValues", "warm", "shape"},
      {"config", "iteration", "deals", "value", "seconds", "saved", "entries", "sumEntries", "nextMark"},
      [&](std::string_view key, const json::Value& x) -> Status {
        if (key == "config") return multi::read(x, h.config);
        if (key == "sumEntries") return json::read(x, h.sum_entries);
        return read_common(key, x, h);
      });
  if (!st) return unreadable(st.error());
  return h;
}

Result<Header> read_header(Reader& r) {
  return read_any<Header>(r, kHeadsUpMagic, kNotHeadsUp, parse_header);
}

Result<MultiHeader> read_multi_header(Reader& r) {
  return read_any<MultiHeader>(r, kMultiMagic, kNotMulti, parse_multi_header);
}

}  // namespace plo::preflop::saved
