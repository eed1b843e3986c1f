/*
 * Checks the tree that the typed JSON parser builds and the wording of its errors. Parsing gives
 * either a root node or an error text; nodes keep their members in order, the kind of each number
 * and the marks where values end. A Document joins the source text with its tree so that such a
 * mark can be turned into a line and column.
 */
#include "quillmere/core/json/typed_json.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/components/json_decode.hpp"

namespace {

using quillmere::core::typed_json::describe;
using quillmere::core::typed_json::Document;
using quillmere::core::typed_json::Node;
using quillmere::core::typed_json::parse;
using testing::StartsWith;

TEST(TypedJsonTree, KeepsRepeatedKeysInDocumentOrder) {
  // Members are reached by index here, since a lookup by key could not tell the two "a" entries
  // apart.
  const auto root = parse(R"({"a": 1, "b": [], "a": "two"})");
  ASSERT_TRUE(root) << root.error();
  ASSERT_EQ(root->members.size(), 3u);
  EXPECT_EQ(root->members[0].key, "a");
  EXPECT_EQ(root->members[1].key, "b");
  EXPECT_EQ(root->members[2].key, "a");
  EXPECT_EQ(root->members[2].value.string, "two");
}

TEST(TypedJsonTree, NumbersKeepTheKindTheyAreWrittenIn) {
  // The spelling decides the kind: 5.0 and 5e0 are whole values yet count as floats. The last
  // number is 2 to the power 64, one more than an unsigned 64-bit integer holds.
  const auto root = parse("[5, -5, 5.0, 5e0, 18446744073709551616]");
  ASSERT_TRUE(root) << root.error();
  ASSERT_EQ(root->items.size(), 5u);
  EXPECT_EQ(root->items[0].kind, Node::Kind::Unsigned);
  EXPECT_EQ(root->items[1].kind, Node::Kind::Integer);
  EXPECT_EQ(root->items[2].kind, Node::Kind::Float);
  EXPECT_EQ(root->items[3].kind, Node::Kind::Float);
  EXPECT_EQ(root->items[4].kind, Node::Kind::Float) << "beyond 64 bits";
}

TEST(TypedJsonTree, PositionsNameTheLineAndColumnWhereAValueEnds) {
  const std::string text = "{\n  \"k\": [1, 22]\n}";
  auto root = parse(text);
  ASSERT_TRUE(root) << root.error();
  const Document document{text, std::move(*root)};
  const Node& list = document.root.members[0].value;
  EXPECT_EQ(document.at(list.end), " at line 2, column 14");
  EXPECT_EQ(document.at(list.items[1].end), " at line 2, column 13");
  EXPECT_EQ(document.at(document.root.members[0].key_end), " at line 2, column 5");
}

TEST(TypedJsonTree, RefusesTrailingTextAndDeepNesting) {
  EXPECT_THAT(parse("{} {}").error(), StartsWith("trailing characters at line 1"));
  EXPECT_THAT(parse("[1,]").error(), testing::HasSubstr(" at line 1, column "));
  // The limit is inclusive: max_nesting open arrays parse, one more does not. The brackets are
  // balanced, so depth is the sole reason for the refusal.
  const std::string deep(quillmere::core::json_decode::max_nesting + 1, '[');
  EXPECT_THAT(parse(deep + std::string(deep.size(), ']')).error(), StartsWith("recursion limit exceeded at line 1"));
  const std::string deepest(quillmere::core::json_decode::max_nesting, '[');
  EXPECT_TRUE(parse(deepest + std::string(deepest.size(), ']')));
}

TEST(TypedJsonTree, DescribesValuesInTheWordsOfTheCoreMessages) {
  const auto root = parse(R"([null, true, 7, -7, 1.0, 0.5, "a\"b", [], {}])");
  ASSERT_TRUE(root) << root.error();
  const std::vector<std::string> expected = {"null",           "boolean `true`",      "integer `7`",
                                             "integer `-7`",   "floating point `1.0`", "floating point `0.5`",
                                             "string \"a\\\"b\"", "sequence",           "map"};
  ASSERT_EQ(root->items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(describe(root->items[i]), expected[i]);
}

}  // namespace
