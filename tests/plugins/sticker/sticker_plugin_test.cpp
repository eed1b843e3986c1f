// The sticker plug-in's answers: the panel's properties of notes and stacks, size type and colour changes,
// the note a press pulls off a stack and whether a stack is hovered.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/sticker/sticker_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using core::text::TextBoxContent;
using nlohmann::json;

// Allowance for values that go through float arithmetic, such as an inset of 0.07 × 200. Sizes
// that float holds exactly, such as 200.0, are compared without it.
constexpr float panel_tolerance = 1e-3f;

// Asks the plug-in directly, on a world without a host. note and stack build entities through the
// codecs, properties and apply pass on to the plug-in, marked reads the change marks an apply left
// behind, and context_at prepares a pointer call. Later tests edit components between these steps
// to reach states that JSON alone doesn't give.
class StickerPluginAnswers : public kavelo::test::PluginCodecWorld<StickerPlugin> {
 protected:
  StickerPluginAnswers() : PluginCodecWorld("sticker") {}

  Entity note(float width, float height) { return create(json{{"type", "sticker"}, {"width", width}, {"height", height}}); }

  // The base class is set up for the "sticker" codec, so a stack looks up its own factory by name.
  // Keys in extra win over those in the record.
  Entity stack(const json& extra = json::object()) {
    json record{{"type", "sticker-stack"}};
    record.update(extra);
    const Entity entity = world.spawn();
    const auto created = registry.factory_for_name("sticker-stack")->create(world, entity, record);
    EXPECT_TRUE(created) << error_of(created);
    return entity;
  }

  // No answer becomes JSON null, on which at throws and fails the test. A test about the missing
  // answer itself has to call plugin.properties.
  json properties(Entity entity) const { return plugin.properties(world, entity).value_or(nullptr); }

  void apply(Entity entity, const json& change) {
    // Marks left by the set-up are cleared first, so marked speaks of this one change.
    world.changes.clear();
    const Entity entities[] = {entity};
    plugin.apply_property(world, entities, change);
  }

  template <typename T>
  bool marked(Entity entity) const {
    return world.changes.changed_entities_of<T>().contains(entity);
  }

  core::ToolCallContext context_at(float x, float y) {
    // input is one member shared by all contexts, so the tests finish with one context before they
    // make the next.
    input.world_position = {x, y};
    return core::ToolCallContext{world, input, behaviors, interaction, &registry, nullptr};
  }

  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
};

// The type comes from width / height: 1.35 is already wide and 1.3 still normal, so the limit lies
// above 1.3 and no higher than 1.35. 160 × 180 is about 0.89 and normal.
TEST_F(StickerPluginAnswers, ANoteReportsItsSizeTypeFromItsWorldProportions) {
  struct Case {
    const char* name;
    float width;
    float height;
    const char* size_type;
  };
  const Case cases[] = {
      {"200 × 100 is 2.0", 200, 100, "wide"},
      {"135 × 100 is just wide", 135, 100, "wide"},
      {"130 × 100 is 1.3", 130, 100, "normal"},
      {"160 × 180", 160, 180, "normal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json shown = properties(note(c.width, c.height));
    EXPECT_EQ(shown.at("stickerSizeType"), c.size_type);
    EXPECT_NEAR(shown.at("stickerWidth").get<double>(), c.width, panel_tolerance);
    EXPECT_NEAR(shown.at("stickerHeight").get<double>(), c.height, panel_tolerance);
  }
}

TEST_F(StickerPluginAnswers, TheWorldSizeOfANoteCountsItsScale) {
  const Entity entity = note(100, 100);
  // The geometry stays 100 × 100; the scale alone makes it 200 / 100 = 2.0.
  world.get_mut<core::Transform>(entity)->scale = {2.0f, 1.0f};
  const json shown = properties(entity);
  EXPECT_EQ(shown.at("stickerSizeType"), "wide");
  EXPECT_EQ(shown.at("stickerWidth"), 200.0);
}

// Channels are rounded, not cut off: 0.682 × 255 = 173.9 gives AE, where cutting off would give
// AD. In the second colour -0.5 becomes 00, 0.5 × 255 = 127.5 becomes 80, 2.0 becomes FF, and the
// alpha of 0.3 leaves no trace. A note with no Fill reports null but keeps the key.
TEST_F(StickerPluginAnswers, ANotesFillIsWrittenAsUpperCaseHexWithoutAlpha) {
  const Entity entity = note(160, 180);
  EXPECT_EQ(properties(entity).at("fillColor"), "#FFF7AE") << "(1.0, 0.969, 0.682) rounds to F7 and AE";
  world.get_mut<core::Fill>(entity)->start = {-0.5f, 0.5f, 2.0f, 0.3f};
  EXPECT_EQ(properties(entity).at("fillColor"), "#0080FF") << "clamped, then rounded";
  (void)world.remove_component<core::Fill>(entity);
  EXPECT_TRUE(properties(entity).at("fillColor").is_null());
}

TEST_F(StickerPluginAnswers, ANotesTextBoundsAreItsInsetRectangleOnTheBoard) {
  const Entity big = create(json{{"type", "sticker"}, {"x", 100}, {"y", 50}, {"width", 200}, {"height", 300}});
  const json bounds = properties(big).at("text").at("textWorldBounds");
  // inset = max(0.07 × 200, 8) = 14
  EXPECT_NEAR(bounds.at("min").at("x").get<double>(), 14.0, panel_tolerance);
  // x and y are the note's centre: 50 - 150 + 14 = -86, and at the other end 50 + 150 - 14 = 186.
  EXPECT_NEAR(bounds.at("min").at("y").get<double>(), -86.0, panel_tolerance);
  EXPECT_NEAR(bounds.at("max").at("x").get<double>(), 186.0, panel_tolerance);
  EXPECT_NEAR(bounds.at("max").at("y").get<double>(), 186.0, panel_tolerance);

  // 10 × 10: the inset of 8 crosses the middle, and the span is taken the other way round.
  const json small = properties(note(10, 10)).at("text").at("textWorldBounds");
  // Half the side is 5, so the edges land at -5 + 8 = 3 and 5 - 8 = -3. Sorting them keeps min
  // below max.
  EXPECT_NEAR(small.at("min").at("x").get<double>(), -3.0, panel_tolerance);
  EXPECT_NEAR(small.at("max").at("x").get<double>(), 3.0, panel_tolerance);
  EXPECT_NEAR(small.at("min").at("y").get<double>(), -3.0, panel_tolerance);
  EXPECT_NEAR(small.at("max").at("y").get<double>(), 3.0, panel_tolerance);
}

TEST_F(StickerPluginAnswers, ANoteWithoutATextBoxHasNoProperties) {
  const Entity entity = note(160, 180);
  (void)world.remove_component<TextBoxContent>(entity);
  // The whole answer is absent here, unlike a note without a Fill, which loses just one value.
  EXPECT_FALSE(plugin.properties(world, entity));
}

TEST_F(StickerPluginAnswers, AStackReportsItsColourCardAndTitle) {
  const Entity entity = stack(json{{"x", 100}, {"y", 200}, {"color", "#FFC0CB"}});
  world.get_mut<core::Transform>(entity)->scale = {2.0f, 2.0f};
  const json shown = properties(entity);
  EXPECT_EQ(shown.at("fillColor"), "#FFC0CB");
  // The card's size stays 176 although the stack is scaled by 2, while a note's stickerWidth
  // includes the scale.
  EXPECT_EQ(shown.at("stickerStack"), (json{{"fillColor", "#FFC0CB"}, {"width", 176.0}, {"height", 176.0}}));
  const Entity title = *world.get<StickerStackVisualLink>(entity)->title_label;
  const json& text = shown.at("text");
  // The label's own entity bits stand in for the wire id.
  EXPECT_EQ(text.at("textEntityId"), title.to_bits()) << "no wire id is mapped for the label";
  // The title's box (-87.5072, -136.576) + (176, 48.576), scaled by 2 about the card's centre, moved there.
  const json& bounds = text.at("textWorldBounds");
  // Worked out: -87.5072 × 2 = -175.0144, and (-87.5072 + 176) × 2 = 176.9856. Vertically -136.576
  // + 48.576 = -88, so the title ends where the card begins, at -176 once scaled.
  EXPECT_NEAR(bounds.at("min").at("x").get<double>(), 100 - 175.0144, panel_tolerance);
  EXPECT_NEAR(bounds.at("min").at("y").get<double>(), 200 - 273.152, panel_tolerance);
  EXPECT_NEAR(bounds.at("max").at("x").get<double>(), 100 + 176.9856, panel_tolerance);
  EXPECT_NEAR(bounds.at("max").at("y").get<double>(), 200 - 176.0, panel_tolerance);
  EXPECT_FALSE(shown.contains("stickerSizeType"));
}

TEST_F(StickerPluginAnswers, AStackWithoutItsTitleReportsOnlyItsCard) {
  const Entity entity = stack();
  ASSERT_TRUE(world.despawn(*world.get<StickerStackVisualLink>(entity)->title_label));
  const json shown = properties(entity);
  // The size check shows that text is left out altogether, not reported as null.
  EXPECT_EQ(shown.size(), 2u) << shown.dump();
  EXPECT_TRUE(shown.contains("fillColor"));
  EXPECT_TRUE(shown.contains("stickerStack"));
}

TEST_F(StickerPluginAnswers, NotesAndStacksAreTaggedAsTextStickers) {
  const std::vector<std::string> tags{"text", "sticker"};
  EXPECT_EQ(plugin.type_tags(world, note(160, 180)), tags);
  EXPECT_EQ(plugin.type_tags(world, stack()), tags);
  EXPECT_TRUE(plugin.type_tags(world, world.spawn()).empty());
}

// The old width of 300 has no influence: a height of 180 gives 160. Applied again, the size is
// already right and nothing may be marked, or a repeated click would count as a change.
TEST_F(StickerPluginAnswers, NormalSetsTheWidthFromTheHeightAndASecondTimeNothing) {
  const Entity entity = note(300, 180);
  apply(entity, json{{"stickerSizeType", "normal"}});
  EXPECT_NEAR(world.get<core::Geometry>(entity)->values[0], 160.0f, panel_tolerance);
  EXPECT_EQ(world.get<core::Geometry>(entity)->values[1], 180.0f);
  EXPECT_TRUE(marked<core::Geometry>(entity));
  // StickerMarker is among watched_sticker_types and Geometry isn't, so this mark is what shows a
  // resize to a watcher of those types.
  EXPECT_TRUE(marked<StickerMarker>(entity));

  apply(entity, json{{"stickerSizeType", "normal"}});
  EXPECT_FALSE(marked<core::Geometry>(entity));
  EXPECT_FALSE(marked<StickerMarker>(entity));
  EXPECT_FALSE(marked<TextBoxContent>(entity));
}

// A wide note is twice as wide as high, here 2 × 20 = 40. Bounds, text box and shadow are stored
// apart from the geometry and have to be updated with it, or they would still fit the old width of
// 100.
TEST_F(StickerPluginAnswers, WideOnAShortNoteSetsSizeBoundsTextBoxAndShadow) {
  const Entity entity = note(100, 20);
  apply(entity, json{{"stickerSizeType", "wide"}});
  EXPECT_EQ(world.get<core::Geometry>(entity)->values[0], 40.0f);
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-20, -10}, {20, 10}}));
  {
    const auto box = world.get<TextBoxContent>(entity);
    EXPECT_NEAR(box->width, 24.0f, panel_tolerance) << "40 − 2 × 8";
    ASSERT_TRUE(box->height);
    // 20 - 2 × 8 = 4: the minimum inset of 8 applies, since 0.07 of either side is far smaller.
    EXPECT_NEAR(*box->height, 4.0f, panel_tolerance);
    EXPECT_FALSE(box->auto_fit_wrap_width);
    // The wrap width has changed, so the text needs a new layout.
    EXPECT_TRUE(box->layout_dirty);
  }
  {
    const auto shadow = world.get<core::Shadow>(entity);
    EXPECT_EQ(shadow->offset_x, 0.0f);
    EXPECT_NEAR(shadow->offset_y, 0.2f, 1e-6f);
    EXPECT_NEAR(shadow->blur_radius, 3.0f, 1e-6f);
  }
  for (bool changed : {marked<core::Geometry>(entity), marked<core::BoundingBox>(entity), marked<TextBoxContent>(entity),
                       marked<core::Shadow>(entity)}) {
    EXPECT_TRUE(changed);
  }
}

// With a rect the same change would give 2 × 100 = 200. For another kind the request is dropped,
// and the marker stays unmarked too.
TEST_F(StickerPluginAnswers, OnlyARectGeometryIsResized) {
  const Entity entity = note(100, 100);
  world.get_mut<core::Geometry>(entity)->kind = core::Geometry::ellipse;
  apply(entity, json{{"stickerSizeType", "wide"}});
  EXPECT_EQ(world.get<core::Geometry>(entity)->values[0], 100.0f);
  EXPECT_FALSE(marked<core::Geometry>(entity));
  EXPECT_FALSE(marked<StickerMarker>(entity));
}

// Size type and colour are handled apart from each other: one that has no effect must not hold up
// the other. The marker is marked here for the colour alone.
TEST_F(StickerPluginAnswers, AutoLeavesTheSizeButTheColourInTheSameChangeApplies) {
  const Entity entity = note(100, 100);
  apply(entity, json{{"stickerSizeType", "auto"}, {"fillColor", "#00FF00"}});
  EXPECT_EQ(world.get<core::Geometry>(entity)->values[0], 100.0f);
  EXPECT_FALSE(marked<core::Geometry>(entity));
  EXPECT_EQ(world.get<core::Fill>(entity)->start, (utils::Color{0, 1, 0, 1}));
  EXPECT_TRUE(marked<core::Fill>(entity));
  EXPECT_TRUE(marked<StickerMarker>(entity));
}

// Notes compare the parsed colour, not the text, so a change of letter case is no change. A
// gradient is a change in itself, since a plain colour also has to reset gradient_kind to solid.
TEST_F(StickerPluginAnswers, AnEqualColourMarksNothingAndAGradientBecomesSolid) {
  const Entity plain = create(json{{"type", "sticker"}, {"color", "#FFF7AE"}});
  apply(plain, json{{"fillColor", "#fff7ae"}});
  EXPECT_FALSE(marked<core::Fill>(plain));
  EXPECT_FALSE(marked<StickerMarker>(plain));

  const Entity shaded = create(json{{"type", "sticker"}, {"fillType", "linear"}, {"color", "#FF0000"}});
  ASSERT_TRUE(world.get<core::Fill>(shaded)->is_gradient());
  apply(shaded, json{{"fillColor", "#FFF7AE"}});
  EXPECT_FALSE(world.get<core::Fill>(shaded)->is_gradient());
  EXPECT_EQ(world.get<core::Fill>(shaded)->gradient_kind, core::Fill::solid);
  EXPECT_TRUE(marked<core::Fill>(shaded));
}

// The note doesn't keep its blue: text that can't be read is replaced by the default colour, as in
// parse_sticker_color.
TEST_F(StickerPluginAnswers, AnUnreadableColourGivesTheNoteTheYellow) {
  const Entity entity = create(json{{"type", "sticker"}, {"color", "#0000FF"}});
  apply(entity, json{{"fillColor", "blau"}});
  EXPECT_EQ(world.get<core::Fill>(entity)->start, (utils::Color{1.0f, 0.969f, 0.682f, 1.0f}));
}

// A stack stores the text itself, so "pink" is kept although it isn't hexadecimal, and equality is
// that of the text. A value of another JSON type is ignored and leaves the old colour.
TEST_F(StickerPluginAnswers, AStackTakesTheColourTextAsGiven) {
  const Entity entity = stack();
  apply(entity, json{{"fillColor", "pink"}});
  EXPECT_EQ(world.get<StickerStack>(entity)->color, "pink");
  EXPECT_TRUE(marked<StickerStack>(entity));
  apply(entity, json{{"fillColor", "pink"}});
  EXPECT_FALSE(marked<StickerStack>(entity)) << "the same text changes nothing";
  apply(entity, json{{"fillColor", 5}});
  EXPECT_EQ(world.get<StickerStack>(entity)->color, "pink") << "a colour that is no text is no change";
}

// The expected size is 0.9 and 0.86 of the 176 card, 158.4 × 151.36. The position equals 0.18 ×
// 158.4 = 28.512 and -0.06 × 151.36 = -9.0816, with the stack at the origin. The stack's colour
// goes into the new note as text.
TEST_F(StickerPluginAnswers, APressOnAStackHandsOutANoteOfItsColourByTheAuthor) {
  const Entity entity = stack(json{{"color", "#C0FFEE"}});
  auto context = context_at(10, 10);
  const auto handed = plugin.pointer_action(context, entity, "u-7", "Анна");
  ASSERT_TRUE(handed);
  ASSERT_EQ(handed->size(), 1u);
  const json& element = handed->front();
  EXPECT_EQ(element.at("type"), "sticker");
  EXPECT_NEAR(element.at("width").get<double>(), 158.4, panel_tolerance);
  EXPECT_NEAR(element.at("height").get<double>(), 151.36, panel_tolerance);
  EXPECT_NEAR(element.at("x").get<double>(), 28.512, panel_tolerance);
  EXPECT_NEAR(element.at("y").get<double>(), -9.0816, panel_tolerance);
  EXPECT_EQ(element.at("color"), "#C0FFEE");
  EXPECT_EQ(element.at("authorUserId"), "u-7");
  EXPECT_EQ(element.at("authorDisplayName"), "Анна");
}

TEST_F(StickerPluginAnswers, APressOffTheCardOrOnANoteHandsOutNothing) {
  const Entity entity = stack();
  // This point is on the title, which spans -136.576 to -88, but off the card, which begins at
  // -88. Pressing the title must not pull off a note.
  auto title_band = context_at(0, -120);
  EXPECT_FALSE(plugin.pointer_action(title_band, entity, "", ""));
  auto on_note = context_at(0, 0);
  EXPECT_FALSE(plugin.pointer_action(on_note, note(160, 180), "", ""));
  (void)world.remove_component<StickerStack>(entity);
  // The point is the card's centre, so the missing StickerStack is the sole reason for the
  // refusal.
  EXPECT_FALSE(plugin.pointer_action(on_note, entity, "", ""));
}

// At 220 the offset of 120 is beyond the unrotated half side of 88 but short of the corner at
// 124.5; 126 is past it. At (186, 186) both offsets are 86, inside the unrotated card, yet 86 + 86
// = 172 exceeds 124.5, so the turned card misses the point.
TEST_F(StickerPluginAnswers, HoverFollowsTheRotatedCard) {
  const Entity entity = stack(json{{"x", 100}, {"y", 100}});
  world.get_mut<core::Transform>(entity)->rotation = std::numbers::pi_v<float> / 4.0f;
  struct Case {
    const char* name;
    float x;
    float y;
    core::PointerOpinion opinion;
  };
  // 45°: the card's corners point up, down, left and right, 88√2 ≈ 124.5 from the centre.
  const Case cases[] = {
      {"the centre", 100, 100, core::PointerOpinion::Yes},
      {"towards the right corner", 220, 100, core::PointerOpinion::Yes},
      {"past the right corner", 226, 100, core::PointerOpinion::No},
      {"the unrotated card's corner", 186, 186, core::PointerOpinion::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = context_at(c.x, c.y);
    EXPECT_EQ(plugin.contains_pointer(context, entity), c.opinion);
  }
  auto inside = context_at(220, 100);
  EXPECT_TRUE(plugin.pointer_action(inside, entity, "", "")) << "a press follows the rotated card too";
}

TEST_F(StickerPluginAnswers, HoverHasNoOpinionOnNotesAndSaysNoForAStackWithoutTransform) {
  auto context = context_at(0, 0);
  // The pointer is over the note's centre, so NoOpinion here means that the plug-in leaves notes
  // undecided, not that they were missed.
  EXPECT_EQ(plugin.contains_pointer(context, note(160, 180)), core::PointerOpinion::NoOpinion);
  const Entity entity = stack();
  EXPECT_EQ(plugin.contains_pointer(context, entity), core::PointerOpinion::Yes);
  (void)world.remove_component<core::Transform>(entity);
  // A stack that can't be placed gets a definite No; NoOpinion is what notes get.
  EXPECT_EQ(plugin.contains_pointer(context, entity), core::PointerOpinion::No);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
