#include "core/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace plo::json {
namespace {

// ---- UTF-8 ------------------------------------------------------------------

// Length of the well-formed UTF-8 sequence that starts at s[i], or 0 when it
// is ill-formed; then `bad` is the length of its maximal subpart (the bytes one
// U+FFFD stands for, at least 1), as the Unicode standard counts them.
std::size_t utf8_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t tail = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (b >= 0xC2 && b <= 0xDF) {
    tail = 1;
  } else if (b == 0xE0) {
    tail = 2, lo = 0xA0;  // no overlong forms
  } else if (b == 0xED) {
    tail = 2, hi = 0x9F;  // no surrogates
  } else if (b >= 0xE1 && b <= 0xEF) {
    tail = 2;
  } else if (b == 0xF0) {
    tail = 3, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    tail = 3;
  } else if (b == 0xF4) {
    tail = 3, hi = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= tail; ++k) {
    if (i + k >= s.size() || byte(i + k) < lo || byte(i + k) > hi) {
      bad = k;
      return 0;
    }
    lo = 0x80, hi = 0xBF;
  }
  return tail + 1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ---- Positions and messages ---------------------------------------------------

std::string positioned(std::string_view message, Position at) {
  std::string s(message);
  s += " at line ";
  s += std::to_string(at.line);
  s += " column ";
  s += std::to_string(at.column);
  return s;
}

// Line and column of the byte before `index` (column 0 when `index` starts a
// line): the place a streaming reader reports after reading up to `index`.
Position position_before(std::string_view s, std::size_t index) {
  Position p{1, 0};
  for (std::size_t i = 0; i < index; ++i) {
    if (s[i] == '\n') {
      ++p.line;
      p.column = 0;
    } else {
      ++p.column;
    }
  }
  return p;
}

// ---- Shortest number text -------------------------------------------------------

// Appends finite x in ryu's layout: the shortest round-trip digits, written
// plainly while the decimal point lies within `plain_digits` of the first
// digit (or a few places before it), else in exponent form without a plus sign.
template <class F>
void append_shortest(std::string& out, F x, int plain_digits, int small_limit) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  PLO_CHECK(r.ec == std::errc{});
  std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
  if (t.front() == '-') {
    out += '-';
    t.remove_prefix(1);
  }
  const std::size_t e = t.find('e');
  PLO_CHECK(e != std::string_view::npos);
  char digits[32];
  int len = 0;
  for (std::size_t k = 0; k < e; ++k)
    if (t[k] != '.') digits[len++] = t[k];
  std::string_view exp_text = t.substr(e + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  int exp10 = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

  const int kk = exp10 + 1;  // digits before the decimal point
  const int k = kk - len;    // value = digits x 10^k
  if (k >= 0 && kk <= plain_digits) {
    out.append(digits, len);
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= plain_digits) {
    out.append(digits, kk);
    out += '.';
    out.append(digits + kk, len - kk);
  } else if (kk > small_limit && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, len);
  } else {
    out += digits[0];
    if (len > 1) {
      out += '.';
      out.append(digits + 1, len - 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

void append_f64(std::string& out, double x) { append_shortest(out, x, 16, -5); }

// Rust's debug form of a string, as serde quotes a string it did not expect:
// quotes, backslashes and control characters (C0, DEL, C1) escaped.
std::string debug_quoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned control = 0x100;  // none
    if (c < 0x20 || c == 0x7F) {
      control = c;
    } else if (c == 0xC2 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80) {
      control = static_cast<unsigned char>(s[++i]);  // U+0080..U+009F
    }
    switch (control) {
      case 0x100:
        if (c == '"' || c == '\\') out += '\\';
        out += static_cast<char>(c);
        break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u{";
        if (control >= 0x10) out += kHex[control >> 4];
        out += kHex[control & 0xF];
        out += '}';
    }
  }
  out += '"';
  return out;
}

// ---- Numbers as serde sees them -------------------------------------------------

// serde_json hands a number to a reader as u64 (no fraction or exponent, no
// sign, fits 64 bits), as i64 (the same with a minus sign, except -0) or else
// as f64; an integer reader accepts only the first two.
enum class NumberClass { unsigned_int, negative_int, floating };

NumberClass classify(const Value& v, std::uint64_t& magnitude) {
  std::string_view t = v.text;
  const bool negative = !t.empty() && t.front() == '-';
  if (negative) t.remove_prefix(1);
  if (t.find_first_of(".eE") != std::string_view::npos) return NumberClass::floating;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  if (r.ec != std::errc{} || r.ptr != t.data() + t.size()) return NumberClass::floating;
  if (!negative) return NumberClass::unsigned_int;
  if (magnitude == 0 || magnitude > std::uint64_t{1} << 63) return NumberClass::floating;
  return NumberClass::negative_int;
}

// Decimal exponent of the first nonzero digit of a number lexeme that has
// one; tells an overflow from an underflow when the value is out of range.
long long leading_exponent(std::string_view t) {
  if (t.front() == '-') t.remove_prefix(1);
  std::size_t i = 0;
  long long int_digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++int_digits;
  long long lead = std::numeric_limits<long long>::min();
  for (std::size_t j = 0; j < i; ++j)
    if (t[j] != '0') {
      lead = int_digits - 1 - static_cast<long long>(j);
      break;
    }
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (long long q = 1; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++q)
      if (lead == std::numeric_limits<long long>::min() && t[i] != '0') lead = -q;
  }
  long long exp = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') neg = t[i++] == '-';
    for (; i < t.size(); ++i) exp = std::min<long long>(exp * 10 + (t[i] - '0'), 1'000'000'000);
    if (neg) exp = -exp;
  }
  return lead + exp;
}

// ---- Reader ---------------------------------------------------------------------

// Recursive descent over the bytes. Positions follow serde_json: "here" is the
// last byte consumed, "peek" the byte looked at next. Line feeds occur only in
// white space (a raw one inside a string is refused), so skip_ws alone keeps
// the line count.
class Parser {
 public:
  Parser(std::string_view text, std::optional<std::span<const std::string_view>> kept,
         std::span<const std::string_view> whole)
      : s_(text), kept_(kept), whole_(whole) {}

  bool document(Value& out) {
    if (!value(&out, 0)) return false;
    skip_ws();
    if (i_ < s_.size()) return fail_peek("trailing characters");
    return true;
  }

  // The same checks, building nothing.
  bool check() {
    if (!value(nullptr, 0)) return false;
    skip_ws();
    if (i_ < s_.size()) return fail_peek("trailing characters");
    return true;
  }

  std::string error;

 private:
  // A key of an open object, for finding repeats when the object closes:
  // 16 bytes per member whatever the key, so a text of many short members
  // costs at most a few times its size. The key's bytes stay in the text
  // unless it had escapes; then its decoded form is in `escaped_keys_`.
  struct KeyRef {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;  // top bit: in escaped_keys_
    std::uint32_t line = 0;    // of the closing quote
    std::uint32_t column = 0;
  };
  static constexpr std::uint32_t kEscaped = std::uint32_t{1} << 31;

  bool fail_at(std::string_view message, std::size_t index) {
    error = positioned(message, position_before(s_, index));
    return false;
  }
  bool fail_here(std::string_view message) { return fail_at(message, i_); }
  bool fail_peek(std::string_view message) {
    return fail_at(message, i_ < s_.size() ? i_ + 1 : i_);
  }

  Position here() const { return {line_, i_ - line_start_}; }
  Position next() const { return {line_, i_ - line_start_ + 1}; }
  bool digit_at(std::size_t k) const { return k < s_.size() && s_[k] >= '0' && s_[k] <= '9'; }

  void skip_ws() {
    for (; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '\n') {
        ++line_;
        line_start_ = i_ + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
    }
  }

  static bool listed(std::span<const std::string_view> keys, std::string_view key) {
    for (const std::string_view k : keys)
      if (k == key) return true;
    return false;
  }
  bool kept(std::string_view key) const {
    return !kept_ || inside_whole_ || listed(*kept_, key) || listed(whole_, key);
  }

  // `out` null: check the value and build nothing.
  bool value(Value* out, int depth) {
    skip_ws();
    if (i_ == s_.size()) return fail_peek("EOF while parsing a value");
    if (out) {
      if (++values_ > kMaxValues)
        return fail_peek("the document holds more than " + std::to_string(kMaxValues) + " values");
      out->start = next();
    }
    Value ignored;  // stays empty: only scalars' kinds are written to it
    Value& v = out ? *out : ignored;
    const char c = s_[i_];
    switch (c) {
      case 'n':
        ++i_;
        if (!literal("ull")) return false;
        v.kind = Kind::null;
        break;
      case 't':
        ++i_;
        if (!literal("rue")) return false;
        v.kind = Kind::boolean;
        v.boolean = true;
        break;
      case 'f':
        ++i_;
        if (!literal("alse")) return false;
        v.kind = Kind::boolean;
        break;
      case '"':
        ++i_;
        v.kind = Kind::string;
        if (!string(out ? &out->text : nullptr)) return false;
        break;
      case '[':
      case '{':
        if (depth == kMaxDepth) return fail_peek("recursion limit exceeded");
        ++i_;
        v.kind = c == '[' ? Kind::array : Kind::object;
        if (!(c == '[' ? array(out, depth + 1) : object(out, depth + 1))) return false;
        break;
      default:
        if (c != '-' && !digit_at(i_)) return fail_peek("expected value");
        v.kind = Kind::number;
        if (!number(out)) return false;
    }
    if (out) out->end = here();
    return true;
  }

  bool literal(std::string_view rest) {
    for (const char expected : rest) {
      if (i_ == s_.size()) return fail_here("EOF while parsing a value");
      if (s_[i_++] != expected) return fail_here("expected ident");
    }
    return true;
  }

  bool number(Value* out) {
    const std::size_t begin = i_;
    if (s_[i_] == '-') ++i_;
    if (i_ == s_.size()) return fail_here("invalid number");
    if (s_[i_] == '0') {
      ++i_;
      if (digit_at(i_)) return fail_peek("invalid number");
    } else if (digit_at(i_)) {
      while (digit_at(i_)) ++i_;
    } else {
      ++i_;
      return fail_here("invalid number");
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digit_at(i_))
        return fail_peek(i_ < s_.size() ? "invalid number" : "EOF while parsing a value");
      while (digit_at(i_)) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ == s_.size()) return fail_here("EOF while parsing a value");
      if (!digit_at(i_)) {
        ++i_;
        return fail_here("invalid number");
      }
      while (digit_at(i_)) ++i_;
    }
    // A skipped number is only checked for its form, as its value is never read.
    if (!out) return true;
    if (i_ - begin > kMaxStringBytes) return fail_here("number too long");
    out->text.assign(s_.substr(begin, i_ - begin));
    double x = 0;
    const char* first = out->text.data();
    const char* last = first + out->text.size();
    const auto r = std::from_chars(first, last, x);
    if (r.ec == std::errc::result_out_of_range) {
      if (leading_exponent(out->text) > 0) return fail_here("number out of range");
      x = out->text.front() == '-' ? -0.0 : 0.0;
    } else {
      PLO_CHECK(r.ec == std::errc{} && r.ptr == last);
    }
    out->number = x;
    return true;
  }

  // After the opening quote; consumes the closing one. `out` null: check
  // only. `escaped` (when given) tells whether a backslash occurred.
  bool string(std::string* out, bool* escaped = nullptr) {
    for (;;) {
      std::size_t run = i_;
      while (run < s_.size()) {
        const unsigned char c = static_cast<unsigned char>(s_[run]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      if (out) {
        if (out->size() + (run - i_) > kMaxStringBytes) {
          i_ = run;
          return fail_here("string longer than " + std::to_string(kMaxStringBytes) + " bytes");
        }
        out->append(s_.data() + i_, run - i_);
      }
      i_ = run;
      if (i_ == s_.size()) return fail_here("EOF while parsing a string");
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c == '\\') {
        ++i_;
        if (escaped) *escaped = true;
        scratch_.clear();
        if (!escape(scratch_)) return false;
        if (out) out->append(scratch_);
      } else if (c < 0x20) {
        ++i_;
        return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      } else {
        std::size_t bad = 0;
        const std::size_t len = utf8_length(s_, i_, bad);
        if (len == 0) return fail_peek("invalid unicode code point");
        if (out) out->append(s_.data() + i_, len);
        i_ += len;
      }
    }
  }

  // After the backslash.
  bool escape(std::string& out) {
    if (i_ == s_.size()) return fail_here("EOF while parsing a string");
    switch (s_[i_++]) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail_here("invalid escape");
    }
    unsigned cp = 0;
    if (!hex4(cp)) return false;
    // Characters beyond the BMP come as a high and a low surrogate escape; a
    // surrogate on its own is no character and has no UTF-8 form.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      for (const char expected : {'\\', 'u'}) {
        if (i_ == s_.size()) return fail_here("EOF while parsing a string");
        if (s_[i_++] != expected) return fail_here("unexpected end of hex escape");
      }
      unsigned low = 0;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  bool hex4(unsigned& out) {
    if (s_.size() - i_ < 4) {
      i_ = s_.size();
      return fail_here("EOF while parsing a string");
    }
    out = 0;
    bool valid = true;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_ + k];
      unsigned d = 0;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else valid = false;
      out = out * 16 + d;
    }
    i_ += 4;
    return valid || fail_here("invalid escape");
  }

  // After the opening bracket; consumes the closing one.
  bool array(Value* out, int depth) {
    for (bool first = true;; first = false) {
      skip_ws();
      if (i_ == s_.size()) return fail_peek("EOF while parsing a list");
      if (s_[i_] == ']') {
        ++i_;
        return true;
      }
      if (!first) {
        if (s_[i_] != ',') return fail_peek("expected `,` or `]`");
        ++i_;
        skip_ws();
        if (i_ == s_.size()) return fail_peek("EOF while parsing a value");
        if (s_[i_] == ']') return fail_peek("trailing comma");
      }
      if (!value(out ? &out->items.emplace_back() : nullptr, depth)) return false;
    }
  }

  // `out` null: a skipped object, whose first repeated key is reported to the
  // nearest built object (`owner_`), where its record reader meets it in text
  // order.
  bool object(Value* out, int depth) {
    const std::size_t key_base = keys_.size();
    const std::size_t escaped_base = escaped_keys_.size();
    Value* const outer_owner = owner_;
    const bool outer_reported = owner_reported_;
    if (out) {
      owner_ = out;
      owner_reported_ = false;
    }
    for (bool first = true;; first = false) {
      skip_ws();
      if (i_ == s_.size()) return fail_peek("EOF while parsing an object");
      if (s_[i_] == '}') {
        ++i_;
        break;
      }
      if (!first) {
        if (s_[i_] != ',') return fail_peek("expected `,` or `}`");
        ++i_;
        skip_ws();
        if (i_ == s_.size()) return fail_peek("EOF while parsing a value");
        if (s_[i_] == '}') return fail_peek("trailing comma");
      }
      if (s_[i_] != '"') return fail_peek("key must be a string");
      ++i_;
      const std::size_t key_begin = i_;
      key_.clear();
      bool escaped = false;
      if (!string(&key_, &escaped)) return false;
      const Position key_end = here();
      KeyRef ref;
      ref.line = static_cast<std::uint32_t>(key_end.line);
      ref.column = static_cast<std::uint32_t>(key_end.column);
      ref.length = static_cast<std::uint32_t>(key_.size());
      if (escaped) {
        ref.offset = static_cast<std::uint32_t>(escaped_keys_.size());
        ref.length |= kEscaped;
        escaped_keys_ += key_;
      } else {
        ref.offset = static_cast<std::uint32_t>(key_begin);
      }
      keys_.push_back(ref);
      skip_ws();
      if (i_ == s_.size()) return fail_peek("EOF while parsing an object");
      if (s_[i_] != ':') return fail_peek("expected `:`");
      ++i_;
      if (out && kept(key_)) {
        Member& m = out->members.emplace_back();
        m.key = key_;
        m.key_end = key_end;
        // Every key below a value kept whole is built, whatever its name.
        const bool opens_whole = !inside_whole_ && listed(whole_, key_);
        if (opens_whole) inside_whole_ = true;
        const bool built = value(&m.value, depth);
        if (opens_whole) inside_whole_ = false;
        if (!built) return false;
      } else {
        if (out && out->skipped_line == 0) {
          out->text = key_;
          out->skipped_line = static_cast<std::uint32_t>(key_end.line);
          out->skipped_column = static_cast<std::uint32_t>(key_end.column);
        } else if (out) {
          out->skipped_more = 1;
        }
        if (!value(nullptr, depth)) return false;
      }
    }
    find_repeat(key_base, out != nullptr);
    keys_.resize(key_base);
    escaped_keys_.resize(escaped_base);
    owner_ = outer_owner;
    owner_reported_ = outer_reported;
    return true;
  }

  std::string_view key_of(const KeyRef& k) const {
    const std::string_view from = (k.length & kEscaped) ? std::string_view(escaped_keys_) : s_;
    return from.substr(k.offset, k.length & ~kEscaped);
  }

  // The first key in text order among keys_[base...] that repeats an earlier
  // one goes to the owner: the closing object itself when `built`.
  void find_repeat(std::size_t base, bool built) {
    const auto begin = keys_.begin() + static_cast<std::ptrdiff_t>(base);
    const auto at = [](const KeyRef& k) { return std::pair(k.line, k.column); };
    std::sort(begin, keys_.end(), [&](const KeyRef& a, const KeyRef& b) {
      const std::string_view ka = key_of(a), kb = key_of(b);
      return ka != kb ? ka < kb : at(a) < at(b);
    });
    const KeyRef* first = nullptr;
    for (auto k = begin; k != keys_.end(); ++k)
      if (k != begin && key_of(*k) == key_of(*(k - 1)) && (!first || at(*k) < at(*first))) first = &*k;
    if (!first || !owner_) return;
    const Position p{first->line, first->column};
    std::vector<Member>& members = owner_->members;
    if (built) {
      // The owner's own key: a built member, or an unknown key skipped.
      for (Member& m : members)
        if (m.key_end.line == p.line && m.key_end.column == p.column) {
          m.repeated = true;
          return;
        }
    } else {
      // A skipped object inside the owner: only the first such repeat is
      // kept, so hostile text cannot make the owner grow.
      if (owner_reported_) return;
      owner_reported_ = true;
    }
    Member flagged;
    flagged.key = key_of(*first);
    flagged.key_end = p;
    flagged.value.start = flagged.value.end = p;
    flagged.repeated = true;
    const auto place = std::find_if(members.begin(), members.end(), [&](const Member& m) {
      return std::pair(m.key_end.line, m.key_end.column) > std::pair(p.line, p.column);
    });
    members.insert(place, std::move(flagged));
  }

  std::string_view s_;
  std::optional<std::span<const std::string_view>> kept_;
  std::span<const std::string_view> whole_;
  bool inside_whole_ = false;  // building a value under a key of `whole_`
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;  // index of the current line's first byte
  std::size_t values_ = 0;      // values built so far
  std::string key_;             // the key being read
  std::string scratch_;         // one escape's bytes
  std::vector<KeyRef> keys_;    // keys of the open objects, outermost first
  std::string escaped_keys_;
  Value* owner_ = nullptr;       // the innermost built object
  bool owner_reported_ = false;  // a skipped object has reported a repeat to it
};

template <class T>
Result<T> as_integer(const Value& v, std::string_view name) {
  if (v.kind != Kind::number) return invalid_type(v, name);
  std::uint64_t magnitude = 0;
  switch (classify(v, magnitude)) {
    case NumberClass::floating:
      return invalid_type(v, name);
    case NumberClass::unsigned_int:
      if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return static_cast<T>(magnitude);
      break;
    case NumberClass::negative_int:
      if constexpr (std::is_signed_v<T>) {
        // -(min + 1) + 1 is |min| without overflowing T.
        const auto limit = static_cast<std::uint64_t>(-(std::numeric_limits<T>::min() + 1)) + 1;
        if (magnitude <= limit) return static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
      }
      break;
  }
  return invalid_value(v, name);
}

template <class T>
Status read_into(Result<T> r, T& out) {
  if (!r) return fail(r.error());
  out = std::move(*r);
  return ok();
}

}  // namespace

namespace {

Result<Value> parse_with(std::string_view text, std::optional<std::span<const std::string_view>> kept,
                         std::span<const std::string_view> whole = {}) {
  // Keys are found again by 32-bit offsets into the text.
  if (text.size() >= std::size_t{1} << 31) return fail("the JSON text is longer than 2 GiB");
  Parser parser(text, kept, whole);
  Value v;
  if (!parser.document(v)) return fail(std::move(parser.error));
  return v;
}

}  // namespace

Result<Value> parse(std::string_view text) { return parse_with(text, std::nullopt); }

Result<Value> parse(std::string_view text, std::span<const std::string_view> kept) {
  return parse_with(text, kept);
}

Result<Value> parse(std::string_view text, std::span<const std::string_view> kept,
                    std::span<const std::string_view> whole) {
  return parse_with(text, kept, whole);
}

Status check(std::string_view text) {
  if (text.size() >= std::size_t{1} << 31) return fail("the JSON text is longer than 2 GiB");
  Parser parser(text, std::nullopt, {});
  if (!parser.check()) return fail(std::move(parser.error));
  return ok();
}

namespace {

// Scanners over text the parser accepted, so every bracket closes and every
// string ends; they only find where things are.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_ws_at(std::string_view s, std::size_t i) {
  while (i < s.size() && is_ws(s[i])) ++i;
  return i;
}

// One past the closing quote of the string opening at `i`.
std::size_t string_end(std::string_view s, std::size_t i) {
  for (++i; s[i] != '"'; ++i)
    if (s[i] == '\\') ++i;
  return i + 1;
}

// One past the value starting at `i`.
std::size_t value_end(std::string_view s, std::size_t i) {
  const char c = s[i];
  if (c == '"') return string_end(s, i);
  if (c == '[' || c == '{') {
    std::size_t depth = 0;
    for (;;) {
      const char d = s[i];
      if (d == '"') {
        i = string_end(s, i);
        continue;
      }
      if (d == '[' || d == '{') ++depth;
      if ((d == ']' || d == '}') && --depth == 0) return i + 1;
      ++i;
    }
  }
  while (i < s.size() && !is_ws(s[i]) && s[i] != ',' && s[i] != ']' && s[i] != '}') ++i;
  return i;
}

// The decoded text of the string whose quotes are [begin, end).
std::string decoded_string(std::string_view s, std::size_t begin, std::size_t end) {
  const std::string_view quoted = s.substr(begin, end - begin);
  if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
  Result<Value> v = parse(quoted);
  PLO_CHECK(v.ok() && v->kind == Kind::string);
  return std::move(v->text);
}

// Calls `each(key begin, key end, value begin, value end)` for every member
// of the object opening at `i`, or `each(0, 0, value begin, value end)` for
// every element of the array there; returns one past its closing bracket.
template <class Each>
std::size_t for_each_item(std::string_view s, std::size_t i, Each each) {
  const bool object = s[i] == '{';
  i = skip_ws_at(s, i + 1);
  if (s[i] == '}' || s[i] == ']') return i + 1;
  for (;;) {
    std::size_t key_begin = 0, key_end = 0;
    if (object) {
      key_begin = i;
      key_end = string_end(s, i);
      i = skip_ws_at(s, skip_ws_at(s, key_end) + 1);  // past the colon
    }
    const std::size_t value_begin = i;
    i = value_end(s, i);
    each(key_begin, key_end, value_begin, i);
    i = skip_ws_at(s, i);
    if (s[i++] != ',') return i;
    i = skip_ws_at(s, i);
  }
}

void append_sorted(std::string_view s, std::size_t begin, std::size_t end, std::string& out);

// Members are written into one buffer while they are read (keys decoded,
// values already sorted), then copied out in key order: the buffer and a
// 32-byte record a member, never a document.
void append_sorted_object(std::string_view s, std::size_t begin, std::string& out) {
  struct Piece {
    std::size_t key_at, key_bytes, value_at, value_bytes;
  };
  std::string buffer;
  std::vector<Piece> pieces;
  for_each_item(s, begin, [&](std::size_t kb, std::size_t ke, std::size_t vb, std::size_t ve) {
    Piece p{buffer.size(), 0, 0, 0};
    buffer += decoded_string(s, kb, ke);
    p.key_bytes = buffer.size() - p.key_at;
    p.value_at = buffer.size();
    append_sorted(s, vb, ve, buffer);
    p.value_bytes = buffer.size() - p.value_at;
    pieces.push_back(p);
  });
  const std::string_view b(buffer);
  // string_view compares as unsigned bytes: byte order of the names. Equal
  // names keep their written order by where they stand in the buffer (a
  // plain sort: std::stable_sort's buffer trips this toolchain's sanitizers).
  std::sort(pieces.begin(), pieces.end(), [&](const Piece& x, const Piece& y) {
    const std::string_view kx = b.substr(x.key_at, x.key_bytes), ky = b.substr(y.key_at, y.key_bytes);
    return kx != ky ? kx < ky : x.key_at < y.key_at;
  });
  out += '{';
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) out += ',';
    write_string(out, b.substr(pieces[k].key_at, pieces[k].key_bytes));
    out += ':';
    out += b.substr(pieces[k].value_at, pieces[k].value_bytes);
  }
  out += '}';
}

void append_sorted(std::string_view s, std::size_t begin, std::size_t end, std::string& out) {
  const char c = s[begin];
  if (c == '{') return append_sorted_object(s, begin, out);
  if (c == '"') return write_string(out, decoded_string(s, begin, end));
  if (c != '[') {
    out += s.substr(begin, end - begin);  // a number's lexeme, or a literal
    return;
  }
  out += '[';
  bool first = true;
  for_each_item(s, begin, [&](std::size_t, std::size_t, std::size_t vb, std::size_t ve) {
    if (!first) out += ',';
    first = false;
    append_sorted(s, vb, ve, out);
  });
  out += ']';
}

}  // namespace

std::optional<std::string_view> member_text(std::string_view valid, std::string_view key) {
  const std::size_t at = skip_ws_at(valid, 0);
  if (at == valid.size() || valid[at] != '{') return std::nullopt;
  std::optional<std::string_view> found;
  for_each_item(valid, at, [&](std::size_t kb, std::size_t ke, std::size_t vb, std::size_t ve) {
    if (decoded_string(valid, kb, ke) == key) found = valid.substr(vb, ve - vb);
  });
  return found;
}

std::optional<std::string_view> element_text(std::string_view valid, std::size_t index) {
  const std::size_t at = skip_ws_at(valid, 0);
  if (at == valid.size() || valid[at] != '[') return std::nullopt;
  std::optional<std::string_view> found;
  std::size_t n = 0;
  for_each_item(valid, at, [&](std::size_t, std::size_t, std::size_t vb, std::size_t ve) {
    if (n++ == index) found = valid.substr(vb, ve - vb);
  });
  return found;
}

std::string sorted_text(std::string_view valid) {
  std::string out;
  out.reserve(valid.size());
  const std::size_t at = skip_ws_at(valid, 0);
  if (at < valid.size()) append_sorted(valid, at, value_end(valid, at), out);
  return out;
}

// ---- Messages -------------------------------------------------------------------

Failure error_at(std::string_view message, Position at) { return fail(positioned(message, at)); }

std::string unexpected(const Value& v) {
  switch (v.kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return v.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::number: {
      std::uint64_t magnitude = 0;
      if (classify(v, magnitude) != NumberClass::floating) return "integer `" + v.text + "`";
      std::string s = "floating point `";
      append_f64(s, v.number);
      return s + "`";
    }
    case Kind::string:
      return "string " + debug_quoted(v.text);
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
  }
  fatal("json::unexpected: unknown kind");
}

Failure invalid_type(const Value& v, std::string_view expected) {
  std::string message = "invalid type: " + unexpected(v) + ", expected ";
  message += expected;
  const bool container = v.kind == Kind::array || v.kind == Kind::object;
  const Position at = container ? Position{v.start.line, v.start.column - 1} : v.end;
  return error_at(message, at);
}

Failure invalid_value(const Value& v, std::string_view expected) {
  std::string message = "invalid value: " + unexpected(v) + ", expected ";
  message += expected;
  return error_at(message, v.end);
}

Failure invalid_length(const Value& array, std::string_view expected) {
  std::string message = "invalid length " + std::to_string(array.items.size()) + ", expected ";
  message += expected;
  return error_at(message, array.end);
}

Failure missing_field(const Value& object, std::string_view key) {
  return error_at("missing field `" + std::string(key) + "`", object.end);
}

Failure duplicate_field(const Member& repeated) {
  return error_at("duplicate field `" + repeated.key + "`", repeated.key_end);
}

std::optional<SkippedKey> first_skipped(const Value& object) {
  if (object.kind != Kind::object || object.skipped_line == 0) return std::nullopt;
  return SkippedKey{object.text, Position{object.skipped_line, object.skipped_column}};
}

std::size_t written_members(const Value& object) {
  if (object.kind != Kind::object) return 0;
  return object.members.size() + (object.skipped_line != 0 ? 1 : 0) + object.skipped_more;
}

const Member* skipped_repeat(const Value& object) {
  for (const Member& m : object.members)
    if (m.repeated && m.value.kind == Kind::null && m.value.start.line == m.key_end.line &&
        m.value.start.column == m.key_end.column)
      return &m;
  return nullptr;
}

Failure unknown_variant(std::string_view name, std::initializer_list<std::string_view> variants,
                        Position at) {
  std::string message = "unknown variant `" + std::string(name) + "`, ";
  if (variants.size() == 0) {
    message += "there are no variants";
  } else {
    message += "expected ";
    if (variants.size() > 2) message += "one of ";
    std::size_t i = 0;
    for (const std::string_view v : variants) {
      if (i > 0) message += variants.size() == 2 ? " or " : ", ";
      message += '`';
      message += v;
      message += '`';
      ++i;
    }
  }
  return error_at(message, at);
}

// ---- Typed readers --------------------------------------------------------------

Result<double> as_f64(const Value& v) {
  if (v.kind != Kind::number) return invalid_type(v, "f64");
  return v.number;
}

Result<float> as_f32(const Value& v) {
  if (v.kind != Kind::number) return invalid_type(v, "f32");
  // A double beyond the float range cannot be cast (undefined behaviour);
  // round it as IEEE does: up to FLT_MAX plus half an ulp stays FLT_MAX.
  const double x = v.number;
  const double max = std::numeric_limits<float>::max();
  const double overflow = 0x1.ffffffp127;  // FLT_MAX + half an ulp; ties go to infinity
  if (std::abs(x) >= overflow)
    return x > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  if (std::abs(x) > max) return static_cast<float>(std::copysign(max, x));
  return static_cast<float>(x);
}

Result<std::uint8_t> as_u8(const Value& v) { return as_integer<std::uint8_t>(v, "u8"); }
Result<std::uint16_t> as_u16(const Value& v) { return as_integer<std::uint16_t>(v, "u16"); }
Result<std::uint32_t> as_u32(const Value& v) { return as_integer<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> as_u64(const Value& v) { return as_integer<std::uint64_t>(v, "u64"); }
Result<std::int32_t> as_i32(const Value& v) { return as_integer<std::int32_t>(v, "i32"); }
Result<std::int64_t> as_i64(const Value& v) { return as_integer<std::int64_t>(v, "i64"); }

Result<bool> as_bool(const Value& v) {
  if (v.kind != Kind::boolean) return invalid_type(v, "a boolean");
  return v.boolean;
}

Result<std::string> as_string(const Value& v) {
  if (v.kind != Kind::string) return invalid_type(v, "a string");
  return v.text;
}

Result<std::span<const Value>> as_array(const Value& v, std::string_view expected) {
  if (v.kind != Kind::array) return invalid_type(v, expected);
  return std::span<const Value>(v.items);
}

Result<std::span<const Value>> as_array_of(const Value& v, std::size_t n) {
  const std::string expected = "an array of length " + std::to_string(n);
  if (v.kind != Kind::array) return invalid_type(v, expected);
  if (v.items.size() != n) return invalid_length(v, expected);
  return std::span<const Value>(v.items);
}

Status read(const Value& v, double& out) { return read_into(as_f64(v), out); }
Status read(const Value& v, float& out) { return read_into(as_f32(v), out); }
Status read(const Value& v, std::uint8_t& out) { return read_into(as_u8(v), out); }
Status read(const Value& v, std::uint16_t& out) { return read_into(as_u16(v), out); }
Status read(const Value& v, std::uint32_t& out) { return read_into(as_u32(v), out); }
Status read(const Value& v, std::uint64_t& out) { return read_into(as_u64(v), out); }
Status read(const Value& v, std::int32_t& out) { return read_into(as_i32(v), out); }
Status read(const Value& v, std::int64_t& out) { return read_into(as_i64(v), out); }
Status read(const Value& v, bool& out) { return read_into(as_bool(v), out); }
Status read(const Value& v, std::string& out) { return read_into(as_string(v), out); }

// ---- Writer ---------------------------------------------------------------------

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // Inside an object every value follows its key; outside any container
  // there is one value only.
  PLO_CHECK(depth_ > 0 ? !(in_object_ >> (depth_ - 1) & 1) : !need_comma_);
  if (need_comma_) out_ += ',';
}

void Writer::begin_object() {
  before_value();
  PLO_CHECK(depth_ < 64);
  out_ += '{';
  in_object_ |= std::uint64_t{1} << depth_;
  ++depth_;
  need_comma_ = false;
}

void Writer::end_object() {
  PLO_CHECK(depth_ > 0 && (in_object_ >> (depth_ - 1) & 1) && !after_key_);
  --depth_;
  in_object_ &= ~(std::uint64_t{1} << depth_);
  out_ += '}';
  need_comma_ = true;
}

void Writer::begin_array() {
  before_value();
  PLO_CHECK(depth_ < 64);
  out_ += '[';
  ++depth_;
  need_comma_ = false;
}

void Writer::end_array() {
  PLO_CHECK(depth_ > 0 && !(in_object_ >> (depth_ - 1) & 1));
  --depth_;
  out_ += ']';
  need_comma_ = true;
}

void Writer::key(std::string_view name) {
  PLO_CHECK(depth_ > 0 && (in_object_ >> (depth_ - 1) & 1) && !after_key_);
  if (need_comma_) out_ += ',';
  write_string(out_, name);
  out_ += ':';
  after_key_ = true;
}

void Writer::string(std::string_view s) {
  before_value();
  write_string(out_, s);
  need_comma_ = true;
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  need_comma_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
  need_comma_ = true;
}

void Writer::i64(std::int64_t n) {
  before_value();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, r.ptr);
  need_comma_ = true;
}

void Writer::u64(std::uint64_t n) {
  before_value();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, r.ptr);
  need_comma_ = true;
}

void Writer::f64(double x) {
  before_value();
  write_f64(out_, x);
  need_comma_ = true;
}

void Writer::f32(float x) {
  before_value();
  write_f32(out_, x);
  need_comma_ = true;
}

void Writer::raw(std::string_view json) {
  before_value();
  out_ += json;
  need_comma_ = true;
}

void write_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (c >= 0x80) {
      std::size_t bad = 0;
      const std::size_t len = utf8_length(s, i, bad);
      if (len > 0) {
        out.append(s.data() + i, len);
        i += len;
      } else {
        out += kReplacement;
        i += bad;
      }
    } else {
      out += '\\';
      switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
          out += "u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
      ++i;
    }
    run = i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void write_f64(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  append_f64(out, x);
}

void write_f32(std::string& out, float x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  append_shortest(out, x, 13, -6);
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t len = utf8_length(bytes, i, bad);
    if (len > 0) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      out += kReplacement;
      i += bad;
    }
  }
  return out;
}

}  // namespace plo::json
