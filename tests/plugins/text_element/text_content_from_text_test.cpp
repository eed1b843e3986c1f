// A text element's record read straight from its text gives the content, bounds and z index its tree gives,
// and a record the direct reading does not take is left to the tree with the world untouched.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/text_content_factory.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_content.hpp"

namespace quillmere::plugins::text_element {
namespace {

using core::text::TextContent;

struct Created {
  std::optional<TextContent> content;
  std::optional<core::BoundingBox> bounds;
  std::optional<core::ZIndex> z_index;
};

Created created_by(bool from_text, const std::string& text) {
  core::WorldContext world;
  const TextContentFactory factory;
  const core::Entity entity = world.spawn();
  if (from_text) {
    const auto created = factory.create_from_text(world, entity, text);
    EXPECT_TRUE(created.has_value()) << "left to the tree: " << text;
    if (created) {
      EXPECT_TRUE(*created) << created->error().text;
    }
  } else {
    const auto created = factory.create(world, entity, nlohmann::json::parse(text));
    EXPECT_TRUE(created) << created.error().text;
  }
  Created out;
  if (const auto content = world.get<TextContent>(entity)) out.content = *content;
  if (const auto bounds = world.get<core::BoundingBox>(entity)) out.bounds = *bounds;
  if (const auto z_index = world.get<core::ZIndex>(entity)) out.z_index = *z_index;
  return out;
}

TEST(TextContentFromText, GivesWhatTheTreeGives) {
  const char* const texts[] = {
      R"({"type": "text-element.content", "text": "план релиза", "fontSize": 18.0, "fontId": "roboto", "bold": false})",
      R"({"type": "text-element.content", "text": "Q3\nитог", "fontSize": 36, "fontId": "serif", "bold": true,
          "italic": true, "color": "##+1565C0", "lineHeight": 9, "zIndex": 3e9})",
      // "zIndex" hides "z" even when it holds no number.
      R"({"type": "text-element.content", "zIndex": "high", "z": 4, "color": "nope", "lineHeight": 0.1})",
      R"({"z": -7.9, "fontSize": 1e300, "text": 12, "fontId": null, "bold": 1, "extra": {"nested": [1, 2]}})",
      R"({"text": "a\"b\\c\u0416", "fontSize": -2.5, "color": "#ffffff00"})",
      R"({})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Created from_tree = created_by(false, text);
    const Created from_text = created_by(true, text);
    EXPECT_EQ(from_text.content, from_tree.content);
    ASSERT_TRUE(from_text.bounds && from_tree.bounds);
    EXPECT_EQ(*from_text.bounds, *from_tree.bounds);
    EXPECT_EQ(from_text.z_index, from_tree.z_index);
  }
}

TEST(TextContentFromText, LeavesToTheTreeWhatItDoesNotTake) {
  const char* const texts[] = {
      R"({"text": "a", "text": "b"})",            // a field written twice
      R"(["text", "a"])",                         // no object
      R"({"text": "a"} {})",                      // more than one value
      R"({"text": "a", "fontSize": 123456789012345678901234567890})",  // an integer past 64 bits
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    core::WorldContext world;
    const TextContentFactory factory;
    const core::Entity entity = world.spawn();
    EXPECT_FALSE(factory.create_from_text(world, entity, text).has_value());
    EXPECT_FALSE(world.get<TextContent>(entity));
    EXPECT_FALSE(world.get<core::BoundingBox>(entity));
  }
}

}  // namespace
}  // namespace quillmere::plugins::text_element
