#pragma once
// The engine's JSON: a reader that keeps positions and number lexemes, typed
// field readers whose messages name what was found and where, and a compact
// streaming writer.
//
// Messages follow the wording that serde_json users know: "missing field
// `board` at line 1 column 2", "invalid type: string \"x\", expected f64 at
// line 1 column 9". Lines count from 1; a column is the number of bytes from
// the start of its line up to and including the byte it points at, so a type
// error points at the last byte of the offending value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace plo::json {

struct Position {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // bytes since the last line feed; 0 before a line's first byte
};

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

struct Member;

struct Value {
  Kind kind = Kind::null;
  // An object read with kept keys (see `parse`): where the first key it
  // skipped ends (line 0: none), its name being in `text`. Kept in what would
  // be padding, so a value costs no more than before; an enum read from
  // {"name": null} needs the name even when no record looks for it.
  std::uint32_t skipped_line = 0;
  Position start;  // the value's first byte
  Position end;    // the value's last byte (closing quote or bracket, last digit)
  bool boolean = false;
  std::uint8_t skipped_more = 0;  // 1: it skipped another key after the first
  std::uint32_t skipped_column = 0;
  double number = 0;  // correctly rounded; integers beyond 2^53 lose digits here, not in `text`
  // A string's decoded UTF-8, or a number's lexeme exactly as written; for
  // an object, the first key it skipped.
  std::string text;
  std::vector<Value> items;     // array elements
  std::vector<Member> members;  // object members in text order, repeated keys kept
};

static_assert(sizeof(Value) <= 136, "a document of a million values must stay within its memory bound");

// The first key an object read with kept keys skipped, when there is one.
struct SkippedKey {
  std::string_view name;
  Position end;  // its closing quote
};
std::optional<SkippedKey> first_skipped(const Value& object);
// How many members an object was written with, counting the keys a read with
// kept keys skipped up to two: enough for an enum written as a map with a
// single key to tell that case from the others as the whole document would.
std::size_t written_members(const Value& object);
// The member that stands for a key repeated inside a value a read with kept
// keys skipped (see `parse`), or null. The lean document refuses such a
// repeat ("duplicate field") wherever a reader meets the object holding it.
const Member* skipped_repeat(const Value& object);

struct Member {
  std::string key;   // decoded
  Position key_end;  // the key's closing quote
  Value value;
  // The first key of its object that repeats an earlier one. Record readers
  // refuse it where it stands ("duplicate field"), whether they know the key
  // or not. A repeat among skipped values (see `parse` with kept keys) is kept
  // as such a member with a null value, in text order.
  bool repeated = false;
};

// Containers nest at most this deep; the next opening bracket is refused with
// "recursion limit exceeded", so hostile input cannot exhaust the stack.
inline constexpr int kMaxDepth = 127;
// A document builds at most this many values, and a string (or key) decodes
// to at most this many bytes. No record of this program comes near either;
// they bound what a hostile text can make the reader allocate.
inline constexpr std::size_t kMaxValues = 1'000'000;
inline constexpr std::size_t kMaxStringBytes = std::size_t{16} << 20;

// Reads one JSON value surrounded by nothing but white space (space, tab,
// line feed, carriage return). Strings must be valid UTF-8; an invalid byte is
// refused with "invalid unicode code point". Callers that must accept any
// bytes decode them with `to_valid_utf8` first. In every object, the first
// key that repeats an earlier one is marked `repeated`.
Result<Value> parse(std::string_view text);

// The same, building only the members whose key is one of `kept` (at any
// depth): the values of other keys are checked (syntax, UTF-8, nesting,
// repeated keys) and skipped without being stored, so a record reader that
// ignores unknown keys never pays for them. Give every key any reader of the
// record looks for, enum variant names included.
Result<Value> parse(std::string_view text, std::span<const std::string_view> kept);
// The same, also building the members whose key is one of `whole`, and their
// values with every key inside them: a value a record keeps as it came (a
// caller's display value) while the rest of the document stays lean.
Result<Value> parse(std::string_view text, std::span<const std::string_view> kept,
                    std::span<const std::string_view> whole);

// Checks `text` as `parse` reads it (syntax, UTF-8, nesting) and builds
// nothing; keys given twice are left to whoever reads the value.
Status check(std::string_view text);

// ---- Values kept as text ----------------------------------------------------
// A value a record keeps as it came (a caller's display value) is kept as its
// text rather than a document, which costs over a hundred bytes a value.
// These take text that `check` or `parse` accepted.

// The text of the value of the last member `key` of the object `valid`, or of
// the element `index` of the array `valid`, without the white space around
// it; none when there is no such member or element (or `valid` is not an
// object, or an array).
std::optional<std::string_view> member_text(std::string_view valid, std::string_view key);
std::optional<std::string_view> element_text(std::string_view valid, std::size_t index);

// `valid` written compactly with the members of every object in ascending
// byte order of their keys (repeated keys kept, in text order), strings
// written as `Writer::string` writes them and numbers as their lexemes: the
// bytes of writing the parsed value so, at a few times the text's size.
std::string sorted_text(std::string_view valid);

// ---- Messages -------------------------------------------------------------

// "<message> at line L column C".
Failure error_at(std::string_view message, Position at);

// What a value is, in the words of type errors: string "x", integer `5`,
// floating point `4.5`, boolean `true`, null, sequence, map.
std::string unexpected(const Value& v);

// "invalid type: <unexpected(v)>, expected <expected>". Scalars are blamed at
// their last byte; arrays and objects at the byte before their opening
// bracket, where a streaming reader sees that the kind is wrong.
Failure invalid_type(const Value& v, std::string_view expected);
// "invalid value: <unexpected(v)>, expected <expected>" at the value's end.
Failure invalid_value(const Value& v, std::string_view expected);
// "invalid length <element count>, expected <expected>" at the closing bracket.
Failure invalid_length(const Value& array, std::string_view expected);
// "missing field `<key>`" at the object's closing brace.
Failure missing_field(const Value& object, std::string_view key);
// "duplicate field `<key>`" at the repeated key's closing quote.
Failure duplicate_field(const Member& repeated);
// "unknown variant `<name>`, expected one of `a`, `b`, `c`" ("expected `a`",
// "expected `a` or `b`" for one or two variants).
Failure unknown_variant(std::string_view name, std::initializer_list<std::string_view> variants,
                        Position at);

// ---- Typed readers ----------------------------------------------------------
// Each refuses a value of the wrong kind or range with the positioned messages
// above; "expected" names the Rust type (f64, u8, a string, ...).

Result<double> as_f64(const Value& v);  // any number
Result<float> as_f32(const Value& v);   // any number, rounded to f32 (huge ones become infinite)
// Integers: only an integer lexeme (no fraction, no exponent) that fits.
// 4.0 -> invalid type: floating point `4.0`; 300 as u8 -> invalid value:
// integer `300`; -0 counts as floating point, as do integers that do not fit
// 64 bits.
Result<std::uint8_t> as_u8(const Value& v);
Result<std::uint16_t> as_u16(const Value& v);
Result<std::uint32_t> as_u32(const Value& v);
Result<std::uint64_t> as_u64(const Value& v);
Result<std::int32_t> as_i32(const Value& v);
Result<std::int64_t> as_i64(const Value& v);
Result<bool> as_bool(const Value& v);
Result<std::string> as_string(const Value& v);
// The elements of an array; anything else is an invalid type naming `expected`.
Result<std::span<const Value>> as_array(const Value& v, std::string_view expected = "a sequence");
// The elements of an array of exactly n ("an array of length n"); a shorter or
// longer one gets the invalid-length message.
Result<std::span<const Value>> as_array_of(const Value& v, std::size_t n);

// The same readers in out-parameter form, so a field reader is one line:
// `return json::read(x, c.pot);`. `out` is changed only on success
// (containers may be partly filled on failure).
Status read(const Value& v, double& out);
Status read(const Value& v, float& out);
Status read(const Value& v, std::uint8_t& out);
Status read(const Value& v, std::uint16_t& out);
Status read(const Value& v, std::uint32_t& out);
Status read(const Value& v, std::uint64_t& out);
Status read(const Value& v, std::int32_t& out);
Status read(const Value& v, std::int64_t& out);
Status read(const Value& v, bool& out);
Status read(const Value& v, std::string& out);

// Declared together so that nested containers (a vector of arrays, ...) find
// each other; records join in through a `read(const json::Value&, Record&)`
// in their own namespace.
template <class T>
Status read(const Value& v, std::optional<T>& out);
template <class T>
Status read(const Value& v, std::vector<T>& out);
template <class T, std::size_t N>
Status read(const Value& v, std::array<T, N>& out);

// null reads as absent; anything else as T.
template <class T>
Status read(const Value& v, std::optional<T>& out) {
  if (v.kind == Kind::null) {
    out.reset();
    return ok();
  }
  T inner{};
  if (Status st = read(v, inner); !st) return st;
  out = std::move(inner);
  return ok();
}

// Any number of elements ("a sequence").
template <class T>
Status read(const Value& v, std::vector<T>& out) {
  if (v.kind != Kind::array) return invalid_type(v, "a sequence");
  out.clear();
  out.reserve(v.items.size());
  for (const Value& item : v.items) {
    T element{};
    if (Status st = read(item, element); !st) return st;
    out.push_back(std::move(element));
  }
  return ok();
}

// Exactly N elements ("an array of length N"). The elements present are read
// first, so a wrong element is named before a wrong length.
template <class T, std::size_t N>
Status read(const Value& v, std::array<T, N>& out) {
  const std::string expected = "an array of length " + std::to_string(N);
  if (v.kind != Kind::array) return invalid_type(v, expected);
  for (std::size_t i = 0; i < N && i < v.items.size(); ++i)
    if (Status st = read(v.items[i], out[i]); !st) return st;
  if (v.items.size() != N) return invalid_length(v, expected);
  return ok();
}

// Reads a record written as a JSON object, the way serde reads a struct:
// members in text order; a member whose key is one of `fields` goes to
// `read_field(key, value) -> Status` (key is the entry of `fields`), unless
// that key was seen before ("duplicate field"); members with other keys are
// skipped, though a repeated one is refused all the same. The first error
// stops the reading. After the last member, the first
// entry of `required` that never appeared is refused ("missing field").
// A value that is not an object is an invalid type naming `expected`
// (e.g. "struct SpotConfig").
template <class ReadField>
Status read_object(const Value& v, std::string_view expected,
                   std::initializer_list<std::string_view> fields,
                   std::initializer_list<std::string_view> required, ReadField&& read_field) {
  if (v.kind != Kind::object) return invalid_type(v, expected);
  PLO_CHECK(fields.size() <= 64);
  std::uint64_t seen = 0;
  for (const Member& m : v.members) {
    if (m.repeated) return duplicate_field(m);
    std::size_t f = 0;
    for (const std::string_view name : fields) {
      if (name == m.key) break;
      ++f;
    }
    if (f == fields.size()) continue;
    if (seen >> f & 1) return duplicate_field(m);
    seen |= std::uint64_t{1} << f;
    if (Status st = read_field(fields.begin()[f], m.value); !st) return st;
  }
  for (const std::string_view key : required) {
    std::size_t f = 0;
    while (f < fields.size() && fields.begin()[f] != key) ++f;
    PLO_CHECK(f < fields.size());
    if (!(seen >> f & 1)) return missing_field(v, key);
  }
  return ok();
}

// ---- Writer -----------------------------------------------------------------

// Appends compact JSON to a string, placing the commas and colons itself.
// Keys are written in the order given. Numbers use the shortest text that
// reads back to the same value, in serde_json's (ryu's) layout: 3.0, 0.1,
// 1e21, 1.5e-7, -0.0; NaN and the infinities are written as null.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void string(std::string_view s);  // invalid UTF-8 becomes U+FFFD
  void boolean(bool b);
  void null();
  void i64(std::int64_t n);
  void u64(std::uint64_t n);
  void f64(double x);
  // Shortest text that reads back to the same f32 (0.1f -> 0.1). For the
  // widened form (0.10000000149011612) pass the value to f64.
  void f32(float x);
  // Pre-rendered JSON, inserted as one value.
  void raw(std::string_view json);

  // True when every object and array begun has been ended.
  bool complete() const { return depth_ == 0; }

 private:
  void before_value();

  std::string& out_;
  bool need_comma_ = false;
  bool after_key_ = false;
  int depth_ = 0;
  std::uint64_t in_object_ = 0;  // bit d: the container at depth d + 1 is an object
};

// Appends `s` as a quoted JSON string: \" \\ \b \f \n \r \t, \u00XX for the
// other control characters, U+FFFD for each invalid UTF-8 sequence.
void write_string(std::string& out, std::string_view s);
void write_f64(std::string& out, double x);
void write_f32(std::string& out, float x);

// `bytes` decoded as UTF-8 with every invalid sequence (each maximal invalid
// subpart) replaced by U+FFFD, as the web's decoders do.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace plo::json
