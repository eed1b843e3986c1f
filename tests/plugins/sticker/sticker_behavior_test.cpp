// The sticky note's answers to the host and the select tool: where it is hit, the frame drawn around it, how
// it resizes itself and when it may be edited.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "sticker_element_behavior.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_edit_guard.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/sticker/model/reaction_button_owner.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::BoundingBox;
using core::Entity;
using core::Transform;
using core::Vec2;
using core::text::TextBoxContent;

// Calls the sticky note's StickerElementBehavior directly, on small worlds built by hand, and
// checks its answers and what it writes. The hit tests and frames are worked out from the size,
// the transform, the zoom and the note's reactions. The resize tests look at the components that
// must change together, and the editing tests at the note's text box. The behaviour object is
// given the world and the entity on each call, so a fixture only has to prepare the components
// beforehand.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Bounds are local, around the note's centre: 200 × 100 gives -100 to 100 across and -50 to 50
// down. The transform then moves, scales and turns them.
BoundingBox centred_box(float width, float height) { return {{-width / 2, -height / 2}, {width / 2, height / 2}}; }

struct HitCase {
  const char* name;
  float width;
  float height;
  float rotation;
  float zoom;
  Vec2 point;
  bool hit;
};

// The strip below is 30 pixels deep, divided by the zoom. A note 100 high ends at 50, so the strip
// ends at 80 at zoom 1 and at 65 at zoom 2. For the quarter turn, the point (-70, 0) becomes (0,
// 70) in the note's own axes and lands in the strip, while (80, 60) becomes (60, -80), well above
// the top.
TEST(StickerHitArea, TheNoteGrownByItsMarginAndTheStripBelowIt) {
  const float quarter_turn = std::numbers::pi_v<float> / 2;
  const HitCase cases[] = {
      {"inside the top-left margin", 200, 100, 0, 1, {-103, -53}, true},
      {"left of the margin", 200, 100, 0, 1, {-105, 0}, false},
      {"in the strip below, 29 down", 200, 100, 0, 1, {0, 79}, true},
      {"below the strip", 200, 100, 0, 1, {0, 81}, false},
      {"strip end at zoom 2", 200, 100, 0, 2, {0, 65}, true},
      {"past the strip at zoom 2", 200, 100, 0, 2, {0, 65.5f}, false},
      {"the side margins reach down the strip", 200, 100, 0, 1, {-103, 60}, true},
      {"small note keeps a 4 margin", 50, 50, 0, 1, {-29, 0}, true},
      {"small note past its 4 margin", 50, 50, 0, 1, {-29.5f, 0}, false},
      {"large note has a 12 margin", 1000, 400, 0, 1, {-512, 0}, true},
      {"large note past its 12 margin", 1000, 400, 0, 1, {-512.5f, 0}, false},
      {"turned: the strip follows the rotated bottom", 200, 100, quarter_turn, 1, {-70, 0}, true},
      {"turned: the unturned strip is gone", 200, 100, quarter_turn, 1, {80, 60}, false},
      {"a NaN point", 200, 100, 0, 1, {nan, 0}, false},
  };
  const StickerElementBehavior behavior;
  // An empty world and a default entity mean that there are no reaction badges to find, which
  // leaves the margin and the strip alone to decide.
  const core::WorldContext world;
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Transform transform{.position = {}, .scale = {1, 1}, .rotation = c.rotation};
    EXPECT_EQ(behavior.hit_test(c.point, transform, centred_box(c.width, c.height), world, Entity{}, c.zoom), c.hit);
  }
}

// This call takes no zoom, so the strip keeps its full 30. The note's bottom is at 500 + 50 = 550
// and the strip ends at 580, between the two points.
TEST(StickerHitArea, ContainsPointIsTheHitAreaAtZoomOne) {
  const StickerElementBehavior behavior;
  const Transform moved{.position = {1000, 500}};
  EXPECT_TRUE(behavior.contains_point({1000, 579}, moved, centred_box(200, 100)));
  EXPECT_FALSE(behavior.contains_point({1000, 581}, moved, centred_box(200, 100)));
}

// A 200 × 100 note at the origin whose two 60 × 28 badges sit with their centres 20 below its bottom.
class StickerBadges : public ::testing::Test {
 protected:
  void SetUp() override {
    note = world.spawn();
    StickerReactionLink link;
    // The badges reach from -70 to -10 and from 0 to 60 across, and both from 56 to 84 down.
    link.badges.push_back({"👍", badge(-40, 70, core::Geometry::rounded_rect)});
    link.badges.push_back({"🔥", badge(30, 70, core::Geometry::rounded_rect)});
    (void)world.insert_component(note, link);
  }

  // The owner is read from the fixture's note, so the note has to be spawned before the first
  // badge is made.
  Entity badge(float x, float y, std::uint32_t kind) {
    const Entity button = world.spawn();
    (void)world.insert_component(button, Transform{.position = {x, y}});
    (void)world.insert_component(button, core::Geometry{kind, {60, 28, 6}});
    (void)world.insert_component(button, ReactionButtonOwner{note});
    return button;
  }

  bool hit(Vec2 point) const {
    // At zoom 10 the strip is only 30 / 10 = 3 deep and ends at 53. A hit further down can
    // therefore only come from the badges.
    return StickerElementBehavior{}.hit_test(point, Transform{}, centred_box(200, 100), world, note, 10.0f);
  }

  core::WorldContext world;
  Entity note;
};

// Once badges are found, the area below runs from the note's bottom to the lowest badge and is as
// wide as the note and the badges together. At x = 95 the point is past the last badge, which ends
// at 60, but still under the note, which ends at 100.
TEST_F(StickerBadges, APointOverTheBadgesHitsWhereTheStripAloneWouldNot) {
  EXPECT_TRUE(hit({0, 80})) << "30 below the bottom, inside the badges' span";
  EXPECT_FALSE(hit({0, 90})) << "40 below: past the badges' bottom at 84";
  EXPECT_TRUE(hit({-70, 84})) << "the badges' bottom-left corner";
  EXPECT_FALSE(hit({-103, 80})) << "the note's sides are not grown on this path";
  EXPECT_TRUE(hit({95, 80})) << "the area spans the note's own width too";
}

TEST_F(StickerBadges, TheAddButtonWidensTheArea) {
  EXPECT_FALSE(hit({135, 80}));
  // The button is centred at 110 and 60 wide, so it covers 80 to 140. Without it the area stops at
  // the note's right side, at 100, and misses 135.
  world.get_mut<StickerReactionLink>(note)->add_button = badge(110, 70, core::Geometry::rounded_rect);
  EXPECT_TRUE(hit({135, 80})) << "the button reaches 140, past the note's right side";
}

TEST_F(StickerBadges, ButtonsThatAreNotRoundedRectanglesOrHaveNoTransformAreIgnored) {
  for (const ReactionBadge& badge : world.get<StickerReactionLink>(note)->badges) {
    world.get_mut<core::Geometry>(badge.entity)->kind = core::Geometry::rect;
  }
  EXPECT_FALSE(hit({0, 80}));
  const Entity first = world.get<StickerReactionLink>(note)->badges.front().entity;
  world.get_mut<core::Geometry>(first)->kind = core::Geometry::rounded_rect;
  // The one badge left ends at -10, yet x = 0 is hit, because the area also spans the note's
  // width. That badge supplies only the depth.
  EXPECT_TRUE(hit({0, 80}));
  (void)world.remove_component<Transform>(first);
  EXPECT_FALSE(hit({0, 80}));
}

// The link goes on naming both destroyed entities. Looking them up has to find nothing and fall
// back to the strip, which ends far above 80.
TEST_F(StickerBadges, ADespawnedBadgeNarrowsTheArea) {
  for (const ReactionBadge& badge : world.get<StickerReactionLink>(note)->badges) (void)world.despawn(badge.entity);
  EXPECT_FALSE(hit({0, 80}));
}

// A square note at the origin with reactions 1 × 👍, 12 × 🔥 and 3 × 🎉.
class StickerFrame : public ::testing::Test {
 protected:
  // The frame is worked out from the StickerReactions data, so this fixture makes no badge
  // entities and no link, unlike the one for the hit tests.
  void SetUp() override {
    note = world.spawn();
    StickerReactions reactions;
    auto add = [&](const char* emoji, int count) {
      for (int i = 0; i < count; ++i) reactions.reactions.push_back({emoji, "u" + std::to_string(i), ""});
    };
    add("👍", 1);
    add("🔥", 12);
    add("🎉", 3);
    (void)world.insert_component(note, reactions);
  }

  core::OrientedRect frame(float side) const {
    // No zoom is passed here: the behaviour reads it from the world's ViewZoom resource, which is
    // why the tests below set that first.
    return StickerElementBehavior{}.oriented_bounds(Transform{}, centred_box(side, side), world, note);
  }

  core::WorldContext world;
  Entity note;
};

// The frame stands 6 outside the 200 note on three sides, while the bottom goes by the reaction
// row: 100 + 30 × 0.7 = 121.
TEST_F(StickerFrame, TheReactionRowGrowsTheFrameByItsScaleAtTheViewZoom) {
  world.insert_resource(core::ViewZoom{1.0f});
  const core::OrientedRect at_one = frame(200);
  EXPECT_FLOAT_EQ(at_one.rect.min_x, -106.0f);
  EXPECT_FLOAT_EQ(at_one.rect.min_y, -106.0f);
  EXPECT_FLOAT_EQ(at_one.rect.max_x, 106.0f);
  EXPECT_NEAR(at_one.rect.max_y, 121.0f, 1e-4);

  world.insert_resource(core::ViewZoom{0.5f});
  // The note is 100 pixels wide here. Less 12 that leaves 88 for a row of 184, a scale of about
  // 0.478, so the row adds 30 × 0.478 / 0.5 = 28.7 and the bottom lies near 128.7.
  EXPECT_NEAR(frame(200).rect.max_y, 100.0f + 30.0f * (88.0f / 184.0f) / 0.5f, 1e-3) << "compact badges";
}

TEST_F(StickerFrame, WithoutTheZoomResourceTheZoomIsOne) {
  EXPECT_NEAR(frame(200).rect.max_y, 121.0f, 1e-4);
}

// Without room for a row the bottom is the note's own edge, at 5 and at 50, without even the
// margin that the other sides get.
TEST_F(StickerFrame, ANoteNarrowerThanTwelvePixelsOnScreenAddsNothingBelow) {
  world.insert_resource(core::ViewZoom{1.0f});
  EXPECT_FLOAT_EQ(frame(10).rect.max_y, 5.0f);
  world.insert_resource(core::ViewZoom{0.0f});  // held at 0.01: 100 × 0.01 is still under 12 pixels
  EXPECT_FLOAT_EQ(frame(100).rect.max_y, 50.0f);
}

// The note has no StickerReactions component at all, but room is still kept for the button. The
// result equals that of the note with three groups because both are held at the same cap.
TEST(StickerFrameWithoutReactions, TheAddButtonAloneSetsTheScale) {
  core::WorldContext world;
  const Entity note = world.spawn();
  const core::OrientedRect framed =
      StickerElementBehavior{}.oriented_bounds(Transform{}, centred_box(200, 200), world, note);
  EXPECT_NEAR(framed.rect.max_y, 121.0f, 1e-4) << "188 / 40 exceeds the 0.7 cap";
}

// The scale doubles the width to 400, so the sides are 204 from the centre at x = 10 with a margin
// of 4 that is not scaled: -194 and 214. Down, 20 - 50 - 4 = -34 and 20 + 50 + 30 = 100. The
// rectangle itself is not turned; the angle is handed back beside it.
TEST(StickerOutline, AddsThirtyWorldUnitsBelowAndKeepsTheAngle) {
  const Transform turned{.position = {10, 20}, .scale = {2, 1}, .rotation = 0.5f};
  const core::OrientedRect outline = StickerElementBehavior{}.outline_bounds(turned, centred_box(200, 100));
  EXPECT_EQ(outline.rect, (core::Rect{-194, -34, 214, 100}));
  EXPECT_FLOAT_EQ(outline.angle, 0.5f);
}

// A 160 × 180 note as the codec makes it: rectangle geometry, text box, bounds and shadow.
class StickerResize : public ::testing::Test {
 protected:
  void SetUp() override {
    note = world.spawn();
    (void)world.insert_component(note, core::Geometry{core::Geometry::rect, {160, 180, 0}});
    TextBoxContent box(120);
    box.height = 140.0f;
    // Cleared so that the resize can be seen to set it again. The change records are emptied below
    // for the same reason.
    box.layout_dirty = false;
    (void)world.insert_component(note, box);
    (void)world.insert_component(note, centred_box(160, 180));
    (void)world.insert_component(note, core::Shadow{{0, 0, 0, 0.3f}, 1, 2, 3, 0.8f, 0.9f});
    world.changes.clear();
  }

  core::WorldContext world;
  Entity note;
  StickerElementBehavior behavior;
};

// The text box loses 44.8 in both directions, 320 - 44.8 = 275.2 and 360 - 44.8 = 315.2. The
// shadow is refitted in its offsets and blur, but keeps its colour and both widths, which were
// given unusual values to show it.
TEST_F(StickerResize, DoublingRefitsEveryPartOfTheNote) {
  behavior.set_size(320, 360, true, world, note);
  EXPECT_EQ(*world.get<core::Geometry>(note), (core::Geometry{core::Geometry::rect, {320, 360, 0}}));
  const auto box = world.get<TextBoxContent>(note);
  EXPECT_FLOAT_EQ(box->width, 275.2f);
  ASSERT_TRUE(box->height);
  EXPECT_FLOAT_EQ(*box->height, 315.2f);
  EXPECT_FLOAT_EQ(box->font_size, 32.0f);
  EXPECT_FLOAT_EQ(box->effective_font_size, 32.0f);
  EXPECT_TRUE(box->layout_dirty);
  EXPECT_EQ(*world.get<BoundingBox>(note), centred_box(320, 360));
  const auto shadow = world.get<core::Shadow>(note);
  EXPECT_EQ(shadow->offset_x, 0.0f);
  EXPECT_FLOAT_EQ(shadow->offset_y, 3.2f);
  EXPECT_FLOAT_EQ(shadow->blur_radius, 48.0f);
  EXPECT_EQ(shadow->color, (utils::Color{0, 0, 0, 0.3f}));
  EXPECT_EQ(shadow->top_width, 0.8f);
  EXPECT_EQ(shadow->bottom_width, 0.9f);
  const auto changed = world.changes.changed_entities_of<core::Geometry, TextBoxContent, BoundingBox, core::Shadow>();
  EXPECT_TRUE(changed.contains(note));
  // The query above over four types would be satisfied by any one of them. Each type is asked for
  // by itself, because a component changed without a record would go unnoticed by whoever reads
  // the changes.
  for (const core::TypeId type : {core::TypeId::of<core::Geometry>(), core::TypeId::of<TextBoxContent>(),
                                  core::TypeId::of<BoundingBox>(), core::TypeId::of<core::Shadow>()}) {
    EXPECT_TRUE(world.changes.changed_entities({type}).contains(note));
  }
}

// The rectangle has no size, only a place. The text box needs a floor of its own, since taking the
// inset from a note of 1 would leave less than 1.
TEST_F(StickerResize, ANoteNeverShrinksBelowOneByOne) {
  const core::Rect empty{5, 5, 5, 5};
  EXPECT_TRUE(behavior.set_size_from_rect(empty, true, world, note));
  EXPECT_EQ(*world.get<core::Geometry>(note), (core::Geometry{core::Geometry::rect, {1, 1, 0}}));
  EXPECT_EQ(world.get<TextBoxContent>(note)->width, 1.0f);
  EXPECT_EQ(world.get<TextBoxContent>(note)->height, 1.0f);
  EXPECT_EQ(*world.get<BoundingBox>(note), centred_box(1, 1));
}

// The rectangle has the size used for doubling, so the same font size of 32 shows that this way in
// leads to the same refit.
TEST_F(StickerResize, AHandleResizeTakesTheRectangleWhateverTheHandle) {
  EXPECT_TRUE(behavior.resize_to_rect(core::Rect{0, 0, 320, 360}, 7, world, note));
  EXPECT_FLOAT_EQ(world.get<TextBoxContent>(note)->font_size, 32.0f);
}

// A refused resize has to leave everything as it was: a note with new geometry but old text box or
// bounds would be drawn and hit differently.
TEST_F(StickerResize, ANoteWithoutARectangleOrWithANonFiniteSizeIsLeftAlone) {
  struct Case {
    const char* name;
    std::uint32_t kind;
    float width;
    float height;
  };
  const Case cases[] = {{"circle geometry", core::Geometry::circle, 320, 360},
                        {"NaN width", core::Geometry::rect, nan, 360},
                        {"infinite height", core::Geometry::rect, 320, std::numeric_limits<float>::infinity()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the changes are cleared, so the test's own write is not counted. It also puts the
    // rectangle back after the circle case, leaving the size as the only fault in the other two.
    world.get_mut<core::Geometry>(note)->kind = c.kind;
    world.changes.clear();
    const TextBoxContent box_before = *world.get<TextBoxContent>(note);
    EXPECT_FALSE(behavior.set_size_from_rect(core::Rect{0, 0, c.width, c.height}, true, world, note));
    // This call returns nothing, so the unchanged components below are the only sign that it
    // refused too.
    behavior.set_size(c.width, c.height, true, world, note);
    EXPECT_EQ(world.get<core::Geometry>(note)->values, (std::array<float, 3>{160, 180, 0}));
    EXPECT_EQ(world.get<TextBoxContent>(note)->width, box_before.width);
    EXPECT_EQ(*world.get<BoundingBox>(note), centred_box(160, 180));
    EXPECT_EQ(world.get<core::Shadow>(note)->blur_radius, 3.0f);
    EXPECT_TRUE(world.changes.is_clean());
  }
}

// Geometry is the one part a resize depends on. The other three are refitted where they exist and
// must not be needed.
TEST_F(StickerResize, ANoteWithOnlyItsGeometryStillResizes) {
  (void)world.remove_component<TextBoxContent>(note);
  (void)world.remove_component<core::Shadow>(note);
  (void)world.remove_component<BoundingBox>(note);
  behavior.set_size(320, 360, true, world, note);
  EXPECT_EQ(world.get<core::Geometry>(note)->values, (std::array<float, 3>{320, 360, 0}));
}

// The answers are fixed for the kind, so they hold for an empty world and a default entity, and
// for each handle mode tried.
TEST(StickerCapabilities, AnswersForASelectedNote) {
  const StickerElementBehavior behavior;
  const core::WorldContext world;
  EXPECT_TRUE(behavior.has_text(world, Entity{}));
  EXPECT_TRUE(behavior.keeps_aspect_ratio(world, Entity{}));
  EXPECT_TRUE(behavior.resizes_by_size(world, Entity{}));
  for (std::uint8_t mode : {0, 1, 2, 7}) EXPECT_TRUE(behavior.uses_own_size_resize(mode));
  EXPECT_EQ(behavior.handle_mode(world, Entity{}), 1);
  EXPECT_EQ(behavior.resized_component_types(true), (std::vector<std::string>{"sticker"}));
  EXPECT_EQ(behavior.resized_component_types(false), std::vector<std::string>{});
  EXPECT_EQ(behavior.text_component_type(), "sticker");
}

// A note with a text box, owned by "alice" unless a case says otherwise.
class StickerEditing : public ::testing::Test {
 protected:
  Entity note_owned_by(std::optional<std::string> owner) {
    const Entity note = world.spawn();
    (void)world.insert_component(note, TextBoxContent(100));
    // No owner leaves the component out altogether, which is a different case from a component
    // holding an empty name. The table below has one of each.
    if (owner) (void)world.insert_component(note, core::EntityOwner{*owner});
    return note;
  }

  bool editing(Entity note) const { return world.get<TextBoxContent>(note)->is_editing; }

  core::WorldContext world;
  StickerElementBehavior behavior;
};

// A note stays shut only if the guard is on, the owner's name is not empty and it differs from the
// guard's user. With the guard on for "bob", a note of "alice" stays shut. A guard for the empty
// user still differs from "alice", so that note stays shut as well.
TEST_F(StickerEditing, TheGuardKeepsOnlyOtherAuthorsNotesShut) {
  struct Case {
    const char* name;
    std::optional<core::text::TextEditGuard> guard;
    std::optional<std::string> owner;
    bool edits;
  };
  const Case cases[] = {
      {"no guard, another author", std::nullopt, "alice", true},
      {"guard off, another author", core::text::TextEditGuard{"bob", false}, "alice", true},
      {"guard on, another author", core::text::TextEditGuard{"bob", true}, "alice", false},
      {"guard on, own note", core::text::TextEditGuard{"alice", true}, "alice", true},
      {"guard on, empty owner", core::text::TextEditGuard{"bob", true}, "", true},
      {"guard on, no owner", core::text::TextEditGuard{"bob", true}, std::nullopt, true},
      {"guard on for no user, another author", core::text::TextEditGuard{"", true}, "alice", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, as a guard inserted by an earlier one would otherwise stay in
    // force. The note has to be made after this, since entities of the old world are gone.
    world = core::WorldContext{};
    if (c.guard) world.insert_resource(*c.guard);
    const Entity note = note_owned_by(c.owner);
    behavior.begin_editing(world, note, core::Vec2{10, 20});
    EXPECT_EQ(editing(note), c.edits);
  }
}

TEST_F(StickerEditing, BeginEditingPlacesTheClickAndANonFinitePointIsNoClick) {
  const Entity clicked = note_owned_by(std::nullopt);
  behavior.begin_editing(world, clicked, core::Vec2{10, 20});
  EXPECT_EQ(world.get<TextBoxContent>(clicked)->pending_click, (core::text::TextPoint{10, 20}));

  const Entity opened = note_owned_by(std::nullopt);
  // One bad coordinate is enough to drop the whole point. The note still opens for editing, just
  // without a click to place the caret by.
  behavior.begin_editing(world, opened, core::Vec2{nan, 20});
  EXPECT_TRUE(editing(opened));
  EXPECT_FALSE(world.get<TextBoxContent>(opened)->pending_click);
}

TEST_F(StickerEditing, TheOtherHooksWorkOnTheNotesOwnTextBox) {
  const Entity note = note_owned_by(std::nullopt);
  behavior.begin_editing(world, note, core::Vec2{0, 0});
  // The character and the physical key differ, as on a Cyrillic keyboard where the G key types П.
  // The text must come from the character.
  EXPECT_TRUE(behavior.edit_key(world, note, "П", "KeyG", {}));
  EXPECT_EQ(core::text::blocks_to_plain_text(world.get<TextBoxContent>(note)->blocks), "П");
  behavior.pointer_down(world, note, {3, 4});
  EXPECT_EQ(world.get<TextBoxContent>(note)->drag_anchor, (core::text::TextPoint{3, 4}));
  behavior.end_editing(world, note);
  EXPECT_FALSE(editing(note));
  // False means that the key was not taken, so ending the edit also stops later keys from reaching
  // the text.
  EXPECT_FALSE(behavior.edit_key(world, note, "x", "KeyX", {})) << "no longer editing";
}

}  // namespace
}  // namespace quillmere::plugins::sticker
