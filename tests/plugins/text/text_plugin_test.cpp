// The text plug-in's answers to the property panel and its changes to text boxes.

#include "quillmere/plugins/text/text_plugin.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "fonts/published_store.hpp"
#include "plugins/text/editing/editing_fixture.hpp"
#include "plugins/text/layout/layout_fixture.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

namespace {

using namespace text_test;
namespace pt = quillmere::plugins::text;
namespace core = quillmere::core;
using nlohmann::json;

// Calls the plug-in directly on the fixture's world, with no host and no system pass in between,
// so a layout or change mark seen after a call comes from that call.
class TextPluginTest : public TextBoxWorld {
 protected:
  // Uses EXPECT, not ASSERT, because a GoogleTest ASSERT returns without a value and cannot stand
  // in a function that returns an entity.
  core::Entity rotated_box(float rotation) {
    const auto entity = spawn_box(kavelo::testing::plain_box("hello", 120.0f));
    core::Transform transform;
    transform.rotation = rotation;
    EXPECT_TRUE(world.insert_component(entity, transform));
    return entity;
  }

  pt::TextPlugin plugin;
};

TEST_F(TextPluginTest, PropertiesWrapTheBoxAndAddOnlyARealRotation) {
  // The cases sit on both sides of a magnitude test: 0.0009 and -0.001 count as no rotation, while
  // -0.25 keeps its sign.
  const struct {
    float rotation;
    bool has_rotation;
  } cases[] = {{0.5f, true}, {-0.25f, true}, {0.0f, false}, {0.0009f, false}, {-0.001f, false}};
  for (const auto& c : cases) {
    const auto entity = rotated_box(c.rotation);
    const auto properties = plugin.properties(world, entity);
    ASSERT_TRUE(properties) << c.rotation;
    ASSERT_EQ(properties->size(), 1u);
    json expected = pt::text_box_properties_json(box(entity), nullptr);
    // Widening a float to double is exact, so the JSON values can be compared without a tolerance.
    if (c.has_rotation) expected["rotation"] = static_cast<double>(c.rotation);
    EXPECT_EQ(properties->at("text"), expected) << c.rotation;
    EXPECT_EQ(properties->at("text").contains("rotation"), c.has_rotation) << c.rotation;
  }
}

TEST_F(TextPluginTest, PropertiesUseThePublishedFontsAndNoneForShapesWithoutText) {
  const auto shared = kavelo::testing::publish_synthetic_store(world);
  const auto entity = rotated_box(0.0f);
  const auto properties = plugin.properties(world, entity);
  ASSERT_TRUE(properties);
  // The expected JSON is built from the same published store. This borrow is a temporary that ends
  // with the statement, which the last check of the test depends on.
  EXPECT_EQ(properties->at("text"), pt::text_box_properties_json(box(entity), shared.borrow().get()));

  // The box keeps its text content here; the added component alone must turn the answer off. The
  // bare entity below covers the case of no text at all.
  ASSERT_TRUE(world.insert_component(entity, core::DisableShapeText{}));
  EXPECT_FALSE(plugin.properties(world, entity));
  EXPECT_FALSE(plugin.properties(world, world.spawn()));
  // The plug-in must give back its borrow of the fonts on each path above, including those that
  // return nothing.
  EXPECT_FALSE(shared.is_borrowed());
}

TEST_F(TextPluginTest, ChangesWithoutAFormatAreIgnored) {
  const auto entity = rotated_box(0.0f);
  const json before = pt::text_box_properties_json(box(entity), nullptr);
  world.changes.clear();
  const core::Entity one[] = {entity};
  // In turn: no format, a format that is a number, an array and null. The changes are not cleared
  // between rounds, so the one marked() check after the loop covers all four.
  for (const json& change : {json{{"value", 30}}, json{{"format", 3}, {"value", 30}}, json::array({"fontSize"}),
                             json(nullptr)}) {
    plugin.apply_property(world, one, change);
    EXPECT_EQ(pt::text_box_properties_json(box(entity), nullptr), before) << change.dump();
  }
  EXPECT_FALSE(marked(entity));
}

TEST_F(TextPluginTest, AChangedBoxIsLaidOutAtOnceAndALockedOneIsLeftAlone) {
  kavelo::testing::publish_synthetic_store(world);
  const auto open = rotated_box(0.0f);
  const auto locked = rotated_box(0.0f);
  ASSERT_TRUE(world.insert_component(locked, core::Locked{}));
  const json locked_before = pt::text_box_properties_json(box(locked), nullptr);
  world.changes.clear();

  const core::Entity both[] = {open, locked};
  // One call carries both boxes, so the lock has to be checked per entity: the locked box is
  // skipped without stopping the change to the open one.
  plugin.apply_property(world, both, json{{"format", "fontSize"}, {"value", {{"size", 30}}}});
  EXPECT_FLOAT_EQ(box(open).font_size, 30.0f);
  EXPECT_TRUE(marked(open));
  ASSERT_TRUE(box(open).layout.has_value());
  EXPECT_FALSE(box(open).layout_dirty);
  EXPECT_EQ(pt::text_box_properties_json(box(locked), nullptr), locked_before);
  // Also shows that neither spawning a box nor publishing fonts lays it out, so the open box's
  // layout came from apply_property.
  EXPECT_FALSE(box(locked).layout.has_value());
  EXPECT_FALSE(marked(locked));
}

TEST_F(TextPluginTest, WithoutFontsTheChangeWaitsForTheSyncPass) {
  const auto entity = rotated_box(0.0f);
  world.changes.clear();
  const core::Entity one[] = {entity};
  plugin.apply_property(world, one, json{{"format", "fontSize"}, {"value", {{"size", 30}}}});
  EXPECT_FLOAT_EQ(box(entity).font_size, 30.0f);
  // With no store published, the size is still written and the box marked, but there is no layout
  // yet.
  EXPECT_TRUE(marked(entity));
  EXPECT_FALSE(box(entity).layout.has_value());

  // A value the property rejects changes nothing and marks nothing.
  world.changes.clear();
  // The format is valid here, so this gets past the check tested above and fails on the value. The
  // first change had marked the box, hence the clearing before it.
  plugin.apply_property(world, one, json{{"format", "fontSize"}, {"value", {{"size", "huge"}}}});
  EXPECT_FALSE(marked(entity));
}

}  // namespace
