// The reaction badges of every note, kept in step with its reactions, its place and the zoom by
// sync_reaction_badges.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_relations.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/button.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/layout_membership.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/svg_icon_source.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/sticker_reactions.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/sticker/model/reaction_button_owner.hpp"
#include "system/reaction_badges.hpp"
#include "system/reaction_world.hpp"
#include "sticker_fixture.hpp"
#include "system/sticker_upkeep.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using nlohmann::json;

// Builds one entry of a note's "reactions" array. Leaving out the name gives an empty displayName,
// the case in which the click payload has to show the user id instead.
json reaction_entry(const std::string& emoji, const std::string& user, const std::string& name = "") {
  return json{{"emoji", emoji}, {"userId", user}, {"displayName", name}};
}

// Three 👍 and one ❤️, in that order.
json thumbs_and_heart() {
  // The order matters. The first appearance of an emoji decides its badge's place, so 👍 comes
  // before ❤️, and the last 👍 joins the first badge although the heart stands between them. u2 has
  // no name, which gives the payload test its fallback to a user id.
  return json::array({reaction_entry("👍", "u1", "Анна"), reaction_entry("👍", "u2"), reaction_entry("❤️", "u3", "Вера"),
                      reaction_entry("👍", "u4", "Глеб")});
}

// Most tests here follow one course: make a note, sync once so that its badges exist, remember
// their entities or places, clear the recorded changes, alter something and sync again. Without
// the clear, marks left by creating the note and its badges would hide whether the second sync
// wrote anything.
class ReactionBadges : public testing::StickerWorld {
 protected:
  // Makes a square note centred on (x, y), so its left edge is at x - side / 2 and its bottom edge
  // at y + side / 2. The side also picks the bar's form: 300 at zoom 1 shows counts, 150 is
  // compact.
  Entity note_at(float x, float y, float side, json reactions, int z_index = 5) {
    return create({{"x", x}, {"y", y}, {"width", side}, {"height", side}, {"zIndex", z_index},
                   {"reactions", std::move(reactions)}});
  }

  // Passes no interaction state, so notes are taken at their own Transform. Tests that need a drag
  // override call sync_reaction_badges themselves.
  void sync(float zoom = 1.0f) { sync_reaction_badges(world, zoom, nullptr); }

  // Returns a copy of the list, so one taken before a sync or a despawn can still be used to ask
  // whether the old badge entities exist. A note without a link gives an empty list, the same as a
  // note with a cleared bar.
  std::vector<ReactionBadge> badges(Entity note) const {
    const auto link = world.get<StickerReactionLink>(note);
    return link ? link->badges : std::vector<ReactionBadge>{};
  }

  // A missing Transform gives NaN coordinates, which equal nothing, not even themselves. A
  // comparison of two absent places therefore fails instead of passing by accident.
  core::Vec2 position(Entity entity) const {
    const auto transform = world.get<core::Transform>(entity);
    return transform ? transform->position : core::Vec2{std::nanf(""), std::nanf("")};
  }

  // Finds the child by its component, so the tests don't depend on the order in which icon and
  // label were made. ADD_FAILURE is used because the fatal ASSERT macros can't be used in a
  // function that returns a value; the badge is returned only to have an entity to give back.
  Entity child_with_icon(Entity badge) const {
    for (const Entity child : core::children_of(world, badge)) {
      if (world.world.has<core::SvgIconSource>(child)) return child;
    }
    ADD_FAILURE() << "the badge has no icon";
    return badge;
  }
  Entity child_with_label(Entity badge) const {
    for (const Entity child : core::children_of(world, badge)) {
      if (world.world.has<core::text::TextContent>(child)) return child;
    }
    ADD_FAILURE() << "the badge has no label";
    return badge;
  }
  std::string label_text(Entity badge) const {
    return world.get<core::text::TextContent>(child_with_label(badge))->text;
  }

  // As every writer does: the change is recorded, and the synchronisation looks at recorded notes only while
  // the zoom stays.
  void move_to(Entity note, core::Vec2 position) {
    world.get_mut<core::Transform>(note)->position = position;
    world.changes.mark_changed<core::Transform>(note);
  }

  // A type with no recorded change may have no entry in the map at all, so a missing type and a
  // missing entity both count as unmarked.
  bool marked(core::TypeId type, Entity entity) const {
    const auto found = world.changes.changed_by_type.find(type);
    return found != world.changes.changed_by_type.end() && found->second.contains(entity);
  }
};

// A 300 × 300 note at zoom 1 with two emoji: s = 0.8, so one pixel is 0.8 world units.
TEST_F(ReactionBadges, ThreeThumbsAndOneHeartGiveTwoBadgesThumbsFirst) {
  // The entity is reserved for a wire id before the note is created on it. That mapping is what
  // lets the click payload carry the wire id, 12884901965, instead of the entity's own bits.
  const Entity note = world.local_entity_for_wire_id((std::uint64_t{3} << 32) | 77);
  ASSERT_TRUE(factory.create(world, note, {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 300}, {"zIndex", 5},
                                           {"reactions", thumbs_and_heart()}}));
  sync();
  const auto list = badges(note);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].emoji, "👍");
  EXPECT_EQ(list[1].emoji, "❤️");
  EXPECT_EQ(label_text(list[0].entity), "3");
  EXPECT_EQ(label_text(list[1].entity), "1");

  const Entity thumbs = list[0].entity;
  // The cap of 0.8 decides the scale here. The bar takes 2 × 8 + 2 × 62 + 40 = 180 px, and 288 /
  // 180 = 1.6 and 300 / 96 = 3.125 both leave more room than that. Dividing 0.8 by zoom 1 gives
  // 0.8 world units a pixel, so a badge is 49.6 × 32.
  const float px = 0.8f;
  const float width = 62 * px;
  const float height = 40 * px;
  // Positions are centres and y grows downwards. The left edge -140 plus a margin of 4.8 and half
  // the width, 24.8, gives -110.4. The bottom edge 170 less 8 plus half the height, 16, gives 178,
  // so the badge overlaps the note by 8 units and hangs below it by 24.
  EXPECT_FLOAT_EQ(position(thumbs).x, 10 - 150 + 6 * px + width / 2);
  EXPECT_FLOAT_EQ(position(thumbs).y, 20 + 150 - 10 * px + height / 2);
  const auto geometry = world.get<core::Geometry>(thumbs);
  EXPECT_EQ(geometry->kind, core::Geometry::rounded_rect);
  EXPECT_FLOAT_EQ(geometry->values[0], width);
  EXPECT_FLOAT_EQ(geometry->values[1], height);
  EXPECT_FLOAT_EQ(geometry->values[2], 10 * px);
  EXPECT_EQ(*world.get<core::Fill>(thumbs), core::Fill::solid_color({0.94f, 0.95f, 1.0f, 1.0f}));
  // The outline is 1 wide, not 0.8: it follows the zoom alone and not the bar's scale.
  EXPECT_EQ(*world.get<core::Stroke>(thumbs), (core::Stroke{{0.55f, 0.60f, 0.82f, 1.0f}, 1.0f}));
  const auto shadow = world.get<core::Shadow>(thumbs);
  EXPECT_EQ(shadow->color, (utils::Color{0, 0, 0, 0.06f}));
  // The shadow is sized from the badge's height, so it shrinks and grows with it: for 32 units the
  // offset is 0.64 and the blur 1.12.
  EXPECT_FLOAT_EQ(shadow->offset_y, 0.02f * height);
  EXPECT_FLOAT_EQ(shadow->blur_radius, 0.035f * height);
  EXPECT_EQ((std::array{shadow->offset_x, shadow->top_width, shadow->bottom_width}), (std::array{0.0f, 1.0f, 1.2f}));
  EXPECT_EQ(*world.get<core::BoundingBox>(thumbs), (core::BoundingBox{{-width / 2, -height / 2}, {width / 2, height / 2}}));
  EXPECT_TRUE(world.world.has<core::ButtonMarker>(thumbs));
  EXPECT_TRUE(world.world.has<core::NonSelectable>(thumbs));
  EXPECT_TRUE(world.world.has<core::NonLayoutItem>(thumbs));
  EXPECT_EQ(world.get<ReactionButtonOwner>(thumbs)->sticker, note);
  // The note was made at index 5 and its badge stands two higher, in the normal layer.
  EXPECT_EQ(*world.get<core::ZIndex>(thumbs), (core::ZIndex{7, core::ZIndex::normal_layer}));
  const auto click = world.get<core::ClickAction>(thumbs);
  EXPECT_EQ(click->action, "reaction_badge_click");
  // Only the users of this badge's emoji are listed, in the order of their reactions; Вера gave
  // the heart and is left out.
  EXPECT_EQ(click->payload, (json{{"sticker_id", (std::uint64_t{3} << 32) | 77},
                                  {"emoji", "👍"},
                                  {"users", {"Анна", "u2", "Глеб"}}})) << "the wire id, and user ids for empty names";

  const Entity icon = child_with_icon(thumbs);
  const float icon_size = 0.92f * 32 * px;
  const auto source = world.get<core::SvgIconSource>(icon);
  EXPECT_EQ(source->icon, "👍");
  EXPECT_EQ(source->atlas, "/assets/emoji/smiles/emoji.atlas");
  EXPECT_FLOAT_EQ(source->width, icon_size);
  EXPECT_FLOAT_EQ(source->height, icon_size);
  EXPECT_FALSE(source->color);
  EXPECT_FLOAT_EQ(source->opacity, 1);
  // The icon's box is larger than the icon by a margin on each side, 0.12 of its size but at least
  // 2. Here the icon is 23.552 and the margin 2.826, so the box reaches 14.602 from the centre.
  const float icon_box = (std::max(2.0f, 0.12f * icon_size) * 2 + icon_size) / 2;
  EXPECT_FLOAT_EQ(world.get<core::BoundingBox>(icon)->max.x, icon_box);
  EXPECT_FLOAT_EQ(world.get<core::BoundingBox>(icon)->min.y, -icon_box);
  const float text_width = 20 * px * 0.62f;
  // Icon, gap and digits are centred as one group. 23.552 + 3.2 + 9.92 = 36.672, so the group
  // starts at -18.336, the icon's middle is at -6.56 and the digits start at 8.416. These places
  // are relative to the badge's centre, not to the world.
  const float group_start = -(icon_size + 4 * px + text_width) / 2;
  EXPECT_FLOAT_EQ(position(icon).x, group_start + icon_size / 2);
  EXPECT_FLOAT_EQ(position(icon).y, 0);

  const Entity label = child_with_label(thumbs);
  const auto text = world.get<core::text::TextContent>(label);
  EXPECT_FLOAT_EQ(text->font_size, 20 * px);
  EXPECT_EQ(text->font_id, "roboto");
  EXPECT_EQ(text->color, (std::array{0.3f, 0.3f, 0.3f, 1.0f}));
  EXPECT_FLOAT_EQ(position(label).x, group_start + icon_size + 4 * px);
  EXPECT_FLOAT_EQ(position(label).y, 0.36f * 20 * px);
  // One digit measures only 9.92, less than the font size of 16, so the box takes 16 as its width.
  // Its height is 1.2 × 16 = 19.2.
  EXPECT_EQ(*world.get<core::BoundingBox>(label), (core::BoundingBox{{-8, -9.6f}, {8, 9.6f}})) << "as wide as the font";
  for (const Entity child : {icon, label}) {
    EXPECT_EQ(world.get<core::Parent>(child)->entity, thumbs);
    EXPECT_TRUE(world.world.has<core::NonSelectable>(child));
    EXPECT_EQ(world.get<core::LocalZ>(child)->value, 1);
  }
}

TEST_F(ReactionBadges, AnUnmappedNoteIsNamedByItsEntity) {
  // This note gets no wire id, so the payload falls back to the bits of its entity.
  const Entity note = note_at(0, 0, 300, json::array({reaction_entry("🔥", "u1")}));
  sync();
  const auto click = world.get<core::ClickAction>(badges(note).at(0).entity);
  EXPECT_EQ(click->payload->at("sticker_id"), note.to_bits());
}

TEST_F(ReactionBadges, ACompactBarHasNoCountsAndCentredIcons) {
  const Entity note = note_at(0, 0, 150, thumbs_and_heart());
  sync();
  const auto list = badges(note);
  ASSERT_EQ(list.size(), 2u);
  for (const ReactionBadge& badge : list) {
    // The label entity exists in a compact bar too, with an empty text; child_with_label would
    // report a failure if it were left out. With no text and no gap to make room for, the icon
    // sits at the badge's centre.
    EXPECT_EQ(label_text(badge.entity), "") << badge.emoji;
    EXPECT_EQ(position(child_with_icon(badge.entity)), (core::Vec2{0, 0})) << badge.emoji;
    const auto geometry = world.get<core::Geometry>(badge.entity);
    EXPECT_FLOAT_EQ(geometry->values[0], geometry->values[1]) << "40 px square";
  }
}

TEST_F(ReactionBadges, ShortMovesLeaveTheBadgesLongerOnesMoveThemAndMarkTheirChildren) {
  const Entity note = note_at(0, 0, 300, thumbs_and_heart());
  sync();
  const Entity thumbs = badges(note).at(0).entity;
  const core::Vec2 before = position(thumbs);
  world.changes.clear();
  move_to(note, {0.05f, 0.05f});
  // Read after move_to, so that the note's own change isn't counted. The note is recorded and will
  // be looked at, which means that only the smallness of the move, 0.05 each way, can keep the
  // badges from being written.
  const auto counter = world.change_counter;
  sync();
  EXPECT_EQ(position(thumbs), before);
  EXPECT_EQ(world.change_counter, counter);
  EXPECT_FALSE(marked(core::TypeId::of<core::Transform>(), thumbs));

  move_to(note, {5, -3});
  sync();
  // The note now stands at (5, -3), and the badge has moved by all of that from its first place.
  // The short move skipped before leaves no lasting offset.
  EXPECT_FLOAT_EQ(position(thumbs).x, before.x + 5);
  EXPECT_FLOAT_EQ(position(thumbs).y, before.y - 3);
  EXPECT_EQ(badges(note).at(0).entity, thumbs) << "kept";
  // A child's position is relative to its badge and stays the same in a plain move. It is marked
  // all the same, because its place in the world has changed.
  EXPECT_TRUE(marked(core::TypeId::of<core::Transform>(), child_with_icon(thumbs)));
  EXPECT_TRUE(marked(core::TypeId::of<core::Transform>(), child_with_label(thumbs)));
  EXPECT_FALSE(marked(core::TypeId::of<core::text::TextContent>(), child_with_label(thumbs))) << "same count";
}

TEST_F(ReactionBadges, AnUnchangedNoteRecordsNothing) {
  const Entity note = note_at(0, 0, 300, thumbs_and_heart());
  sync();
  world.changes.clear();
  const auto counter = world.change_counter;
  // The zoom is the same and no note is recorded, so this call has nothing to lay out. Both the
  // recorded changes and the counter are checked, as a write could show in either.
  sync();
  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_EQ(world.change_counter, counter);
  EXPECT_EQ(badges(note).size(), 2u);
}

TEST_F(ReactionBadges, WhileTheZoomStaysOnlyRecordedNotesAreLaidOutAgain) {
  const Entity moved = note_at(0, 0, 300, thumbs_and_heart());
  const Entity still = note_at(500, 0, 300, thumbs_and_heart());
  sync();
  const core::Vec2 still_badge = position(badges(still).at(0).entity);
  world.changes.clear();
  move_to(moved, {0, 40});
  world.get_mut<core::Transform>(still)->position = {500, 40};  // not recorded: left as it was
  sync();
  EXPECT_FLOAT_EQ(position(badges(moved).at(0).entity).y - 40, position(badges(still).at(0).entity).y);
  EXPECT_EQ(position(badges(still).at(0).entity), still_badge);
  // The x check does prove a new layout. At zoom 1 the badge's centre is 29.6 right of the note's
  // left edge, at zoom 1.5 it is 37 × 0.8 / 1.5 ≈ 19.73. Had the unrecorded note been skipped
  // again, the two badges would not be exactly 500 apart.
  sync(1.5f);
  EXPECT_FLOAT_EQ(position(badges(still).at(0).entity).x, position(badges(moved).at(0).entity).x + 500)
      << "a new zoom looks at every note";
}

TEST_F(ReactionBadges, BadgesFollowADragAndComeBackWhenItIsCancelled) {
  const Entity note = note_at(0, 0, 300, thumbs_and_heart());
  sync();
  const Entity thumbs = badges(note).at(0).entity;
  const core::Vec2 resting = position(thumbs);
  core::InteractionState drag;
  drag.set_transform_override(note, core::Transform{.position = {100, 0}});
  // With the changes cleared, the note isn't recorded as moved. The override alone has to make the
  // synchronisation look at it.
  world.changes.clear();
  sync_reaction_badges(world, 1.0f, &drag);
  EXPECT_FLOAT_EQ(position(thumbs).x, resting.x + 100);
  drag.clear_transform_overrides();
  world.changes.clear();
  sync_reaction_badges(world, 1.0f, &drag);
  EXPECT_EQ(position(thumbs), resting) << "the override went without a change of the note's Transform";
}

TEST_F(ReactionBadges, ADeletedNoteLosesItsBadgesAndTheirChildren) {
  const Entity note = note_at(0, 0, 300, thumbs_and_heart());
  const Entity other = note_at(500, 0, 300, thumbs_and_heart());
  sync();
  // The entities are gathered before the despawn, while the note's link can still be read. Two
  // badges with an icon and a label each make six.
  std::vector<Entity> gone;
  for (const ReactionBadge& badge : badges(note)) {
    gone.push_back(badge.entity);
    for (const Entity child : core::children_of(world, badge.entity)) gone.push_back(child);
  }
  ASSERT_EQ(gone.size(), 6u);
  (void)world.despawn(note);
  sync();
  for (const Entity entity : gone) EXPECT_FALSE(world.world.contains(entity));
  for (const ReactionBadge& badge : badges(other)) EXPECT_TRUE(world.world.contains(badge.entity)) << badge.emoji;
}

// A note deleted and made again under its entity within one frame exists when the badges are next looked at,
// but its fresh link names none of the old badges.
TEST_F(ReactionBadges, ANoteMadeAgainUnderItsEntityKeepsNoOldBadges) {
  const Entity note = note_at(0, 0, 300, thumbs_and_heart());
  sync();
  const std::vector<ReactionBadge> old = badges(note);
  (void)world.despawn(note);
  world.spawn_at(note);
  ASSERT_TRUE(factory.create(world, note, {{"width", 300}, {"height", 300}, {"reactions", thumbs_and_heart()}}));
  sync();
  for (const ReactionBadge& badge : old) EXPECT_FALSE(world.world.contains(badge.entity)) << badge.emoji;
  EXPECT_EQ(badges(note).size(), 2u);
  // Counts the owners in the whole world, so a leftover badge would be found even if no link named
  // it.
  EXPECT_EQ(world.query<const ReactionButtonOwner>().count(), 2u);
}

TEST_F(ReactionBadges, RemovingTheLastHeartDespawnsOnlyItsBadge) {
  const Entity note = note_at(0, 0, 300, thumbs_and_heart());
  sync();
  const Entity thumbs = badges(note).at(0).entity;
  const Entity heart = badges(note).at(1).entity;
  const Entity heart_icon = child_with_icon(heart);
  {
    auto reactions = world.get_mut<StickerReactions>(note);
    // Index 2 is the heart of u3. The three thumbs stay, so the first badge keeps its entity and
    // its count. The pointer from get_mut lives only in this block and is gone before the
    // synchronisation despawns entities.
    reactions->reactions.erase(reactions->reactions.begin() + 2);
  }
  // Needed because the zoom doesn't change: an unrecorded note would be passed over and keep its
  // heart badge.
  core::mark_sticker_reactions_changed(world, note);
  sync();
  ASSERT_EQ(badges(note).size(), 1u);
  EXPECT_EQ(badges(note)[0].entity, thumbs);
  EXPECT_FALSE(world.world.contains(heart));
  EXPECT_FALSE(world.world.contains(heart_icon));
  EXPECT_EQ(label_text(thumbs), "3");
}

TEST_F(ReactionBadges, ANewEmojiGetsANewBadgeAndTheCountsFollow) {
  const Entity note = note_at(0, 0, 300, json::array({reaction_entry("👍", "u1")}));
  sync();
  const Entity thumbs = badges(note).at(0).entity;
  // Adds users 2 to 10 to the one already there, which makes ten and takes the count from one
  // digit to two, the point at which a badge becomes wider.
  for (int user = 2; user <= 10; ++user) {
    world.get_mut<StickerReactions>(note)->reactions.push_back({"👍", "u" + std::to_string(user), ""});
  }
  world.get_mut<StickerReactions>(note)->reactions.push_back({"🎉", "u1", ""});
  core::mark_sticker_reactions_changed(world, note);
  sync();
  const auto list = badges(note);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].entity, thumbs);
  EXPECT_EQ(label_text(thumbs), "10");
  // The new badge has one reaction and is therefore 62 px wide, so its width over 62 gives the
  // world units in a pixel without repeating the scale's formula. The division rounds, hence the
  // tolerance below.
  const float scale = world.get<core::Geometry>(list[1].entity)->values[0] / 62;
  EXPECT_NEAR(world.get<core::Geometry>(thumbs)->values[0], 70 * scale, 1e-4) << "ten reactions: 70 px";
  EXPECT_EQ(world.get<core::ClickAction>(thumbs)->payload->at("users").size(), 10u) << "the users are current";
}

TEST_F(ReactionBadges, AZoomChangeResizesTheBadgesAndTheirContent) {
  const Entity note = note_at(0, 0, 300, thumbs_and_heart());
  sync(1.0f);
  const Entity thumbs = badges(note).at(0).entity;
  sync(2.0f);
  // At zoom 2 the note is 600 pixels wide: s stays 0.8, a pixel is 0.4 world units.
  EXPECT_EQ(badges(note).at(0).entity, thumbs);
  EXPECT_FLOAT_EQ(world.get<core::Geometry>(thumbs)->values[0], 62 * 0.4f);
  // 1 / zoom, not the 0.4 units that a pixel of the bar has here.
  EXPECT_FLOAT_EQ(world.get<core::Stroke>(thumbs)->width, 0.5f) << "one screen pixel";
  EXPECT_FLOAT_EQ(world.get<core::SvgIconSource>(child_with_icon(thumbs))->width, 0.92f * 32 * 0.4f);
  EXPECT_FLOAT_EQ(world.get<core::text::TextContent>(child_with_label(thumbs))->font_size, 8);
}

TEST_F(ReactionBadges, ANoteTooSmallOnScreenHasNoBadges) {
  const Entity note = note_at(0, 0, 300, thumbs_and_heart());
  sync(1.0f);
  const std::vector<ReactionBadge> before = badges(note);
  // 300 × 0.03 is 9 screen pixels, under the 12 that the bar needs before it has any room, so the
  // scale is 0 and the badges are despawned.
  sync(0.03f);  // 9 pixels wide
  EXPECT_TRUE(badges(note).empty());
  for (const ReactionBadge& badge : before) EXPECT_FALSE(world.world.contains(badge.entity));
  world.changes.clear();
  sync(0.03f);
  EXPECT_TRUE(world.changes.is_clean()) << "a cleared bar stays clear without writing";
}

// Cleared bars used to keep the layout of their last badges, so that a note back at that place, zoom and
// count passed the change gate and showed none.
TEST_F(ReactionBadges, BadgesComeBackWhenPlaceZoomAndCountReturnAfterAClear) {
  // The two steps are plain function pointers, so their lambdas capture nothing and get all they
  // work on as arguments. The zoom is passed by reference because one case changes it instead of
  // the note.
  struct Case {
    const char* name;
    void (*clear)(core::WorldContext&, Entity, float&);
    void (*restore)(core::WorldContext&, Entity, float&);
  };
  const Case cases[] = {
      {"the last reaction taken back and given again",
       [](core::WorldContext& w, Entity n, float&) {
         w.get_mut<StickerReactions>(n)->reactions.clear();
         core::mark_sticker_reactions_changed(w, n);
       },
       [](core::WorldContext& w, Entity n, float&) {
         w.get_mut<StickerReactions>(n)->reactions.push_back({"👍", "u1", ""});
         core::mark_sticker_reactions_changed(w, n);
       }},
      {"zoomed out too far and back", [](core::WorldContext&, Entity, float& zoom) { zoom = 0.03f; },
       [](core::WorldContext&, Entity, float& zoom) { zoom = 1.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a world of its own, so no badge or remembered layout carries over from the
    // case before.
    core::WorldContext local;
    const Entity note = local.spawn();
    ASSERT_TRUE(factory.create(local, note, {{"width", 300}, {"height", 300}, {"reactions", json::array({reaction_entry("👍", "u1")})}}));
    float zoom = 1.0f;
    sync_reaction_badges(local, zoom, nullptr);
    ASSERT_EQ(local.get<StickerReactionLink>(note)->badges.size(), 1u);
    // Cleared before each step, so that a sync sees only what that step did. In the zoom case
    // nothing is recorded, and the changed zoom alone has to bring the note up.
    local.changes.clear();
    c.clear(local, note, zoom);
    sync_reaction_badges(local, zoom, nullptr);
    EXPECT_TRUE(local.get<StickerReactionLink>(note)->badges.empty());
    local.changes.clear();
    c.restore(local, note, zoom);
    sync_reaction_badges(local, zoom, nullptr);
    ASSERT_EQ(local.get<StickerReactionLink>(note)->badges.size(), 1u);
    // The link must name a live entity; a list that still held the despawned badge would also have
    // size 1.
    EXPECT_TRUE(local.world.contains(local.get<StickerReactionLink>(note)->badges[0].entity));
  }
}

// A remote command that leaves a note's text to be laid out again takes its badges down; they used to stay
// away while nothing else about the note changed.
TEST_F(ReactionBadges, BadgesComeBackAfterARemoteCommandTookThemDown) {
  const Entity note = note_at(0, 0, 300, thumbs_and_heart());
  sync();
  const Entity thumbs = badges(note).at(0).entity;
  factory.after_command(world, note);
  // Checks the precondition: if the command had left the badges standing, the count at the end
  // would prove nothing about their return.
  ASSERT_FALSE(world.world.contains(thumbs)) << "the note's layout must not be current for this case";
  sync();
  EXPECT_EQ(badges(note).size(), 2u);
}

// The author label's upkeep and the badges each hold the note text's reserved bottom; they used to set it to
// different values, so that with authors shown the note was laid out again every frame.
TEST_F(ReactionBadges, WithAuthorsShownTheReservedBottomSettles) {
  const Entity note = create({{"width", 300}, {"height", 300}, {"authorUserId", "u1"}, {"authorDisplayName", "Анна"},
                              {"reactions", thumbs_and_heart()}});
  StickerRendererFlags flags;
  flags.show_authors = true;
  (void)update_sticker_upkeep(flags, world, note);
  sync();
  const float reserve = world.get<StickerReactionLink>(note)->author_reserve;
  // A reserve of 0 would let the comparison below pass even if no room were kept for the author at
  // all.
  ASSERT_GT(reserve, 0.0f);
  EXPECT_FLOAT_EQ(world.get<core::text::TextBoxContent>(note)->reserved_bottom, reserve);
  // From here the two writers run in turn, upkeep, badges, upkeep. If they disagreed about the
  // reserved bottom, at least one of these calls would write it and mark the note's text box.
  world.changes.clear();
  (void)update_sticker_upkeep(flags, world, note);
  sync();
  (void)update_sticker_upkeep(flags, world, note);
  EXPECT_FALSE(marked(core::TypeId::of<core::text::TextBoxContent>(), note));
  EXPECT_FLOAT_EQ(world.get<core::text::TextBoxContent>(note)->reserved_bottom, reserve);
}

TEST_F(ReactionBadges, NotesWithoutARectGeometryOrReactionsGetNoBadges) {
  const Entity bare = note_at(0, 0, 300, json::array());
  const Entity shaped = note_at(500, 0, 300, thumbs_and_heart());
  (void)world.insert_component(shaped, core::Geometry{core::Geometry::rounded_rect, {300, 300, 4}});
  sync();
  EXPECT_TRUE(badges(bare).empty());
  EXPECT_TRUE(badges(shaped).empty());
  // The second note has reactions and the same 300 × 300 size, and only its geometry's kind
  // differs. The count over the whole world shows that no badge was made without being linked.
  EXPECT_EQ(world.query<const ReactionButtonOwner>().count(), 0u);
}

TEST_F(ReactionBadges, DespawnWithChildrenTakesOneLevel) {
  const Entity top = world.spawn();
  const Entity child = world.spawn();
  const Entity grandchild = world.spawn();
  const Entity stranger = world.spawn();
  (void)world.insert_component(child, core::Parent{top});
  (void)world.insert_component(grandchild, core::Parent{child});
  // One level is enough for a badge, whose icon and label hang directly under it. A caller with a
  // deeper tree has to take the lower levels down itself, as the surviving grandchild shows.
  despawn_with_children(world, top);
  EXPECT_FALSE(world.world.contains(top));
  EXPECT_FALSE(world.world.contains(child));
  EXPECT_TRUE(world.world.contains(grandchild));
  EXPECT_TRUE(world.world.contains(stranger));
}

}  // namespace
}  // namespace quillmere::plugins::sticker
