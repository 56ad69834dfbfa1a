/*
 * Checks JSON text handling from both ends: text is parsed into a tree of values, typed readers
 * turn those values into C++ data, and a writer turns data back into text. The small helpers at
 * the top reduce a result to one string, so a wrongly accepted input shows up as a plain mismatch
 * in an expectation. Most expectations compare whole error messages, line and column included,
 * which makes wording and position part of the contract. The later tests close the loop by parsing
 * what was written, and compare the routines that work on raw text with the full parser.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace plo::json {
namespace {

using namespace std::string_literals;

// Accepted text gives the marker "(parsed)", so error() is read only on a failed result, and a
// case that should have been refused fails with a readable difference.
std::string parse_error(std::string_view text) {
  const auto r = parse(text);
  return r.ok() ? "(parsed)" : r.error();
}

// The expectation is not fatal: on a refusal the test is marked failed and goes on with a default
// Value. Callers that index into members or items therefore assert the sizes first where a wrong
// shape would read out of range.
Value parsed(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  return r.ok() ? std::move(r).value() : Value{};
}

// Works for the typed readers and for Status alike, since T is deduced from the Result passed in.
template <class T>
std::string error_of(const Result<T>& r) {
  return r.ok() ? "(ok)" : r.error();
}

TEST(JsonParse, SyntaxErrorsNameTheFaultAndWhereItWasSeen) {
  const struct {
    // A std::string rather than a C string, so that the case ending in a NUL byte keeps that byte
    // and the parser sees four bytes, not three.
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[\"a\n\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"-", "invalid number at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {".5", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e400]", "number out of range at line 1 column 7"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"1x", "trailing characters at line 1 column 2"},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[\n1,\n\n]", "trailing comma at line 4 column 1"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"a\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"[1]\0"s, "trailing characters at line 1 column 4"},
      {"\xff", "expected value at line 1 column 1"},
      {"[1,\xc3\xa9]", "expected value at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

// Random damage can hit places the hand-written table does not. The test demands no particular
// message, only that the parser returns and that a refusal carries a position.
TEST(JsonParse, DamagedTextIsRefusedWithAPosition) {
  const std::string good =
      "{\"board\": \"AsKd2c\", \"pot\": [1.5e2, -0, 12], \"s\": \"\\u00e9\\ud83d\\ude00\\n\xc3\xa9\",\n"
      " \"n\": {\"a\": [true, false, null, {}], \"b\": []}}";
  // The undamaged text must parse, or the rounds below would start from input that is already
  // refused.
  ASSERT_TRUE(parse(good).ok());
  // The fixed seed makes each run try the same texts, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    std::string t = good;
    // One to three edits per round: a byte overwritten, a byte removed, or the text cut at a
    // position.
    const int edits = 1 + static_cast<int>(rng() % 3);
    // A cut at position 0 leaves nothing, and the next edit would then take a remainder by zero;
    // the emptiness test ends the edits first.
    for (int e = 0; e < edits && !t.empty(); ++e) {
      const std::size_t at = rng() % t.size();
      switch (rng() % 3) {
        case 0: t[at] = static_cast<char>(rng()); break;
        case 1: t.erase(at, 1); break;
        case 2: t.resize(at); break;
      }
    }
    const auto r = parse(t);
    // Some damage still leaves valid JSON, such as another letter inside a string, so success is
    // not an error here.
    if (!r.ok()) {
      ASSERT_NE(r.error().find(" at line "), std::string::npos) << r.error();
    }
  }
}

// Covers the four bytes JSON treats as white space, before the value, after it and between tokens.
TEST(JsonParse, WhiteSpaceAroundTheValueIsAllowed) {
  const Value v = parsed(" \t\r\n{\"a\" : [ 1 , 2 ] }\n\r\t ");
  ASSERT_EQ(v.kind, Kind::object);
  ASSERT_EQ(v.members.size(), 1u);
  EXPECT_EQ(v.members[0].value.items.size(), 2u);
}

// Nesting is refused by count, so hostile depth ends in an error instead of exhausting the call
// stack. The columns expected below are literal and fit a limit of 127: with one bracket per byte,
// the 128th bracket is at column 128. Changing kMaxDepth means changing them too.
TEST(JsonParse, DepthIsCappedBeforeTheStackIs) {
  const int limit = kMaxDepth;
  EXPECT_TRUE(parse(std::string(limit, '[') + std::string(limit, ']')).ok());
  EXPECT_EQ(parse_error(std::string(limit + 1, '[') + std::string(limit + 1, ']')),
            "recursion limit exceeded at line 1 column 128");
  // Braces alone never get deep, because the second one stands where a key is required. The next
  // input supplies keys to reach real depth.
  EXPECT_EQ(parse_error(std::string(100000, '{')), "key must be a string at line 1 column 2");
  std::string deep;
  // Each repeat is six bytes and opens two levels, so level 128 is the bracket ending repeat 64,
  // at column 64 * 6 = 384. This shows that objects and arrays share one depth count.
  for (int i = 0; i < 100000; ++i) deep += "{\"a\":[";
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 384");
}

TEST(JsonParse, PositionsAreFirstAndLastBytesOfEachValue) {
  const Value v = parsed("{\"pot\": 10.5,\n  \"ranges\": [\"AA\", true],\n\"n\":null}");
  EXPECT_EQ(v.start.line, 1u);
  EXPECT_EQ(v.start.column, 1u);
  EXPECT_EQ(v.end.line, 3u);
  EXPECT_EQ(v.end.column, 9u);
  ASSERT_EQ(v.members.size(), 3u);
  const Member& pot = v.members[0];
  EXPECT_EQ(pot.key, "pot");
  EXPECT_EQ(pot.key_end.column, 6u);
  EXPECT_EQ(pot.value.start.column, 9u);
  EXPECT_EQ(pot.value.end.column, 12u);
  const Member& ranges = v.members[1];
  EXPECT_EQ(ranges.key_end.line, 2u);
  EXPECT_EQ(ranges.key_end.column, 10u);
  EXPECT_EQ(ranges.value.start.column, 13u);
  EXPECT_EQ(ranges.value.end.column, 24u);
  EXPECT_EQ(ranges.value.items[0].start.column, 14u);
  EXPECT_EQ(ranges.value.items[0].end.column, 17u);
  EXPECT_EQ(ranges.value.items[1].end.column, 23u);
  EXPECT_EQ(v.members[2].value.start.line, 3u);
  EXPECT_EQ(v.members[2].value.end.column, 8u);
}

// The parser neither merges nor sorts members. Keeping the second "b" is what lets an object
// reader notice the repeat and name it.
TEST(JsonParse, ObjectsKeepMembersInOrderWithRepeats) {
  const Value v = parsed("{\"b\":1,\"a\":2,\"b\":3}");
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].key, "b");
  EXPECT_EQ(v.members[1].key, "a");
  EXPECT_EQ(v.members[2].key, "b");
  EXPECT_EQ(v.members[2].value.number, 3);
}

// Escapes become UTF-8 bytes, with hex digits taken in either case. A surrogate pair joins into
// one code point: d83d and de00 give 0x10000 + 0x3d * 0x400 + 0x200 = U+1F600, four bytes. An
// escaped NUL stays inside the text, so its expected value needs a literal that carries its
// length.
TEST(JsonParse, StringsAreDecoded) {
  const struct {
    std::string json;
    std::string text;
  } cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u00E9")", "\xc3\xa9\xc3\xa9"},
      {R"("\u20ac")", "\xe2\x82\xac"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\uDBFF\uDFFF")", "\xf4\x8f\xbf\xbf"},
      {R"("a\u0000b")", "a\0b"s},
      {"\"\xf0\x9f\x98\x80 \xc3\xa9\"", "\xf0\x9f\x98\x80 \xc3\xa9"},
      {R"("")", ""},
  };
  for (const auto& c : cases) {
    const Value v = parsed(c.json);
    EXPECT_EQ(v.kind, Kind::string);
    EXPECT_EQ(v.text, c.text) << c.json;
  }
}

// The text keeps the spelling while number holds the nearest double. A value too small for a
// double becomes a zero with its sign kept, whereas one too large is refused by the parser.
TEST(JsonParse, NumbersKeepTheirLexeme) {
  const struct {
    std::string json;
    double value;
  } cases[] = {
      {"0", 0},
      {"-0", -0.0},
      {"4.0", 4},
      {"4e0", 4},
      {"1E+2", 100},
      {"2.5e-3", 0.0025},
      {"18446744073709551616", 18446744073709551616.0},
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"4.9e-324", 4.9e-324},
      {"0.30000000000000004", 0.30000000000000004},
  };
  for (const auto& c : cases) {
    const Value v = parsed(c.json);
    EXPECT_EQ(v.kind, Kind::number);
    EXPECT_EQ(v.text, c.json);
    // Bits are compared because -0.0 == 0.0 is true and would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v.number), std::bit_cast<std::uint64_t>(c.value)) << c.json;
  }
}

// The spelling decides first: a fraction or exponent makes the number floating point even when its
// value is whole, so 4.0 is an invalid type. An integer outside the target's range, such as 300
// for u8, is an invalid value instead. Integers above the u64 maximum or below the i64 minimum
// count as floating point, and so does -0. Scalars are reported at their last byte, arrays and
// objects at the column before their opening bracket.
TEST(JsonRead, IntegerReadersTakeOnlyIntegerLexemesThatFit) {
  const struct {
    std::string json;
    char type;  // b u8, s u16, u u32, U u64, i i32, I i64
    std::string want;  // the value printed, or the error
  } cases[] = {
      {"4", 'b', "4"},
      {"255", 'b', "255"},
      {"4.0", 'b', "invalid type: floating point `4.0`, expected u8 at line 1 column 3"},
      {"4e0", 'b', "invalid type: floating point `4.0`, expected u8 at line 1 column 3"},
      {"300", 'b', "invalid value: integer `300`, expected u8 at line 1 column 3"},
      {"-1", 'b', "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {"-0", 'b', "invalid type: floating point `-0.0`, expected u8 at line 1 column 2"},
      {"65536", 's', "invalid value: integer `65536`, expected u16 at line 1 column 5"},
      {"4294967295", 'u', "4294967295"},
      {"4294967296", 'u', "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"18446744073709551615", 'U', "18446744073709551615"},
      {"18446744073709551616", 'U',
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20"},
      {"-2147483648", 'i', "-2147483648"},
      {"2147483648", 'i', "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
      {"-2147483649", 'i', "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
      {"-9223372036854775808", 'I', "-9223372036854775808"},
      {"9223372036854775807", 'I', "9223372036854775807"},
      {"9223372036854775808", 'I',
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {"-9223372036854775809", 'I',
       "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20"},
      {"1.5e300", 'I', "invalid type: floating point `1.5e300`, expected i64 at line 1 column 7"},
      {"\"5\"", 'u', "invalid type: string \"5\", expected u32 at line 1 column 3"},
      {"null", 'b', "invalid type: null, expected u8 at line 1 column 4"},
      {"true", 'b', "invalid type: boolean `true`, expected u8 at line 1 column 4"},
      {"  [1]", 'b', "invalid type: sequence, expected u8 at line 1 column 2"},
      {"\n{}", 'U', "invalid type: map, expected u64 at line 2 column 0"},
  };
  for (const auto& c : cases) {
    const Value v = parsed(c.json);
    std::string got;
    // Generic because each reader returns a different result type. std::to_string promotes a u8 to
    // int, so 4 prints as a digit and not as a character.
    const auto show = [&](const auto& r) { got = r.ok() ? std::to_string(*r) : r.error(); };
    switch (c.type) {
      case 'b': show(as_u8(v)); break;
      case 's': show(as_u16(v)); break;
      case 'u': show(as_u32(v)); break;
      case 'U': show(as_u64(v)); break;
      case 'i': show(as_i32(v)); break;
      case 'I': show(as_i64(v)); break;
    }
    EXPECT_EQ(got, c.want) << c.json << " as " << c.type;
  }
}

// Integer spellings are accepted too, including 2^64, which none of the integer readers take.
TEST(JsonRead, F64TakesAnyNumber) {
  EXPECT_EQ(*as_f64(parsed("7")), 7.0);
  EXPECT_EQ(*as_f64(parsed("-2.5e1")), -25.0);
  EXPECT_EQ(*as_f64(parsed("18446744073709551616")), 18446744073709551616.0);
  // A comparison with zero would pass for either sign, so the sign bit is tested itself.
  EXPECT_TRUE(std::signbit(*as_f64(parsed("-0"))));
  const struct {
    std::string json;
    std::string error;
  } cases[] = {
      {"\"abc\"", "invalid type: string \"abc\", expected f64 at line 1 column 5"},
      {"\"a\\\"b\\n\\u0001\\u0085\"",
       "invalid type: string \"a\\\"b\\n\\u{1}\\u{85}\", expected f64 at line 1 column 20"},
      {"\"\xe2\x82\xac\xc3\xa9\u00a0\"", "invalid type: string \"\xe2\x82\xac\xc3\xa9\xc2\xa0\", expected f64 at line 1 column 9"},
      {"false", "invalid type: boolean `false`, expected f64 at line 1 column 5"},
      {"{\"a\":1}", "invalid type: map, expected f64 at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(as_f64(parsed(c.json))), c.error) << c.json;
}

// Narrowing to f32 never refuses a number the parser accepted; too large a magnitude becomes an
// infinity with the same sign.
TEST(JsonRead, F32RoundsAndOverflowsToInfinity) {
  EXPECT_EQ(*as_f32(parsed("0.1")), 0.1f);
  EXPECT_EQ(*as_f32(parsed("3.4028235e38")), std::numeric_limits<float>::max());
  // The two long values straddle the midpoint between the largest float and 2^128. Just below it
  // rounds down to the maximum; from the midpoint on the result is infinity.
  EXPECT_EQ(*as_f32(parsed("3.4028235677973362e38")), std::numeric_limits<float>::max());
  EXPECT_EQ(*as_f32(parsed("3.4028235677973366e38")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(*as_f32(parsed("1e39")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(*as_f32(parsed("-1e300")), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(error_of(as_f32(parsed("null"))), "invalid type: null, expected f32 at line 1 column 4");
}

// No conversion between kinds takes place: 1 is not a boolean and 2.5 is not a string.
TEST(JsonRead, OtherScalarsAndArrays) {
  EXPECT_EQ(*as_bool(parsed("true")), true);
  EXPECT_EQ(error_of(as_bool(parsed("1"))), "invalid type: integer `1`, expected a boolean at line 1 column 1");
  EXPECT_EQ(*as_string(parsed("\"AsKd\"")), "AsKd");
  EXPECT_EQ(error_of(as_string(parsed("2.5"))),
            "invalid type: floating point `2.5`, expected a string at line 1 column 3");
  // The parsed temporary lasts to the end of the full expression, so the result is used within the
  // same statement.
  EXPECT_EQ(as_array(parsed("[1,2,3]"))->size(), 3u);
  EXPECT_EQ(error_of(as_array(parsed("\"x\""))), "invalid type: string \"x\", expected a sequence at line 1 column 3");
  EXPECT_EQ(as_array_of(parsed("[1,2]"), 2)->size(), 2u);
  // A wrong length is reported at the closing bracket, here byte 7, because the count is known
  // only there. A wrong kind of container is reported at its start instead.
  EXPECT_EQ(error_of(as_array_of(parsed("[1,2,3]"), 2)),
            "invalid length 3, expected an array of length 2 at line 1 column 7");
  EXPECT_EQ(error_of(as_array_of(parsed("[]"), 2)), "invalid length 0, expected an array of length 2 at line 1 column 2");
}

// The read overloads nest, so a fault deep inside is reported as the element's own error at its
// own position.
TEST(JsonRead, ContainerReadersNameTheInnermostFault) {
  std::array<std::string, 2> pair;
  EXPECT_TRUE(read(parsed("[\"AA\", \"\"]"), pair).ok());
  EXPECT_EQ(pair[0], "AA");
  // The case [5] has both a wrong length and a wrong element. The element is named, so elements
  // are read before a short array is refused.
  const struct {
    std::string json;
    std::string error;
  } cases[] = {
      {"[\"AA\"]", "invalid length 1, expected an array of length 2 at line 1 column 6"},
      {"[\"AA\", 5]", "invalid type: integer `5`, expected a string at line 1 column 8"},
      {"[5]", "invalid type: integer `5`, expected a string at line 1 column 2"},
      {"[\"a\",\"b\",\"c\"]", "invalid length 3, expected an array of length 2 at line 1 column 13"},
      {"\"AA\"", "invalid type: string \"AA\", expected an array of length 2 at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(read(parsed(c.json), pair)), c.error) << c.json;

  // Three levels of readers work together here: vector, array, double. The null ends at column 14
  // and is blamed there, not at either enclosing array.
  std::vector<std::array<double, 2>> grid;
  EXPECT_TRUE(read(parsed("[[1,2],[3,4.5]]"), grid).ok());
  ASSERT_EQ(grid.size(), 2u);
  EXPECT_EQ(grid[1][1], 4.5);
  EXPECT_EQ(error_of(read(parsed("[[1,2],[3,null]]"), grid)),
            "invalid type: null, expected f64 at line 1 column 14");

  // Starts with a value so that reading null is seen to clear it, and not merely to leave it
  // alone.
  std::optional<double> river = 1.0;
  EXPECT_TRUE(read(parsed("null"), river).ok());
  EXPECT_FALSE(river.has_value());
  EXPECT_TRUE(read(parsed("0.25"), river).ok());
  EXPECT_EQ(river, 0.25);
}

// A record reader shaped like the ones built on read_object: an object or an
// array form, required keys, defaults.
struct Spot {
  std::string board;
  double pot = 0;
  double stack = 0;
  // Members with initial values keep them when the text leaves the field out, since a reader
  // writes only to fields it finds.
  double big_blind = 1;
  std::array<std::string, 2> ranges;
  std::uint8_t max_raises = 4;
  // Empty both when the key is absent and when its value is null.
  std::optional<double> river;
};

// The whole text is parsed before any field is read, so a syntax error anywhere wins over a field
// error: {"pot":1} x is refused for its trailing characters, not for the missing board.
Result<Spot> read_spot(std::string_view text) {
  auto doc = parse(text);
  if (!doc) return fail(doc.error());
  // Refers into doc, which has to stay alive while the fields are read.
  const Value& v = *doc;
  Spot s;
  // The array form is positional and covers board, pot, stack and an optional big blind. The
  // remaining fields keep their initial values.
  if (v.kind == Kind::array) {
    const auto& e = v.items;
    Status st = ok();
    if (e.size() > 0) st = read(e[0], s.board);
    // Each read runs only if the one before it succeeded, so the status holds the first fault in
    // text order.
    if (st && e.size() > 1) st = read(e[1], s.pot);
    if (st && e.size() > 2) st = read(e[2], s.stack);
    if (!st) return fail(st.error());
    // The length is checked after the first three reads so that a bad element is named before a
    // bad count: ["AsKd2c", "10"] reports the string, while ["AsKd2c", 10] reports length 2. Three
    // elements are enough, though the message speaks of four, because the last has a default.
    if (e.size() < 3 || e.size() > 4) return invalid_length(v, "struct Spot with 4 elements");
    if (e.size() > 3) st = read(e[3], s.big_blind);
    if (!st) return fail(st.error());
    return s;
  }
  // The first list holds the keys to recognise and the second those that must appear; the order of
  // the second decides which missing field is named. A key added to the first list also needs a
  // branch in the callback.
  const Status st = read_object(
      v, "struct Spot", {"board", "pot", "stack", "bigBlind", "ranges", "maxRaises", "river"},
      {"board", "pot", "stack", "ranges"}, [&](std::string_view key, const Value& x) -> Status {
        if (key == "board") return read(x, s.board);
        if (key == "pot") return read(x, s.pot);
        if (key == "stack") return read(x, s.stack);
        if (key == "bigBlind") return read(x, s.big_blind);
        if (key == "ranges") return read(x, s.ranges);
        if (key == "maxRaises") return read(x, s.max_raises);
        // Reached for "river" alone, because unlisted keys are skipped without calling the
        // callback. Any listed key without a branch of its own would land in this field.
        return read(x, s.river);
      });
  if (!st) return fail(st.error());
  return s;
}

// Keys come out of order, and the unknown ones include a nested value that has to be skipped
// whole. Had "z" reached the callback, river would hold 3 instead of being empty.
TEST(JsonReadObject, ReadsKnownKeysSkipsOthersAndKeepsDefaults) {
  const auto s = read_spot(
      R"({"ranges":["AA",""],"x":[1,{"y":2}],"stack":100,"board":"AsKd2c","pot":10,"river":null,"z":3})");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->board, "AsKd2c");
  EXPECT_EQ(s->pot, 10);
  EXPECT_EQ(s->stack, 100);
  EXPECT_EQ(s->big_blind, 1);
  EXPECT_EQ(s->ranges[0], "AA");
  EXPECT_EQ(s->max_raises, 4);
  EXPECT_FALSE(s->river.has_value());
}

// A missing field is known only at the end of the object, so it is placed at the closing brace. A
// repeat is placed at the closing quote of the second key, column 14 in {"pot":1,"pot":2}, and is
// found before that key's value is looked at. Keys match by case, so "Board" is skipped as unknown
// and board is then missing.
TEST(JsonReadObject, RefusalsNameTheFirstFaultInTextOrder) {
  const struct {
    std::string json;
    std::string error;
  } cases[] = {
      {"{}", "missing field `board` at line 1 column 2"},
      {" { } ", "missing field `board` at line 1 column 4"},
      {R"({"board":"AsKd2c","pot":10,"ranges":["",""]})", "missing field `stack` at line 1 column 44"},
      {R"({"pot":1,"pot":2})", "duplicate field `pot` at line 1 column 14"},
      {R"({"pot":1 , "pot" :2})", "duplicate field `pot` at line 1 column 16"},
      // Document order: the bad first value is named before the repeat, the
      // repeat before anything missing.
      {R"({"pot":"a","pot":2})", "invalid type: string \"a\", expected f64 at line 1 column 10"},
      {R"({"pot":1,"pot":"a"})", "duplicate field `pot` at line 1 column 14"},
      {R"({"maxRaises":4.0})", "invalid type: floating point `4.0`, expected u8 at line 1 column 16"},
      {R"({"maxRaises":300})", "invalid value: integer `300`, expected u8 at line 1 column 16"},
      {R"({"ranges":["AA"]})", "invalid length 1, expected an array of length 2 at line 1 column 16"},
      {R"({"Board":"AsKd2c"})", "missing field `board` at line 1 column 18"},
      {"{\n  \"board\": \"AsKd2c\",\n  \"pot\": 10,\n  \"pot\": 11\n}",
       "duplicate field `pot` at line 4 column 7"},
      {"{\n  \"pot\": 10\n}", "missing field `board` at line 3 column 1"},
      {"{\n  \"pot\": 10}", "missing field `board` at line 2 column 12"},
      {"5", "invalid type: integer `5`, expected struct Spot at line 1 column 1"},
      {"\"AsKd2c\"", "invalid type: string \"AsKd2c\", expected struct Spot at line 1 column 8"},
      {"[\"AsKd2c\", 10]", "invalid length 2, expected struct Spot with 4 elements at line 1 column 14"},
      {"[\"AsKd2c\", \"10\"]", "invalid type: string \"10\", expected f64 at line 1 column 15"},
      {"[\"AsKd2c\",1,2,3,4]", "invalid length 5, expected struct Spot with 4 elements at line 1 column 18"},
      {R"({"pot":1} x)", "trailing characters at line 1 column 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(read_spot(c.json)), c.error) << c.json;
}

TEST(JsonReadObject, ArrayFormTakesDefaultsForTrailingFields) {
  const auto s = read_spot(R"(["AsKd2c", 10, 100])");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->stack, 100);
  EXPECT_EQ(s->big_blind, 1);
  EXPECT_EQ(read_spot(R"(["AsKd2c", 10, 100, 2])")->big_blind, 2);
}

// The list of names is worded by its length: one stands alone, two are joined by "or", and more
// follow "one of". The position comes from the caller.
TEST(JsonMessages, UnknownVariantListsTheNames) {
  const Position at{2, 7};
  // Wrapping in Status gives error_of a Result from which it can deduce T.
  EXPECT_EQ(error_of(Status(unknown_variant("huge", {"none", "small", "medium", "large", "perfect"}, at))),
            "unknown variant `huge`, expected one of `none`, `small`, `medium`, `large`, `perfect` at line 2 "
            "column 7");
  EXPECT_EQ(error_of(Status(unknown_variant("x", {"a", "b"}, at))),
            "unknown variant `x`, expected `a` or `b` at line 2 column 7");
  EXPECT_EQ(error_of(Status(unknown_variant("x", {"a"}, at))), "unknown variant `x`, expected `a` at line 2 column 7");
}

// ---- Writer -------------------------------------------------------------------

std::string f64_text(double x) {
  std::string s;
  write_f64(s, x);
  return s;
}

std::string f32_text(float x) {
  std::string s;
  write_f32(s, x);
  return s;
}

// A whole number keeps ".0", so it reads back as floating point and not as an integer. Plain
// digits are used for 1e15 and an exponent from 1e16; among small values 0.00001 is plain and
// 1.5e-6 is not. NaN and the infinities become null because JSON has no spelling for them. The
// literal 9007199254740993.0 is already rounded to 2^53 before the writer sees it.
TEST(JsonWrite, DoublesInShortestForm) {
  const struct {
    double x;
    std::string text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3.0, "3.0"},
      {-3.0, "-3.0"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e21, "1e21"},
      {9007199254740993.0, "9007199254740992.0"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1.5e-6, "1.5e-6"},
      {1e-7, "1e-7"},
      {0.30000000000000004, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f64_text(c.x), c.text);
}

// Digits are the fewest that identify the value as a float, so 0.1f gives 0.1, whereas the same
// value widened to double needs 0.10000000149011612. The switch to an exponent also differs from
// doubles: 1e13 has one here, and 0.000001 does not.
TEST(JsonWrite, FloatsInShortestF32Form) {
  const struct {
    float x;
    std::string text;
  } cases[] = {
      {0.1f, "0.1"},
      {0.75f, "0.75"},
      {1.0f / 3.0f, "0.33333334"},
      {16777216.0f, "16777216.0"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {-0.0f, "-0.0"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f32_text(c.x), c.text);
}

// Random bit patterns spread over all exponents, subnormals included, which evenly drawn values
// would hardly reach.
TEST(JsonWrite, NumbersReadBackExactly) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = rng();
    const double d = std::bit_cast<double>(bits);
    // NaN and infinities are written as null and cannot be read back as numbers, so they are left
    // out.
    if (std::isfinite(d)) {
      const std::string t = f64_text(d);
      double back = 0;
      // Reading with the standard library checks the text independently of this parser, which gets
      // its own check below. If nothing were read, back would stay 0 and the bits would differ.
      std::from_chars(t.data(), t.data() + t.size(), back);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(back), bits) << t;
      ASSERT_EQ(parsed(t).number, d) << t;
    }
    // The upper half of the same draw serves as the float. It is read back directly as a float,
    // since going through double could round twice.
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32));
    if (std::isfinite(f)) {
      const std::string t = f32_text(f);
      float back = 0;
      std::from_chars(t.data(), t.data() + t.size(), back);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(f)) << t;
    }
  }
}

std::string string_text(std::string_view s) {
  std::string out;
  write_string(out, s);
  return out;
}

// Control characters below 0x20 are escaped, with short forms where JSON has them; the slash and
// 0x7f are written as they are. Well-formed UTF-8 passes through unchanged.
TEST(JsonWrite, StringsAreEscapedAndAlwaysValidUtf8) {
  const struct {
    // Some literals are split, as in "a\xff" "b", because a hex escape takes in every hex digit
    // that follows and b is one.
    std::string in;
    // The number of replacement characters follows how far a sequence could still have been valid.
    // e2 82 is a proper beginning cut short, so it gives one; a0 can never follow ed, so each of
    // the three bytes in ed a0 80 is replaced on its own.
    std::string out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"\"\\/", R"("\"\\/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\x01\x1f\x7f"s + '\0', "\"\\u0001\\u001f\x7f\\u0000\""s},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"\xe2\x82", "\"\xef\xbf\xbd\""},                                       // cut short: one replacement
      {"\xe2\x82x", "\"\xef\xbf\xbdx\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},           // a surrogate
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                           // overlong
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // above U+10FFFF
      {"\xf0\x9f\x98", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_text(c.in), c.out) << c.in;
    // Cleaning a string directly must give the same text as writing it and parsing it back, so
    // both apply the same replacement rule.
    EXPECT_EQ(to_valid_utf8(c.in), parsed(c.out).text) << c.in;
  }
  // Each ASCII byte but NUL, which the table covers, followed by a two-byte and a four-byte
  // character. Lone high bytes are left out because they would come back as replacements.
  std::string every_byte;
  for (int b = 1; b < 128; ++b) every_byte += static_cast<char>(b);
  every_byte += "\xc3\xa9\xf0\x9f\x98\x80";
  EXPECT_EQ(parsed(string_text(every_byte)).text, every_byte);
}

// The caller never writes commas; the writer adds them between elements and members, also after a
// nested container closes. It appends to the string it was given, so the prefix must survive.
TEST(JsonWrite, WriterPlacesCommasAndKeepsKeyOrder) {
  std::string out = "prefix:";
  Writer w(out);
  w.begin_object();
  w.key("kind");
  w.string("decision");
  w.key("board");
  w.begin_array();
  w.u64(51);
  w.i64(-7);
  w.end_array();
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.key("actions");
  w.begin_array();
  w.begin_object();
  w.key("kind");
  w.string("fold");
  w.end_object();
  w.begin_object();
  w.key("kind");
  w.string("bet");
  w.key("amount");
  // The two integer extremes, here and in "big", show that signed and unsigned values each cover
  // their whole range without passing through a double.
  w.i64(std::numeric_limits<std::int64_t>::min());
  w.end_object();
  w.end_array();
  w.key("aim");
  w.begin_array();
  w.f32(0.1f);
  w.f64(std::nan(""));
  w.f64(2);
  w.end_array();
  w.key("locked");
  w.boolean(false);
  w.key("meta");
  // Raw text goes in as given, as the value of the key before it.
  w.raw(R"({"a":1})");
  w.key("none");
  w.null();
  w.key("big");
  w.u64(std::numeric_limits<std::uint64_t>::max());
  w.end_object();
  // Asked once the outermost object has been closed.
  EXPECT_TRUE(w.complete());
  EXPECT_EQ(out,
            R"(prefix:{"kind":"decision","board":[51,-7],"empty":[],"actions":[{"kind":"fold"},)"
            R"({"kind":"bet","amount":-9223372036854775808}],"aim":[0.1,null,2.0],"locked":false,)"
            R"("meta":{"a":1},"none":null,"big":18446744073709551615})");
  // Skips the seven bytes of "prefix:", which are not JSON.
  EXPECT_TRUE(parse(std::string_view(out).substr(7)).ok());
}

// Raw values take part in comma placement like any others, and an array can be the outermost
// value.
TEST(JsonWrite, ArraysOfRawValues) {
  std::string out;
  Writer w(out);
  w.begin_array();
  w.raw("1");
  w.raw("[2]");
  w.string("x");
  w.end_array();
  EXPECT_EQ(out, R"([1,[2],"x"])");
}

// A value kept as its text: checked without being built, found where it
// stands, and written with sorted keys exactly as the document would be.
TEST(JsonKeptText, SortedTextIsTheSortedDocument) {
  struct Case {
    const char* text;
    const char* sorted;
  };
  const Case cases[] = {
      {"null", "null"},
      {" 0 ", "0"},
      {"-1.50e+3", "-1.50e+3"},  // the lexeme as written
      {R"("a\/b\u00e9\n")", "\"a/b\xc3\xa9\\n\""},
      {"[ ]", "[]"},
      {"{ }", "{}"},
      {"[1 ,\n 2, [3,{\"b\":1,\"a\":2}]]", "[1,2,[3,{\"a\":2,\"b\":1}]]"},
      {R"({"b":{"d":1,"c":[true,false]},"a":"x"})", R"({"a":"x","b":{"c":[true,false],"d":1}})"},
      {R"({"b":1,"a":2,"b":3})", R"({"a":2,"b":1,"b":3})"},  // repeats kept in text order
      {R"({"\u0062":1,"a":2})", R"({"a":2,"b":1})"},          // escaped keys sort decoded
      {R"({"ab":1,"a":2,"B":3,"é":4})", "{\"B\":3,\"a\":2,\"ab\":1,\"\xc3\xa9\":4}"},  // byte order
  };
  for (const Case& c : cases) {
    // The text is checked first, so sorted_text is called only on a document known to be well
    // formed.
    ASSERT_TRUE(json::check(c.text).ok()) << c.text;
    EXPECT_EQ(json::sorted_text(c.text), c.sorted) << c.text;
  }
}

// The text found keeps its inner spacing but loses the white space around it. Only the outer
// object's keys count: the "display" nested in the array does not hide or replace the outer one.
TEST(JsonKeptText, MembersAndElementsAreFoundAsWritten) {
  const std::string_view object = R"( {"name":"x", "display" : [ 1, {"display":2} ] ,"z":0} )";
  EXPECT_EQ(json::member_text(object, "display"), std::optional<std::string_view>(R"([ 1, {"display":2} ])"));
  EXPECT_EQ(json::member_text(object, "name"), std::optional<std::string_view>(R"("x")"));
  EXPECT_EQ(json::member_text(object, "nope"), std::nullopt);
  EXPECT_EQ(json::member_text(R"({"d\u0069splay":1,"display":2})", "display"), std::optional<std::string_view>("2"));
  // Asking a value of the wrong kind finds nothing, just as an absent key does; the same holds for
  // elements of an object further down.
  EXPECT_EQ(json::member_text("[1,2]", "display"), std::nullopt);
  const std::string_view array = "[\"x\" ,\n {\"a\":[]} ]";
  EXPECT_EQ(json::element_text(array, 0), std::optional<std::string_view>("\"x\""));
  EXPECT_EQ(json::element_text(array, 1), std::optional<std::string_view>("{\"a\":[]}"));
  EXPECT_EQ(json::element_text(array, 2), std::nullopt);
  EXPECT_EQ(json::element_text("[]", 0), std::nullopt);
  EXPECT_EQ(json::element_text(R"({"a":1})", 0), std::nullopt);
}

// Comparing against parse itself, not against fixed strings, keeps the two in step when a message
// changes.
TEST(JsonKeptText, CheckRefusesWhatParseRefusesWithTheSameWords) {
  const char* texts[] = {"", "[1,]", R"({"a" 1})", "\"\xff\"", "[[[", "01", "{\"a\":1} x", "\"\\x\""};
  for (const char* t : texts) {
    const Status checked = json::check(t);
    ASSERT_FALSE(checked.ok()) << t;
    EXPECT_EQ(checked.error(), json::parse(t).error()) << t;
  }
  // Nothing is built, so a count of values far past the document limit is only checked.
  std::string many = "[0";
  // With the leading 0 the array holds kMaxValues + 1 numbers, so it passes the limit even without
  // counting the array itself.
  for (std::size_t i = 0; i < json::kMaxValues; ++i) many += ",0";
  many += "]";
  EXPECT_FALSE(json::parse(many).ok());
  EXPECT_TRUE(json::check(many).ok());
}

}  // namespace
}  // namespace plo::json
