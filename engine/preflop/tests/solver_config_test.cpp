/*
 * Pins the JSON forms of the solver settings: what is read, what is refused and with which words,
 * and the exact text written. Text goes through json::parse and then the read overload of the
 * record; records come back out either compact, in declaration order with short floats, or through
 * value_json, with sorted keys and floats widened to double. Several tests feed written text back
 * in, so reader and writer have to change together.
 */
#include <gtest/gtest.h>

#include <string>

#include "preflop/multi/config.h"
#include "preflop/sampled/config.h"

namespace plo::preflop {
namespace {

// Parse errors and read errors leave by the same path as plain text, so a test can look for a
// phrase without knowing which stage refused the input.
template <class T>
Result<T> read_text(const std::string& text) {
  Result<json::Value> v = json::parse(text);
  if (!v) return fail(v.error());
  T out{};
  if (Status st = read(*v, out); !st) return fail(st.error());
  return out;
}

template <class T>
std::string compact(const T& record) {
  std::string out;
  json::Writer w(out);
  write_json(w, record);
  return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SampledConfig, StackAloneGivesEveryDefault) {
  Result<SampledConfig> c = read_text<SampledConfig>(R"({"stack":10000})");
  ASSERT_TRUE(c.ok()) << c.error();
  // Comparing with a default record that has the same stack covers the fields not listed one by
  // one below.
  SampledConfig expected;
  expected.tree.stack = 10000;
  EXPECT_EQ(*c, expected);
  EXPECT_EQ(c->postflop, PostflopConfig{});
  EXPECT_EQ(c->boards, 360u);
  EXPECT_EQ(c->deals, 4000u);
  EXPECT_EQ(c->precision, Precision::half);
  EXPECT_TRUE(c->fresh_deals && c->chain_deals);
  EXPECT_FALSE(c->regret_floor || c->negative_discount || c->average_power || c->baseline);
  EXPECT_EQ(c->rake, Rake{});
  EXPECT_EQ(c->seed, 0u);

  // Unset optional fields are written as null rather than left out, and reading null has to give
  // the unset state back for the round trip to hold.
  const std::string text = compact(*c);
  EXPECT_TRUE(contains(text, R"("regretFloor":null,"negativeDiscount":null,"averagePower":null,"baseline":null,)"))
      << text;
  EXPECT_TRUE(contains(text, R"("rake":{"percent":0.0,"cap":0.0},"postflopAverage":false,"seed":0})")) << text;
  EXPECT_EQ(read_text<SampledConfig>(text).value(), *c);
}

TEST(SampledConfig, CompactWriterFollowsDeclarationOrder) {
  SampledConfig c;
  c.tree.stack = 20000;
  c.boards = 12;
  c.deals = 34;
  c.prune = true;
  c.precision = Precision::half_regrets;
  c.regret_floor = 0.5f;
  c.negative_discount = NegativeDiscount{10, 0.1f};
  c.average_power = 2.0f;
  c.baseline = 0.25f;
  c.fresh_deals = false;
  c.rake = Rake{5.0f, 3.0f};
  c.postflop_average = true;
  // The largest 64-bit unsigned value: a detour through double would round it and change the last
  // digits.
  c.seed = 18446744073709551615u;
  const std::string text = compact(c);
  // The nested object is taken from its own writer, so this test fixes its place in the text but
  // not its fields.
  const std::string postflop = compact(c.postflop);
  // Everything from postflop to the closing brace is compared as one string, so a field added,
  // renamed or moved there has to be changed here too.
  EXPECT_EQ(text.substr(text.find(R"("postflop":)")),
            R"("postflop":)" + postflop +
                R"(,"boards":12,"deals":34,"prune":true,"prunePreflop":false,"controlVariate":false,)"
                R"("precision":"halfRegrets","regretFloor":0.5,"negativeDiscount":[10,0.1],"averagePower":2.0,)"
                R"("baseline":0.25,"freshDeals":false,"chainDeals":true,"rake":{"percent":5.0,"cap":3.0},)"
                R"("postflopAverage":true,"seed":18446744073709551615})");
  // rfind with position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(text.rfind(R"({"stack":20000,)", 0), 0u) << text;
  Result<SampledConfig> back = read_text<SampledConfig>(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
}

TEST(SampledConfig, ValueFormSortsKeysAndWidensFloats) {
  SampledConfig c;
  c.tree.stack = 10000;
  // 0.1f is not exactly 0.1; widened to double it prints as 0.10000000149011612, while the compact
  // form prints 0.1.
  c.rake.percent = 0.1f;
  c.regret_floor = 0.1f;
  const std::string text = value_json(c);
  EXPECT_TRUE(contains(text, R"("rake":{"cap":0.0,"percent":0.10000000149011612})")) << text;
  EXPECT_TRUE(contains(text, R"("regretFloor":0.10000000149011612)")) << text;
  // Keys in byte order at every depth (capitals before lower case).
  Result<json::Value> v = json::parse(text);
  ASSERT_TRUE(v.ok());
  // The strict comparison also fails on two equal neighbouring keys.
  const auto sorted = [](const json::Value& o) {
    for (std::size_t i = 1; i < o.members.size(); ++i)
      if (!(o.members[i - 1].key < o.members[i].key)) return false;
    return true;
  };
  EXPECT_TRUE(sorted(*v));
  // Looks into the objects held directly by the top level.
  for (const json::Member& m : v->members)
    if (m.value.kind == json::Kind::object) {
      EXPECT_TRUE(sorted(m.value)) << m.key;
    }
  EXPECT_EQ(text.rfind(R"({"allinThreshold":0.15,"averagePower":null,"baseline":null,"bigBlind":100,)", 0), 0u)
      << text;
  EXPECT_EQ(value_json(Rake{0.1f, 2.0f}), R"({"cap":2.0,"percent":0.10000000149011612})");
  // Compact headers keep the shortest single-precision text.
  EXPECT_TRUE(contains(compact(c), R"("rake":{"percent":0.1,"cap":0.0})"));
}

TEST(SampledConfig, Refusals) {
  struct Case {
    const char* text;
    const char* phrase;
  };
  // Among the edges: 18446744073709551616 is one more than 64 unsigned bits hold, and 1e39 fits a
  // double but not a float, whose limit is about 3.4e38. Floats out of range have to be refused
  // with the field's name, also when they stand inside an array.
  const Case cases[] = {
      {R"({"boards":1})", "missing field `stack`"},
      {R"({"stack":100,"boards":1,"boards":2})", "duplicate field `boards`"},
      {R"([10000])", "struct SampledConfig"},
      {R"({"stack":100,"precision":"Half"})", "unknown variant `Half`, expected one of `full`, `halfRegrets`"},
      {R"({"stack":100,"precision":{"half":1}})", "invalid type"},
      {R"({"stack":100,"negativeDiscount":[10]})", "invalid length 1"},
      {R"({"stack":100,"negativeDiscount":[10,0.5,1]})", "invalid length 3"},
      {R"({"stack":100,"negativeDiscount":[1.5,0.5]})", "invalid type: floating point `1.5`"},
      {R"({"stack":100,"boards":-1})", "invalid value"},
      {R"({"stack":100,"seed":18446744073709551616})", "invalid type"},
      {R"({"stack":100,"rake":{"percent":1,"percent":2}})", "duplicate field `percent`"},
      {R"({"stack":100,"rake":[1,2,3]})", "invalid length 3"},
      {R"({"stack":100,"rake":"none"})", "struct Rake"},
      {R"({"stack":100,"prune":1})", "expected a boolean"},
      {R"({"stack":100,"regretFloor":1e39})", "`regretFloor`"},
      {R"({"stack":100,"rake":{"cap":-1e39}})", "`cap`"},
      {R"({"stack":100,"rake":[1e40]})", "`percent`"},
      {R"({"stack":100,"negativeDiscount":[2,1e39]})", "`negativeDiscount`"},
      {R"({"stack":100,"baseline":"x"})", "invalid type"},
      {R"({"stack":"x"})", "invalid type"},
  };
  for (const Case& k : cases) {
    Result<SampledConfig> c = read_text<SampledConfig>(k.text);
    ASSERT_FALSE(c.ok()) << k.text;
    // The phrase may stand anywhere in the message, so wording around it can change freely.
    EXPECT_TRUE(contains(c.error(), k.phrase)) << k.text << " -> " << c.error();
  }
}

TEST(SampledConfig, AcceptedForms) {
  // A variant may be written as an object with a null payload, and the unknown field x is skipped
  // with its nested value. The one-element rake sets percent to 5 and leaves cap at 0; three
  // elements are refused in the test above.
  Result<SampledConfig> c = read_text<SampledConfig>(
      R"({"stack":100,"players":2,"negativeDiscount":[10,0.5],"rake":[5],"precision":{"compact":null},)"
      R"("regretFloor":null,"averagePower":1.5,"x":{"y":1}})");
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->negative_discount, (NegativeDiscount{10, 0.5f}));
  EXPECT_EQ(c->rake, (Rake{5, 0}));
  EXPECT_EQ(c->precision, Precision::compact);
  EXPECT_FALSE(c->regret_floor);
  EXPECT_EQ(c->average_power, 1.5f);
  EXPECT_EQ(read_text<SampledConfig>(R"({"stack":1,"rake":{}})")->rake, Rake{});
  EXPECT_EQ(read_text<SampledConfig>(R"({"stack":1,"rake":{"cap":2,"z":1}})")->rake, (Rake{0, 2}));
  EXPECT_FALSE(read_text<SampledConfig>(R"({"stack":1,"negativeDiscount":null})")->negative_discount);
  // Within the f32 range is kept as rounded.
  EXPECT_EQ(read_text<SampledConfig>(R"({"stack":1,"baseline":3e38})")->baseline, 3e38f);
}

TEST(Precision, NamesAndWidths) {
  // The order matters: the index of each name is also the expected enum value, so reordering the
  // enum breaks this test.
  const char* names[] = {"full", "halfRegrets", "half", "compact"};
  // halfRegrets narrows the regrets and keeps sums at 4, whereas half and compact have equal
  // widths and differ by name and value alone.
  const int regrets[] = {4, 2, 2, 2};
  const int sums[] = {4, 4, 2, 2};
  for (int i = 0; i < 4; ++i) {
    const Precision p = read_text<Precision>(std::string("\"") + names[i] + "\"").value();
    EXPECT_EQ(static_cast<int>(p), i);
    EXPECT_EQ(precision_name(p), names[i]);
    EXPECT_EQ(regret_width(p), regrets[i]);
    EXPECT_EQ(sum_width(p), sums[i]);
  }
}

// Unlike rake, this record has no optional parts: the object form needs its three fields and the
// array form exactly three elements. Unknown fields in the object are still skipped.
TEST(Settling, Forms) {
  const Settling s{0.01, 33, 22};
  EXPECT_EQ(read_text<Settling>(R"({"change":0.01,"iteration":33,"since":22,"x":0})").value(), s);
  EXPECT_EQ(read_text<Settling>(R"([0.01,33,22])").value(), s);
  Result<Settling> missing = read_text<Settling>(R"({"change":0.01,"iteration":33})");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(contains(missing.error(), "missing field `since`")) << missing.error();
  EXPECT_FALSE(read_text<Settling>(R"([0.01,33])").ok());
  EXPECT_FALSE(read_text<Settling>(R"([0.01,33,22,1])").ok());
  EXPECT_TRUE(contains(read_text<Settling>("true").error(), "struct Settling"));
  // 1e400 is beyond the range of a double.
  EXPECT_FALSE(read_text<Settling>(R"([1e400,33,22])").ok());
  // The read itself succeeds, since value() is taken first; it is the optional inside that is
  // empty.
  EXPECT_FALSE(read_text<std::optional<Settling>>("null").value());
  EXPECT_EQ(compact(std::optional<Settling>(s)), R"({"change":0.01,"iteration":33,"since":22})");
  EXPECT_EQ(compact(std::optional<Settling>()), "null");
  // Same text as the compact form, because the keys are already in byte order and 0.01 needs no
  // widening from float.
  EXPECT_EQ(value_json(std::optional<Settling>(s)), R"({"change":0.01,"iteration":33,"since":22})");
}

TEST(MultiConfig, ReadsAndWrites) {
  // A stack is enough for SampledConfig, but here the number of players has no default.
  Result<multi::MultiConfig> none = read_text<multi::MultiConfig>(R"({"stack":10000})");
  ASSERT_FALSE(none.ok());
  EXPECT_TRUE(contains(none.error(), "missing field `players`")) << none.error();
  EXPECT_TRUE(contains(read_text<multi::MultiConfig>("7").error(), "struct MultiConfig"));

  Result<multi::MultiConfig> c = read_text<multi::MultiConfig>(R"({"stack":10000,"players":4})");
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->players, 4);
  // The default differs from SampledConfig, which starts with 360 boards.
  EXPECT_EQ(c->boards, 0u);
  EXPECT_EQ(c->deals, 4000u);
  EXPECT_FALSE(c->open_limp);
  EXPECT_TRUE(c->chain_deals);
  EXPECT_EQ(c->precision, Precision::half);

  // Starts from the record just read and changes fields away from their defaults, so a field lost
  // in writing or reading shows up in the round trip below.
  multi::MultiConfig m = *c;
  m.open_limp = true;
  m.rake = Rake{0.1f, 1};
  m.precision = Precision::compact;
  std::string text;
  json::Writer w(text);
  write_json(w, m);
  EXPECT_EQ(text.rfind(R"({"players":4,"stack":10000,)", 0), 0u) << text;
  EXPECT_TRUE(contains(text, R"("openLimp":true,"rake":{"percent":0.1,"cap":1.0},"postflop":{)")) << text;
  EXPECT_TRUE(contains(text, R"(,"boards":0,"deals":4000,"precision":"compact","chainDeals":true,"seed":0})"))
      << text;
  EXPECT_EQ(read_text<multi::MultiConfig>(text).value(), m);
  EXPECT_TRUE(contains(multi::value_json(m), R"("percent":0.10000000149011612)"));
  EXPECT_FALSE(read_text<multi::MultiConfig>(R"({"stack":1,"players":300})").ok());
}

}  // namespace
}  // namespace plo::preflop
