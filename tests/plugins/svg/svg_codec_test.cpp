/*
 * Feeds JSON descriptions of icons to the svg plugin's codec and checks the components they leave
 * in the world, then goes the other way and checks the JSON written from those components.
 * Optional values of the wrong type fall back to defaults, while an icon without a usable name or
 * atlas is refused with an error and changes nothing. Replacing, removing and offsetting an icon
 * are covered as well, along with the rules for entities that already have a transform or a
 * parent. Colour parsing is tested on its own, without a world.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/svg_factory.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/plugins/svg/components.hpp"
#include "quillmere/plugins/svg/svg_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::svg {
namespace {

using core::Entity;
using core::Transform;
using nlohmann::json;

// The key handed to the base picks the codec that codec() returns. The two readers below return
// copies and dereference without a check, so a test may call them only for an entity that has the
// component.
class IconCodec : public kavelo::test::PluginCodecWorld<SvgPlugin> {
 protected:
  IconCodec() : PluginCodecWorld(svg_icon_key) {}
  Transform transform_of(Entity entity) const { return *world.get<Transform>(entity); }
  SvgIconSource source_of(Entity entity) const { return *world.get<SvgIconSource>(entity); }
};

// The defaults stand for an icon whose JSON gives neither scale nor rotation, so a test names just
// the values it expects to differ.
Transform placed_at(float x, float y, core::Vec2 scale = {1, 1}, float rotation = 0) {
  return Transform{{x, y}, scale, rotation, 0};
}

// "name" and "atlas_url" are accepted in place of "icon" and "atlas". With nothing else given the
// icon is 24 square at the origin, and its box reaches 24 / 2 = 12 to either side. The stored
// entity type is "svg", not the "svg.icon" of the JSON.
TEST_F(IconCodec, AlternativeKeysGiveADefaultIcon) {
  const Entity icon = create(R"({"type": "svg.icon", "name": "star", "atlas_url": "/assets/svg/icons.atlas"})");
  EXPECT_EQ(source_of(icon), (SvgIconSource{.icon = "star",
                                            .atlas = "/assets/svg/icons.atlas",
                                            .width = 24,
                                            .height = 24,
                                            .color = std::nullopt,
                                            .opacity = 1}));
  EXPECT_EQ(transform_of(icon), placed_at(0, 0));
  EXPECT_EQ(*world.get<core::BoundingBox>(icon), (core::BoundingBox{{-12, -12}, {12, 12}}));
  EXPECT_EQ(*world.get<core::ZIndex>(icon), (core::ZIndex{0, core::ZIndex::normal_layer}));
  EXPECT_EQ(world.get<core::EntityType>(icon)->name, "svg");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(icon));
}

// A number under "icon" does not end the search, so "name" is used; "atlas" holds a string, so
// "atlas_url" is not looked at.
TEST_F(IconCodec, FirstKeyWinsOnlyWhenItIsAString) {
  const Entity icon = create(R"({"icon": 5, "name": "b", "atlas": "a1", "atlas_url": "a2"})");
  EXPECT_EQ(source_of(icon).icon, "b");
  EXPECT_EQ(source_of(icon).atlas, "a1");
}

// "width" and "height" count only as a pair, and so do the two fields of a size object; one alone
// leaves both at 24. A size array is read entry by entry instead, so [40] gives 40 by 24 and ["a",
// 7] gives 24 by 7. A complete pair wins over "size".
TEST_F(IconCodec, SizeAndOpacityReadWithTheirDefaults) {
  struct Case {
    const char* name;
    const char* extra;
    float width;
    float height;
    float opacity;
  };
  const std::vector<Case> cases = {
      {"pair", R"("width": 40, "height": 10)", 40, 10, 1},
      {"width alone", R"("width": 40)", 24, 24, 1},
      {"pair beats size", R"("width": 40, "height": 10, "size": [1, 2])", 40, 10, 1},
      {"size array", R"("size": [30, 20])", 30, 20, 1},
      {"size array of one", R"("size": [40])", 40, 24, 1},
      {"size array entry not a number", R"("size": ["a", 7])", 24, 7, 1},
      {"empty size array", R"("size": [])", 24, 24, 1},
      {"size object", R"("size": {"width": 5, "height": 6})", 5, 6, 1},
      {"size object half", R"("size": {"width": 40})", 24, 24, 1},
      {"size text", R"("size": "big")", 24, 24, 1},
      {"negative and zero kept", R"("width": -4, "height": 0)", -4, 0, 1},
      {"opacity", R"("opacity": 0.25)", 24, 24, 0.25f},
      {"opacity text", R"("opacity": "half")", 24, 24, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The prefix ends in a comma, so extra must hold at least one member for the text to be valid
    // JSON.
    const Entity icon = create(json::parse(std::string(R"({"icon": "i", "atlas": "a", )") + c.extra + "}"));
    const SvgIconSource source = source_of(icon);
    EXPECT_EQ(source.width, c.width);
    EXPECT_EQ(source.height, c.height);
    EXPECT_EQ(source.opacity, c.opacity);
    // The box is half the size to either side even where the size is negative: a width of -4 gives
    // x from 2 to -2, since nothing is clamped or swapped.
    EXPECT_EQ(*world.get<core::BoundingBox>(icon),
              (core::BoundingBox{{-c.width / 2, -c.height / 2}, {c.width / 2, c.height / 2}}));
  }
}

// Text may have hashes in front and spaces around it, and must then be 3, 6 or 8 hexadecimal
// digits. Three digits are doubled, so "f80" reads as ff, 88, 00 and green is 136 / 255. In arrays
// an entry that is absent or not a number becomes 1, and values outside 0 to 1 are kept.
TEST(IconColor, TextAndArrayForms) {
  struct Case {
    const char* name;
    json value;
    std::optional<utils::Color> color;
  };
  const std::vector<Case> cases = {
      {"six digits after hashes and spaces", " ##1e90ff ", utils::Color{30 / 255.0f, 144 / 255.0f, 1, 1}},
      {"three digits doubled", "f80", utils::Color{1, 136 / 255.0f, 0, 1}},
      {"eight digits carry alpha", "#FF000080", utils::Color{1, 0, 0, 128 / 255.0f}},
      {"five digits", "#12345", std::nullopt},
      {"not hexadecimal", "#12345g", std::nullopt},
      {"empty", "", std::nullopt},
      {"only hashes", "###", std::nullopt},
      {"space inside", "#12 456", std::nullopt},
      {"one entry", json::array({0.5}), utils::Color{0.5f, 1, 1, 1}},
      {"empty array is opaque white", json::array(), utils::Color{1, 1, 1, 1}},
      {"values unclamped, text entries default", json::array({2, -1, "x", 0.5}), utils::Color{2, -1, 1, 0.5f}},
      {"number", 0xff0000, std::nullopt},
      {"object", json{{"r", 1}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared exactly, which works because the expected channels are written as the same
    // divisions by 255.
    EXPECT_EQ(parse_icon_color(c.value), c.color);
  }
}

// "position" wins over "x" and "y" as a whole: its unreadable second entry becomes 0 and is not
// filled from "y", which is 9. A scale of [2] leaves the second axis at 1. A zIndex of 7.5 is not
// cut down to 7 but dropped for the default 0.
TEST_F(IconCodec, PlacementFromPositionOrCoordinates) {
  EXPECT_EQ(transform_of(create(R"({"icon": "i", "atlas": "a", "position": [3, "y"], "x": 9, "y": 9})")),
            placed_at(3, 0));
  EXPECT_EQ(transform_of(create(R"({"icon": "i", "atlas": "a", "x": 4, "y": 5, "rotation": 0.5, "scale": [2]})")),
            placed_at(4, 5, {2, 1}, 0.5f));
  EXPECT_EQ(world.get<core::ZIndex>(create(R"({"icon": "i", "atlas": "a", "zIndex": 7})"))->value, 7);
  EXPECT_EQ(world.get<core::ZIndex>(create(R"({"icon": "i", "atlas": "a", "zIndex": 7.5})"))->value, 0);
}

// A value of the wrong type counts as missing, so a number, a null or an array gives the same
// message as no key at all.
TEST_F(IconCodec, MissingNameOrAtlasIsRefused) {
  struct Case {
    const char* component;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{{R"({"atlas": "a"})", "Missing icon name"},
                                         {R"({"icon": 1, "name": null, "atlas": "a"})", "Missing icon name"},
                                         {R"({"icon": "i"})", "Missing atlas url"},
                                         {R"({"icon": "i", "atlas_url": ["a"]})", "Missing atlas url"}}) {
    SCOPED_TRACE(c.component);
    const Entity entity = world.spawn();
    EXPECT_EQ(error_of(codec().create(world, entity, json::parse(c.component))), c.error);
    // A refused component must leave no partial icon behind, so both the source and the transform
    // are looked for.
    EXPECT_FALSE(world.world.has<SvgIconSource>(entity));
    EXPECT_FALSE(world.world.has<Transform>(entity));
  }
}

// An entity that was placed before the icon is created keeps its whole transform; the "x" and "y"
// of the JSON are ignored.
TEST_F(IconCodec, ExistingTransformIsKept) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(world.insert_component(entity, placed_at(7, 8, {2, 2}, 1)));
  ASSERT_TRUE(codec().create(world, entity, json::parse(R"({"icon": "i", "atlas": "a", "x": 1, "y": 2})")));
  EXPECT_EQ(transform_of(entity), placed_at(7, 8, {2, 2}, 1));
}

// Unlike create on a placed entity, replace does not keep the old transform. What the new JSON
// leaves out returns to its default: the position goes from (50, 60) to the origin and the z index
// from 3 to 0.
TEST_F(IconCodec, ReplacingWithoutAPositionMovesTheIconToTheOrigin) {
  const Entity icon = create(R"({"icon": "i", "atlas": "a", "x": 50, "y": 60, "zIndex": 3})");
  ASSERT_TRUE(codec().replace(world, icon, json::parse(R"({"icon": "j", "atlas": "a"})")));
  EXPECT_EQ(transform_of(icon), placed_at(0, 0));
  EXPECT_EQ(source_of(icon).icon, "j");
  EXPECT_EQ(world.get<core::ZIndex>(icon)->value, 0);
  EXPECT_TRUE(world.world.has<core::ElementMarker>(icon));
}

// The new JSON is found unusable before anything of the old icon is taken away, so name and
// position are unchanged after the error.
TEST_F(IconCodec, RefusedReplacementKeepsTheIcon) {
  const Entity icon = create(R"({"icon": "i", "atlas": "a", "x": 50})");
  EXPECT_EQ(error_of(codec().replace(world, icon, json::parse(R"({"atlas": "a"})"))), "Missing icon name");
  EXPECT_EQ(source_of(icon).icon, "i");
  EXPECT_EQ(transform_of(icon), placed_at(50, 0));
}

// Everything that create added goes, apart from the entity type. The second remove at the end
// finds no icon and still succeeds, so callers may repeat it.
TEST_F(IconCodec, RemoveKeepsOnlyTheEntityType) {
  const Entity icon = create(R"({"icon": "i", "atlas": "a"})");
  ASSERT_TRUE(codec().remove(world, icon));
  EXPECT_FALSE(world.world.has<SvgIconSource>(icon));
  EXPECT_FALSE(world.world.has<Transform>(icon));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(icon));
  EXPECT_FALSE(world.world.has<core::ZIndex>(icon));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(icon));
  EXPECT_EQ(world.get<core::EntityType>(icon)->name, "svg");
  EXPECT_TRUE(codec().remove(world, icon));
}

// Opacity 1, rotation 0, unit scale, z index 0 and an absent colour are left out of the saved
// JSON. Width and height are written even at their default of 24.
TEST_F(IconCodec, DefaultsAreNotWritten) {
  const Entity icon =
      create(R"({"icon": "star", "atlas": "/a.atlas", "x": 1.5, "y": -2, "opacity": 1, "rotation": 0})");
  EXPECT_EQ(saved(icon), (json{{"type", "svg.icon"},
                               {"icon", "star"},
                               {"atlas", "/a.atlas"},
                               {"width", 24.0},
                               {"height", 24.0},
                               {"x", 1.5},
                               {"y", -2.0}}));
}

// Colour channels are clamped and rounded on writing: 0.5 * 255 = 127.5 becomes 80 in hexadecimal,
// 1.5 becomes FF and -1 becomes 00. The fourth value is dropped, as the text has six digits.
TEST_F(IconCodec, EverythingSetIsWrittenAndTheColourLosesItsAlpha) {
  const Entity icon = create(
      R"({"icon": "i", "atlas": "a", "width": 10, "height": 20, "opacity": 0.5, "color": [0.5, 1.5, -1, 0.5],
          "rotation": 0.25, "scale": [2, 1], "zIndex": -3})");
  const json out = saved(icon);
  EXPECT_EQ(out["color"], "#80FF00");
  EXPECT_EQ(out["opacity"], 0.5);
  EXPECT_EQ(out["rotation"], 0.25);
  EXPECT_EQ(out["scale"], json::array({2.0, 1.0}));
  EXPECT_EQ(out["zIndex"], -3);
  // Saved JSON uses one spelling of each key, "x" and "y" and "icon", even though reading accepts
  // the alternatives.
  EXPECT_FALSE(out.contains("position"));
  EXPECT_FALSE(out.contains("name"));
}

// The first JSON uses the alternative keys and the written one the standard keys, yet both must
// give equal components. The colour has no alpha of its own, since an alpha would not survive the
// trip.
TEST_F(IconCodec, CreateSerializeCreateGivesTheSameIcon) {
  const Entity first = create(
      R"({"name": "heart", "atlas_url": "/e.atlas", "size": [12.5, 30], "opacity": 0.75, "color": "#336699",
          "position": [10.25, -4], "rotation": 1, "scale": [0.5, 3], "zIndex": 9})");
  const json written = saved(first);
  const Entity second = create(written);
  EXPECT_EQ(source_of(second), source_of(first));
  EXPECT_EQ(transform_of(second), transform_of(first));
  EXPECT_EQ(world.get<core::ZIndex>(second)->value, 9);
  EXPECT_EQ(saved(second), written);
}

// The source is inserted directly, bypassing create, which would have added a transform. Without
// one there is no position to write, so both forms of saving return nothing.
TEST_F(IconCodec, NothingIsWrittenWithoutATransform) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(world.insert_component(
      entity, SvgIconSource{.icon = "i", .atlas = "a", .width = 1, .height = 1, .color = std::nullopt, .opacity = 1}));
  EXPECT_EQ(codec().serialize(world, entity), std::nullopt);
  EXPECT_EQ(codec().snapshot(world, entity), std::nullopt);
}

// The parent is set before create, which looks at it to decide on the marker: an icon inside
// another element is part of that element and not an element itself. It gets its entity type all
// the same.
TEST_F(IconCodec, ChildOfAnotherElementIsNotMarked) {
  const Entity button = world.spawn();
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, core::Parent{button}));
  ASSERT_TRUE(codec().create(world, child, json::parse(R"({"icon": "i", "atlas": "a"})")));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(child));
  EXPECT_EQ(world.get<core::EntityType>(child)->name, "svg");
}

// Valid JSON on a despawned entity gets past the reading and fails at the insert. The message must
// name the transform as the component that could not be added; the reason behind the colon is left
// open.
TEST_F(IconCodec, InsertFailureNamesTheTransform) {
  const Entity gone = world.spawn();
  world.despawn(gone);
  const std::string error = error_of(codec().create(world, gone, json::parse(R"({"icon": "i", "atlas": "a"})")));
  EXPECT_TRUE(error.starts_with("Failed to insert transform: ")) << error;
}

// Both spellings of the position are moved if present: 1 + 10 = 11 for "x" and 2 + 10 = 12 in the
// array. Text entries stay as they are, so the -5 finds no number to act on here.
TEST_F(IconCodec, OffsetMovesNumbersOnly) {
  json component = json::parse(R"({"x": 1, "position": [2, "a"], "y": "b"})");
  codec().offset_position(component, 10, -5);
  EXPECT_EQ(component, json::parse(R"({"x": 11.0, "position": [12.0, "a"], "y": "b"})"));
}

TEST_F(IconCodec, KindAndKeysAreDeclared) {
  EXPECT_EQ(codec().element_kind(), "svg");
  // Asserted, because the optional is dereferenced in the comparison that follows.
  ASSERT_TRUE(codec().kind_component_types().has_value());
  EXPECT_EQ(
      std::vector<std::string_view>(codec().kind_component_types()->begin(), codec().kind_component_types()->end()),
      (std::vector<std::string_view>{"svg.icon"}));
  // Even an entity without components is included, so this call does not tell icons from others;
  // the plugin's owns() does, as the last two checks show.
  EXPECT_TRUE(codec().include_entity(world, world.spawn()));
  EXPECT_TRUE(codec().entity_ref_fields().empty());
  const Entity icon = create(R"({"icon": "i", "atlas": "a"})");
  EXPECT_TRUE(plugin.owns(world, icon));
  EXPECT_FALSE(plugin.owns(world, world.spawn()));
}

}  // namespace
}  // namespace quillmere::plugins::svg
