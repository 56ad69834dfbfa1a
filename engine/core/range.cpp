#include "core/range.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "core/utf8.h"
#include "platform/per_thread.h"

namespace plo {

namespace {

constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

constexpr std::uint32_t choose(std::uint32_t n, std::uint32_t k) {
  std::uint64_t r = 1;
  for (std::uint32_t i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
  return static_cast<std::uint32_t>(n < k ? 0 : r);
}

struct Binomials {
  std::array<std::array<std::uint32_t, 5>, kCardCount> c{};
  constexpr Binomials() {
    for (std::uint32_t n = 0; n < kCardCount; ++n)
      for (std::uint32_t k = 0; k < 5; ++k) c[n][k] = choose(n, k);
  }
};
constexpr Binomials kBinom;

// ---- UTF-8 and separators --------------------------------------------------

constexpr bool is_separator(char32_t cp) { return cp == ',' || cp == ';' || cp == '|' || is_unicode_space(cp); }

struct AsciiSeparators {
  std::array<bool, 128> is{};
  constexpr AsciiSeparators() {
    for (char32_t c = 0; c < 128; ++c) is[c] = is_separator(c);
  }
  constexpr bool operator[](unsigned char c) const { return is[c]; }
};
constexpr AsciiSeparators kAsciiSeparator;

// ---- weights ----------------------------------------------------------------

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Shape of a decimal number that passed the grammar, enough to tell an
// overflow from an underflow when the conversion reports a range error.
struct DecimalShape {
  std::size_t begin = 0;  // first byte after the sign
  bool negative = false;
  bool special = false;   // inf, infinity or nan
  bool at_least_one = false;  // |value| >= 1 (only meaningful for finite text)
};

// Checks the grammar: [sign] (digits [. digits*] | . digits) [(e|E) [sign] digits],
// or [sign] inf / infinity / nan in any case. Nothing else, no white space.
bool read_decimal_shape(std::string_view s, DecimalShape& shape) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    shape.negative = s[i] == '-';
    ++i;
  }
  shape.begin = i;
  const std::string_view body = s.substr(i);
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity") ||
      equals_ignoring_ascii_case(body, "nan")) {
    shape.special = true;
    return true;
  }
  long long lead = 0;  // decimal exponent of the leading significant digit, before the 'e' part
  bool seen_significant = false;
  std::size_t int_digits = 0, frac_digits = 0;
  long long significant_int = 0;
  for (; i < s.size() && is_digit(s[i]); ++i, ++int_digits) {
    if (s[i] != '0' || seen_significant) {
      seen_significant = true;
      ++significant_int;
    }
  }
  if (seen_significant) lead = significant_int - 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (; i < s.size() && is_digit(s[i]); ++i, ++frac_digits) {
      if (!seen_significant && s[i] != '0') {
        seen_significant = true;
        lead = -static_cast<long long>(frac_digits) - 1;
      }
    }
  }
  if (int_digits + frac_digits == 0) return false;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exp_negative = s[i] == '-';
      ++i;
    }
    std::size_t exp_digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i, ++exp_digits) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exp_digits == 0) return false;
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return false;
  shape.at_least_one = seen_significant && lead + exponent >= 0;
  return true;
}

std::string quoted(std::string_view text, std::string_view tail) {
  std::string m = "'";
  m += quotable(text);
  m += '\'';
  m += tail;
  return m;
}

// ---- the range reader --------------------------------------------------------

enum class Scale : std::uint8_t { kNone, kPercent, kPlain };

struct Entry {
  Hand hand;
  float weight;
  Scale scale;
};

bool is_rank_letter(char c) {
  switch (c) {
    case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
    case 'T': case 'J': case 'Q': case 'K': case 'A':
    case 't': case 'j': case 'q': case 'k': case 'a':
      return true;
    default:
      return false;
  }
}

bool is_suit_letter(char c) {
  switch (c) {
    case 'c': case 'd': case 'h': case 's':
    case 'C': case 'D': case 'H': case 'S':
      return true;
    default:
      return false;
  }
}

struct Reader {
  std::vector<Entry> entries;
  std::array<std::string_view, 3> pending{};
  int pending_count = 0;
  bool waiting = false;

  Status take(std::string_view token) {
    // Weighted hand: the first of ':', '=', '@' cuts hand from weight. A
    // hand-shaped prefix holds none of them, so the cut can only be at 8.
    if (token.size() > 8 && (token[8] == ':' || token[8] == '=' || token[8] == '@') &&
        shaped_like_hand(token.substr(0, 8))) {
      Result<Hand> hand = parse_hand(token.substr(0, 8));
      if (!hand) return fail(hand.error());
      Result<float> weight = parse_weight(token.substr(9), token);
      if (!weight) return fail(weight.error());
      entries.push_back({*hand, *weight, token[8] == '@' ? Scale::kPercent : Scale::kPlain});
      pending_count = 0;
      waiting = false;
      return ok();
    }
    if (shaped_like_hand(token)) {
      Result<Hand> hand = parse_hand(token);
      if (!hand) return fail(hand.error());
      entries.push_back({*hand, 1.0f, Scale::kNone});
      pending_count = 0;
      waiting = true;
      return ok();
    }
    if (token.size() == 2 && parse_card(token)) {
      if (pending_count < 3) {
        pending[pending_count++] = token;
        return ok();
      }
      std::string joined;
      joined.reserve(8);
      for (const std::string_view p : pending) joined += p;
      joined += token;
      pending_count = 0;
      Result<Hand> hand = parse_hand(joined);
      if (!hand) return fail(hand.error());
      entries.push_back({*hand, 1.0f, Scale::kNone});
      waiting = true;
      return ok();
    }
    pending_count = 0;
    if (!waiting) return ok();
    const char first = token[0];
    if (is_digit(first) || first == '+' || first == '-' || first == '.') {
      Result<float> weight = parse_weight(token, token);
      if (!weight) return fail(weight.error());
      entries.back().weight = *weight;
      entries.back().scale = Scale::kPlain;
      waiting = false;
      return ok();
    }
    if (equals_ignoring_ascii_case(token, "nan") || equals_ignoring_ascii_case(token, "inf") ||
        equals_ignoring_ascii_case(token, "infinity"))
      return fail(quoted(token, " is not a valid weight"));
    return ok();
  }
};

}  // namespace

std::uint32_t hand_combo_index(const Hand& h) {
  PLO_CHECK(h[0] < kCardCount && h[0] > h[1] && h[1] > h[2] && h[2] > h[3]);
  return kBinom.c[h[0]][4] + kBinom.c[h[1]][3] + kBinom.c[h[2]][2] + h[3];
}

Range Range::full(CardSet dead) {
  std::vector<Card> live;
  for (int c = 0; c < kCardCount; ++c)
    if (!(dead & card_bit(static_cast<Card>(c)))) live.push_back(static_cast<Card>(c));
  const std::size_t n = live.size();
  Range r;
  const std::size_t count = choose(static_cast<std::uint32_t>(n), 4);
  r.hands.reserve(count);
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (std::size_t c = b + 1; c < n; ++c)
        for (std::size_t d = c + 1; d < n; ++d) r.hands.push_back({live[d], live[c], live[b], live[a]});
  r.weights.assign(r.hands.size(), 1.0f);
  return r;
}

void Range::remove_dead(CardSet dead) {
  PLO_CHECK(hands.size() == weights.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < hands.size(); ++i) {
    // `> 0` is false for NaN, which drops such a weight too.
    if (weights[i] > 0.0f && !(hand_mask(hands[i]) & dead)) {
      hands[kept] = hands[i];
      weights[kept] = weights[i];
      ++kept;
    }
  }
  hands.resize(kept);
  weights.resize(kept);
}

bool shaped_like_hand(std::string_view text) {
  if (text.size() != 8) return false;
  for (std::size_t i = 0; i < 8; i += 2)
    if (!is_rank_letter(text[i]) || !is_suit_letter(text[i + 1])) return false;
  return true;
}

Result<Hand> parse_hand(std::string_view text) {
  if (text.size() != 8) return fail(quoted(text, " is not a four-card hand"));
  Hand h;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<Card> c = parse_card(text.substr(2 * i, 2));
    if (!c) return fail(quoted(text, " is not a four-card hand"));
    h[i] = *c;
  }
  std::sort(h.begin(), h.end(), [](Card a, Card b) { return a > b; });
  if (h[0] == h[1] || h[1] == h[2] || h[2] == h[3]) return fail(quoted(text, " uses the same card twice"));
  return h;
}

Result<float> parse_weight(std::string_view weight_text, std::string_view token_text) {
  std::string_view s = weight_text;
  while (!s.empty() && s.back() == '%') s.remove_suffix(1);
  DecimalShape shape;
  if (!read_decimal_shape(s, shape) || shape.special) return fail(quoted(token_text, " has an invalid weight"));
  // from_chars takes a '-' but no '+'; the grammar above has already been checked.
  const char* first = s.data() + (shape.negative ? shape.begin - 1 : shape.begin);
  const char* last = s.data() + s.size();
  float value = 0.0f;
  const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large rounds to infinity (refused); too small rounds to zero.
    if (shape.at_least_one) return fail(quoted(token_text, " has an invalid weight"));
    value = shape.negative ? -0.0f : 0.0f;
  } else if (r.ec != std::errc() || r.ptr != last) {
    return fail(quoted(token_text, " has an invalid weight"));
  }
  if (!(value >= 0.0f)) return fail(quoted(token_text, " has an invalid weight"));
  return value;
}

Result<Range> parse_range(std::string_view text) {
  // Tokens are cut only at whole separator characters, so no token splits a
  // character. A byte that starts no well-formed character is an ordinary
  // byte of its token: such words are ignored like any other label.
  Reader reader;
  reader.entries.reserve(text.size() / 9 + 1);  // a hand with its separator takes at least 9 bytes
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80 && !kAsciiSeparator[b]) {
      ++i;
      continue;
    }
    const Utf8Char ch = decode_utf8(text, i);
    const std::size_t len = ch.length == 0 ? 1 : ch.length;
    if (ch.length != 0 && is_separator(ch.code_point)) {
      if (i > start) {
        Status s = reader.take(text.substr(start, i - start));
        if (!s) return fail(s.error());
      }
      start = i + len;
    }
    i += len;
  }
  if (text.size() > start) {
    Status s = reader.take(text.substr(start));
    if (!s) return fail(s.error());
  }
  if (reader.entries.empty())
    return fail("No hands found. A hand looks like AsKhQcTd, optionally followed by a weight such as @86.");

  bool percent_rule = false;
  for (const Entry& e : reader.entries)
    if (e.scale == Scale::kPlain && e.weight > 1.0f) percent_rule = true;

  // Position of each hand in the result by its combination number: one pass,
  // no hashing, the same cost for a short list and for every hand there is.
  // The table is built once per thread; a call clears only what it set, even
  // when it ends by an exception.
  struct ComboSlots {};
  std::vector<std::uint32_t>& slot = engine::platform::per_thread<std::vector<std::uint32_t>, ComboSlots>();
  if (slot.empty()) slot.assign(kHandCombos, kNoSlot);
  Range out;
  // Runs before `out` is moved into the result, and on an exception.
  struct Clear {
    const Range& range;
    std::vector<std::uint32_t>& slot;
    void operator()() const {
      for (const Hand& h : range.hands) slot[hand_combo_index(h)] = kNoSlot;
    }
    ~Clear() { (*this)(); }
  } clear{out, slot};
  out.hands.reserve(reader.entries.size());
  out.weights.reserve(reader.entries.size());
  for (const Entry& e : reader.entries) {
    float w = 1.0f;
    if (e.scale == Scale::kPercent || (e.scale == Scale::kPlain && percent_rule))
      w = std::min(e.weight / 100.0f, 1.0f);
    else if (e.scale == Scale::kPlain)
      w = std::min(e.weight, 1.0f);
    if (!(w > 0.0f)) continue;
    std::uint32_t& at = slot[hand_combo_index(e.hand)];
    if (at == kNoSlot) {
      // Reserved above: these cannot throw, so every slot set names a hand kept.
      out.hands.push_back(e.hand);
      out.weights.push_back(w);
      at = static_cast<std::uint32_t>(out.hands.size() - 1);
    } else if (w > out.weights[at]) {
      out.weights[at] = w;
    }
  }
  clear();
  return out;
}

}  // namespace plo
