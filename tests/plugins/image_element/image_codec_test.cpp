/*
 * Pins down how an image component is read from JSON, stored as several world components,
 * replaced, removed, moved and written back. Most tests create an entity through the codec and
 * compare its source, transform, bounds and stacking with exact values. Only the address is
 * required: bad optional fields fall back to defaults, while a bad address is refused before
 * anything is written. Expected sizes are in the image's own frame, so position and scale never
 * change the bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "image_fixture.hpp"

namespace quillmere::plugins::image_element {
namespace {

using core::Entity;
using core::Transform;
using nlohmann::json;

class ImageCodec : public testing::ImageWorld {
 protected:
  // These helpers return copies, so a value read earlier stays unchanged when the element is
  // edited. The component must be present, because the pointer from get is not checked.
  Transform transform_of(Entity entity) const { return *world.get<Transform>(entity); }
  ImageSource source_of(Entity entity) const { return *world.get<ImageSource>(entity); }
  core::BoundingBox bounds_of(Entity entity) const { return *world.get<core::BoundingBox>(entity); }
};

// Transform takes scale before rotation, and its fourth member is fixed at 0 here, so each
// comparison also requires the codec to leave that member at 0.
Transform placed_at(float x, float y, core::Vec2 scale = {1, 1}, float rotation = 0) {
  return Transform{{x, y}, scale, rotation, 0};
}

TEST_F(ImageCodec, OnlyAnAddressGivesADefaultImage) {
  const Entity image = create(R"({"url": "u"})");
  EXPECT_EQ(source_of(image), (ImageSource{.url = "u"}));
  EXPECT_EQ(transform_of(image), placed_at(0, 0));
  // The default size is 100 by 100 and the box is centred on the origin, hence -50 to 50 on both
  // axes.
  EXPECT_EQ(bounds_of(image), (core::BoundingBox{{-50, -50}, {50, 50}}));
  EXPECT_EQ(*world.get<core::ZIndex>(image), (core::ZIndex{0, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<core::EntityType>(image)->name, "image");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(image));
}

TEST_F(ImageCodec, FieldsReadWithTheirDefaults) {
  struct Case {
    const char* name;
    const char* component;
    float width;
    float height;
    Transform transform;
    // Rows that leave this out expect a zIndex of 0.
    std::int32_t z = 0;
  };
  // Size comes from width and height when both are numbers, otherwise from size. A size array
  // fills each missing or wrong entry with 100, but a size object needs both members or it is
  // ignored whole. A position or scale array fills its gaps with 0 and 1 respectively. Text is not
  // converted to a number, so "4" for y gives 0. A fractional zIndex becomes 0 instead of being
  // rounded, and 4294967298, which is 2^32 + 2, becomes 2.
  const std::vector<Case> cases = {
      {"empty address accepted", R"({"url": ""})", 100, 100, placed_at(0, 0)},
      {"width alone ignored", R"({"url": "u", "width": 640})", 100, 100, placed_at(0, 0)},
      {"width and height", R"({"url": "u", "width": 640, "height": 480})", 640, 480, placed_at(0, 0)},
      {"pair wins over size", R"({"url": "u", "width": 7, "height": 8, "size": [1, 2]})", 7, 8, placed_at(0, 0)},
      {"size with one entry", R"({"url": "u", "size": [300]})", 300, 100, placed_at(0, 0)},
      {"empty size array", R"({"url": "u", "size": []})", 100, 100, placed_at(0, 0)},
      {"size entry of the wrong type", R"({"url": "u", "size": ["a", 20]})", 100, 20, placed_at(0, 0)},
      {"size object with width only", R"({"url": "u", "size": {"width": 10}})", 100, 100, placed_at(0, 0)},
      {"size object", R"({"url": "u", "size": {"width": 10, "height": 20}})", 10, 20, placed_at(0, 0)},
      {"size of another kind", R"({"url": "u", "size": 5})", 100, 100, placed_at(0, 0)},
      {"position with one entry", R"({"url": "u", "position": [5]})", 100, 100, placed_at(5, 0)},
      {"position object ignored for x and y", R"({"url": "u", "position": {"x": 5, "y": 6}, "x": 1, "y": 2})", 100,
       100, placed_at(1, 2)},
      {"x and y", R"({"url": "u", "x": 3, "y": "4"})", 100, 100, placed_at(3, 0)},
      {"scale as a number", R"({"url": "u", "scale": 2})", 100, 100, placed_at(0, 0)},
      {"scale with one entry", R"({"url": "u", "scale": [2]})", 100, 100, placed_at(0, 0, {2, 1})},
      {"rotation", R"({"url": "u", "rotation": 0.5})", 100, 100, placed_at(0, 0, {1, 1}, 0.5f)},
      {"fractional zIndex", R"({"url": "u", "zIndex": 2.5})", 100, 100, placed_at(0, 0), 0},
      {"negative zIndex", R"({"url": "u", "zIndex": -3})", 100, 100, placed_at(0, 0), -3},
      {"zIndex beyond 32 bits keeps its low bits", R"({"url": "u", "zIndex": 4294967298})", 100, 100, placed_at(0, 0),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity image = create(c.component);
    EXPECT_EQ(source_of(image).width, c.width);
    EXPECT_EQ(source_of(image).height, c.height);
    // The box is half the size on each side of the origin wherever the image is placed: 640 by 480
    // gives (-320, -240) to (320, 240).
    EXPECT_EQ(bounds_of(image), (core::BoundingBox{{-c.width / 2, -c.height / 2}, {c.width / 2, c.height / 2}}));
    EXPECT_EQ(transform_of(image), c.transform);
    EXPECT_EQ(world.get<core::ZIndex>(image)->value, c.z);
  }
}

TEST_F(ImageCodec, TextsAreCopiedAndTheCornerRadiusIsZero) {
  const Entity image = create(R"({"url": "a.png", "object_key": "k", "filename": "a.png", "corner_radius": 9})");
  // The expected source does not mention the corner radius, so it keeps its default and the 9 in
  // the input must have been dropped.
  EXPECT_EQ(source_of(image), (ImageSource{.url = "a.png", .object_key = "k", .filename = "a.png"}));
  // Optional texts of the wrong type become empty and do not fail the whole image, unlike the
  // address.
  const Entity wrong = create(R"({"url": "a.png", "object_key": 1, "filename": ["f"]})");
  EXPECT_EQ(source_of(wrong), (ImageSource{.url = "a.png"}));
}

TEST_F(ImageCodec, AddressThatIsNoTextIsRefusedAndTouchesNothing) {
  // The four inputs are a number, a missing key, a null and a component that is not an object at
  // all; each must give the same error.
  for (const char* component : {R"({"url": 7})", R"({})", R"({"url": null})", R"([1])"}) {
    SCOPED_TRACE(component);
    const Entity entity = world.spawn();
    EXPECT_EQ(error_of(codec().create(world, entity, json::parse(component))), "Missing image url");
    // The address is checked before the first insert, so a refused component leaves no half-built
    // element behind.
    EXPECT_FALSE(world.world.has<Transform>(entity));
    EXPECT_FALSE(world.world.has<ImageSource>(entity));
    EXPECT_FALSE(world.world.has<core::EntityType>(entity));
  }
}

TEST_F(ImageCodec, ExistingTransformIsKeptByCreateAndReplacedByUpdate) {
  const Entity entity = world.spawn();
  // The transform is inserted first, with values unlike those in the JSON, so it is clear which of
  // the two survives each call.
  ASSERT_TRUE(world.insert_component(entity, placed_at(9, 9, {3, 3}, 1)));
  const json component = json::parse(R"({"url": "u", "x": 1, "y": 2, "rotation": 0.5, "scale": [2, 2]})");
  ASSERT_TRUE(codec().create(world, entity, component));
  EXPECT_EQ(transform_of(entity), placed_at(9, 9, {3, 3}, 1));
  ASSERT_TRUE(codec().replace(world, entity, component));
  EXPECT_EQ(transform_of(entity), placed_at(1, 2, {2, 2}, 0.5f));
}

TEST_F(ImageCodec, FailedUpdateLeavesTheElementAsItWas) {
  // x and zIndex are set away from their defaults so that a failed update which reset them would
  // show.
  const Entity image = create(R"({"url": "u", "x": 4, "zIndex": 2})");
  EXPECT_EQ(error_of(codec().replace(world, image, json::parse(R"({"url": 7})"))), "Missing image url");
  EXPECT_EQ(source_of(image), (ImageSource{.url = "u"}));
  EXPECT_EQ(transform_of(image), placed_at(4, 0));
  EXPECT_EQ(world.get<core::ZIndex>(image)->value, 2);
  EXPECT_TRUE(world.world.has<core::ElementMarker>(image));
}

TEST_F(ImageCodec, ChildGetsNoElementMarker) {
  const Entity parent = world.spawn();
  const Entity child = world.spawn();
  // The parent has to be in place before create runs, since that is when the codec decides whether
  // to add the marker. The entity type is set either way.
  ASSERT_TRUE(world.insert_component(child, core::Parent{parent}));
  ASSERT_TRUE(codec().create(world, child, json::parse(R"({"url": "u"})")));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(child));
  EXPECT_EQ(world.get<core::EntityType>(child)->name, "image");
}

TEST_F(ImageCodec, StoreFailureNamesTheStepThatFailed) {
  const Entity gone = world.spawn();
  world.despawn(gone);
  const std::string error = error_of(codec().create(world, gone, json::parse(R"({"url": "u"})")));
  // With the entity gone, the first insert fails, and the prefix shows that it is the transform.
  // Only the prefix is compared because the store supplies the rest of the message.
  EXPECT_TRUE(error.starts_with("Failed to insert transform: ")) << error;
}

TEST_F(ImageCodec, RemoveKeepsTheEntityType) {
  const Entity image = create(R"({"url": "u"})");
  ASSERT_TRUE(codec().remove(world, image));
  EXPECT_FALSE(world.world.has<ImageSource>(image));
  EXPECT_FALSE(world.world.has<Transform>(image));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(image));
  EXPECT_FALSE(world.world.has<core::ZIndex>(image));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(image));
  // The entity type is the one component checked here that outlives removal, so it alone does not
  // show that an image is still there.
  EXPECT_TRUE(world.world.has<core::EntityType>(image));
}

TEST_F(ImageCodec, SerializeWritesDefaultsOnlyWhereTheyDiffer) {
  const Entity plain = create(R"({"url": "u", "width": 640, "height": 480, "x": 1, "y": 2})");
  // Scale, rotation and zIndex are at their defaults and must be absent, while the empty texts and
  // the size are written regardless.
  EXPECT_EQ(saved(plain), json::parse(R"({"type": "image.source", "url": "u", "object_key": "", "filename": "",
      "width": 640.0, "height": 480.0, "x": 1.0, "y": 2.0})"));
  const Entity turned = create(R"({"url": "u", "scale": [1, 2], "rotation": 0.25, "zIndex": -4})");
  const json out = saved(turned);
  EXPECT_EQ(out["scale"], json::parse("[1.0, 2.0]"));
  EXPECT_EQ(out["rotation"], 0.25);
  EXPECT_EQ(out["zIndex"], -4);
  EXPECT_FALSE(out.contains("corner_radius"));

  const Entity bare = world.spawn();
  // The source is inserted directly, bypassing the codec, to get an image without a transform,
  // which create would have added.
  ASSERT_TRUE(world.insert_component(bare, ImageSource{.url = "u"}));
  EXPECT_EQ(codec().serialize(world, bare), std::nullopt) << "no Transform, nothing written";
}

TEST_F(ImageCodec, SavedElementReadsBackTheSame) {
  // Every field differs from its default, so none can be lost in saving and be hidden by the
  // default on reading. The fractions are exact in binary, which allows exact comparison.
  const Entity first = create(R"({"url": "a b", "object_key": "k", "filename": "f.png", "width": 33.5,
      "height": 12, "x": -7.25, "y": 3, "rotation": 1.5, "scale": [2, 0.5], "zIndex": 11})");
  const Entity second = create(saved(first));
  EXPECT_EQ(source_of(second), source_of(first));
  EXPECT_EQ(transform_of(second), transform_of(first));
  EXPECT_EQ(bounds_of(second), bounds_of(first));
  EXPECT_EQ(saved(second), saved(first));
}

TEST_F(ImageCodec, OffsetShiftsNumbersOnly) {
  json moved = json::parse(R"({"x": 1, "y": "a", "position": [1, 2, 3]})");
  codec().offset_position(moved, 10, 20);
  // Offsets of 10 and 20 turn x from 1 into 11 and the first two position entries from 1 and 2
  // into 11 and 22. The text y and the third entry stay as they were.
  EXPECT_EQ(moved, json::parse(R"({"x": 11.0, "y": "a", "position": [11.0, 22.0, 3]})"));
  // A position with fewer than two entries is left whole, so its one number is not shifted by 10.
  json short_position = json::parse(R"({"position": [1]})");
  codec().offset_position(short_position, 10, 20);
  EXPECT_EQ(short_position, json::parse(R"({"position": [1]})"));
}

TEST_F(ImageCodec, PluginDescribesItsElements) {
  const Entity image = create(R"({"url": "u", "object_key": "k", "filename": "f.png"})");
  EXPECT_TRUE(plugin.owns(world, image));
  // Only the three texts are reported; size and placement are not among the properties.
  EXPECT_EQ(plugin.properties(world, image), json::parse(R"({"url": "u", "object_key": "k", "filename": "f.png"})"));
  const Entity other = world.spawn();
  EXPECT_FALSE(plugin.owns(world, other));
  // For an entity the plugin does not own the answer is no value at all, which differs from an
  // empty object.
  EXPECT_EQ(plugin.properties(world, other), std::nullopt);
  EXPECT_EQ(codec().element_kind(), "image");
  ASSERT_TRUE(codec().kind_component_types().has_value());
  EXPECT_EQ(std::vector<std::string_view>(codec().kind_component_types()->begin(), codec().kind_component_types()->end()),
            std::vector<std::string_view>{"image.source"});
}

}  // namespace
}  // namespace quillmere::plugins::image_element
