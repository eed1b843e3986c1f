#include "quillmere/core/components/json_decode.hpp"

#include <cmath>
#include <random>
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

namespace {

// The same tree down to each number's kind (1, 1u and 1.0 compare equal as values).
bool same_tree(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
      if (left.key() != right.key() || !same_tree(left.value(), right.value())) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_tree(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_number_float()) return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
  return a == b;
}

// The one-pass parse against the general parser: the same tree, or the same message.
void expect_as_general_parser(const std::string& text) {
  const auto one_pass = json_decode::parse_nested_json(text);
  nlohmann::json general;
  std::string fault;
  try {
    general = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    fault = error.what();
  }
  if (fault.empty()) {
    ASSERT_TRUE(one_pass) << text << ": " << one_pass.error();
    EXPECT_TRUE(same_tree(*one_pass, general)) << text << "\n" << one_pass->dump() << "\n" << general.dump();
  } else {
    ASSERT_FALSE(one_pass) << text << " gave " << one_pass->dump();
    EXPECT_EQ(one_pass.error(), fault) << text;
  }
}

TEST(OutsideJson, OnePassParseAgreesWithTheGeneralParserOnEveryKindOfText) {
  const std::string texts[] = {
      // numbers: kinds, range edges, grammar
      "0", "-0", "-0.0", "1", "-1", "1.5", "1e3", "1E+3", "1e-3", "-1.25e-2", "0.1", "123456789012345678901234567890",
      "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
      "18446744073709551615", "18446744073709551616", "1e308", "1e309", "-1e309", "1e-400", "5e-324", "2.2250738585072014e-308",
      "0.30000000000000004", "01", "-", "-a", "1.", ".5", "1e", "1e+", "+1", "0x10", "1.5.2", "Infinity", "NaN",
      // literals and space
      "true", "false", "null", " \t\r\n null \n", "nul", "truex", "[true false]", "\v1", "\xEF\xBB\xBF[1]", "\xEF\xBB[1]",
      // strings: escapes, surrogates, UTF-8, control characters
      R"("")", R"("a\"b\\c\/d\be\ff\ng\rh\ti")", R"("\u0000")", R"("\u00e9\u00C9")", R"("\ud83d\ude00")",
      R"("\ud83d")", R"("\ud83dx")", R"("\ude00")", R"("\ud83d\u0041")", R"("\u12")", R"("\u12g4")", R"("\x")", "\"a",
      "\"\xC3\xA9\"", "\"\xE2\x82\xAC\"", "\"\xF0\x9F\x98\x80\"", "\"\xF4\x8F\xBF\xBF\"", "\"\x7F\"", "\"\xC0\xAF\"",
      "\"\xC3\"", "\"\xE0\x80\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\x80\"",
      "\"\xFF\"", "\"a\x01b\"", "\"tab\there\"", std::string("\"nul\0byte\"", 10), std::string("[1]\0", 4),
      // containers
      "[]", "{}", "[[],{}]", R"({"a":1,"a":2})", R"({"b":1,"a":{"c":[1,2,{"d":null}]}})", R"({"a":1,})", R"({"a" 1})",
      R"({1:2})", R"({"a":})", "[1,]", "[,1]", "[1 2]", "[", "]", "{", R"({"a":1)", "[1] [2]", "", " ",
      R"({"long key with spaces and \"quotes\"": ["\u20ac", -0, 1.0, 2]})",
  };
  for (const auto& text : texts) expect_as_general_parser(text);
}

// Random values written out, and bytes of them changed at random: whatever comes out, both parsers agree.
TEST(OutsideJson, OnePassParseAgreesWithTheGeneralParserOnRandomTexts) {
  std::mt19937 random(20261216);
  const std::string pieces[] = {"0", "-1", "1.5e3", "18446744073709551616", "\"a\"", "\"\\u00e9\"", "\"\\ud83d\\ude00\"",
                                "\"\xC3\xA9\"", "true", "null", "[]", "{}"};
  auto random_value = [&](auto& self, int depth) -> std::string {
    const int kind = static_cast<int>(random() % (depth > 4 ? 1 : 3));
    if (kind == 0) return pieces[random() % std::size(pieces)];
    std::string out = kind == 1 ? "[" : "{";
    const int count = static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += random() % 5 == 0 ? " , " : ",";
      if (kind == 2) out += "\"k" + std::to_string(random() % 3) + "\":";
      out += self(self, depth + 1);
    }
    return out + (kind == 1 ? "]" : "}");
  };
  const char noise[] = {'"', '\\', '[', ']', '{', '}', ',', ':', ' ', '-', '.', 'e', '0', 'u', '\x01', '\xC3', '\xA9', '\xFF'};
  for (int round = 0; round < 3000; ++round) {
    std::string text = random_value(random_value, 0);
    if (round % 2 == 1 && !text.empty()) {
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = random() % text.size();
        switch (random() % 3) {
          case 0: text[at] = noise[random() % std::size(noise)]; break;
          case 1: text.erase(at, 1); break;
          default: text.insert(at, 1, noise[random() % std::size(noise)]); break;
        }
        if (text.empty()) break;
      }
    }
    expect_as_general_parser(text);
    if (HasFatalFailure() || HasFailure()) return;
  }
}

}  // namespace
