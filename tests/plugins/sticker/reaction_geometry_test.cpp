// The reaction bar's geometry: its scale, the badge rectangles, the reaction button's place after them and
// the emoji and count inside a badge; and what the bar reads of a note from the world.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "geometry/reaction_geometry.hpp"
#include "system/reaction_world.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;

// Gives the groups distinct names, "e0", "e1" and so on. Only the counts matter to the geometry,
// as they decide a badge's width.
std::vector<ReactionGroup> groups_of(std::initializer_list<std::uint32_t> counts) {
  std::vector<ReactionGroup> groups;
  for (const std::uint32_t count : counts) groups.push_back({"e" + std::to_string(groups.size()), count});
  return groups;
}

// With counts shown, the scale is the least of three values: the width on screen less 12 px over
// the bar's length, the height on screen over 96, and the cap. The length is 8 px after each
// badge, the badges themselves and 40 px for the button. Five badges give 422 px, so a note 300
// wide gets 288 / 422 ≈ 0.68, below the cap of 0.8. Without room, or with a NaN width, the scale
// is 0.
TEST(ReactionBarScale, TheBarFitsTheNotesWidthAndHeightOnScreenUpToItsCap) {
  const struct {
    const char* name;
    float width, height, zoom;
    std::vector<ReactionGroup> groups;
    float cap;
    float scale;
  } cases[] = {
      {"300 wide, no reactions: the button alone, capped", 300, 300, 1, {}, reaction_bar_cap, 0.8f},
      {"exactly tall enough for the cap", 300, 76.8f, 1, {}, reaction_bar_cap, 0.8f},
      {"a low note: its height on screen over 96", 300, 48, 1, {}, reaction_bar_cap, 0.5f},
      {"50 × 50 with one reaction, compact: the height cap binds", 50, 50, 1, groups_of({1}), reaction_bar_cap,
       38.0f / 96.0f},
      {"the width binds: 288 over 5 × 8 + 62 + 4 × 70 + 40", 300, 1000, 1, groups_of({1, 10, 10, 10, 10}),
       reaction_bar_cap, 288.0f / 422.0f},
      {"zoom 2 doubles the room", 150, 500, 2, groups_of({1, 10, 10, 10, 10}), reaction_bar_cap, 288.0f / 422.0f},
      {"the selection frame's cap", 300, 300, 1, {}, selection_frame_bar_cap, 0.7f},
      {"exactly 12 screen pixels wide: no room", 12, 300, 1, {}, reaction_bar_cap, 0.0f},
      {"narrower than 12 screen pixels", 100, 300, 0.1f, groups_of({1}), reaction_bar_cap, 0.0f},
      {"no height", 300, 0, 1, {}, reaction_bar_cap, 0.0f},
      {"a NaN width", std::numeric_limits<float>::quiet_NaN(), 300, 1, {}, reaction_bar_cap, 0.0f},
  };
  for (const auto& c : cases) {
    // The form is worked out from the same size and zoom, as it decides the badge widths that go
    // into the scale. The 150 × 500 note at zoom 2 is 300 px on its smaller side and so is
    // measured with full badges.
    const bool compact = reaction_bar_compact(c.width, c.height, c.zoom);
    EXPECT_NEAR(reaction_bar_scale(c.width, c.height, c.zoom, c.groups, compact, c.cap), c.scale, 1e-6) << c.name;
  }
}

// The bound is strict: 199 is compact and 200 is not. The zoom counts as well, so a side of 100 at
// zoom 2 is 200 screen pixels and shows its counts.
TEST(ReactionBarScale, ABarIsCompactWhileTheSmallerSideIsUnder200ScreenPixels) {
  EXPECT_TRUE(reaction_bar_compact(50, 50, 1));
  EXPECT_TRUE(reaction_bar_compact(400, 199, 1));
  EXPECT_FALSE(reaction_bar_compact(400, 200, 1));
  EXPECT_FALSE(reaction_bar_compact(100, 100, 2));
}

// At zoom 2 and scale 0.5 one pixel is 0.25 world units.
constexpr float quarter_zoom = 2.0f;
constexpr float quarter_scale = 0.5f;

// Nine and ten lie on either side of the change from one digit to two. A compact badge shows no
// count, so both are 40 px there. The note is 4000 wide to leave ample room for the row.
TEST(ReactionBadgeLayout, BadgesAre40CompactElse62Or70ForTenOrMore) {
  const auto wide = layout_reaction_badges(groups_of({9, 10}), 4000, 4000, quarter_zoom, quarter_scale, false);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_FLOAT_EQ(wide[0].width, 62 * 0.25f);
  EXPECT_FLOAT_EQ(wide[1].width, 70 * 0.25f);
  EXPECT_FLOAT_EQ(wide[0].height, 40 * 0.25f);
  const auto compact = layout_reaction_badges(groups_of({9, 10}), 4000, 4000, quarter_zoom, quarter_scale, true);
  EXPECT_FLOAT_EQ(compact[0].width, 40 * 0.25f);
  EXPECT_FLOAT_EQ(compact[1].width, 40 * 0.25f);
}

TEST(ReactionBadgeLayout, RowsStartAtTheLeftMarginAndHangOverTheBottomEdge) {
  // 200 × 100 at one world unit a pixel: left = 6 - 100, the first row's centre 100 / 2 - 10 + 20.
  const auto rects = layout_reaction_badges(groups_of({1, 2, 3}), 200, 100, 1, 1, false);
  ASSERT_EQ(rects.size(), 3u);
  // A BadgeRect holds the centre, then the size. This badge spans -94 to -32 across and 40 to 80
  // down. The note's bottom edge is at 50, so 10 px lie on the note and 30 below it.
  EXPECT_EQ(rects[0], (BadgeRect{-94 + 31, 60, 62, 40}));
  EXPECT_EQ(rects[1], (BadgeRect{-94 + 70 + 31, 60, 62, 40})) << "8 px after the first";
  EXPECT_EQ(rects[2], (BadgeRect{-94 + 31, 60 + 48, 62, 40})) << "140 + 62 passes 188: the next row, 48 lower";
}

TEST(ReactionBadgeLayout, TheFirstBadgeOfARowIsNeverWrapped) {
  // 50 wide: the row holds 38, less than any badge.
  const auto rects = layout_reaction_badges(groups_of({10, 10}), 50, 50, 1, 1, false);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_FLOAT_EQ(rects[0].center_y, 35);
  // The left margin is at -25 + 6 = -19, and a 70 px badge has its centre 35 further on, at 16. If
  // a badge could wrap from an empty row, this one would leave the first row blank. The second
  // would start at 78, past the row's 38, and does wrap.
  EXPECT_FLOAT_EQ(rects[0].center_x, -19 + 35) << "on the first row, past its end";
  EXPECT_FLOAT_EQ(rects[1].center_y, 35 + 48);
  EXPECT_FLOAT_EQ(rects[1].center_x, -19 + 35);
}

TEST(ReactionButtonPlace, AfterTheLastBadgeOnItsRowElseFirstInTheNextOrInTheFirstSlot) {
  const struct {
    const char* name;
    float width;
    std::vector<ReactionGroup> groups;
    core::Vec2 offset;
  } cases[] = {
      {"no badges: the first badge's place", 200, {}, {-100 + 6 + 20, 60}},
      {"room after one badge", 200, groups_of({1}), {-94 + 62 + 8 + 20, 60}},
      {"after a wrapped badge, on its row", 200, groups_of({1, 2, 3}), {-94 + 62 + 8 + 20, 108}},
      // 160 wide: two badges end at 58, and 58 + 8 + 40 passes 74.
      {"no room after the last: the next row", 160, groups_of({1, 2}), {-80 + 6 + 20, 60 + 20 + 8 + 20}},
  };
  for (const auto& c : cases) {
    const auto rects = layout_reaction_badges(c.groups, c.width, 100, 1, 1, false);
    // The button is placed from the finished rectangles, so it follows the last badge to whichever
    // row that is on. After one badge ending at -32 it spans -24 to 16, with its centre at -4. In
    // the last case it would span 66 to 106, past the row's end at 74, and so goes to the start of
    // the next row at (-54, 108).
    const core::Vec2 offset = reaction_button_offset(rects, c.width, 100, 1, 1);
    EXPECT_FLOAT_EQ(offset.x, c.offset.x) << c.name;
    EXPECT_FLOAT_EQ(offset.y, c.offset.y) << c.name;
  }
}

TEST(ReactionBadgeContent, IconGapAndTextAreCentredTogether) {
  // "3" at font 20: 12.4 wide; the group 29.44 + 4 + 12.4 spans ±22.92.
  const BadgeContentLayout shown = layout_badge_content("3", 29.44f, 20, 1, 1, false);
  // The icon's place is its middle, -8.2, and the label's is where its text starts, 10.52.
  EXPECT_NEAR(shown.icon_x, -22.92f + 14.72f, 1e-5);
  EXPECT_NEAR(shown.label_x, -22.92f + 29.44f + 4, 1e-5);
  EXPECT_FLOAT_EQ(shown.label_y, 7.2f);
  EXPECT_FLOAT_EQ(shown.icon_y, 0);
  EXPECT_FLOAT_EQ(shown.label_width, 20) << "never narrower than the font size";
  EXPECT_FLOAT_EQ(shown.label_height, 24);

  const BadgeContentLayout wide = layout_badge_content("128", 29.44f, 20, 1, 1, false);
  // Three characters measure 37.2, more than the font size, so here the measured width is used and
  // not the minimum.
  EXPECT_FLOAT_EQ(wide.label_width, 3 * 12.4f);
  // Icon and font sizes are passed in world units already and are not scaled again. Only the gap
  // depends on the last two numbers: 4 × 0.5 / 2 = 1.
  const BadgeContentLayout gap_scaled = layout_badge_content("3", 29.44f, 20, 2, 0.5f, false);
  EXPECT_NEAR(gap_scaled.label_x - gap_scaled.icon_x, 14.72f + 1, 1e-5) << "the gap is 4 px: 1 world unit here";
}

TEST(ReactionBadgeContent, AHiddenOrEmptyLabelCentresTheIcon) {
  // A hidden count and an empty one must come out alike: no gap is kept, and the icon takes the
  // centre. The label keeps its height of 1.2 × 20 even so.
  for (const auto& [text, hide] : {std::pair{"3", true}, std::pair{"", false}}) {
    const BadgeContentLayout layout = layout_badge_content(text, 29.44f, 20, 1, 1, hide);
    EXPECT_EQ(layout.icon_x, 0) << text;
    EXPECT_EQ(layout.label_x, 0) << text;
    EXPECT_EQ(layout.label_y, 0) << text;
    EXPECT_FLOAT_EQ(layout.label_height, 24) << text;
  }
}

TEST(ReactionBadgeContent, TheTextIsMeasuredInCharactersNotBytes) {
  // Each of these characters takes three bytes in UTF-8, so counting bytes would give 6 × 12.4 =
  // 74.4. The right width, 24.8, is above the minimum of 20, so the minimum can't hide a wrong
  // count.
  const BadgeContentLayout layout = layout_badge_content("①②", 29.44f, 20, 1, 1, false);
  EXPECT_FLOAT_EQ(layout.label_width, 2 * 12.4f);
}

// ---- What the bar reads from the world ----

TEST(ReactionZoom, TheViewZoomElseThePointersElseOneAndNeverBelowAHundredth) {
  const struct {
    const char* name;
    std::optional<float> view;
    std::optional<float> pointer;
    float zoom;
  } cases[] = {
      {"neither", std::nullopt, std::nullopt, 1.0f},
      {"the view's", 2.5f, 0.5f, 2.5f},
      {"the pointer's without a view", std::nullopt, 0.5f, 0.5f},
      {"the button renderer's zeroed pointer", std::nullopt, 0.0f, 0.01f},
      {"a tiny view zoom", 0.001f, std::nullopt, 0.01f},
      {"a NaN view zoom", std::numeric_limits<float>::quiet_NaN(), std::nullopt, 0.01f},
  };
  for (const auto& c : cases) {
    core::WorldContext world;
    // A value that is not set leaves its resource out of the world, which differs from a resource
    // holding 0: a zero zoom is taken and raised to 0.01. The floor matters because pixels become
    // world units by dividing by the zoom. A NaN view zoom also ends at the floor and doesn't fall
    // back to 1.
    if (c.view) world.insert_resource(core::ViewZoom{*c.view});
    if (c.pointer) world.insert_resource(renderer::HoverState{.hovered = std::nullopt, .pointer = {}, .zoom = *c.pointer});
    EXPECT_FLOAT_EQ(current_zoom(world), c.zoom) << c.name;
  }
}

TEST(ReactionNoteReads, TheZIndexFallsBackToOneInTheNormalLayer) {
  core::WorldContext world;
  const Entity bare = world.spawn();
  const Entity hidden = world.spawn();
  (void)world.insert_component(hidden, core::ZIndex{7, 255});
  const Entity back = world.spawn();
  (void)world.insert_component(back, core::ZIndex{7, core::ZIndex::back_layer});
  EXPECT_EQ(sticker_z_index(world, bare), (core::ZIndex{1, core::ZIndex::normal_layer}));
  // With layer 255 the whole component is set aside: the index 7 is lost along with the layer. The
  // back layer is kept as it is, with its index.
  EXPECT_EQ(sticker_z_index(world, hidden), (core::ZIndex{1, core::ZIndex::normal_layer}));
  EXPECT_EQ(sticker_z_index(world, back), (core::ZIndex{7, core::ZIndex::back_layer}));
}

TEST(ReactionNoteReads, UserNamesAreDisplayNamesElseUserIdsInReactionOrder) {
  core::WorldContext world;
  const Entity note = world.spawn();
  EXPECT_TRUE(reaction_user_names(world, note, "👍").empty()) << "no reactions";
  (void)world.insert_component(
      note, StickerReactions{{{"👍", "u1", "Анна"}, {"❤️", "u2", "Борис"}, {"👍", "u3", ""}, {"👍", "u4", "Вера"}}});
  // The heart's user is filtered out, and u3, whose display name is empty, appears by user id in
  // its own place between the two names.
  EXPECT_EQ(reaction_user_names(world, note, "👍"), (std::vector<std::string>{"Анна", "u3", "Вера"}));
  EXPECT_TRUE(reaction_user_names(world, note, "🔥").empty());
}

TEST(ReactionNoteReads, TheFrameIsTheRectScaledByTheOverrideElseTheTransform) {
  core::WorldContext world;
  const Entity note = world.spawn();
  EXPECT_FALSE(sticker_reaction_frame(world, note, nullptr)) << "no geometry";
  (void)world.insert_component(note, core::Geometry{core::Geometry::rounded_rect, {100, 80, 5}});
  EXPECT_FALSE(sticker_reaction_frame(world, note, nullptr)) << "not a plain rect";
  (void)world.insert_component(note, core::Geometry{core::Geometry::rect, {100, 80, 0}});
  const auto bare = sticker_reaction_frame(world, note, nullptr);
  ASSERT_TRUE(bare);
  // A note without a Transform is taken to be at the origin and unscaled.
  EXPECT_EQ((std::array{bare->width, bare->height, bare->x, bare->y}), (std::array{100.0f, 80.0f, 0.0f, 0.0f}));

  (void)world.insert_component(note, core::Transform{.position = {10, 20}, .scale = {-2, 0.5f}, .rotation = 1});
  const auto placed = sticker_reaction_frame(world, note, nullptr);
  // The scale's sign is dropped, so -2 × 100 gives a width of 200, and 0.5 × 80 gives 40. The
  // rotation has no effect on the frame.
  EXPECT_EQ((std::array{placed->width, placed->height, placed->x, placed->y}), (std::array{200.0f, 40.0f, 10.0f, 20.0f}));

  core::InteractionState dragging;
  dragging.set_transform_override(note, core::Transform{.position = {-5, 7}});
  const auto dragged = sticker_reaction_frame(world, note, &dragging);
  // The override replaces the whole Transform, not only the position. It has the default scale, so
  // the size is 100 × 80 again and not the 200 × 40 of the note's own Transform.
  EXPECT_EQ((std::array{dragged->width, dragged->height, dragged->x, dragged->y}), (std::array{100.0f, 80.0f, -5.0f, 7.0f}));
}

}  // namespace
}  // namespace quillmere::plugins::sticker
