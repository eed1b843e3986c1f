/*
 * Checks how the text factory puts a text box on an entity and keeps the components around it in
 * step. Creating adds a transform, bounds, z index and type where they are missing; replacing
 * moves a free-standing text but leaves a shape's own placement alone. Child entities of a text
 * box are treated as products of its layout and are dropped when it is recreated or changed by a
 * command. Serializing reads the components back into a record, and a snapshot is refused for a
 * label on a plain shape.
 */
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "support/table_kind_traits.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/text/text_world.hpp"

namespace {

using namespace quillmere::core;
using namespace quillmere::core::text;
using namespace quillmere::plugins::text;
using nlohmann::json;

// Gives each test a fresh world with one live entity. The entity is spawned by its initializer, so
// it must stay declared after the world; the table traits are installed in the constructor body,
// once both exist.
class TextBoxContentFactoryTest : public ::testing::Test {
 protected:
  TextBoxContentFactoryTest() { quillmere::core::test::install_table_kind_traits(world); }
  ComponentResult create(const char* record) { return factory.create(world, entity, json::parse(record)); }
  ComponentResult replace(const char* record) { return factory.replace(world, entity, json::parse(record)); }
  // Stands in for the auxiliary entities of a text box: nothing but the parent link ties the child
  // to the entity, so that link is what the clean-up has to follow.
  Entity child_of_entity() {
    const Entity child = world.spawn();
    EXPECT_TRUE(world.insert_component(child, Parent{entity}).has_value());
    return child;
  }

  TextBoxContentFactory factory;
  WorldContext world;
  Entity entity = world.spawn();
};

TEST_F(TextBoxContentFactoryTest, TypeAloneMakesAFreeStandingTextElement) {
  ASSERT_TRUE(create(R"({"type":"text.content"})").has_value());
  ASSERT_TRUE(world.get<TextBoxContent>(entity));
  EXPECT_EQ(world.get<TextBoxContent>(entity)->width, 200.0f);
  EXPECT_EQ(*world.get<Transform>(entity), Transform{});
  EXPECT_EQ(*world.get<ZIndex>(entity), (ZIndex{2, ZIndex::normal_layer}));
  EXPECT_TRUE(world.get<ElementMarker>(entity));
  EXPECT_EQ(world.get<EntityType>(entity)->name, "text");
  const auto bounds = *world.get<BoundingBox>(entity);
  EXPECT_EQ(bounds.min, (Vec2{0, 0}));
  EXPECT_EQ(bounds.max.x, 200.0f);
  // Same sum as for a lone default record: 2 * 8 + 16 * 1.2 = 35.2, with the minimum corner at the
  // local origin.
  EXPECT_FLOAT_EQ(bounds.max.y, 35.2f);
  EXPECT_EQ(*world.get<TextBoxLinks>(entity), TextBoxLinks{});

  const auto written = factory.serialize(world, entity);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->dump(),
            R"({"blocks":[{"spans":[{"text":""}],"type":"paragraph"}],"color":"#191919","fontId":"roboto",)"
            R"("fontSize":16.0,"padding":8.0,"type":"text.content","width":200.0,"x":0.0,"y":0.0,"zIndex":2})");
  // For a free-standing text the snapshot equals the full record; the shape tests below are where
  // the two differ.
  EXPECT_EQ(factory.snapshot(world, entity), written);
}

TEST_F(TextBoxContentFactoryTest, KeepsCompanionsThatExist) {
  ASSERT_TRUE(world.insert_component(entity, EntityType{"sticker"}).has_value());
  ASSERT_TRUE(world.insert_component(entity, Parent{world.spawn()}).has_value());
  ASSERT_TRUE(world.insert_component(entity, ZIndex{7, ZIndex::overlay_layer}).has_value());
  // Components already present win over the record, so z index 7 on the overlay layer survives the
  // 3 given here. The transform was missing and is therefore built from the record, with y
  // defaulting to 0.
  ASSERT_TRUE(create(R"({"zIndex":3,"x":5})").has_value());
  EXPECT_EQ(world.get<EntityType>(entity)->name, "sticker");
  EXPECT_FALSE(world.get<ElementMarker>(entity));
  EXPECT_EQ(*world.get<ZIndex>(entity), (ZIndex{7, ZIndex::overlay_layer}));
  EXPECT_EQ(world.get<Transform>(entity)->position, (Vec2{5, 0}));
}

TEST_F(TextBoxContentFactoryTest, FailsOnAMissingEntityWithTheStoreError) {
  ASSERT_TRUE(world.despawn(entity).has_value());
  const auto result = create(R"({"text":"x"})");
  ASSERT_FALSE(result.has_value());
  // The store's own message is passed on unchanged, so callers see which entity was missing.
  EXPECT_EQ(result.error().text, to_string(WorldError::entity_not_found(entity)));
}

TEST_F(TextBoxContentFactoryTest, RemoveIsNotSupported) {
  ASSERT_TRUE(create(R"({})").has_value());
  const auto result = factory.remove(world, entity);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "remove not supported");
  // A refused removal must leave the box in place, not half removed.
  EXPECT_TRUE(world.get<TextBoxContent>(entity));
}

TEST_F(TextBoxContentFactoryTest, RecreatingDropsTheAuxiliaryEntities) {
  ASSERT_TRUE(create(R"({"text":"a"})").has_value());
  const Entity child = child_of_entity();
  ASSERT_TRUE(create(R"({"text":"b"})").has_value());
  EXPECT_FALSE(world.world.contains(child));
}

TEST_F(TextBoxContentFactoryTest, ReplaceMovesATextElementAndKeepsScaleAndRotation) {
  ASSERT_TRUE(create(R"({"x":1,"y":2,"zIndex":4})").has_value());
  // Scale and rotation are set on the component because the record has no say in them; replacing
  // must change only the position.
  world.get_mut<Transform>(entity)->scale = Vec2{2, 3};
  world.get_mut<Transform>(entity)->rotation = 0.5f;
  ASSERT_TRUE(replace(R"({"x":10,"y":20,"width":50,"padding":5,"fontSize":10,"text":"a\nb"})").has_value());
  const auto transform = *world.get<Transform>(entity);
  EXPECT_EQ(transform.position, (Vec2{10, 20}));
  EXPECT_EQ(transform.scale, (Vec2{2, 3}));
  EXPECT_EQ(transform.rotation, 0.5f);
  const auto bounds = *world.get<BoundingBox>(entity);
  EXPECT_EQ(bounds.max.x, 50.0f);
  // Two lines at size 10 with padding 5 give 10 + 24 = 34, so the bounds follow the new text and
  // not the old box.
  EXPECT_FLOAT_EQ(bounds.max.y, 2 * 5 + 10 * 1.2f * 2);
  // The new record names no z index, so the default 2 replaces the earlier 4; unlike create,
  // replace does not keep the old value here.
  EXPECT_EQ(*world.get<ZIndex>(entity), (ZIndex{2, ZIndex::normal_layer}));
}

TEST_F(TextBoxContentFactoryTest, ReplaceLeavesAShapeWhereItIs) {
  const Transform shape_transform{Vec2{3, 4}, Vec2{1, 1}, 0.25f, 0.0f};
  const BoundingBox shape_bounds{Vec2{-20, -10}, Vec2{20, 10}};
  // The geometry is what marks the entity as a shape, and the text is then only its label. The
  // record's position 100, 100 and z index 1 must not reach the shape, whose bounds are centred on
  // its origin rather than starting there.
  ASSERT_TRUE(world.insert_component(entity, Geometry{1, {40, 20, 0}}).has_value());
  ASSERT_TRUE(world.insert_component(entity, shape_transform).has_value());
  ASSERT_TRUE(world.insert_component(entity, shape_bounds).has_value());
  ASSERT_TRUE(world.insert_component(entity, ZIndex{9, ZIndex::normal_layer}).has_value());
  ASSERT_TRUE(replace(R"({"x":100,"y":100,"text":"label","zIndex":1})").has_value());
  EXPECT_EQ(*world.get<Transform>(entity), shape_transform);
  EXPECT_EQ(*world.get<BoundingBox>(entity), shape_bounds);
  EXPECT_EQ(world.get<ZIndex>(entity)->value, 9);
  EXPECT_TRUE(factory.serialize(world, entity).has_value());
  // Serializing still works for the label, but its snapshot is empty.
  EXPECT_FALSE(factory.snapshot(world, entity).has_value());
}

TEST_F(TextBoxContentFactoryTest, TableCellOnAShapeKeepsItsSnapshot) {
  ASSERT_TRUE(world.insert_component(entity, Geometry{}).has_value());
  // The type name makes the difference: with geometry alone the snapshot would be empty, as in the
  // test before.
  ASSERT_TRUE(world.insert_component(entity, EntityType{"table-cell"}).has_value());
  ASSERT_TRUE(create(R"({"text":"cell"})").has_value());
  EXPECT_TRUE(factory.snapshot(world, entity).has_value());
}

TEST_F(TextBoxContentFactoryTest, CentredBoxKeepsItsWidth) {
  ASSERT_TRUE(create(R"({"width":300,"centered":true})").has_value());
  // The second record does not mention centring, so both the flag and the width of 300 must come
  // from the box already on the entity, in place of the 80.
  ASSERT_TRUE(create(R"({"width":80,"text":"x"})").has_value());
  const auto content = world.get<TextBoxContent>(entity);
  EXPECT_TRUE(content->centered);
  EXPECT_EQ(content->width, 300.0f);
}

TEST_F(TextBoxContentFactoryTest, SerializeNeedsATransform) {
  // Inserts the content without the companions that create would add, so the transform is missing
  // and there is no position to write.
  ASSERT_TRUE(insert_text_box_content(world, entity, TextBoxContent(10)).has_value());
  EXPECT_FALSE(factory.serialize(world, entity).has_value());
  EXPECT_FALSE(factory.serialize(world, world.spawn()).has_value());
}

TEST_F(TextBoxContentFactoryTest, AfterCommandAsksForANewLayout) {
  ASSERT_TRUE(create(R"({"text":"a"})").has_value());
  // The box is first made to look freshly laid out, so a set flag and an empty cache afterwards
  // must be the work of after_command.
  world.get_mut<TextBoxContent>(entity)->layout_dirty = false;
  world.get_mut<TextBoxContent>(entity)->layout = CachedTextLayout{};
  const Entity child = child_of_entity();
  // Drops whatever the setup recorded, so the change found below comes from the hook alone.
  // Without that mark, code that follows changed entities would not see the box.
  world.changes.clear();
  factory.after_command(world, entity);
  EXPECT_FALSE(world.world.contains(child));
  EXPECT_TRUE(world.get<TextBoxContent>(entity)->layout_dirty);
  EXPECT_FALSE(world.get<TextBoxContent>(entity)->layout.has_value());
  EXPECT_TRUE(world.changes.changed_entities_of<TextBoxContent>().contains(entity));
}

// The registry runs every factory's hook on the parent of an entity spawned again; a parent without a text
// box keeps its children.
TEST_F(TextBoxContentFactoryTest, AfterCommandLeavesTheChildrenOfAnEntityWithoutATextBox) {
  const Entity child = child_of_entity();
  factory.after_command(world, entity);
  EXPECT_TRUE(world.world.contains(child));
}

TEST_F(TextBoxContentFactoryTest, DeclaresTheTextKind) {
  EXPECT_EQ(factory.name(), "text.content");
  EXPECT_EQ(factory.element_kind(), "text");
  ASSERT_TRUE(factory.kind_component_types().has_value());
  EXPECT_EQ(factory.kind_component_types()->size(), 1u);
  EXPECT_EQ(factory.kind_component_types()->front(), "text.content");
  json moved = json::parse(R"({"x":1.1,"y":2,"position":[1,2]})");
  factory.offset_position(moved, 1, 1);
  // The sum is done in 32-bit floats and widened afterwards, so the expected value is built the
  // same way; a plain 2.1 would not compare equal.
  EXPECT_EQ(moved["x"], static_cast<double>(1.1f + 1.0f));
}

TEST(TextBoxContentFactoryRegistry, RecordsReachTheFactoryByKeyAndKind) {
  auto registry = ComponentRegistry::with_core_factories();
  // The registry takes ownership of the factory. From then on a record's type selects it by key,
  // while the element kind "text" leads to the same key.
  registry.register_factory(std::make_unique<TextBoxContentFactory>());
  EXPECT_EQ(registry.key_for_kind("text"), "text.content");
  WorldContext world;
  const Entity entity = world.spawn();
  ASSERT_TRUE(registry.create_component(world, entity, json::parse(R"({"type":"text.content","text":"hi"})")));
  EXPECT_EQ(world.get<TextBoxContent>(entity)->blocks.size(), 1u);
}

}  // namespace
