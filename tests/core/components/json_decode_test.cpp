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
};

TEST(OutsideJson, NestingIsCountedOnTheTextBeforeParsing) {
  const NestingCase cases[] = {
      {"at the limit", nested(json_decode::max_nesting), false},
      {"one past the limit", nested(json_decode::max_nesting + 1), true},
      {"objects and arrays alike", std::string(300, '[') + std::string(300, '{') + "}", true},
      {"brackets inside strings do not count", "[\"" + std::string(1000, '[') + "\"]", false},
      {"an escaped quote does not end the string", R"(["\")" + std::string(1000, '{') + "\"]", false},
      {"a hundred thousand deep", nested(100'000), true},
      {"unclosed", std::string(100'000, '['), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_decode::text_nesting_fault(c.text).has_value(), c.too_deep) << c.name;
    const auto parsed = json_decode::parse_outside_json(c.text);
    if (c.too_deep) {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_EQ(parsed.error(), "recursion limit exceeded") << c.name;
    }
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
