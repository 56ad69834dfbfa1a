// What hostile JSON can make the reader do: bounded values and string bytes,
// values under unknown keys skipped unbuilt, and a key given twice refused
// wherever it stands.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/spot_config.h"

namespace plo {
namespace {

constexpr std::string_view kRiver =
    R"({"board":"Qs Jd 8h 4c 2d","pot":10,"stack":100,"ranges":["",""])";

std::string spot_with(std::string_view extra) {
  std::string s(kRiver);
  s += ',';
  s += extra;
  s += '}';
  return s;
}

std::string error_of(const Result<SpotConfig>& r) { return r ? "(read)" : r.error(); }

TEST(JsonLimits, AKeyGivenTwiceIsRefusedWhereverItStands) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      // Unknown keys, at the top and inside known and skipped values.
      {spot_with(R"("zz":1,"zz":2)"), "duplicate field `zz` at line 1 column 75"},
      {spot_with(R"("zz":{"q":[],"q":{}})"), "duplicate field `q` at line 1 column 80"},
      {spot_with(R"("zz":[1,{"a":{"b":1,"b":2}}])"), "duplicate field `b` at line 1 column 87"},
      {spot_with(R"("sizes":[[{"x":1,"x":2},{},{}],[{},{},{}]])"),
       "duplicate field `x` at line 1 column 84"},
      // An escaped key is the same key.
      {spot_with(R"("zz":1,"z\u007a":2)"), "duplicate field `zz` at line 1 column 80"},
      // Text order decides between faults: a bad value before the repeat...
      {R"({"pot":"a","zz":1,"zz":2})", "invalid type: string \"a\", expected f64 at line 1 column 10"},
      // ...a repeat inside a skipped value before a later bad value...
      {R"({"zz":{"q":1,"q":2},"pot":"a"})", "duplicate field `q` at line 1 column 16"},
      // ...and the first repeat of an object before a later one.
      {R"({"yy":[{"b":1,"b":2}],"zz":1,"zz":2})", "duplicate field `b` at line 1 column 17"},
      {R"({"zz":1,"zz":{"b":1,"b":2}})", "duplicate field `zz` at line 1 column 12"},
      // Known keys keep their own refusal.
      {spot_with(R"("pot":2)"), "duplicate field `pot` at line 1 column 69"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(read_spot_config(c.text)), c.error) << c.text;
}

TEST(JsonLimits, RepeatsAreMarkedWhenEverythingIsBuilt) {
  auto doc = json::parse(R"({"a":1,"b":2,"a":3,"b":4})");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->members.size(), 4u);
  EXPECT_FALSE(doc->members[0].repeated);
  EXPECT_FALSE(doc->members[1].repeated);
  EXPECT_TRUE(doc->members[2].repeated);  // the first repeat in text order only
  EXPECT_FALSE(doc->members[3].repeated);
  EXPECT_EQ(json::read_object(*doc, "struct T", {"b"}, {}, [](auto, const json::Value&) { return ok(); })
                .error(),
            "duplicate field `a` at line 1 column 16");
}

TEST(JsonLimits, ValuesUnderUnknownKeysAreCheckedButNotBuilt) {
  const std::string_view kept[] = {"k"};
  const std::string text = R"({"u":[[[]],{"x":[1,2.5e999,"s"]}],"k":[1,{"u":2,"k":3}],"v":"\u00e9"})";
  auto doc = json::parse(text, kept);
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->members.size(), 1u);
  const json::Value& k = doc->members[0].value;
  ASSERT_EQ(k.items.size(), 2u);
  ASSERT_EQ(k.items[1].members.size(), 1u);  // "u" inside a kept value is skipped too
  EXPECT_EQ(k.items[1].members[0].key, "k");
  EXPECT_EQ(k.items[1].members[0].value.number, 3);

  // Skipped values still have to be JSON.
  const struct {
    std::string text;
    std::string error;
  } bad[] = {
      {R"({"u":[1,]})", "trailing comma at line 1 column 9"},
      {R"({"u":{"a" 1}})", "expected `:` at line 1 column 11"},
      {R"({"u":"\x"})", "invalid escape at line 1 column 8"},
      {R"({"u":tru})", "expected ident at line 1 column 9"},
      {R"({"u":01})", "invalid number at line 1 column 7"},
      {"{\"u\":\"\xff\"}", "invalid unicode code point at line 1 column 7"},
      {std::string(R"({"u":)") + std::string(200, '[') + std::string(200, ']') + "}",
       "recursion limit exceeded at line 1 column 132"},
  };
  for (const auto& c : bad) {
    auto r = json::parse(c.text, kept);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
    // The same fault and place as when everything is built.
    EXPECT_EQ(json::parse(c.text).error(), c.error) << c.text;
  }
}

// A value kept whole is the value the whole document holds, every key
// inside it built, while keys elsewhere, even of the same names, stay
// skipped; repeats inside it are the reader's to refuse as usual.
TEST(JsonLimits, AValueKeptWholeIsBuiltAsWritten) {
  const std::string_view kept[] = {"name"};
  const std::string_view whole[] = {"display"};
  const std::string text =
      R"({"u":{"v":[1]},"display":{"u":[{"v":2}],"display":{"w":null}},"name":{"u":1,"name":"n"},"w":3})";
  auto lean = json::parse(text, kept, whole);
  auto all = json::parse(text);
  ASSERT_TRUE(lean) << lean.error();
  ASSERT_TRUE(all);
  ASSERT_EQ(lean->members.size(), 2u);
  EXPECT_EQ(lean->members[0].key, "display");
  const json::Value& display = lean->members[0].value;
  const json::Value& written = all->members[1].value;
  ASSERT_EQ(display.members.size(), 2u);
  EXPECT_EQ(display.members[0].key, "u");
  ASSERT_EQ(display.members[0].value.items.size(), 1u);
  EXPECT_EQ(display.members[0].value.items[0].members.at(0).key, "v");
  EXPECT_EQ(display.members[1].value.members.at(0).key, "w");
  EXPECT_EQ(display.end.column, written.end.column);
  EXPECT_FALSE(json::first_skipped(display).has_value());
  // After the whole value, the lean reading goes on: "u" inside "name" is skipped.
  const json::Value& name = lean->members[1].value;
  ASSERT_EQ(name.members.size(), 1u);
  EXPECT_EQ(name.members[0].key, "name");
  EXPECT_EQ(json::first_skipped(name)->name, "u");

  auto repeat = json::parse(R"({"display":{"a":1,"a":2}})", kept, whole);
  ASSERT_TRUE(repeat);
  EXPECT_TRUE(repeat->members.at(0).value.members.at(1).repeated);
}

TEST(JsonLimits, BuiltValuesAndStringsAreBounded) {
  // kMaxValues values in all: the outer array and kMaxValues - 1 numbers.
  std::string many = "[0";
  for (std::size_t i = 2; i < json::kMaxValues; ++i) many += ",0";
  many += ']';
  EXPECT_TRUE(json::parse(many));
  many.insert(1, "0,");
  auto over = json::parse(many);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "the document holds more than 1000000 values at line 1 column 2000000");

  const std::string longest = '"' + std::string(json::kMaxStringBytes, 'a') + '"';
  EXPECT_TRUE(json::parse(longest));
  const std::string too_long = '"' + std::string(json::kMaxStringBytes + 1, 'a') + '"';
  auto refused = json::parse(too_long);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "string longer than 16777216 bytes at line 1 column 16777218");

  // Neither limit counts what is skipped.
  const std::string_view kept[] = {"k"};
  EXPECT_TRUE(json::parse(R"({"u":)" + many + "}", kept));
  EXPECT_TRUE(json::parse(R"({"u":)" + too_long + R"(,"k":1})", kept));
}

// The amplification that an unknown key once allowed: megabytes of nested
// empty arrays cost the reader nothing now, and the spot still reads.
TEST(JsonLimits, AHugeUnknownValueDoesNotStopASpot) {
  std::string nest;
  while (nest.size() < (std::size_t{10} << 20)) nest += "[[[[[[[[[[]]]]]]]]]],";
  nest.pop_back();
  auto config = read_spot_config(spot_with(R"("zz":[)" + nest + "]"));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->board, "Qs Jd 8h 4c 2d");
  // Under a key the spot reads, the same value is built up to the limit.
  auto built = read_spot_config(spot_with(R"("sizes":[)" + nest + "]"));
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().find("the document holds more than 1000000 values"), std::string::npos)
      << built.error();
}

TEST(JsonLimits, EveryKeyASpotReaderUsesIsKept) {
  // A spot with every key, written by the writer, reads the same whether
  // unknown keys are skipped or not.
  SpotConfig c = *read_spot_config(std::string(kRiver) + "}");
  c.sizes[0][1].bet = {50, 75};
  c.sizes[1][2].raise = {100};
  c.river_allin_threshold = 0.3;
  c.abstraction = AbstractionConfig{};
  c.abstraction->texture = Texture::large;
  c.abstraction->turn_exact = true;
  std::string text;
  json::Writer w(text);
  write_json(w, c);
  auto all = json::parse(text);
  auto kept = json::parse(text, spot_config_json_keys());
  ASSERT_TRUE(all && kept);
  SpotConfig a, b;
  ASSERT_TRUE(read(*all, a));
  ASSERT_TRUE(read(*kept, b));
  std::string wa, wb;
  json::Writer ja(wa), jb(wb);
  write_json(ja, a);
  write_json(jb, b);
  EXPECT_EQ(wa, wb);
  EXPECT_EQ(wa, text);
  // The object form of a texture names its variant by key.
  auto variant = read_spot_config(std::string(kRiver) + R"(,"abstraction":{"texture":{"small":null}}})");
  ASSERT_TRUE(variant) << variant.error();
  EXPECT_EQ(variant->abstraction->texture, Texture::small);
}

}  // namespace
}  // namespace plo
