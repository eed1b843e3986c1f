/*
 * Checks two ways of reading JSON text without building a tree. The first tests drive the member
 * and element visitors through callbacks, which get one value at a time and say by their result
 * whether to go on. The later ones read components straight from text and compare them with what
 * the nlohmann tree of the same text gives, so the tree readers serve as the reference for odd
 * input too.
 */
#include "quillmere/core/json/text_members.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/core_component_json.hpp"

namespace quillmere::core {
namespace {

using json_text::TextMember;
using json_text::TextValue;
using json_text::ValueKind;

TEST(TextMembers, GivesEachMemberAsWritten) {
  std::vector<std::string> seen;
  const bool read = json_text::for_each_member(
      R"({"n": -0, "f": 2.5, "s": "a\u0041\n", "b": true, "z": null, "a": [1, {"x": 2}], "o": {"k": []}})",
      [&](const TextMember& member) {
        const TextValue& value = member.value;
        std::string text(member.key);
        switch (value.kind) {
          // The sign is written apart from the digits because 0.0 and -0.0 compare equal as
          // numbers; as text they differ.
          case ValueKind::number: text += std::signbit(value.number) ? " -" : " +", text += std::to_string(value.number); break;
          case ValueKind::string: text += " string " + std::string(value.text); break;
          case ValueKind::boolean: text += value.flag ? " true" : " false"; break;
          case ValueKind::null: text += " null"; break;
          case ValueKind::array: text += " array " + std::string(value.text); break;
          case ValueKind::object: text += " object " + std::string(value.text); break;
        }
        seen.push_back(text);
        return true;
      });
  ASSERT_TRUE(read);
  // An integer -0 is 0, as the tree's integer converted to a double.
  const std::vector<std::string> expected = {"n +0.000000", "f +2.500000", "s string aA\n", "b true", "z null",
                                             "a array [1, {\"x\": 2}]", "o object {\"k\": []}"};
  EXPECT_EQ(seen, expected);
}

TEST(TextMembers, RefusesWhatIsNoObjectOrArrayOfItsKind) {
  const auto any_member = [](const TextMember&) { return true; };
  const auto any_element = [](const TextValue&) { return true; };
  // In turn: an array, a missing brace, trailing text, a broken literal, a number too big for a
  // double, empty input and an escape JSON does not have. The visitor accepts everything, so a
  // false comes from the reading itself.
  for (const char* text : {"[1]", "{\"a\": 1", "{\"a\": 1} x", "{\"a\": tru}", "{\"a\": 1e400}", "", "{\"a\": \"\\q\"}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(json_text::for_each_member(text, any_member));
  }
  EXPECT_FALSE(json_text::for_each_element("{}", any_element));
  EXPECT_TRUE(json_text::for_each_element(" [ ] ", any_element));
  // A visit that gives up ends the reading.
  EXPECT_FALSE(json_text::for_each_member(R"({"a": 1})", [](const TextMember&) { return false; }));
}

// The components a board holds most of, read from their text, are what their trees give.
TEST(ComponentsFromText, TransformAndEntityTypeAsTheirTrees) {
  // The odd cases cover missing members, a third coordinate, wrong types, a repeated key and 1e39,
  // which fits a double but not a float. The text reader must still give a transform for each of
  // them.
  const char* transforms[] = {
      R"({"type": "transform", "position": [1.5, -2], "rotation": 0.25, "scale": [2, 3]})",
      R"({"type": "transform"})",
      R"({"type": "transform", "position": [1, 2, 3], "scale": [1e39, 1], "rotation": "x"})",
      R"({"type": "transform", "position": [1, "2"], "rotation": 1e39})",
      R"({"type": "transform", "position": [1, 2], "position": [5, 6], "scale": 4})",
      R"({"type": "transform", "position": [-0, 0.1]})",
  };
  for (const char* text : transforms) {
    SCOPED_TRACE(text);
    const auto from_text = transform_from_text(text);
    ASSERT_TRUE(from_text.has_value());
    EXPECT_EQ(transform_to_json(*from_text), transform_to_json(transform_from_json(nlohmann::json::parse(text))));
    // The JSON comparison takes -0.0 and 0.0 as equal, so the sign of the -0 case needs a check of
    // its own.
    EXPECT_EQ(std::signbit(from_text->position.x),
              std::signbit(transform_from_json(nlohmann::json::parse(text)).position.x));
  }
  EXPECT_FALSE(transform_from_text("[1]").has_value());

  // With a repeated key nlohmann keeps the last value, so the second text must give "sticker" and
  // not "a".
  const char* types[] = {
      R"({"type": "entity_type", "entity_type": "shape"})",
      R"({"entity_type": "a", "type": "entity_type", "entity_type": "sticker"})",
  };
  for (const char* text : types) {
    SCOPED_TRACE(text);
    const auto from_text = entity_type_from_text(text);
    ASSERT_TRUE(from_text.has_value());
    EXPECT_EQ(from_text->name, entity_type_from_json(nlohmann::json::parse(text))->name);
  }
  // What the tree refuses is left to it, for its message.
  for (const char* text : {R"({"type": "entity_type"})", R"({"entity_type": "a", "entity_type": 5})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(entity_type_from_text(text).has_value());
    EXPECT_FALSE(entity_type_from_json(nlohmann::json::parse(text)).has_value());
  }
}

}  // namespace
}  // namespace quillmere::core
