// The "button" codec: what create reads (defaults, colours, z, the children and their layout), what
// serialize writes back, remove, update, offset and the after-command hook.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/button_values.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/svg_icon_source.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/button/button_plugin.hpp"
#include "quillmere/plugins/button/components.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::button {
namespace {

using core::Entity;
using nlohmann::json;

// Each test builds buttons from JSON through the codec and then checks both sides: the components
// stored in the world and the JSON written back. A button is one entity with a body, plus up to
// two child entities for icon and label, which its config names and which link back through their
// parent component. Create, replace, remove and the after-command hook must keep those two
// directions in step. Most cases call the codec through the fixture; those about spawn order and
// remote users go through the command layer, and the last checks the layout arithmetic alone.
constexpr float byte(int value) { return static_cast<float>(value) / 255.0f; }

// The world lives as long as one test, so entities made in the loops below pile up beside each
// other within a test but never reach the next. The accessors dereference without a check: call
// them only on an entity that still has the component.
class ButtonCodec : public kavelo::test::PluginCodecWorld<ButtonPlugin> {
 protected:
  ButtonCodec() : PluginCodecWorld("button") {}

  // The fields are taken by value, so setting the type here leaves the caller's JSON alone and
  // overrides any type it held.
  Entity button(json fields) {
    fields["type"] = "button";
    return create(fields);
  }

  ButtonConfig config(Entity entity) const { return *world.get<ButtonConfig>(entity); }
  utils::Color fill(Entity entity) const { return world.get<core::Fill>(entity)->start; }
  core::Vec2 position(Entity entity) const { return world.get<core::Transform>(entity)->position; }

  // Scans every parent link in the world instead of reading the config, so it also finds children
  // the config has lost track of. Only direct children are returned, in the query's order, which
  // no test relies on.
  std::vector<Entity> children_of(Entity parent) const {
    std::vector<Entity> children;
    for (auto [entity, link] : world.query<const core::Parent>()) {
      if (link.entity == parent) children.push_back(entity);
    }
    return children;
  }
};

// Compares channel by channel with a small tolerance, because a byte divided by 255 is seldom
// exact in a float. The checks do not stop the test, so a loop over cases reports every wrong
// channel, with the case's name.
void expect_colour(const utils::Color& actual, const utils::Color& expected, const std::string& what) {
  EXPECT_NEAR(actual.r, expected.r, 1e-6) << what;
  EXPECT_NEAR(actual.g, expected.g, 1e-6) << what;
  EXPECT_NEAR(actual.b, expected.b, 1e-6) << what;
  EXPECT_NEAR(actual.a, expected.a, 1e-6) << what;
}

TEST_F(ButtonCodec, TypeAloneIsASmallWhiteButtonWithoutChildren) {
  const Entity entity = button(json::object());

  const core::Geometry geometry = *world.get<core::Geometry>(entity);
  EXPECT_EQ(geometry.kind, core::Geometry::rounded_rect);
  EXPECT_EQ(geometry.values, (std::array<float, 3>{60.0f, 32.0f, 8.0f}));
  expect_colour(fill(entity), {1, 1, 1, 1}, "white body");
  expect_colour(config(entity).hover_color, {0.941f, 0.941f, 0.941f, 1.0f}, "hover");
  EXPECT_EQ(*world.get<core::ZIndex>(entity), (core::ZIndex{1, core::ZIndex::normal_layer}));
  // The box is half the default size on either side of the centre: 60 by 32 gives -30 to 30 and
  // -16 to 16.
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-30, -16}, {30, 16}}));
  EXPECT_EQ(*world.get<core::Shadow>(entity), (core::Shadow{{0, 0, 0, 0.08f}, 0, 1, 4, 0.5f, 0.8f}));
  EXPECT_EQ(*world.get<core::Transform>(entity), core::Transform{});
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "button");
  EXPECT_TRUE(world.world.has<core::ElementMarker>(entity));
  EXPECT_TRUE(world.world.has<ButtonMarker>(entity));
  EXPECT_FALSE(config(entity).icon_entity);
  EXPECT_FALSE(config(entity).label_entity);
  EXPECT_TRUE(children_of(entity).empty());

  // The whole object is compared, so icon, iconAtlas and label must be left out when unset, not
  // written as null. The hover channel 0.941 times 255 is 239.96, which rounds to F0.
  EXPECT_EQ(saved(entity), json::parse(R"({"type": "button", "x": 0.0, "y": 0.0, "width": 60.0, "height": 32.0,
      "cornerRadius": 8.0, "color": "#FFFFFF", "hoverColor": "#F0F0F0", "fontSize": 14.0, "textColor": "#333333",
      "zIndex": 1})"));
}

// The rows cover three outcomes. Six digits give an opaque colour; eight digits give red, green,
// blue and alpha, unless the value is too small to reach the top byte; anything unreadable, too
// long or not a string takes the default. Alpha is read but not written back, so "#1E88E580" is
// saved as "#1E88E5" and a half transparent body comes back opaque.
TEST_F(ButtonCodec, ColoursReadHexDigitsAfterTheirHashes) {
  const utils::Color blue{byte(30), byte(136), byte(229), 1.0f};
  const utils::Color white{1, 1, 1, 1};
  struct Case {
    json color;
    utils::Color read;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"#1E88E5", blue, "#1E88E5"},
      {"#1E88E580", {byte(30), byte(136), byte(229), byte(128)}, "#1E88E5"},
      {"1E88E5", blue, "#1E88E5"},
      {"#1e88e5", blue, "#1E88E5"},
      {"##1E88E5", blue, "#1E88E5"},
      {"#+1E88E5", blue, "#1E88E5"},
      // Eight digits whose value fits in 24 bits are red, green and blue, opaque.
      {"#00000080", {0, 0, byte(128), 1}, "#000080"},
      {"#GG0000", white, "#FFFFFF"},
      {"", white, "#FFFFFF"},
      {"#", white, "#FFFFFF"},
      {"#+", white, "#FFFFFF"},
      {"#123456789", white, "#FFFFFF"},
      {"#1E 88E5", white, "#FFFFFF"},
      {0x1E88E5, white, "#FFFFFF"},
      {nullptr, white, "#FFFFFF"},
  };
  for (const Case& c : cases) {
    const Entity entity = button({{"color", c.color}});
    expect_colour(fill(entity), c.read, c.color.dump());
    EXPECT_EQ(saved(entity)["color"], c.written) << c.color.dump();
  }
  const Entity hover = button({{"hoverColor", "#1E88E5"}});
  expect_colour(config(hover).hover_color, blue, "hoverColor");
  EXPECT_EQ(saved(hover)["hoverColor"], "#1E88E5");
  // An unreadable hover colour falls back to its own default grey, not to the body's white.
  expect_colour(config(button({{"hoverColor", "#GG"}})).hover_color, {0.941f, 0.941f, 0.941f, 1}, "bad hover");
}

// Text colour is read by a different rule from the body: no alpha and no demand for six digits.
// "#FF000080" keeps only 000080, a blue of 128, and "#12" is the number 18, again in the blue
// channel. The fallback 0.2 is 51 of 255, the #333333 of the default button.
TEST_F(ButtonCodec, TextColourUsesOnlyTheLowTwentyFourBits) {
  struct Case {
    json text_color;
    utils::Color read;
  };
  const std::vector<Case> cases = {
      {"#FF000080", {0, 0, byte(128), 1}},
      {"#12", {0, 0, byte(18), 1}},
      {"#FF0000", {1, 0, 0, 1}},
      {"#GG0000", {0.2f, 0.2f, 0.2f, 1}},
      {true, {0.2f, 0.2f, 0.2f, 1}},
  };
  for (const Case& c : cases) {
    // The label is needed here because the text colour is read from the label child; a button
    // without one has no text to colour.
    const Entity entity = button({{"label", "ab"}, {"textColor", c.text_color}});
    const auto label = config(entity).label_entity;
    ASSERT_TRUE(label);
    const auto& rgba = world.get<core::text::TextContent>(*label)->color;
    expect_colour({rgba[0], rgba[1], rgba[2], rgba[3]}, c.read, c.text_color.dump());
  }
}

// With no atlas named there is nothing to draw from, so no icon child is made and the layout
// reserves no room for it. The name still survives in the config, so that saving the button does
// not lose it.
TEST_F(ButtonCodec, AnIconNeedsItsAtlasButTheConfigKeepsItsName) {
  const Entity entity = button({{"icon", "media-playback-start"}, {"label", "ab"}});
  EXPECT_FALSE(config(entity).icon_entity);
  EXPECT_EQ(config(entity).icon, "media-playback-start");
  EXPECT_FALSE(config(entity).icon_atlas);
  ASSERT_TRUE(config(entity).label_entity);
  EXPECT_EQ(position(*config(entity).label_entity), (core::Vec2{0, 0})) << "no gap: the label alone, centred";
  EXPECT_EQ(children_of(entity).size(), 1u);
  EXPECT_EQ(saved(entity)["icon"], "media-playback-start");
  EXPECT_FALSE(saved(entity).contains("iconAtlas"));
}

// The width is an estimate of 0.6 of the font size per byte, not a measurement: 12 bytes times 14
// times 0.6 is 100.8. The height is the font size itself, 7 either side of the centre.
TEST_F(ButtonCodec, LabelWidthFollowsTheUtf8ByteLength) {
  const Entity entity = button({{"label", "Привет"}, {"fontSize", 14}});
  const auto label = config(entity).label_entity;
  ASSERT_TRUE(label);
  const core::BoundingBox bounds = *world.get<core::BoundingBox>(*label);
  EXPECT_FLOAT_EQ(bounds.max.x - bounds.min.x, 100.8f) << "twelve bytes, not six letters";
  EXPECT_FLOAT_EQ(bounds.min.y, -7.0f);
  EXPECT_FLOAT_EQ(bounds.max.y, 7.0f);
  // An empty label is still a label child, one unit wide.
  const auto empty = config(button({{"label", ""}})).label_entity;
  ASSERT_TRUE(empty);
  EXPECT_FLOAT_EQ(world.get<core::BoundingBox>(*empty)->max.x, 0.5f);
}

// "ab" at size 14 is 2 times 14 times 0.6, or 16.8 wide. With the 16 wide icon and a gap of 4 the
// row is 36.8, so it runs from -18.4 to 18.4. The icon's centre is then -18.4 + 8 = -10.4 and the
// label's 18.4 - 8.4 = 10.
TEST_F(ButtonCodec, IconAndLabelAreCentredTogether) {
  const Entity entity =
      button({{"icon", "media-playback-start"}, {"iconAtlas", "/assets/svg/icons.atlas"}, {"label", "ab"}});
  const ButtonConfig stored = config(entity);
  ASSERT_TRUE(stored.icon_entity && stored.label_entity);
  const Entity icon = *stored.icon_entity;
  const Entity label = *stored.label_entity;
  EXPECT_NEAR(position(icon).x, -10.4f, 1e-5);
  EXPECT_NEAR(position(label).x, 10.0f, 1e-5);
  EXPECT_EQ(position(icon).y, 0.0f);
  EXPECT_EQ(position(label).y, 0.0f);

  const core::SvgIconSource source = *world.get<core::SvgIconSource>(icon);
  EXPECT_EQ(source.icon, "media-playback-start");
  EXPECT_EQ(source.atlas, "/assets/svg/icons.atlas");
  EXPECT_EQ(source.width, 16.0f);
  EXPECT_EQ(source.height, 16.0f);
  EXPECT_FALSE(source.color);
  EXPECT_EQ(source.opacity, 1.0f);
  // The box is around the icon's own centre; the offset of -10.4 is in its transform and must not
  // be added here as well.
  EXPECT_EQ(*world.get<core::BoundingBox>(icon), (core::BoundingBox{{-8, -8}, {8, 8}}));

  const core::text::TextContent text = *world.get<core::text::TextContent>(label);
  EXPECT_EQ(text.text, "ab");
  EXPECT_EQ(text.font_size, 14.0f);
  EXPECT_EQ(text.font_id, "roboto");
  EXPECT_TRUE(text.centred) << "the label is placed by its centre";
  for (const Entity child : {icon, label}) {
    EXPECT_EQ(world.get<core::Parent>(child)->entity, entity);
    EXPECT_TRUE(world.world.has<core::NonSelectable>(child));
    EXPECT_EQ(world.get<core::Transform>(child)->scale, (core::Vec2{1, 1}));
    EXPECT_EQ(world.get<core::LocalZ>(child)->value, 1) << "over the body";
  }
}

// Fractions are cut towards zero, so -2.9 becomes -2 and not -3. Values outside 32 bits stop at
// the nearest limit; the largest unsigned 64-bit number must give INT_MAX, where a plain cast
// could wrap to -1. The key "z" is read only when "zIndex" is absent: a "zIndex" of the wrong type
// gives the default 1 even with a valid "z" beside it.
TEST_F(ButtonCodec, ZIndexIsTruncatedAndSaturated) {
  struct Case {
    json fields;
    std::int32_t z;
  };
  const std::vector<Case> cases = {
      {{{"zIndex", 2.9}}, 2},
      {{{"zIndex", -2.9}}, -2},
      {{{"zIndex", 1e12}}, INT_MAX},
      {{{"zIndex", -1e12}}, INT_MIN},
      {{{"zIndex", 18446744073709551615u}}, INT_MAX},
      {{{"zIndex", "5"}, {"z", 7}}, 1},
      {{{"z", 7}}, 7},
      {{{"z", nullptr}}, 1},
  };
  for (const Case& c : cases) {
    const Entity entity = button(c.fields);
    EXPECT_EQ(world.get<core::ZIndex>(entity)->value, c.z) << c.fields.dump();
    EXPECT_EQ(saved(entity)["zIndex"], c.z) << c.fields.dump();
  }
}

// Components of a spawn are applied in order, so the transform is already there when the button is
// created. Create must then leave it alone and ignore x and y; otherwise the rotation and scale of
// a saved button would be lost on loading.
TEST_F(ButtonCodec, ASpawnWithATransformFirstKeepsIt) {
  const Entity entity = world.fresh_entity_id();
  const json transform = {{"type", "transform"}, {"position", {5.0, 6.0}}, {"rotation", 0.5}, {"scale", {2.0, 1.0}}};
  const json fields = {{"type", "button"}, {"x", 100.0}, {"y", 200.0}};
  ASSERT_TRUE(core::apply_world_command(
      world, registry, core::WorldCommand{core::WorldCommand::Spawn{entity, std::vector<json>{transform, fields}}}));
  const core::Transform stored = *world.get<core::Transform>(entity);
  EXPECT_EQ(stored.position, (core::Vec2{5, 6}));
  EXPECT_FLOAT_EQ(stored.rotation, 0.5f);
  EXPECT_EQ(stored.scale, (core::Vec2{2, 1}));
}

// Font size and text colour are read from the label child, while the label's text is also kept in
// the config. Once the child is gone the text is still written, but size and colour fall back to
// 14 and #333333.
TEST_F(ButtonCodec, SerializeReadsTheLabelChildAndFallsBackWhenItIsGone) {
  const Entity entity = button({{"label", "ab"}, {"fontSize", 20}, {"textColor", "#FF0000"}, {"x", 0.1}});
  json out = saved(entity);
  EXPECT_EQ(out["label"], "ab");
  EXPECT_EQ(out["fontSize"], 20.0);
  EXPECT_EQ(out["textColor"], "#FF0000");
  // 0.1 has no exact float, so the saved number is the nearest float seen as a double. Comparing
  // with 0.1 would fail.
  EXPECT_EQ(out["x"].get<double>(), 0.10000000149011612) << "the stored float, widened";

  ASSERT_TRUE(world.despawn(*config(entity).label_entity));
  out = saved(entity);
  EXPECT_EQ(out["label"], "ab");
  EXPECT_EQ(out["fontSize"], 14.0);
  EXPECT_EQ(out["textColor"], "#333333");
}

// A missing body component makes serialize return nothing rather than a partial object, and so
// does an entity that was never a button.
TEST_F(ButtonCodec, SerializeNeedsEveryButtonComponent) {
  const Entity entity = button({{"width", 1e39}});
  EXPECT_EQ(saved(entity)["width"], saved(button(json::object()))["width"]) << "a size beyond the float range takes the default";
  (void)world.remove_component<core::Fill>(entity);
  EXPECT_FALSE(codec().serialize(world, entity));
  EXPECT_FALSE(codec().serialize(world, world.spawn()));
  EXPECT_EQ(codec().snapshot(world, button(json::object())), saved(button(json::object())));
}

// A value that is not a number is left as it is, without stopping the rest: x goes from 1 to 11,
// the string y stays, and position becomes 2 + 10 and 3 - 5. JSON that is not an object passes
// through unchanged.
TEST_F(ButtonCodec, OffsetMovesOnlyNumbers) {
  json moved = json::parse(R"({"type": "button", "x": 1, "y": "a", "position": [2, 3]})");
  codec().offset_position(moved, 10.0f, -5.0f);
  EXPECT_EQ(moved["x"], 11.0);
  EXPECT_EQ(moved["y"], "a");
  EXPECT_EQ(moved["position"], json::array({12.0, -2.0}));
  json not_object = json::array({1, 2});
  codec().offset_position(not_object, 10.0f, -5.0f);
  EXPECT_EQ(not_object, json::array({1, 2}));
}

// The transform is inserted before any child is made, so a dead entity fails early and leaves no
// orphaned icon or label behind. The message is matched by its start only, as more text may
// follow.
TEST_F(ButtonCodec, CreateOnADespawnedEntityFailsAtTheTransform) {
  const Entity gone = world.spawn();
  ASSERT_TRUE(world.despawn(gone));
  const auto created = codec().create(world, gone, json{{"type", "button"}, {"label", "ab"}});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().text.rfind("Failed to insert transform: EntityNotFound", 0), 0u) << created.error().text;
  EXPECT_EQ(world.query<const core::Parent>().count(), 0u) << "no children made";
}

// Remove takes away what create added, except the entity type, and does not touch the parent link,
// which was put there by someone else.
TEST_F(ButtonCodec, RemoveDespawnsTheChildrenAndKeepsTypeAndParent) {
  const Entity holder = world.spawn();
  const Entity entity =
      button({{"icon", "media-playback-start"}, {"iconAtlas", "/assets/svg/icons.atlas"}, {"label", "ab"}});
  ASSERT_TRUE(world.insert_component(entity, core::Parent{holder}));
  // Collected before the removal, because afterwards neither the config nor the links are there to
  // find them by.
  const std::vector<Entity> children = children_of(entity);
  ASSERT_EQ(children.size(), 2u);

  ASSERT_TRUE(codec().remove(world, entity));
  for (const Entity child : children) EXPECT_FALSE(world.world.contains(child));
  EXPECT_FALSE(world.world.has<ButtonMarker>(entity));
  EXPECT_FALSE(world.world.has<ButtonConfig>(entity));
  EXPECT_FALSE(world.world.has<core::ElementMarker>(entity));
  EXPECT_FALSE(world.world.has<core::Geometry>(entity));
  EXPECT_FALSE(world.world.has<core::Fill>(entity));
  EXPECT_FALSE(world.world.has<core::Shadow>(entity));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(entity));
  EXPECT_FALSE(world.world.has<core::ZIndex>(entity));
  EXPECT_FALSE(world.world.has<core::Transform>(entity));
  EXPECT_EQ(world.get<core::EntityType>(entity)->name, "button");
  EXPECT_EQ(world.get<core::Parent>(entity)->entity, holder);
  EXPECT_TRUE(codec().remove(world, entity)) << "removing again is no error";
}

// Replacing is a full rebuild: the old label entity is despawned and a new one made, so an entity
// id held from before is stale.
TEST_F(ButtonCodec, UpdateRebuildsTheChildrenAndTheTransform) {
  const Entity entity = button({{"label", "ab"}, {"x", 5}, {"y", 6}});
  const Entity old_label = *config(entity).label_entity;
  // The rotation is changed so that the comparison below can tell a transform made anew, with
  // rotation 0, from one that only had its position moved.
  world.get_mut<core::Transform>(entity)->rotation = 1.0f;
  ASSERT_TRUE(codec().replace(world, entity, json{{"type", "button"}, {"label", "abc"}, {"x", 50}, {"y", 60}}));
  EXPECT_FALSE(world.world.contains(old_label));
  ASSERT_TRUE(config(entity).label_entity);
  EXPECT_EQ(world.get<core::text::TextContent>(*config(entity).label_entity)->text, "abc");
  EXPECT_EQ(*world.get<core::Transform>(entity), (core::Transform{.position = {50, 60}}));
  EXPECT_EQ(children_of(entity).size(), 1u);
}

// The hook sweeps out direct children that the config does not name. The stray goes but its own
// child stays, now with a link to a dead parent.
TEST_F(ButtonCodec, AfterCommandDespawnsOnlyChildrenTheConfigDoesNotName) {
  const Entity entity = button({{"label", "ab"}});
  const Entity label = *config(entity).label_entity;
  const Entity stray = world.spawn();
  ASSERT_TRUE(world.insert_component(stray, core::Parent{entity}));
  const Entity grandchild = world.spawn();
  ASSERT_TRUE(world.insert_component(grandchild, core::Parent{stray}));
  codec().after_command(world, entity);
  EXPECT_FALSE(world.world.contains(stray));
  EXPECT_TRUE(world.world.contains(grandchild)) << "direct children only";
  EXPECT_TRUE(world.world.contains(label)) << "the label the config names stays";

  // The registry calls every factory's hook on the parent of a changed child, whatever that parent is.
  const Entity other = world.spawn();
  const Entity its_child = world.spawn();
  // Only the marker is inserted, with no config. With no config to name the children to keep, the
  // hook must do nothing; treating that as an empty list would despawn them all.
  ASSERT_TRUE(world.insert_component(other, ButtonMarker{}));
  ASSERT_TRUE(world.insert_component(its_child, core::Parent{other}));
  codec().after_command(world, other);
  EXPECT_TRUE(world.world.contains(its_child)) << "a marker without a config (a vote badge) is not touched";
}

// Commands from another user pass through the same create and are followed by the same clean-up,
// which must recognise the new icon and label as named by the config.
TEST_F(ButtonCodec, AButtonFromAnotherUserKeepsItsIconAndLabel) {
  const json fields = {{"type", "button"},  {"icon", "media-playback-start"}, {"iconAtlas", "/assets/svg/icons.atlas"},
                       {"label", "ab"},     {"fontSize", 20},                 {"textColor", "#FF0000"}};
  const Entity wire{5, 1};
  const auto report = core::apply_remote_commands(
      world, registry, std::vector<core::WorldCommand>{core::WorldCommand{core::WorldCommand::Spawn{wire, {fields}}}});
  ASSERT_EQ(report.applied, 1u);
  // The id on the wire is the sender's and need not equal the local entity, so it has to be looked
  // up.
  const auto entity = world.entity_for_wire_id(wire.to_bits());
  ASSERT_TRUE(entity);
  const ButtonConfig stored = config(*entity);
  ASSERT_TRUE(stored.icon_entity && stored.label_entity);
  EXPECT_TRUE(world.world.contains(*stored.icon_entity));
  EXPECT_TRUE(world.world.contains(*stored.label_entity));
  EXPECT_EQ(children_of(*entity).size(), 2u);
  const json out = saved(*entity);
  EXPECT_EQ(out["fontSize"], 20.0);
  EXPECT_EQ(out["textColor"], "#FF0000");

  // Another user's update makes the children again, once.
  json changed = fields;
  changed["label"] = "abc";
  core::WorldCommand set{core::WorldCommand::SetComponent{wire, changed}};
  (void)core::apply_remote_commands(world, registry, std::vector<core::WorldCommand>{set});
  // Still two: one icon and one label. Four would mean the old pair was left behind, fewer that
  // the clean-up took the new ones.
  EXPECT_EQ(children_of(*entity).size(), 2u);
  EXPECT_EQ(saved(*entity)["label"], "abc");
}

// The same numbers as the codec test above, without a world. Either part alone sits at 0. With a
// label width of 0 the row is 16 + 4 = 20 wide, which puts the icon's centre at -10 + 8 = -2.
TEST(ButtonLayout, IconAndLabelShareTheCentre) {
  const ContentLayout both = content_layout(true, true, label_width("ab", 14));
  EXPECT_NEAR(both.icon_x, -10.4f, 1e-5);
  EXPECT_NEAR(both.label_x, 10.0f, 1e-5);
  EXPECT_FLOAT_EQ(content_layout(true, false, 0).icon_x, 0.0f);
  EXPECT_FLOAT_EQ(content_layout(false, true, 30).label_x, 0.0f);
  EXPECT_FLOAT_EQ(content_layout(true, true, 0).icon_x, -2.0f) << "the gap stays without a label width";
}

}  // namespace
}  // namespace quillmere::plugins::button
