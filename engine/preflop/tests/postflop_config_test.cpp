/*
 * Checks that a PostflopConfig survives the trip from JSON text to struct and back, and that bad
 * input is refused with the right message. Text goes through json::parse and then read; write_json
 * gives one canonical form, so tests compare either text or structs. Reading judges form, while
 * the ranges of sizes and graded levels are left to check_sizes and check_grain. The last test
 * reads a SampledConfig from a full and from a key-filtered document.
 */
#include <gtest/gtest.h>

#include "preflop/buckets.h"
#include "preflop/sampled/config.h"

namespace plo::preflop {
namespace {

// read fills a config that starts as the default, so keys absent from the text keep their
// defaults.
Result<PostflopConfig> read_text(const std::string& text) {
  Result<json::Value> v = json::parse(text);
  if (!v) return fail(v.error());
  PostflopConfig c;
  if (Status st = read(*v, c); !st) return fail(st.error());
  return c;
}

std::string write_text(const PostflopConfig& c) {
  std::string out;
  json::Writer w(out);
  write_json(w, c);
  return out;
}

TEST(PostflopConfig, EmptyObjectIsTheDefault) {
  Result<PostflopConfig> c = read_text("{}");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(*c, PostflopConfig{});
  EXPECT_EQ(write_text(*c),
            R"({"enabled":true,"bet":[100.0],"raise":[100.0],"maxRaises":4,"allinThreshold":0.15,"grain":"fine",)"
            R"("flopTable":null,"multiwayCap":null,"streets":[],"multiway":null})");
  // Each key falls back by itself: giving bet alone leaves raise at its own default of 100, not at
  // the bet sizes.
  EXPECT_EQ(read_text(R"({"bet":[50]})")->raise, std::vector<double>{100.0});
}

TEST(PostflopConfig, GrainForms) {
  struct Case {
    const char* grain;
    const char* written;  // nullptr: refused
  };
  // A variant is taken as a plain name or as a map from the name to null, and written as the name.
  // The graded payload may be an array in the order flop, turn, river, strength, riverStrength, or
  // an object, where the unknown key x is skipped; both are written as the object.
  const Case cases[] = {
      {R"("coarse")", R"("coarse")"},
      {R"({"fine":null})", R"("fine")"},
      {R"("equity")", R"("equity")"},
      {R"({"graded":["perfect","large","small",9,12]})",
       R"({"graded":{"flop":"perfect","turn":"large","river":"small","strength":9,"riverStrength":12}})"},
      {R"({"graded":{"flop":{"small":null},"turn":"none","river":"large","strength":3,"riverStrength":4,"x":1}})",
       R"({"graded":{"flop":"small","turn":"none","river":"large","strength":3,"riverStrength":4}})"},
      {R"("graded")", nullptr},
      {R"("medium")", nullptr},
      {R"({"graded":["perfect","large","small",9]})", nullptr},
      {R"({"graded":["perfect","huge","small",9,12]})", nullptr},
      {R"({"fine":1})", nullptr},
  };
  for (const Case& k : cases) {
    Result<PostflopConfig> c = read_text(std::string(R"({"grain":)") + k.grain + "}");
    if (!k.written) {
      EXPECT_FALSE(c.ok()) << k.grain;
      continue;
    }
    ASSERT_TRUE(c.ok()) << k.grain << ": " << c.error();
    EXPECT_NE(write_text(*c).find(std::string(R"("grain":)") + k.written), std::string::npos) << write_text(*c);
  }
  // With just riverStrength left out, the error has to name that field; the short array above is
  // only required to fail.
  Result<PostflopConfig> missing = read_text(R"({"grain":{"graded":{"flop":"small","turn":"none","river":"none","strength":3}}})");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("missing field `riverStrength`"), std::string::npos) << missing.error();
}

TEST(PostflopConfig, ArrayFormAndRoundTrip) {
  // The array form is positional, in the order the writer uses for keys, with multiwayNoCall as
  // the eleventh and last item. [[[50],[100]]] is one street with bet 50 and raise 100.
  Result<PostflopConfig> c = read_text(R"([false,[33,75],[50],2,0.1,"coarse","t.bin",3,[[[50],[100]]],[[25],[50]],true])");
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_FALSE(c->enabled);
  EXPECT_EQ(c->max_raises, 2);
  EXPECT_EQ(c->flop_table, "t.bin");
  EXPECT_EQ(c->multiway_cap, 3);
  ASSERT_EQ(c->streets.size(), 1u);
  EXPECT_TRUE(c->multiway_no_call);
  const std::string written = write_text(*c);
  // The tail is 22 characters long. The default text has no such key, so the writer must add it
  // when it is true, or the round trip would lose it.
  EXPECT_EQ(written.substr(written.size() - 22), R"("multiwayNoCall":true})");
  Result<PostflopConfig> back = read_text(written);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, *c);
  // Refused in turn: a twelfth array item, a repeated key, a street without its raise list, and
  // 4.0 where an integer is needed. At the top level a missing raise takes the default; in a
  // street it does not.
  EXPECT_FALSE(read_text("[true,[1],[1],1,0.1,\"fine\",null,null,[],null,false,1]").ok());
  EXPECT_FALSE(read_text(R"({"enabled":true,"enabled":false})").ok());
  EXPECT_FALSE(read_text(R"({"streets":[{"bet":[50]}]})").ok());
  EXPECT_FALSE(read_text(R"({"maxRaises":4.0})").ok());
}

TEST(PostflopConfig, SizeCheck) {
  const char* message =
      "Bet and raise sizes after the flop must be above 0% and at most 100% of the pot, at least one of each.";
  struct Case {
    const char* json;
    bool good;
  };
  // The range is open at 0 and closed at 100: 100 passes, 100.5 and 0 fail. The check also reaches
  // into streets and multiway. Bad sizes still read without error, so the refusal comes from
  // check_sizes.
  const Case cases[] = {
      {"{}", true},
      {R"({"bet":[100]})", true},
      {R"({"bet":[100.5]})", false},
      {R"({"raise":[]})", false},
      {R"({"streets":[{"bet":[50],"raise":[]}]})", false},
      {R"({"multiway":{"bet":[0],"raise":[50]}})", false},
      {R"({"multiway":{"bet":[10],"raise":[50]}})", true},
  };
  for (const Case& k : cases) {
    Result<PostflopConfig> c = read_text(k.json);
    ASSERT_TRUE(c.ok()) << k.json;
    Status st = PostflopConfig::check_sizes(*c);
    EXPECT_EQ(st.ok(), k.good) << k.json;
    if (!k.good) {
      EXPECT_EQ(st.error(), message);
    }
  }
}

TEST(Grain, GradedLevelsAreBounded) {
  struct Case {
    int strength, river;
    bool good;
  };
  // Both ends of each range pass and their neighbours 0, 29 and 129 fail. All fit the 8 bits they
  // are cast to, so no bad value wraps into a good one.
  const Case cases[] = {{1, 1, true}, {28, 128, true}, {0, 5, false}, {5, 0, false}, {29, 5, false}, {5, 129, false}};
  for (const Case& k : cases) {
    Grain g;
    g.kind = Grain::Kind::kGraded;
    g.grades.strength = static_cast<std::uint8_t>(k.strength);
    g.grades.river_strength = static_cast<std::uint8_t>(k.river);
    Status st = check_grain(g);
    EXPECT_EQ(st.ok(), k.good) << k.strength << " " << k.river;
    if (!k.good) {
      EXPECT_EQ(st.error(),
                "Graded strength levels go from 1 to 28 on the flop and turn and from 1 to 128 on the river.");
    }
  }
  EXPECT_TRUE(check_grain(Grain{}).ok());
}

}  // namespace
}  // namespace plo::preflop

namespace plo::preflop {
namespace {

// A request is read from a document that builds only the keys some reader
// looks for; an enum written as a map names its variant by a key, and an
// unknown name is one of the skipped keys. Both documents must give the same
// answer: the unknown name listed with the variants where it stands, and a
// map of two keys refused as a map.
TEST(PostflopConfig, EnumMapsAnswerAsTheWholeDocumentDoes) {
  const std::string grains = "expected one of `coarse`, `fine`, `equity`, `graded`";
  const std::string precisions = "expected one of `full`, `halfRegrets`, `half`, `compact`";
  struct Case {
    std::string text;
    std::string message;  // empty: read
  };
  const std::string head = R"({"stack":100,"postflop":{"grain":)";
  const std::string graded = R"({"graded":{"flop":"small","turn":)";
  // head is 33 characters, so an error about the map itself stands at column 33, and the name in
  // {"huge" ends at column 40. With graded added the two are 66 and 73. For precision, a map of
  // two keys is reported at its closing brace, column 50.
  const Case cases[] = {
      {head + R"({"huge":null}}})", "unknown variant `huge`, " + grains + " at line 1 column 40"},
      {head + R"({"huge":[1,{"a":2}]}}})", "unknown variant `huge`, " + grains + " at line 1 column 40"},
      {head + R"({"huge":null,"fine":null}}})", "invalid type: map, expected enum Grain at line 1 column 33"},
      {head + R"({"fine":null,"huge":null}}})", "invalid type: map, expected enum Grain at line 1 column 33"},
      {head + R"({"huge":1,"other":2}}})", "invalid type: map, expected enum Grain at line 1 column 33"},
      {head + R"({"fine":null}}})", ""},
      {head + graded + R"({"huge":null},"river":"none","strength":3,"riverStrength":4}}}})",
       "unknown variant `huge`, expected one of `none`, `small`, `medium`, `large` at line 1 column 73"},
      {head + graded + R"({"huge":null,"large":null},"river":"none","strength":3,"riverStrength":4}}}})",
       "invalid type: map, expected string or map at line 1 column 66"},
      {head + graded + R"({"large":null},"river":"none","strength":3,"riverStrength":4}}}})", ""},
      {R"({"stack":100,"precision":{"huge":null}})", "unknown variant `huge`, " + precisions + " at line 1 column 32"},
      {R"({"stack":100,"precision":{"huge":null,"half":null}})",
       "invalid value: map, expected map with a single key at line 1 column 50"},
      {R"({"stack":100,"precision":{"half":1}})", "invalid type: integer `1`, expected unit variant at line 1 column 34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const bool lean : {false, true}) {
      SCOPED_TRACE(lean ? "lean document" : "whole document");
      Result<json::Value> v = lean ? json::parse(c.text, preflop_config_json_keys()) : json::parse(c.text);
      // Parsing must succeed in both modes: the listed refusals come from read, with positions
      // kept from the parse.
      ASSERT_TRUE(v.ok()) << v.error();
      SampledConfig config;
      const Status st = read(*v, config);
      if (c.message.empty()) {
        EXPECT_TRUE(st) << st.error();
      } else {
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error(), c.message);
      }
    }
  }
}

}  // namespace
}  // namespace plo::preflop
