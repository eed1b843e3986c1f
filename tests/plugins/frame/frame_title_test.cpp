/*
 * Checks the building blocks of a frame's title and border by calling them directly, without
 * running the frame system. Text is split into paragraphs and put into a text box that is spawned
 * as the frame's child and linked back to it, and that link is what later decides whether a title
 * belongs to a frame. The border is a polyline on the frame itself, which the outline sync either
 * creates or updates in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_fixture.hpp"
#include "model/frame_outline.hpp"
#include "model/frame_title.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using nlohmann::json;
using utils::Color;
namespace ct = core::text;

using FrameTitle = testing::FrameWorld;

// The background highlight of every span of the box, in order.
std::vector<std::optional<Color>> highlights(const ct::TextBoxContent& content) {
  // Gives one entry per span, with nullopt where there is no highlight. std::get throws if a block
  // is not a paragraph, so this suits only text made of paragraphs.
  std::vector<std::optional<Color>> out;
  for (const ct::TextBlock& block : content.blocks) {
    for (const ct::TextSpan& span : std::get<ct::Paragraph>(block).spans) out.push_back(span.style.bg_color);
  }
  return out;
}

// The number of paragraphs is the number of line feeds plus one, so "\n\nb" gives three and an
// empty text still gives one. Empty lines keep a single empty span.
TEST(FrameTitleLines, SplitsAtEveryLineFeed) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> paragraphs;
  };
  const std::vector<Case> cases = {
      {"empty", "", {""}},
      {"one line", "Plan", {"Plan"}},
      {"trailing line feed", "a\n", {"a", ""}},
      {"empty lines kept", "\n\nb", {"", "", "b"}},
  };
  for (const Case& c : cases) {
    const ct::Blocks blocks = text_blocks_from_lines(c.text);
    ASSERT_EQ(blocks.size(), c.paragraphs.size()) << c.name;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
      const auto& paragraph = std::get<ct::Paragraph>(blocks[index]);
      ASSERT_EQ(paragraph.spans.size(), 1u) << c.name;
      EXPECT_EQ(paragraph.spans[0], ct::TextSpan::plain(c.paragraphs[index])) << c.name;
    }
  }
}

TEST_F(FrameTitle, SpawnedTitleSitsAboveTheFrame) {
  const Entity frame = world.spawn();
  const Color title_color{0.1f, 0.2f, 0.3f, 1.0f};
  const Color title_fill{1.0f, 1.0f, 0.0f, 0.5f};
  // Forgets the marks made by spawning the frame, so that the later checks look at what
  // spawn_frame_title records.
  world.changes.clear();

  const Entity title = spawn_frame_title(world, frame, 200.0f, 100.0f, "Ideas\nand more", title_color, title_fill);

  core::Transform transform;
  // The title's box starts at (0, 0), so its position is its top-left corner, unlike the centred
  // frame: x = -200 / 2 and y = -100 / 2 - 40 = -90.
  transform.position = {-100.0f, -90.0f};
  EXPECT_EQ(*world.get<core::Transform>(title), transform);
  EXPECT_EQ(*world.get<core::BoundingBox>(title), (core::BoundingBox{{0, 0}, {200, 40}}));
  EXPECT_EQ(world.get<FrameTitleLink>(title)->frame, frame);
  EXPECT_EQ(world.get<core::Parent>(title)->entity, frame);
  EXPECT_TRUE(world.world.has<core::FixedScreenSize>(title));
  EXPECT_TRUE(world.world.has<core::NoRotation>(title));
  EXPECT_EQ(*world.get<core::ZIndex>(title), (core::ZIndex{-999, core::ZIndex::normal_layer}));
  EXPECT_EQ(*world.get<ct::TextBoxLinks>(title), ct::TextBoxLinks{});
  // The nine are the component types checked in this test, text content included. The exact count
  // makes an added component fail here until the test accounts for it.
  EXPECT_EQ(world.world.component_types(title).size(), 9u);
  EXPECT_TRUE(world.changes.created.contains(title));
  EXPECT_TRUE(world.changes.spawned.contains(title));

  const auto content = world.get<ct::TextBoxContent>(title);
  EXPECT_EQ(ct::blocks_to_plain_text(content->blocks), "Ideas\nand more");
  EXPECT_EQ(content->font_id, "roboto");
  EXPECT_EQ(content->font_size, 13.0f);
  // Both limits equal the font size, so the title text has no room to grow or shrink.
  EXPECT_EQ(content->min_font_size, 13.0f);
  EXPECT_EQ(content->max_font_size, 13.0f);
  EXPECT_EQ(content->padding, 4.0f);
  EXPECT_EQ(content->width, 200.0f);
  EXPECT_EQ(content->height, 40.0f);
  EXPECT_EQ(content->resize_mode, ct::ResizeMode::FixedFont);
  EXPECT_EQ(content->auto_fit, ct::AutoFit::None);
  EXPECT_TRUE(content->single_line);
  EXPECT_TRUE(content->overflow_clip);
  EXPECT_EQ(content->alignment, ct::TextAlign::Left);
  EXPECT_EQ(content->vertical_align, ct::VerticalAlign::Bottom);
  EXPECT_EQ(content->color, title_color);
  // Two lines become two paragraphs of one span each, and the fill must be on both.
  EXPECT_EQ(highlights(*content), (std::vector<std::optional<Color>>{title_fill, title_fill}));
}

// An alpha of 0 leaves the highlight unset instead of storing a transparent colour, although the
// red channel is full.
TEST_F(FrameTitle, TransparentTitleFillDrawsNoHighlight) {
  const Entity title = spawn_frame_title(world, world.spawn(), 10, 10, "T", Frame::default_title_color,
                                         Color{1.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(highlights(*world.get<ct::TextBoxContent>(title)), (std::vector<std::optional<Color>>{std::nullopt}));
}

TEST_F(FrameTitle, ValidityNeedsTheWholeLinkAndATextBox) {
  const Entity frame = create(json{{"type", "frame"}});
  const Entity title = title_of(frame);
  EXPECT_TRUE(title_entity_is_valid(world, frame, title));

  // Same index with the next generation, as when a despawned entity's slot is reused. Comparing
  // the index alone would give the old title to the new frame.
  const Entity other_generation = Entity::from_parts(frame.index, frame.generation + 1);
  EXPECT_FALSE(title_entity_is_valid(world, other_generation, title));
  EXPECT_FALSE(title_entity_is_valid(world, frame, frame));

  ASSERT_TRUE(world.remove_component<ct::TextBoxContent>(title));
  EXPECT_FALSE(title_entity_is_valid(world, frame, title));

  const Entity gone = title_of(create(json{{"type", "frame"}}));
  ASSERT_TRUE(world.despawn(gone));
  EXPECT_FALSE(title_entity_is_valid(world, frame, gone));
}

TEST_F(FrameTitle, OutlineSyncUpdatesAnExistingBorderInPlace) {
  const Entity frame = create(json{{"type", "frame"}});
  {
    // Sets fields that the sync takes no arguments for, to show that an update keeps them. The
    // inner scope ends this mutable access before the world is used again.
    auto border = world.get_mut<core::PolylineGeometry>(frame);
    border->arrow = 3;
    border->handles = std::vector<core::PolylineHandle>(5);
  }
  ASSERT_TRUE(world.remove_component<core::LineElementNoSelection>(frame));
  world.changes.clear();

  sync_frame_outline(world, frame, 20.0f, 10.0f, Color{1, 0, 0, 1}, 5.0f, frame_stroke_wavy);

  const auto border = world.get<core::PolylineGeometry>(frame);
  // A 20 × 10 frame gives corners at ±10 and ±5 around its centre, with the first point repeated
  // at the end.
  EXPECT_EQ(border->points, (std::vector<core::Vec2>{{-10, -5}, {10, -5}, {10, 5}, {-10, 5}, {-10, -5}}));
  EXPECT_EQ(border->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(border->thickness, 5.0f);
  EXPECT_EQ(border->pattern, frame_stroke_wavy);
  EXPECT_TRUE(border->closed);
  EXPECT_EQ(border->arrow, 3);
  EXPECT_TRUE(border->handles);
  // Updating an existing border does not mark it changed, while creating a missing one does, as
  // the next test shows. Code that relies on the mark must allow for this.
  EXPECT_FALSE(world.changes.changed_entities_of<core::PolylineGeometry>().contains(frame));
  EXPECT_TRUE(world.world.has<core::LineElementNoSelection>(frame));
}

// A bare entity gets everything the border needs: the polyline, its local z of 1 and the
// no-selection marker.
TEST_F(FrameTitle, OutlineSyncMakesAMissingBorder) {
  const Entity frame = world.spawn();

  sync_frame_outline(world, frame, 20.0f, 10.0f, Color{0, 0, 1, 1}, 1.0f, frame_stroke_dashed);

  EXPECT_EQ(*world.get<core::PolylineGeometry>(frame),
            frame_border_polyline(20.0f, 10.0f, Color{0, 0, 1, 1}, 1.0f, frame_stroke_dashed));
  EXPECT_TRUE(world.get<core::PolylineGeometry>(frame)->closed);
  EXPECT_EQ(world.get<core::LocalZ>(frame)->value, 1);
  EXPECT_TRUE(world.world.has<core::LineElementNoSelection>(frame));
  EXPECT_TRUE(world.changes.changed_entities_of<core::PolylineGeometry>().contains(frame));
}

}  // namespace
}  // namespace quillmere::plugins::frame
