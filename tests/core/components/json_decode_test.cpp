#include "quillmere/core/components/json_decode.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace json_decode = quillmere::core::json_decode;

std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

struct NestingCase {
  const char* name;
  std::string text;
  bool too_deep;
  // A syntax fault before the limit is reached: a one-pass parse names that fault instead.
  bool malformed_first = false;
};

TEST(OutsideJson, NestingIsCountedOnTheTextBeforeParsing) {
  const NestingCase cases[] = {
      {"at the limit", nested(json_decode::max_nesting), false},
      {"one past the limit", nested(json_decode::max_nesting + 1), true},
      {"objects and arrays alike", std::string(300, '[') + std::string(300, '{') + "}", true, true},
      {"brackets inside strings do not count", "[\"" + std::string(1000, '[') + "\"]", false},
      {"an escaped quote does not end the string", R"(["\")" + std::string(1000, '{') + "\"]", false},
      {"a hundred thousand deep", nested(100'000), true},
      {"unclosed", std::string(100'000, '['), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_decode::text_nesting_fault(c.text).has_value(), c.too_deep) << c.name;
    const auto parsed = json_decode::parse_outside_json(c.text);
    const auto in_one_pass = json_decode::parse_nested_json(c.text);
    if (c.too_deep) {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_EQ(parsed.error(), "recursion limit exceeded") << c.name;
      ASSERT_FALSE(in_one_pass) << c.name;
      EXPECT_EQ(in_one_pass.error() == "recursion limit exceeded", !c.malformed_first) << in_one_pass.error();
    } else {
      ASSERT_TRUE(in_one_pass) << c.name;
      EXPECT_EQ(*in_one_pass, nlohmann::json::parse(c.text)) << c.name;
    }
  }
}

TEST(OutsideJson, OnePassParseBuildsTheSameTreeAndNamesTheSameFaults) {
  const std::string texts[] = {
      R"({"a": [1, -2, 3.5, "x", null, true, {"b": {}}], "c": 18446744073709551615})",
      "[]",
      "\"\\u00e9\"",
      // Closing containers brings the count down again: many siblings at the limit stay acceptable.
      "[" + nested(json_decode::max_nesting - 1) + "," + nested(json_decode::max_nesting - 1) + "]",
  };
  for (const auto& text : texts) {
    const auto parsed = json_decode::parse_nested_json(text);
    ASSERT_TRUE(parsed) << text.substr(0, 40) << ": " << parsed.error();
    EXPECT_EQ(*parsed, nlohmann::json::parse(text)) << text.substr(0, 40);
  }
  for (const std::string broken : {R"({"a": )", "[1] [2]", "", "{\"a\" 1}", "[1,]"}) {
    const auto one_pass = json_decode::parse_nested_json(broken);
    const auto two_pass = json_decode::parse_outside_json(broken);
    ASSERT_FALSE(one_pass) << broken;
    ASSERT_FALSE(two_pass) << broken;
    EXPECT_EQ(one_pass.error(), two_pass.error()) << broken;
    EXPECT_NE(one_pass.error().find("parse error"), std::string::npos) << one_pass.error();
  }
}

TEST(OutsideJson, ParsesOneValueOrNamesTheFault) {
  const auto value = json_decode::parse_outside_json(R"({"a": [1, 2]})");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["a"][1], 2);
  const auto broken = json_decode::parse_outside_json(R"({"a": )");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
  EXPECT_FALSE(json_decode::parse_outside_json("[1] [2]"));
}

}  // namespace
