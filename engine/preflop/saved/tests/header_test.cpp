/*
 * Checks how the JSON header of a saved solve is read and written, for the heads-up form and the
 * multi-player form. The refusal tests start from a small text that parses, change one thing in it
 * and compare the error with the expected wording. The shape test works on header values directly,
 * without parsing. The last test goes the whole way round: a filled header becomes text, is
 * parsed, and must give the same text again.
 */
#include "preflop/saved/header.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fake_solve.h"

namespace plo::preflop::saved {
namespace {

// A header with only the required keys, config given as `config`.
std::string minimal(const std::string& config = "{\"stack\":10000}") {
  // The first closing brace in this text must stay the configuration's own, because tests find it
  // to insert keys right after the configuration. A nested object in config would move that spot.
  return "{\"config\":" + config +
         ",\"iteration\":3,\"deals\":4,\"value\":[1.5,-1.5],\"seconds\":2.0,\"saved\":5,\"entries\":6,"
         "\"nextMark\":7}";
}

// The value goes in as raw JSON text, so a test can pass an array of the wrong length.
std::string minimal_multi(const std::string& value = "[1,2,3,4,5,6]") {
  return "{\"config\":{\"players\":3,\"stack\":10000},\"iteration\":3,\"deals\":4,\"value\":" + value +
         ",\"seconds\":2.0,\"saved\":5,\"entries\":6,\"sumEntries\":2,\"nextMark\":7}";
}

// Leading zeros do not count towards overflow, so a long text still reads when its number fits in
// 64 bits. Text that is bad anywhere falls back as a whole: "12g4" gives the computed shape, not
// 0x12.
TEST(Header, ShapeReadsHexOrFallsBackToTheConfiguration) {
  struct Case {
    std::optional<std::string> text;
    std::uint64_t shape;
  };
  // Each case below keeps the default configuration, so this one value serves for every fallback.
  const std::uint64_t computed = *testing::heads_up_shape(Header{}.config);
  const Case cases[] = {
      {"+00ab", 171},
      {"0000000000000000ff", 255},
      {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFULL},
      {"00010000000000000000", computed},  // 2^64
      {"-1", computed},
      {"12g4", computed},
      {"", computed},
      {"+", computed},
      {std::nullopt, computed},
  };
  for (const Case& c : cases) {
    Header h;
    h.shape_text = c.text;
    Result<std::uint64_t> s = h.shape(testing::heads_up_shape);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, c.shape) << c.text.value_or("(none)");
  }
  // 171 is 0xab, written in lower case and padded with zeros to 16 digits.
  EXPECT_EQ(format_shape(171), "00000000000000ab");
}

TEST(Header, MissingOptionalKeysTakeTheirDefaults) {
  Result<Header> h = parse_header(minimal());
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_FALSE(h->settling);
  EXPECT_FALSE(h->tables);
  EXPECT_FALSE(h->sum_entries);
  EXPECT_FALSE(h->values);
  EXPECT_FALSE(h->action_values);
  EXPECT_EQ(h->warm, 0u);
  EXPECT_FALSE(h->shape_text);
  EXPECT_EQ(h->config.tree.stack, 10000);
  EXPECT_EQ(h->value, (std::array<double, 2>{1.5, -1.5}));
}

TEST(Header, ReaderRefusalsCarryTheSettingsPrefix) {
  const std::string prefix = kUnreadable;
  struct Case {
    std::string text;
    std::string error;  // "" = reads
  };
  // Nesting counts even under an unknown key whose value is skipped: 130 arrays deep is refused,
  // 100 still reads.
  std::string deep = minimal();
  deep.insert(1, "\"x\":" + std::string(130, '[') + std::string(130, ']') + ",");
  std::string shallow = minimal();
  shallow.insert(1, "\"x\":" + std::string(100, '[') + std::string(100, ']') + ",");
  // An explicit null is not the same as a missing key for "warm", which refuses it, while "tables"
  // takes null as unset.
  const Case cases[] = {
      {minimal() + "x", prefix + "trailing characters at line 1 column "},
      {minimal() + " \n\t", ""},
      {"{\"unknown\":[1,{\"a\":2}]," + minimal().substr(1), ""},
      {"5", prefix + "invalid type: integer `5`, expected struct Header"},
      {"null", prefix + "invalid type: null, expected struct Header"},
      {minimal().substr(0, minimal().find(",\"nextMark\"")) + "}", prefix + "missing field `nextMark`"},
      {"{\"deals\":1," + minimal().substr(1), prefix + "duplicate field `deals`"},
      {minimal().replace(minimal().find("}") + 1, 0, ",\"warm\":null"), prefix + "invalid type: null, expected u32"},
      {minimal().replace(minimal().find("}") + 1, 0, ",\"tables\":\"quarter\""), prefix + "unknown variant `quarter`"},
      {minimal().replace(minimal().find("}") + 1, 0, ",\"tables\":null,\"warm\":2"), ""},
      {deep, prefix + "recursion limit exceeded"},
      {shallow, ""},
  };
  for (const Case& c : cases) {
    Result<Header> h = parse_header(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(h.ok()) << c.text << "\n" << h.error();
    } else {
      ASSERT_FALSE(h.ok()) << c.text;
      // Only the start of the message is compared, so the column number and any further wording
      // are free to change.
      EXPECT_EQ(h.error().substr(0, c.error.size()), c.error) << h.error();
    }
  }
}

TEST(Header, MultiHeaderNeedsSixValuesAndItsSumEntries) {
  const std::string prefix = kUnreadable;
  EXPECT_TRUE(parse_multi_header(minimal_multi()).ok());
  const Result<MultiHeader> five = parse_multi_header(minimal_multi("[1,2,3,4,5]"));
  ASSERT_FALSE(five.ok());
  EXPECT_NE(five.error().find("invalid length 5, expected an array of length 6"), std::string::npos) << five.error();
  EXPECT_EQ(five.error().substr(0, prefix.size()), prefix);
  std::string no_sums = minimal_multi();
  // The 15 characters are the comma, the quoted key of 12, the colon and the digit, so the text
  // stays valid JSON and only the key is missing.
  no_sums.erase(no_sums.find(",\"sumEntries\":2"), 15);
  EXPECT_NE(parse_multi_header(no_sums).error().find("missing field `sumEntries`"), std::string::npos);
  // "tables" means nothing here and is skipped.
  std::string tables = minimal_multi();
  tables.insert(1, "\"tables\":\"half\",");
  EXPECT_TRUE(parse_multi_header(tables).ok());
  EXPECT_NE(parse_multi_header("[]").error().find("expected struct MultiHeader"), std::string::npos);
}

TEST(Header, WrittenHeadersReadBackWithTheirKeysInOrder) {
  Header h;
  h.config = testing::heads_up_config(Precision::half_regrets);
  h.iteration = 40;
  // JSON has no NaN, so it is written as null and must come back as NaN.
  h.value = {0.5, std::nan("")};
  h.settling = Settling{0.02, 40, 33};
  h.entries = 99;
  h.tables = Precision::half_regrets;
  h.sum_entries = 12;
  h.values = 3;
  h.warm = 2;
  h.shape_text = format_shape(0xab);
  const std::string text = header_json(h);
  const char* order[] = {"\"config\"", "\"iteration\"", "\"deals\"",    "\"value\"",        "\"settling\"",
                         "\"seconds\"", "\"saved\"",    "\"entries\"",  "\"tables\"",       "\"sumEntries\"",
                         "\"nextMark\"", "\"values\"",  "\"actionValues\"", "\"warm\"",     "\"shape\""};
  std::size_t at = text.find("\"iteration\"");  // after the configuration's own keys
  for (std::size_t k = 1; k < std::size(order); ++k) {
    // Each search starts at the key found before it, so a key written too early is not found and
    // fails the next check. The first search starts at 0 and must land on the same "iteration" as
    // above.
    const std::size_t next = text.find(order[k], k == 1 ? 0 : at);
    ASSERT_NE(next, std::string::npos) << order[k];
    EXPECT_GE(next, at) << order[k];
    at = next;
  }
  EXPECT_NE(text.find("\"value\":[0.5,null]"), std::string::npos) << text;
  // This optional was never set, yet its key is still written.
  EXPECT_NE(text.find("\"actionValues\":null"), std::string::npos) << text;
  Result<Header> back = parse_header(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->config, h.config);
  EXPECT_EQ(back->settling, h.settling);
  // NaN never equals itself, so the value cannot be compared directly.
  EXPECT_TRUE(std::isnan(back->value[1]));
  // Comparing the texts also covers the fields not checked one by one above.
  EXPECT_EQ(header_json(*back), text);
}

}  // namespace
}  // namespace plo::preflop::saved
