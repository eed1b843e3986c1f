// The button renderer's upkeep on a plain world: the scale fold, the hover colour and its undoing, the
// placement of the children, which buttons an update visits, and that a settled board records nothing.

#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/button/button_plugin.hpp"
#include "quillmere/plugins/button/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "render/button_renderer.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::button {
namespace {

using core::Entity;
using nlohmann::json;

const utils::Color white{1, 1, 1, 1};
const utils::Color hover_grey{0.941f, 0.941f, 0.941f, 1};

// The constructor runs init_world before the test body, because that call puts the HoverState
// resource which hover() then writes through without a null check. hover() and scale() merely set
// the scene; their effect shows after update().
class ButtonUpkeep : public kavelo::test::PluginCodecWorld<ButtonPlugin> {
 protected:
  ButtonUpkeep() : PluginCodecWorld("button") { renderer.init_world(world); }

  Entity button(json fields = json::object()) {
    fields["type"] = "button";
    return create(fields);
  }
  Entity icon_and_label(const char* label = "ab") {
    return button({{"icon", "media-playback-start"}, {"iconAtlas", "/assets/svg/icons.atlas"}, {"label", label}});
  }

  void hover(std::optional<Entity> entity) { world.resource_mut<renderer::HoverState>()->hovered = entity; }

  // One update handing over the listed entities.
  void update(std::vector<Entity> entities) { renderer.update_world(world, entities); }

  void scale(Entity entity, core::Vec2 factors) { world.get_mut<core::Transform>(entity)->scale = factors; }
  utils::Color fill(Entity entity) const { return world.get<core::Fill>(entity)->start; }
  float x_of(Entity entity) const { return world.get<core::Transform>(entity)->position.x; }
  ButtonConfig config(Entity entity) const { return *world.get<ButtonConfig>(entity); }

  ButtonElementRenderer renderer;
};

TEST_F(ButtonUpkeep, SetUpPutsAnEmptyHoverRecordAndKeepsAnExistingOne) {
  const auto* record = world.resource<renderer::HoverState>();
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->hovered_entity());
  EXPECT_EQ(record->pointer, (core::Vec2{0, 0}));
  EXPECT_EQ(record->zoom, 0.0f);

  // A second renderer set up on the same world must find the record already there and leave it
  // alone, or the hovered entity would be lost.
  const Entity entity = world.spawn();
  hover(entity);
  ButtonElementRenderer another;
  another.init_world(world);
  EXPECT_EQ(world.resource<renderer::HoverState>()->hovered_entity(), entity);
}

// The default button is 60 by 32 with a corner radius of 8. Width and height take their own
// factor, 60 * 2 = 120 and 32 * 0.5 = 16, and the radius takes the mean of the two, 8 * 1.25 = 10.
TEST_F(ButtonUpkeep, ScaleIsFoldedIntoTheSize) {
  const Entity entity = button({{"x", 7}, {"y", 8}});
  world.get_mut<core::Transform>(entity)->rotation = 0.25f;
  scale(entity, {2.0f, 0.5f});
  update({entity});

  const core::Geometry geometry = *world.get<core::Geometry>(entity);
  EXPECT_FLOAT_EQ(geometry.values[0], 120.0f);
  EXPECT_FLOAT_EQ(geometry.values[1], 16.0f);
  EXPECT_FLOAT_EQ(geometry.values[2], 10.0f);
  // The box reaches half the new size to either side of the origin. The shadow offset of 0.48 and
  // blur of 1.92 checked below are 0.03 and 0.12 of the folded height, 16.
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-60, -8}, {60, 8}}));
  const core::Shadow shadow = *world.get<core::Shadow>(entity);
  EXPECT_FLOAT_EQ(shadow.offset_x, 0.0f);
  EXPECT_FLOAT_EQ(shadow.offset_y, 0.48f);
  EXPECT_FLOAT_EQ(shadow.blur_radius, 1.92f);
  EXPECT_EQ(shadow.color, (utils::Color{0, 0, 0, 0.08f}));
  EXPECT_FLOAT_EQ(shadow.top_width, 0.5f);
  EXPECT_FLOAT_EQ(shadow.bottom_width, 0.8f);
  // Folding sets the scale back to 1 and leaves position and rotation alone. Without that reset
  // the next update would multiply the size again.
  EXPECT_EQ(*world.get<core::Transform>(entity), (core::Transform{.position = {7, 8}, .rotation = 0.25f}));
}

TEST_F(ButtonUpkeep, FoldUsesTheMagnitudeAndIgnoresTinyScales) {
  struct Case {
    core::Vec2 scale;
    std::array<float, 3> size;
    core::Vec2 scale_after;
  };
  // A mirrored scale of -1 keeps the size yet is reset to 1, so the need to fold is judged on the
  // signed value. A difference of 0.0005 stays in the transform; one of 0.001 is folded, giving 60
  // * 1.001 = 60.06 and a radius of 8 * 1.0005 = 8.004.
  const std::vector<Case> cases = {
      {{-1.0f, 1.0f}, {60, 32, 8}, {1, 1}},
      {{1.0005f, 0.9995f}, {60, 32, 8}, {1.0005f, 0.9995f}},
      {{1.001f, 1.0f}, {60.06f, 32, 8.004f}, {1, 1}},
  };
  for (const Case& c : cases) {
    const Entity entity = button();
    scale(entity, c.scale);
    // Creating and scaling the button come before this, so what is recorded from here on is the
    // update's own work.
    world.changes.clear();
    update({entity});
    const auto& values = world.get<core::Geometry>(entity)->values;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(values[i], c.size[i], 1e-4) << c.scale.x << "," << c.scale.y;
    EXPECT_EQ(world.get<core::Transform>(entity)->scale, c.scale_after) << c.scale.x << "," << c.scale.y;
    const bool folded = c.scale_after == core::Vec2{1, 1};
    EXPECT_EQ(world.changes.changed_entities_of<core::Transform>().contains(entity), folded);
    EXPECT_EQ(world.changes.changed_entities_of<core::Shadow>().contains(entity), folded);
  }
}

TEST_F(ButtonUpkeep, AMarkerAloneOnlyGetsItsScaleFolded) {
  // This entity has the marker but no ButtonConfig, so the update finds a size to fold and no
  // colours to apply.
  const Entity badge = world.spawn();
  ASSERT_TRUE(world.insert_component(badge, ButtonMarker{}));
  ASSERT_TRUE(world.insert_component(badge, core::Transform{.position = {}, .scale = {2, 2}}));
  ASSERT_TRUE(world.insert_component(badge, core::Geometry{core::Geometry::rounded_rect, {20, 10, 2}}));
  ASSERT_TRUE(world.insert_component(badge, core::Fill::solid_color({0, 0.5f, 0, 1})));
  hover(badge);
  update({badge});
  EXPECT_EQ(world.get<core::Geometry>(badge)->values, (std::array<float, 3>{40, 20, 4}));
  EXPECT_EQ(fill(badge), (utils::Color{0, 0.5f, 0, 1})) << "no hover colour without a config";
}

TEST_F(ButtonUpkeep, HoverColourLastsOnlyWhileHovered) {
  const Entity entity = button({{"color", "#1E88E5"}, {"hoverColor", "#F0F0F0"}});
  const json saved_before = saved(entity);
  const utils::Color own = fill(entity);

  hover(entity);
  update({entity});
  EXPECT_EQ(fill(entity), config(entity).hover_color);
  EXPECT_EQ(saved(entity), saved_before) << "the hover colour is not saved";

  world.changes.clear();
  update({entity});
  EXPECT_TRUE(world.changes.is_clean()) << "a fill that already has the hover colour is not written again";

  hover(std::nullopt);
  update({entity});
  EXPECT_EQ(fill(entity), own);
  EXPECT_EQ(saved(entity), saved_before);
}

TEST_F(ButtonUpkeep, TheButtonLeftIsRestoredEvenWhenNotHandedOver) {
  const Entity first = button({{"color", "#1E88E5"}});
  const Entity second = button({{"color", "#00FF00"}});
  const utils::Color own = fill(first);
  hover(first);
  update({first});
  ASSERT_EQ(fill(first), hover_grey);
  // The pointer goes straight from one button to the other and the list names just the second, so
  // the renderer has to find and restore the first without being handed it.
  hover(second);
  update({second});
  EXPECT_EQ(fill(first), own);
  EXPECT_EQ(fill(second), hover_grey);
}

TEST_F(ButtonUpkeep, WithoutABaseColourTheOwnersFillStays) {
  const Entity reaction = world.spawn();
  ASSERT_TRUE(world.insert_component(reaction, core::Transform{}));
  ASSERT_TRUE(world.insert_component(reaction, core::Fill::solid_color(white)));
  // The config gives no base colour, so once the hover ends the renderer has nothing to put back
  // and leaves the fill to its owner.
  ButtonConfig owned;
  owned.icon = "mood-smile";
  ASSERT_TRUE(insert_button_bundle(world, reaction, owned));
  hover(reaction);
  update({reaction});
  EXPECT_EQ(fill(reaction), hover_grey);
  hover(std::nullopt);
  update({reaction});
  EXPECT_EQ(fill(reaction), hover_grey) << "the reaction code puts its own colour back";
}

TEST_F(ButtonUpkeep, AGoneLabelKeepsTheGap) {
  const Entity entity = icon_and_label();
  const ButtonConfig stored = config(entity);
  ASSERT_TRUE(world.despawn(*stored.label_entity));
  // The icon is pushed to a wrong place so that the update has to move it. The missing label
  // counts as zero wide but the gap of 4 still counts, which puts the icon half a gap left of the
  // centre, at -2.
  world.get_mut<core::Transform>(*stored.icon_entity)->position.x = 50.0f;
  update({entity});
  EXPECT_FLOAT_EQ(x_of(*stored.icon_entity), -2.0f);
}

// Icon, gap and label are centred as one row. With an icon 16 wide and a gap of 4, the label's
// centre is (16 + 4) / 2 = 10 whatever its width, while the icon's is -(4 + label width) / 2. One
// more character widens the label by 8.4, so the icon goes 4.2 to the left.
TEST_F(ButtonUpkeep, AGrowingLabelMovesTheIconOnly) {
  const Entity entity = icon_and_label("ab");
  const ButtonConfig stored = config(entity);
  update({entity});
  const float icon_before = x_of(*stored.icon_entity);
  world.get_mut<core::text::TextContent>(*stored.label_entity)->text = "abc";
  update({entity});
  EXPECT_NEAR(x_of(*stored.icon_entity), icon_before - 4.2f, 1e-5);
  EXPECT_NEAR(x_of(*stored.label_entity), 10.0f, 1e-5);

  // A label alone is kept at the centre.
  const Entity alone = button({{"label", "abc"}});
  world.get_mut<core::Transform>(*config(alone).label_entity)->position.x = 3.0f;
  update({alone});
  EXPECT_FLOAT_EQ(x_of(*config(alone).label_entity), 0.0f);
}

TEST_F(ButtonUpkeep, TheFirstUpdateVisitsEveryButtonAndLaterOnesOnlyThoseHandedOver) {
  const Entity loaded = button();
  const Entity other = world.spawn();
  scale(loaded, {2, 2});
  ASSERT_TRUE(renderer.needs_full_scan);
  update({});
  EXPECT_FALSE(renderer.needs_full_scan);
  EXPECT_EQ(world.get<core::Geometry>(loaded)->values[0], 120.0f);

  scale(loaded, {2, 2});
  update({});
  EXPECT_EQ(world.get<core::Transform>(loaded)->scale, (core::Vec2{2, 2})) << "not handed over";
  update({other});
  EXPECT_EQ(world.get<core::Transform>(loaded)->scale, (core::Vec2{2, 2}));
  update({loaded});
  // The fold works on the size already stored, so a second scale of 2 gives 120 * 2 = 240.
  EXPECT_EQ(world.get<core::Geometry>(loaded)->values[0], 240.0f);

  ButtonElementRenderer empty_world;
  core::WorldContext nothing;
  // init_world was not called for this renderer. Its update must still end the full scan, or a
  // board without buttons would be scanned again on later frames.
  empty_world.update_world(nothing, {});
  EXPECT_FALSE(empty_world.needs_full_scan) << "also when no button was found";
}

TEST_F(ButtonUpkeep, ASettledSecondFrameRecordsNoChange) {
  // The three buttons cover the steps that could write on each frame: placing two children,
  // centring a lone label, colouring a hover and folding a scale. Rewriting an unchanged value
  // would show up as a change.
  std::vector<Entity> buttons = {icon_and_label(), button({{"label", "Привет"}}), button()};
  scale(buttons[2], {1.5f, 1.5f});
  hover(buttons[0]);
  update({});
  world.changes.clear();
  update(buttons);
  EXPECT_TRUE(world.changes.is_clean());
}

}  // namespace
}  // namespace quillmere::plugins::button
