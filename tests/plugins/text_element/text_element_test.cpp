/*
 * Checks how a "text-element.content" record turns into text content, a bounding box and a z index
 * on an entity, and how the element's behaviour uses such a box with a transform for bounds, hits
 * and resizing. The factory tests send a record through the fixture and read the components back
 * from its world, so reading is valid only after a successful create. The behaviour tests mostly
 * pass boxes and transforms in directly. The last test joins the two sides: the plugin's behaviour
 * is found for an entity only once the factory has given it content.
 */
#include <cmath>
#include <numbers>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/text_content_factory.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text_element/text_element_plugin.hpp"
#include "text_element_behavior.hpp"

namespace {

using namespace quillmere;
using core::text::TextContent;
using plugins::text_element::TextContentFactory;
using plugins::text_element::TextElementBehavior;
using nlohmann::json;

struct Fixture {
  core::WorldContext world;
  // Spawned from world during construction, so world has to be declared first.
  core::Entity entity = world.spawn();
  TextContentFactory factory;

  core::ComponentResult create(json component) {
    component["type"] = "text-element.content";
    return factory.create(world, entity, component);
  }
  // The three getters dereference without a check, which is why the tests assert that create
  // succeeded before they call them.
  TextContent content() const { return *world.get<TextContent>(entity); }
  core::BoundingBox bounds() const { return *world.get<core::BoundingBox>(entity); }
  core::ZIndex z_index() const { return *world.get<core::ZIndex>(entity); }
};

TEST(TextContentFactory, OnlyTheTypeGivesTheDefaults) {
  Fixture f;
  ASSERT_TRUE(f.create(json::object()).has_value());
  const TextContent content = f.content();
  EXPECT_EQ(content.text, "");
  EXPECT_EQ(content.font_size, 24.0f);
  EXPECT_EQ(content.font_id, "roboto");
  EXPECT_EQ(content.color, (std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_FALSE(content.bold || content.italic);
  EXPECT_EQ(content.extra_line_spacing, 0.0f);
  // The box is relative to the baseline at y = 0: 0.8 of the size above it and 0.3 below, so -19.2
  // to 7.2 at size 24. Empty text has no width but keeps its height.
  EXPECT_EQ(f.bounds(), (core::BoundingBox{{0.0f, -0.8f * 24.0f}, {0.0f, 0.3f * 24.0f}}));
  EXPECT_FLOAT_EQ(f.bounds().min.y, -19.2f);
  EXPECT_FLOAT_EQ(f.bounds().max.y, 7.2f);
  EXPECT_EQ(f.z_index(), (core::ZIndex{1, core::ZIndex::normal_layer}));
}

TEST(TextContentFactory, ColourTable) {
  const std::array<float, 4> orange{1.0f, 128.0f / 255.0f, 0.0f, 1.0f};
  const std::array<float, 4> black{0.0f, 0.0f, 0.0f, 1.0f};
  // Leading "#" signs and a plus sign are accepted, and digits above the lowest six are dropped,
  // so 1ff8000 reads as ff8000. Nine digits no longer fit 32 bits and give black. 16744448 equals
  // 0xff8000 but is a number, not a string, so it counts as no colour.
  const std::pair<json, std::array<float, 4>> cases[] = {
      {"#ff8000", orange}, {"##ff8000", orange}, {"#1ff8000", orange}, {"+ff8000", orange},
      {"red", black},      {"", black},          {"#", black},         {"#1ffffffff", black},
      {"#ff 8000", black}, {16744448, black},
  };
  for (const auto& [color, expected] : cases) {
    Fixture f;
    ASSERT_TRUE(f.create({{"color", color}}).has_value());
    EXPECT_EQ(f.content().color, expected) << color.dump();
  }
}

TEST(TextContentFactory, FieldsOfTheWrongTypeCountAsAbsent) {
  Fixture f;
  // Only "italic" has the right type, which shows that a bad field falls back to its default
  // without spoiling the others. Neither 1 for a flag nor "10" for a size is converted.
  ASSERT_TRUE(f.create({{"text", 5}, {"fontSize", "10"}, {"fontId", false}, {"bold", 1}, {"italic", true},
                        {"lineHeight", "2"}})
                  .has_value());
  const TextContent content = f.content();
  EXPECT_EQ(content.text, "");
  EXPECT_EQ(content.font_size, 24.0f);
  EXPECT_EQ(content.font_id, "roboto");
  EXPECT_FALSE(content.bold);
  EXPECT_TRUE(content.italic);
  EXPECT_EQ(content.extra_line_spacing, 0.0f);
}

TEST(TextContentFactory, LineHeightIsClampedAndScaledByTheSize) {
  // The extra spacing is (line height - 1) times the size, with the line height held between 0.8
  // and 3. At size 10, 5.0 becomes 3 and gives 20, 0.5 becomes 0.8 and gives -2, and 1.5 gives 5.
  const std::pair<double, float> cases[] = {{5.0, 20.0f}, {0.5, -2.0f}, {1.5, 5.0f}};
  for (const auto& [line_height, extra] : cases) {
    Fixture f;
    ASSERT_TRUE(f.create({{"lineHeight", line_height}, {"fontSize", 10}}).has_value());
    EXPECT_FLOAT_EQ(f.content().extra_line_spacing, extra) << line_height;
  }
}

TEST(TextContentFactory, BoundsCountUtf8Bytes) {
  Fixture f;
  ASSERT_TRUE(f.create({{"text", "abcdЖ"}, {"fontSize", 10}, {"fontId", "inter"}}).has_value());
  // The width is 0.6 of the size for each byte: four letters and the two bytes of "Ж" make 6 * 0.6
  // * 10 = 36, where counting characters would give 30.
  EXPECT_FLOAT_EQ(f.bounds().max.x, 36.0f);
  EXPECT_EQ(f.content().font_id, "inter");
}

TEST(TextContentFactory, ZIndexTable) {
  // Values beyond 32 bits stop at the nearest limit, and fractions are cut off. "zIndex" hides "z"
  // by being present: with the string "4" the result is the default 1, not -3.
  const std::pair<json, std::int32_t> cases[] = {
      {{{"zIndex", 1e12}}, 2147483647},
      {{{"zIndex", -1e12}}, -2147483647 - 1},
      {{{"z", -3}}, -3},
      {{{"zIndex", 4}, {"z", -3}}, 4},
      {{{"zIndex", "4"}, {"z", -3}}, 1},
      {{{"z", 2.7}}, 2},
  };
  for (const auto& [component, expected] : cases) {
    Fixture f;
    ASSERT_TRUE(f.create(component).has_value());
    EXPECT_EQ(f.z_index().value, expected) << component.dump();
  }
}

TEST(TextContentFactory, CreatingTwiceReplacesAndMarksTheZIndexWrite) {
  Fixture f;
  ASSERT_TRUE(f.create({{"text", "one"}, {"zIndex", 3}}).has_value());
  // Clears the marks left by the first create, so the ones checked below can only come from the
  // second.
  f.world.changes.clear();
  ASSERT_TRUE(f.create({{"text", "three"}, {"zIndex", 7}}).has_value());
  EXPECT_EQ(f.content().text, "three");
  EXPECT_EQ(f.z_index(), (core::ZIndex{7, core::ZIndex::normal_layer}));
  EXPECT_EQ(f.world.query<core::ZIndex>().count(), 1u);
  EXPECT_TRUE(f.world.changes.changed_entities_of<core::ZIndex>().contains(f.entity));
  EXPECT_TRUE(f.world.changes.changed_entities_of<TextContent>().contains(f.entity));
}

TEST(TextContentFactory, DeadEntityFailsWithTheWorldsError) {
  Fixture f;
  ASSERT_TRUE(f.world.despawn(f.entity).has_value());
  const auto created = f.create({{"text", "x"}});
  ASSERT_FALSE(created.has_value());
  // Only the start of the message is compared, as the rest follows the opening bracket and is not
  // fixed here.
  EXPECT_THAT(created.error().text, ::testing::StartsWith("EntityNotFound("));
}

TEST(TextContentFactory, UpdateAndRemoveAreRefused) {
  core::ComponentRegistry registry;
  plugins::text_element::TextElementPlugin{}.register_components(registry);
  // The factory is fetched by its registered name, so the refusals are tested on the object the
  // plugin registers, while the fixture's own factory writes the content.
  const core::ComponentFactory* factory = registry.factory_for_name("text-element.content");
  ASSERT_NE(factory, nullptr);
  Fixture f;
  ASSERT_TRUE(f.create({{"text", "keep"}}).has_value());
  const auto updated = factory->replace(f.world, f.entity, json{{"type", "text-element.content"}, {"text", "new"}});
  ASSERT_FALSE(updated.has_value());
  // Replacing is refused with the same message as removing, and the old text must survive both
  // attempts.
  EXPECT_EQ(updated.error().text, "remove not supported");
  const auto removed = factory->remove(f.world, f.entity);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().text, "remove not supported");
  EXPECT_EQ(f.content().text, "keep");
  EXPECT_FALSE(factory->serialize(f.world, f.entity).has_value());
}

core::Transform transform(float x, float y, float sx, float sy, float rotation) {
  core::Transform t;
  t.position = {x, y};
  t.scale = {sx, sy};
  t.rotation = rotation;
  return t;
}

TEST(TextElementBehavior, VerticalScaleServesBothAxes) {
  const TextElementBehavior behavior;
  const core::BoundingBox box{{0.0f, -10.0f}, {50.0f, 5.0f}};
  const auto placed = transform(100.0f, 200.0f, 3.0f, 2.0f, 0.0f);
  // The vertical scale 2 is applied to x as well: 50 * 2 + 100 = 200, where the horizontal scale 3
  // would give 250. Vertically, -10 and 5 become 180 and 210.
  EXPECT_EQ(behavior.world_bounds(placed, box), (core::Rect{100.0f, 180.0f, 200.0f, 210.0f}));
  EXPECT_EQ(behavior.center(placed, box), (core::Vec2{150.0f, 195.0f}));
  EXPECT_EQ(behavior.outline_bounds(placed, box), (core::OrientedRect{{100.0f, 180.0f, 200.0f, 210.0f}, 0.0f}));
}

TEST(TextElementBehavior, RotationBelowTheThresholdCountsAsNone) {
  const TextElementBehavior behavior;
  const core::BoundingBox box{{0.0f, 0.0f}, {100.0f, 20.0f}};
  const core::Rect flat{0.0f, 0.0f, 100.0f, 20.0f};
  EXPECT_EQ(behavior.world_bounds(transform(0, 0, 1, 1, 0.0009f), box), flat);
  // The threshold itself already counts as a rotation; only angles below 0.001 are ignored.
  EXPECT_NE(behavior.world_bounds(transform(0, 0, 1, 1, 0.001f), box), flat);
  // The corner (100, 20) is inside unrotated; just outside once the box turns about its centre.
  EXPECT_TRUE(behavior.contains_point({100.0f, 20.0f}, transform(0, 0, 1, 1, 0.0009f), box));
  // From the centre (50, 10) the corner is 50 across and 10 down. Turned back by 0.01 it lies
  // about 50.1 across, past the half width of 50.
  EXPECT_FALSE(behavior.contains_point({100.0f, 20.0f}, transform(0, 0, 1, 1, 0.01f), box));

  // A quarter turn about the centre swaps the sides: 100 by 20 becomes 20 by 100, still centred on
  // (50, 10). The tolerance is needed because a float pi / 2 has a cosine that is not quite zero.
  const core::Rect turned = behavior.world_bounds(transform(0, 0, 1, 1, std::numbers::pi_v<float> / 2), box);
  EXPECT_NEAR(turned.width(), 20.0f, 1e-3f);
  EXPECT_NEAR(turned.max_y - turned.min_y, 100.0f, 1e-3f);
  EXPECT_NEAR((turned.min_x + turned.max_x) / 2, 50.0f, 1e-3f);
  EXPECT_NEAR((turned.min_y + turned.max_y) / 2, 10.0f, 1e-3f);
}

TEST(TextElementBehavior, EdgesAreInside) {
  const TextElementBehavior behavior;
  const core::BoundingBox box{{0.0f, 0.0f}, {100.0f, 20.0f}};
  const core::Entity none{};
  // The world is empty and the entity is a default one, so these hits are decided without any
  // stored content.
  const core::WorldContext world;
  EXPECT_TRUE(behavior.hit_test({100.0f, 10.0f}, transform(0, 0, 1, 1, 0), box, world, none, 0.0f));
  EXPECT_FALSE(behavior.hit_test({100.01f, 10.0f}, transform(0, 0, 1, 1, 0), box, world, none, 0.0f));
  // Rotated by a half turn the box covers itself: its edge midpoints stay on the edges.
  EXPECT_TRUE(behavior.contains_point({50.0f, 20.0f}, transform(0, 0, 1, 1, std::numbers::pi_v<float>), box));
  EXPECT_TRUE(behavior.contains_point({0.0f, 10.0f}, transform(0, 0, 1, 1, std::numbers::pi_v<float>), box));
}

TEST(TextElementBehavior, ResizeFactorsBecomeOne) {
  const TextElementBehavior behavior;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both axes must get one factor, since the bounds use only the vertical scale. 1.5 and 0.8 give
  // 0.8 twice, or 1.5 twice when only the last flag is set, and a NaN factor gives way to the
  // other one.
  EXPECT_EQ(behavior.adjust_resize_scale(1.5f, 0.8f, true, false), (core::Vec2{0.8f, 0.8f}));
  EXPECT_EQ(behavior.adjust_resize_scale(1.5f, 0.8f, false, true), (core::Vec2{1.5f, 1.5f}));
  EXPECT_EQ(behavior.adjust_resize_scale(1.5f, 0.8f, false, false), (core::Vec2{0.8f, 0.8f}));
  EXPECT_EQ(behavior.adjust_resize_scale(1.2f, nan, true, false), (core::Vec2{1.2f, 1.2f}));
}

TEST(TextElementPlugin, BehaviourMatchesEntitiesWithTextContentLast) {
  core::ElementBehaviors behaviors;
  // An earlier entry that matches nothing, so the search has to go past it to reach the plugin's
  // behaviour.
  behaviors.push_back([](const core::WorldContext&, core::Entity) { return false; },
                      std::make_shared<const core::ElementBehavior>());
  plugins::text_element::TextElementPlugin{}.register_behaviors(behaviors);
  ASSERT_EQ(behaviors.size(), 2u);
  Fixture f;
  EXPECT_EQ(behaviors.find(f.world, f.entity), nullptr);
  ASSERT_TRUE(f.create({{"text", "hi"}}).has_value());
  // The cast also yields null when nothing is found, so this one check covers both a missing
  // behaviour and one of the wrong type.
  EXPECT_NE(dynamic_cast<const TextElementBehavior*>(behaviors.find(f.world, f.entity)), nullptr);
  EXPECT_EQ(plugins::text_element::TextElementPlugin{}.kind(), "text-element");
}

}  // namespace
