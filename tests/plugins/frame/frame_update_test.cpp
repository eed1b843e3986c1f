/*
 * Checks what an update with a partial set of keys does to an existing frame. The tests create a
 * frame from JSON, send an update, and read back the frame, its other components and its separate
 * title entity. Missing keys are not all treated alike: placement and notes fall back to defaults,
 * while preset, orientation and paint keep their current values. The title has rules of its own:
 * its text is left alone during editing, and a title that is gone or belongs to another frame is
 * replaced by a new one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_fixture.hpp"
#include "model/frame_title.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using nlohmann::json;
using utils::Color;
namespace ct = core::text;

using FrameUpdate = testing::FrameWorld;

const json styled_a4 = {{"type", "frame"},          {"sizePreset", "a4"},        {"orientation", "landscape"},
                        {"x", 10},                  {"y", 20},                   {"title", "Old"},
                        {"notes", "keep?"},         {"fillColor", "#112233"},    {"strokeColor", "#445566"},
                        {"strokeWidth", 5},         {"strokeStyle", "dotted"},   {"titleColor", "#778899"},
                        {"titleFillColor", "#AABBCC"}};

TEST_F(FrameUpdate, TitleAloneResetsPlacementAndKeepsPresetAndPaint) {
  const Entity entity = create(styled_a4);
  const Frame before = frame_of(entity);

  update(entity, json{{"title", "Plan"}});

  EXPECT_EQ(world.get<core::Transform>(entity)->position, (core::Vec2{0.0f, 0.0f}));
  // The missing width and height give 400 by 300 around the centre, hence -200 to 200 and -150 to
  // 150, although the preset name stays a4. Box, rectangle and outline must agree; the outline
  // repeats its first corner to close itself, so it has five points.
  EXPECT_EQ(*world.get<core::BoundingBox>(entity), (core::BoundingBox{{-200, -150}, {200, 150}}));
  EXPECT_EQ(*world.get<core::Geometry>(entity), (core::Geometry{core::Geometry::rect, {400.0f, 300.0f, 0.0f}}));
  EXPECT_EQ(world.get<core::PolylineGeometry>(entity)->points,
            (std::vector<core::Vec2>{{-200, -150}, {200, -150}, {200, 150}, {-200, 150}, {-200, -150}}));

  // Comparing whole frames shows that no other field moved: the notes are cleared because the
  // update does not name them, and the rest is as before.
  Frame expected = before;
  expected.title = "Plan";
  expected.notes = "";
  EXPECT_EQ(frame_of(entity), expected);
  EXPECT_EQ(title_text(title_of(entity)), "Plan");
  const json out = written(entity);
  EXPECT_EQ(out["sizePreset"], "a4");
  EXPECT_EQ(out["orientation"], "landscape");
  EXPECT_EQ(out["strokeStyle"], "dotted");
  EXPECT_EQ(out["fillColor"], "#112233");
  for (const core::TypeId type : {core::TypeId::of<core::Transform>(), core::TypeId::of<core::BoundingBox>(),
                                  core::TypeId::of<Frame>(), core::TypeId::of<core::Fill>(),
                                  core::TypeId::of<core::PolylineGeometry>(), core::TypeId::of<core::Geometry>()}) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(entity)) << type.name();
  }
}

// An opacity changes only the alpha, so 20 gives 0.2 on the old red, green and blue. The word none
// sets the alpha to 0 and keeps the colour, and for the stroke it also takes the width from 5 to
// 0. The style stays dotted in every row. Each row creates a new frame, so no change carries over
// to the next.
TEST_F(FrameUpdate, PaintRulesStartFromTheCurrentValues) {
  struct Case {
    const char* name;
    json keys;
    Color fill;
    Color stroke;
    float stroke_width;
  };
  const Color fill{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 1.0f};
  const Color stroke{0x44 / 255.0f, 0x55 / 255.0f, 0x66 / 255.0f, 1.0f};
  const std::vector<Case> cases = {
      {"opacity alone", {{"fillOpacity", 20}, {"strokeOpacity", 60}},
       {fill.r, fill.g, fill.b, 0.2f}, {stroke.r, stroke.g, stroke.b, 0.6f}, 5.0f},
      {"fill none keeps the colour", {{"fillColor", "none"}}, {fill.r, fill.g, fill.b, 0.0f}, stroke, 5.0f},
      {"stroke none zeroes the width", {{"strokeColor", "none"}}, fill, {stroke.r, stroke.g, stroke.b, 0.0f}, 0.0f},
      {"new stroke colour keeps the width", {{"strokeColor", "#000000"}}, fill, {0, 0, 0, 1}, 5.0f},
      {"width alone", {{"strokeWidth", 1.5}}, fill, stroke, 1.5f},
  };
  for (const Case& c : cases) {
    const Entity entity = create(styled_a4);
    update(entity, c.keys);
    const Frame frame = frame_of(entity);
    EXPECT_EQ(frame.fill_color, c.fill) << c.name;
    // Paint is held twice, in the frame and in its Fill and PolylineGeometry components, and both
    // copies must agree after an update.
    EXPECT_EQ(world.get<core::Fill>(entity)->start, c.fill) << c.name;
    EXPECT_EQ(frame.stroke_color, c.stroke) << c.name;
    EXPECT_EQ(world.get<core::PolylineGeometry>(entity)->color, c.stroke) << c.name;
    EXPECT_EQ(world.get<core::PolylineGeometry>(entity)->thickness, c.stroke_width) << c.name;
    EXPECT_EQ(frame.stroke_style, frame_stroke_dotted) << c.name;
  }
}

// Text and look are handled apart: either editing flag alone protects the typed text, while the
// colours of the same update are still applied.
TEST_F(FrameUpdate, TitleBeingEditedKeepsItsTextButIsRecoloured) {
  struct Case {
    const char* name;
    bool in_place;
    bool external;
  };
  for (const Case& c : {Case{"in place", true, false}, Case{"external editor", false, true}}) {
    const Entity entity = create(styled_a4);
    const Entity title = title_of(entity);
    {
      // The block ends the mutable access before the changes are cleared below, so a title found
      // in the change list was put there by the update.
      auto content = world.get_mut<ct::TextBoxContent>(title);
      content->is_editing = c.in_place;
      content->js_editing = c.external;
      content->blocks = text_blocks_from_lines("Typing");
      content->fill_color = Color{0, 1, 0, 1};
      content->layout_dirty = false;
    }
    world.changes.clear();

    update(entity, json{{"title", "Plan"}, {"titleColor", "#FF0000"}, {"titleFillColor", "none"}});

    const auto content = world.get<ct::TextBoxContent>(title);
    EXPECT_EQ(ct::blocks_to_plain_text(content->blocks), "Typing") << c.name;
    EXPECT_EQ(content->color, (Color{1, 0, 0, 1})) << c.name;
    EXPECT_EQ(ct::style_at_position(content->blocks, 0).bg_color, std::nullopt) << c.name;
    EXPECT_EQ(content->fill_color, std::nullopt) << c.name;
    EXPECT_TRUE(content->layout_dirty) << c.name;
    EXPECT_TRUE(world.changes.changed_entities_of<ct::TextBoxContent>().contains(title)) << c.name;
  }
}

TEST_F(FrameUpdate, IdleTitleTakesTheNewTextAndHighlight) {
  const Entity entity = create(json{{"type", "frame"}});
  update(entity, json{{"title", "Plan"}, {"titleFillColor", "#FFEE00"}, {"titleFillOpacity", 50}});
  const auto content = world.get<ct::TextBoxContent>(title_of(entity));
  EXPECT_EQ(ct::blocks_to_plain_text(content->blocks), "Plan");
  // Position 2 lies inside "Plan", so the highlight has to cover the text itself; 50 percent
  // becomes an alpha of 0.5.
  EXPECT_EQ(ct::style_at_position(content->blocks, 2).bg_color, (Color{1.0f, 0xEE / 255.0f, 0.0f, 0.5f}));
}

TEST_F(FrameUpdate, DespawnedTitleIsRespawnedAndRecorded) {
  const Entity entity = create(json{{"type", "frame"}});
  const Entity old_title = title_of(entity);
  ASSERT_TRUE(world.despawn(old_title));

  update(entity, json{{"title", "Again"}, {"width", 100}, {"height", 50}});

  const Entity title = title_of(entity);
  EXPECT_NE(title, old_title);
  EXPECT_TRUE(title_entity_is_valid(world, entity, title));
  EXPECT_EQ(title_text(title), "Again");
  // The new title is laid out for the size given in the same update: 100 wide like the frame, and
  // 40 high.
  EXPECT_EQ(*world.get<core::BoundingBox>(title), (core::BoundingBox{{0, 0}, {100, 40}}));
}

TEST_F(FrameUpdate, TitleOfAnotherFrameIsNotTaken) {
  const Entity first = create(json{{"type", "frame"}});
  const Entity second = create(json{{"type", "frame"}});
  // Makes both frames point at one title. The update must notice that it belongs to the first
  // frame, give the second a title of its own and leave the text "Frame" alone.
  world_get_frame_mut(world, second)->title_entity = title_of(first);

  update(second, json{{"title", "Mine"}});

  EXPECT_NE(title_of(second), title_of(first));
  EXPECT_EQ(title_text(title_of(first)), "Frame");
  EXPECT_EQ(title_text(title_of(second)), "Mine");
}

// Without a Frame there are no current paint values to start from, so the red fill becomes the
// default fill colour. Placement still reaches the components that are present, but no Frame is
// added and no title is spawned, which the unchanged entity count shows.
TEST_F(FrameUpdate, EntityWithoutAFrameGetsNoTitle) {
  const Entity entity = world.spawn();
  ASSERT_TRUE(world.insert_component(entity, core::Transform{}));
  ASSERT_TRUE(world.insert_component(entity, core::Fill::solid_color(Color{1, 0, 0, 1})));
  const std::size_t live = world.world.size();

  update(entity, json{{"x", 5}, {"title", "Lost"}});

  EXPECT_EQ(world.world.size(), live);
  EXPECT_EQ(world.get<core::Transform>(entity)->position.x, 5.0f);
  EXPECT_EQ(*world.get<core::Fill>(entity), core::Fill::solid_color(Frame::default_fill_color));
  EXPECT_FALSE(world.world.has<Frame>(entity));
}

}  // namespace
}  // namespace quillmere::plugins::frame
