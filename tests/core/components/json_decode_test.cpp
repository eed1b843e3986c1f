/*
 * Holds three ways of reading JSON text to nlohmann's general parser and to one another:
 * parse_outside_json, parse_nested_json and a walk with JsonTextCursor. Fixed tables, random texts
 * and damaged copies of them go through expect_as_general_parser, which wants the same tree or the
 * same message, and expect_walk_within_parse, which wants the walk to accept nothing the one-pass
 * parse refuses. Nesting is tried at the limit and one past it, for the shared max_nesting and for
 * a caller's own limit. The random generators have fixed seeds, so a rerun meets the same texts.
 */
#include "quillmere/core/components/json_decode.hpp"

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace json_decode = quillmere::core::json_decode;

// With inner left out the innermost array is empty, so depth is exactly the nesting of the result:
// nested(2) is [[]] and nested(2, "1") is [[1]].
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
  // The mixed case opens 300 arrays and 300 objects, 600 levels by count, but its second '{'
  // stands where a key is due, so a one-pass parse meets that fault first. In the escaped quote
  // case the string runs on past \" and its 1000 braces are mere content.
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
      // Compares two truths: a deep text must give the nesting message, and a malformed_first text
      // must give some other one.
      EXPECT_EQ(in_one_pass.error() == "recursion limit exceeded", !c.malformed_first) << in_one_pass.error();
    } else {
      ASSERT_TRUE(in_one_pass) << c.name;
      EXPECT_EQ(*in_one_pass, nlohmann::json::parse(c.text)) << c.name;
    }
  }
}

TEST(OutsideJson, OnePassParseBuildsTheSameTreeAndNamesTheSameFaults) {
  // In the last text each sibling peaks at 1 + (max_nesting - 1) levels; a count that never fell
  // would reach 2 * max_nesting - 1 and refuse it.
  const std::string texts[] = {
      R"({"a": [1, -2, 3.5, "x", null, true, {"b": {}}], "c": 18446744073709551615})",
      "[]",
      "\"\\u00e9\"",
      // Closing containers brings the count down again: many siblings at the limit stay acceptable.
      "[" + nested(json_decode::max_nesting - 1) + "," + nested(json_decode::max_nesting - 1) + "]",
  };
  for (const auto& text : texts) {
    const auto parsed = json_decode::parse_nested_json(text);
    // Streamed operands are evaluated only when the assertion fails, so error() is not read on a
    // result that holds a value.
    ASSERT_TRUE(parsed) << text.substr(0, 40) << ": " << parsed.error();
    EXPECT_EQ(*parsed, nlohmann::json::parse(text)) << text.substr(0, 40);
  }
  // These texts are shallow, so the two-pass route gets past its nesting count and both routes
  // must word the syntax fault alike.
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
  // value is const, so [] cannot insert a missing key here; it requires "a" to be present.
  EXPECT_EQ((*value)["a"][1], 2);
  const auto broken = json_decode::parse_outside_json(R"({"a": )");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
  // A second value after the first is a fault of the whole text, not a rest to be ignored.
  EXPECT_FALSE(json_decode::parse_outside_json("[1] [2]"));
}

// A caller's tighter limit counts the same way, strings and closed siblings included, and refuses the rest
// just as the shared limit does.
TEST(OutsideJson, TighterLimitIsCountedTheSameWay) {
  constexpr std::size_t limit = 128;
  // Depths against 128: the siblings each peak at 1 + 127 = 128, while the object inside 128
  // arrays makes level 129 and is refused.
  const NestingCase cases[] = {
      {"at the limit", nested(limit, "1"), false},
      {"one past the limit", nested(limit + 1, "1"), true},
      {"siblings at the limit", "[" + nested(limit - 1) + "," + nested(limit - 1) + "]", false},
      {"brackets inside strings do not count", "[\"" + std::string(limit * 2, '{') + "\"]", false},
      {"objects and arrays alike", std::string(limit, '[') + "{}" + std::string(limit, ']'), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_decode::text_nesting_fault(c.text, limit).has_value(), c.too_deep) << c.name;
    // The deepest text here has 129 levels and must pass the shared limit, so a refusal below can
    // come only from the caller's limit.
    EXPECT_FALSE(json_decode::text_nesting_fault(c.text).has_value()) << c.name;
    const auto parsed = json_decode::parse_outside_json(c.text, limit);
    if (c.too_deep) {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_EQ(parsed.error(), "recursion limit exceeded") << c.name;
    } else {
      ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
      EXPECT_EQ(*parsed, nlohmann::json::parse(c.text)) << c.name;
    }
  }
  const auto broken = json_decode::parse_outside_json("[1] [2]", limit);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), json_decode::parse_outside_json("[1] [2]").error());
}

}  // namespace

namespace {

// The same tree down to each number's kind (1, 1u and 1.0 compare equal as values).
bool same_tree(const nlohmann::json& a, const nlohmann::json& b) {
  // type() tells signed, unsigned and float numbers apart where == does not; past this line both
  // sides are of one kind.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // Equal sizes let the loop below watch the left iterator alone, since the right one cannot
    // reach its end sooner.
    if (a.size() != b.size()) return false;
    // nlohmann's default object is sorted by key, so equal objects pair up member by member
    // whatever order their texts had.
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
  // -0.0 == 0.0 holds, so without the sign bit a lost minus would go unnoticed.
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
    // The base class takes in more than parse errors: 1e309 is past the range of a double and is
    // thrown as out_of_range, and that message must match too.
    fault = error.what();
  }
  if (fault.empty()) {
    // A fatal assertion returns from this helper only; a caller's loop goes on to its next text
    // unless it checks for failures itself.
    ASSERT_TRUE(one_pass) << text << ": " << one_pass.error();
    EXPECT_TRUE(same_tree(*one_pass, general)) << text << "\n" << one_pass->dump() << "\n" << general.dump();
  } else {
    ASSERT_FALSE(one_pass) << text << " gave " << one_pass->dump();
    EXPECT_EQ(one_pass.error(), fault) << text;
  }
}

// Elements gather per depth before their array is made: arrays inside elements keep the outer array's
// elements, an array longer than what a buffer keeps comes out whole, and a text refused half-way through an
// array leaves nothing behind in the next parse.
TEST(OutsideJson, OnePassParseKeepsEveryElementOfNestedAndLongArrays) {
  std::string long_array = "[";
  for (int i = 0; i < 10'000; ++i) long_array += (i > 0 ? "," : "") + std::to_string(i);
  long_array += "]";
  struct Case {
    const char* name;
    std::string text;
  };
  // The last two cases must stay neighbours in this order: [1,2,[3 breaks off with 1 and 2
  // gathered at one depth and 3 at the next, the very depths the following text fills again.
  const Case cases[] = {
      {"pairs in a list", "[[1,2],[3,4],[5,6]]"},
      {"arrays inside elements of arrays", R"([[1,[2,[3,4],5],6],{"a":[7,[8]],"b":[]},[[]],9])"},
      {"a long array", long_array},
      {"a long array inside a short one", "[1," + long_array + ",2]"},
      {"a short array after a refused one", "[1,2,[3"},
      {"the same short array again", "[[1,2],[3]]"},
  };
  for (const auto& c : cases) {
    const auto parsed = json_decode::parse_nested_json(c.text);
    // accept answers without throwing, so the general parser itself decides which cases are
    // refusals and the table needs no column for it.
    if (!nlohmann::json::accept(c.text)) {
      EXPECT_FALSE(parsed) << c.name;
      continue;
    }
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(*parsed, nlohmann::json::parse(c.text)) << c.name;
  }
}

TEST(OutsideJson, OnePassParseAgreesWithTheGeneralParserOnEveryKindOfText) {
  // The integers straddle the edges of 64 bits: from 2^64 = 18446744073709551616 up, and below
  // -2^63, the general parser turns to a double. Two strings are given their length, 10 and 4,
  // because a literal alone would end at its embedded zero byte.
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
      // members in key order, out of it, and a key repeated after a later one
      R"({"a":1,"b":2,"c":3})", R"({"c":1,"b":2,"a":3})", R"({"b":1,"a":2,"b":3,"c":4,"a":5})",
  };
  for (const auto& text : texts) expect_as_general_parser(text);
}

// Decimals around the edges of the exact short path (digits near 2^53, powers of ten near 10^±22, leading
// and trailing zeros, negative zero) and random ones: each reads to the general parser's double, bit for bit.
TEST(OutsideJson, OnePassParseReadsDecimalsAsTheGeneralParser) {
  // 2^53 is 9007199254740992 and 10^22 is the largest power of ten a double holds exactly, so 1e22
  // and 1e23 lie on either side of what one exact multiplication can settle.
  std::vector<std::string> texts = {
      "9007199254740991.5", "9007199254740992.5", "900719925474099.1", "1.7976931348623157e308", "4.9e-324",
      "1e22", "1e23", "1e-22", "1e-23", "123.456e20", "123.456e-20", "0.000000000000000000000001", "1.000000000000000000",
      "-0.0e5", "0e-30", "3.14159265358979", "2.718281828459045", "0.1e1", "100e-2", "-7.5E+1", "1.5e0400",
  };
  std::mt19937 random(20261219);
  // Up to 18 digits passes the 16 of 2^53, and exponents to 26 either way pass 10^22, so the
  // random texts fall on both sides of the exact range.
  std::uniform_int_distribution<int> digit_count(1, 18);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-26, 26);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const int digits = digit_count(random);
    // The point goes in front of digit number point, so a digit follows it: 427 becomes 0.427 for
    // point 0 and 4.27 for point 1. A leading zero, as in 04.2, breaks the grammar, and then the
    // messages are compared.
    const int point = static_cast<int>(random() % static_cast<unsigned>(digits));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += d == 0 ? "0." : ".";
      text += static_cast<char>('0' + digit(random));
    }
    if (text.back() == '.') text += '0';
    if (random() % 2 == 0) text += "e" + std::to_string(exponent(random));
    texts.push_back(std::move(text));
  }
  for (const auto& text : texts) expect_as_general_parser(text);
}

// Random values written out, and bytes of them changed at random: whatever comes out, both parsers agree.
TEST(OutsideJson, OnePassParseAgreesWithTheGeneralParserOnRandomTexts) {
  std::mt19937 random(20261216);
  const std::string pieces[] = {"0", "-1", "1.5e3", "18446744073709551616", "\"a\"", "\"\\u00e9\"", "\"\\ud83d\\ude00\"",
                                "\"\xC3\xA9\"", "true", "null", "[]", "{}"};
  // A lambda cannot name itself, so it is handed to itself as self.
  auto random_value = [&](auto& self, int depth) -> std::string {
    // From depth 5 on the remainder is by 1 and so is 0: only a ready-made piece comes back, which
    // ends the recursion.
    const int kind = static_cast<int>(random() % (depth > 4 ? 1 : 3));
    if (kind == 0) return pieces[random() % std::size(pieces)];
    std::string out = kind == 1 ? "[" : "{";
    const int count = static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += random() % 5 == 0 ? " , " : ",";
      // Three possible keys for up to three members make repeated and unsorted keys common.
      if (kind == 2) out += "\"k" + std::to_string(random() % 3) + "\":";
      out += self(self, depth + 1);
    }
    return out + (kind == 1 ? "]" : "}");
  };
  const char noise[] = {'"', '\\', '[', ']', '{', '}', ',', ':', ' ', '-', '.', 'e', '0', 'u', '\x01', '\xC3', '\xA9', '\xFF'};
  for (int round = 0; round < 3000; ++round) {
    std::string text = random_value(random_value, 0);
    // Even rounds stay well formed and test the trees; odd rounds take one to three edits and
    // mostly test the messages.
    if (round % 2 == 1 && !text.empty()) {
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = random() % text.size();
        switch (random() % 3) {
          case 0: text[at] = noise[random() % std::size(noise)]; break;
          case 1: text.erase(at, 1); break;
          default: text.insert(at, 1, noise[random() % std::size(noise)]); break;
        }
        // An erase can leave nothing, as with the text 0, and the next turn would then take a
        // remainder by zero.
        if (text.empty()) break;
      }
    }
    expect_as_general_parser(text);
    // Stops at the first failing round, so one disagreement is not reported over and over.
    if (HasFatalFailure() || HasFailure()) return;
  }
}

}  // namespace

namespace {

// The tree a cursor walk builds: every container entered through the cursor down to `levels` deep, the
// values below read whole. False when the cursor refuses the text.
bool walk(json_decode::JsonTextCursor& cursor, nlohmann::json& out, int levels) {
  // levels falls by one per container entered: at 1 the outermost is walked and its children are
  // read whole, at 0 the entire text goes to read_value.
  if (levels > 0 && cursor.next_is('{')) {
    if (!cursor.enter_object()) return false;
    out = nlohmann::json::object();
    std::string key;
    // more lives across the turns and is updated by next_member: a false return is a refusal, a
    // false more is the end of the object.
    for (bool more = true;;) {
      if (!cursor.next_member(more, key)) return false;
      if (!more) return true;
      nlohmann::json value;
      // The nested walk has a key of its own, so this key still names the member when the value
      // comes back.
      if (!walk(cursor, value, levels - 1)) return false;
      out[key] = std::move(value);  // a repeated key takes the later value, as in the tree
    }
  }
  if (levels > 0 && cursor.next_is('[')) {
    if (!cursor.enter_array()) return false;
    out = nlohmann::json::array();
    for (bool more = true;;) {
      if (!cursor.next_element(more)) return false;
      if (!more) return true;
      // emplace_back returns the new element, which the nested walk fills in place; out gains no
      // other element meanwhile, so the reference stays valid.
      if (!walk(cursor, out.emplace_back(), levels - 1)) return false;
    }
  }
  return cursor.read_value(out);
}

std::optional<nlohmann::json> walked(const std::string& text, int levels) {
  json_decode::JsonTextCursor cursor(text);
  nlohmann::json out;
  // Reading one value is not enough: without finished, [1] [2] would pass as [1].
  if (!walk(cursor, out, levels) || !cursor.finished()) return std::nullopt;
  return out;
}

// Whatever a cursor walk accepts, parse_nested_json accepts as the same tree: a caller that gives up on
// the cursor's refusal and parses the whole text loses no text and gains none.
void expect_walk_within_parse(const std::string& text) {
  const auto parsed = json_decode::parse_nested_json(text);
  // 1000 exceeds any accepted depth, since 600 levels must already be refused, so there the cursor
  // enters every container itself.
  for (const int levels : {0, 1, 2, 1000}) {
    const auto tree = walked(text, levels);
    // The promise runs one way: a walk may refuse what the parse accepts.
    if (!tree) continue;
    ASSERT_TRUE(parsed) << text << " walked " << levels << " deep, refused by the parse: " << parsed.error();
    EXPECT_TRUE(same_tree(*tree, *parsed)) << text << "\n" << tree->dump() << "\n" << parsed->dump();
  }
}

TEST(JsonTextCursor, WalksWellFormedTextsToTheParsedTree) {
  const std::string texts[] = {
      R"({"entities": [{"id": 1, "components": [{"type": "a"}, 2, "x"]}], "other": {"b": [true, null]}})",
      " \n{ \"a\" : [ 1 , 2 ] , \"a\" : { } } \t", "[]", "{}", "[[],{}]", R"("\u00e9")", "5",
      R"({"k\u0065y": 1})",
      "[" + nested(json_decode::max_nesting - 1) + "]",
  };
  for (const auto& text : texts) {
    for (const int levels : {0, 1, 2, 1000}) {
      const auto tree = walked(text, levels);
      ASSERT_TRUE(tree) << text << " walked " << levels << " deep";
      EXPECT_TRUE(same_tree(*tree, nlohmann::json::parse(text))) << text;
    }
  }
}

TEST(JsonTextCursor, RefusesFaultsAndNestingPastTheLimitAtEveryLevel) {
  // The general parser skips a leading byte order mark, but the cursor must refuse it. The last
  // three texts all nest max_nesting + 1 deep, the object one as 1 + 1 + (max_nesting - 1).
  const std::string texts[] = {
      "{,}", R"({"a":1,})", R"({"a" 1})", R"({"a":1 "b":2})", "[1,]", "[,1]", "[1 2]", R"({"a":1} x)", "[1] [2]",
      R"({"a":)", "[", "{", "", R"({1:2})", "\xEF\xBB\xBF{}",
      // Containers entered by the cursor count towards the depth of what is read inside them.
      nested(json_decode::max_nesting + 1), "[" + nested(json_decode::max_nesting) + "]",
      R"({"a":[)" + nested(json_decode::max_nesting - 1) + "]}",
  };
  for (const auto& text : texts) {
    for (const int levels : {0, 1, 2, 1000}) {
      EXPECT_FALSE(walked(text, levels)) << text.substr(0, 40) << " walked " << levels << " deep";
    }
  }
}

TEST(JsonTextCursor, AcceptsNothingTheParseRefusesOnRandomTexts) {
  std::mt19937 random(20261217);
  // A piece added here must be one the cursor reads itself, because the unchanged rounds assert
  // that the walk succeeds.
  const std::string pieces[] = {"0", "-1", "1.5e3", "\"a\"", "\"\\u00e9\"", "true", "null", "[]", "{}"};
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
  const char noise[] = {'"', '\\', '[', ']', '{', '}', ',', ':', ' ', '-', '.', 'e', '0', '\x01', '\xFF'};
  for (int round = 0; round < 3000; ++round) {
    std::string text = random_value(random_value, 0);
    if (round % 2 == 0) {
      // Unchanged, the text is well formed and built of what the direct reader takes: the walk reads it.
      for (const int levels : {0, 1, 1000}) ASSERT_TRUE(walked(text, levels)) << text;
    } else {
      // One byte is overwritten and none removed, so the text keeps its length and cannot become
      // empty.
      const std::size_t at = random() % text.size();
      text[at] = noise[random() % std::size(noise)];
    }
    expect_walk_within_parse(text);
    if (HasFatalFailure() || HasFailure()) return;
  }
}

}  // namespace
