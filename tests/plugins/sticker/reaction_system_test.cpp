// The reaction system frame by frame, with the pointer and the interaction state set by hand: which note is
// active, its reaction button, its raised bar, the grey under the pointer and the hover events.

#include <gtest/gtest.h>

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
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/sticker/model/reaction_button_owner.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "geometry/reaction_geometry.hpp"
#include "system/reaction_system.hpp"
#include "sticker_fixture.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// Drives one ReactionSystem frame by frame and checks what it leaves in the world. A test creates
// its notes, calls frame() with the hovered entity, the pointer and the zoom, then follows the
// note's StickerReactionLink to its badges and add button. The system and the interaction state
// live as long as the test, so the order of frames matters: the active note and the badge last
// reported carry over from one frame to the next. The button has to be looked up again after a
// note was left, because each activation makes a new one.
json reactions_of(std::initializer_list<const char*> emoji) {
  json list = json::array();
  int user = 0;
  for (const char* face : emoji) list.push_back({{"emoji", face}, {"userId", "u" + std::to_string(++user)}, {"displayName", ""}});
  return list;
}

constexpr utils::Color creation_fill{0.94f, 0.95f, 1.0f, 1.0f};
constexpr utils::Color plain_white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr utils::Color hover_grey{0.941f, 0.941f, 0.941f, 1.0f};

class ReactionFrames : public testing::StickerWorld {
 protected:
  // A 300 × 300 note at zoom 1: its bar scale is 0.8.
  Entity note_at(float x, float y, json reactions, int z_index = 5, float side = 300) {
    return create({{"x", x}, {"y", y}, {"width", side}, {"height", side}, {"zIndex", z_index},
                   {"reactions", std::move(reactions)}});
  }

  // One frame with the pointer at `pointer` over `hovered`.
  void frame(std::optional<Entity> hovered, Vec2 pointer, float zoom = 1.0f) {
    // Both resources are replaced on each call and have to carry the same zoom, since the pointer
    // state and the view each hold their own copy of it.
    world.insert_resource(renderer::HoverState{.hovered = hovered, .pointer = pointer, .zoom = zoom});
    world.insert_resource(core::ViewZoom{zoom});
    system.run(world, &interaction);
  }

  // The link is dereferenced unchecked, so the note must be alive and already carry its
  // StickerReactionLink. An empty result means that the link names no button at present.
  std::optional<Entity> button(Entity note) const { return world.get<StickerReactionLink>(note)->add_button; }
  std::vector<Entity> badges(Entity note) const {
    std::vector<Entity> list;
    for (const ReactionBadge& badge : world.get<StickerReactionLink>(note)->badges) list.push_back(badge.entity);
    return list;
  }
  Vec2 position(Entity entity) const { return world.get<core::Transform>(entity)->position; }
  utils::Color fill(Entity entity) const { return world.get<core::Fill>(entity)->start; }

  // Draining the queue lets the next check see only what later frames add. An event without a
  // payload comes back as a null json value, and a world without the event resource gives an empty
  // list.
  std::vector<std::pair<std::string, json>> take_events() {
    std::vector<std::pair<std::string, json>> taken;
    if (auto* pending = world.resource_mut<core::PendingUiEvents>()) {
      for (auto& [name, payload] : pending->events) taken.emplace_back(name, payload ? *payload : json());
      pending->events.clear();
    }
    return taken;
  }

  core::InteractionState interaction;
  ReactionSystem system;
};

// The button's centre relative to a 300 × 300 note with these groups, at zoom 1.
Vec2 expected_button_offset(std::vector<ReactionGroup> groups, float zoom = 1.0f) {
  // The order is fixed by the data: compactness goes into the scale, and both go into the badge
  // layout that the button is placed after. The expectation uses the plug-in's own geometry
  // functions, so it checks that the system applies them, not the numbers they give.
  const bool compact = reaction_bar_compact(300, 300, zoom);
  const float scale = reaction_bar_scale(300, 300, zoom, groups, compact);
  return reaction_button_offset(layout_reaction_badges(groups, 300, 300, zoom, scale, compact), 300, 300, zoom, scale);
}

TEST_F(ReactionFrames, APointerOverANoteShowsItsButtonAndRaisesItsBar) {
  // Three reactions make two groups, 👍 twice and ❤️ once, in the order of their first appearance.
  // Hence there are two badges, and expected_button_offset is given the same two groups below.
  const Entity note = note_at(10, 20, reactions_of({"👍", "👍", "❤️"}));
  frame(note, {10, 20});
  ASSERT_EQ(system.active_sticker, note);
  const auto shown = button(note);
  ASSERT_TRUE(shown);
  const Vec2 offset = expected_button_offset({{"👍", 2}, {"❤️", 1}});
  EXPECT_FLOAT_EQ(position(*shown).x, 10 + offset.x);
  EXPECT_FLOAT_EQ(position(*shown).y, 20 + offset.y);

  // The button is 40 × 0.8 = 32 world units wide with a corner radius of 8. Its bounds run from
  // -16 to 16 around its own centre, and the shadow's two sizes below come to 0.64 and 1.12.
  const float side = 40 * 0.8f;
  EXPECT_EQ(*world.get<core::Geometry>(*shown), (core::Geometry{core::Geometry::rounded_rect, {side, side, 10 * 0.8f}}));
  EXPECT_EQ(fill(*shown), plain_white);
  EXPECT_EQ(*world.get<core::Stroke>(*shown), (core::Stroke{{0, 0, 0, 0.06f}, 1.0f}));
  EXPECT_EQ(*world.get<core::Shadow>(*shown), (core::Shadow{{0, 0, 0, 0.06f}, 0, 0.02f * side, 0.035f * side, 1.0f, 1.2f}));
  EXPECT_EQ(*world.get<core::BoundingBox>(*shown), (core::BoundingBox{{-side / 2, -side / 2}, {side / 2, side / 2}}));
  EXPECT_TRUE(world.world.has<core::ButtonMarker>(*shown));
  EXPECT_TRUE(world.world.has<core::NonSelectable>(*shown));
  EXPECT_TRUE(world.world.has<core::NonLayoutItem>(*shown));
  EXPECT_EQ(world.get<ReactionButtonOwner>(*shown)->sticker, note);

  const core::ButtonConfig config = *world.get<core::ButtonConfig>(*shown);
  ASSERT_TRUE(config.icon_entity);
  EXPECT_EQ(config.icon, "mood-smile");
  EXPECT_EQ(config.icon_atlas, "/assets/svg/icons.atlas");
  EXPECT_FALSE(config.label);
  EXPECT_EQ(config.hover_color, hover_grey);
  EXPECT_FALSE(config.base_color) << "the system keeps the fill itself";
  // Kept past the button's life, so that the end of the test can show the icon being destroyed
  // together with its button.
  const Entity icon = *config.icon_entity;
  EXPECT_EQ(world.get<core::Parent>(icon)->entity, *shown);
  EXPECT_TRUE(world.world.has<core::NonSelectable>(icon));
  EXPECT_EQ(position(icon), (Vec2{0, 0}));
  EXPECT_EQ(world.get<core::LocalZ>(icon)->value, 1);
  const core::SvgIconSource source = *world.get<core::SvgIconSource>(icon);
  EXPECT_EQ(source.icon, "mood-smile");
  EXPECT_EQ(source.atlas, "/assets/svg/icons.atlas");
  EXPECT_FLOAT_EQ(source.width, 0.7f * 22 * 0.8f);
  EXPECT_FLOAT_EQ(source.height, 0.7f * 22 * 0.8f);

  // The note's zIndex is 5. While it is active its badges and button stand at 10005 in the overlay
  // layer; once it is left, the badges go back to 7 in the normal layer.
  for (const Entity entity : {badges(note)[0], badges(note)[1], *shown}) {
    EXPECT_EQ(*world.get<core::ZIndex>(entity), (core::ZIndex{10005, core::ZIndex::overlay_layer}));
  }
  // The icons and labels, drawn at their badge's stacking, are recorded as restacked with it.
  const auto restacked = [&](Entity entity) {
    // A type nobody changed has no entry in the map, so the search result is compared with the end
    // before it is read.
    const auto found = world.changes.changed_by_type.find(core::TypeId::of<core::ZIndex>());
    return found != world.changes.changed_by_type.end() && found->second.contains(entity);
  };
  for (const Entity badge : badges(note)) {
    for (const Entity child : core::children_of(world, badge)) EXPECT_TRUE(restacked(child));
  }
  // Without this the marks left by raising the bar would still be there, and the same check after
  // lowering it would pass whatever the system did.
  world.changes.clear();

  frame(std::nullopt, {1000, 1000});
  EXPECT_FALSE(system.active_sticker);
  EXPECT_FALSE(button(note));
  EXPECT_FALSE(world.world.contains(*shown));
  EXPECT_FALSE(world.world.contains(icon));
  for (const Entity badge : badges(note)) {
    EXPECT_EQ(*world.get<core::ZIndex>(badge), (core::ZIndex{7, core::ZIndex::normal_layer}));
    for (const Entity child : core::children_of(world, badge)) EXPECT_TRUE(restacked(child)) << "lowered too";
  }
}

// Badges and button lie partly or wholly outside the note, so a pointer travelling to them leaves
// the note itself. Each names its note in a ReactionButtonOwner, which keeps the note active and
// the button from being destroyed on the way.
TEST_F(ReactionFrames, APointerOnABadgeOrTheButtonKeepsItsNoteActive) {
  const Entity note = note_at(0, 0, reactions_of({"👍"}));
  frame(note, {0, 0});
  const Entity shown = *button(note);
  const Entity badge = badges(note)[0];
  frame(badge, position(badge));
  EXPECT_EQ(system.active_sticker, note);
  frame(shown, position(shown));
  EXPECT_EQ(system.active_sticker, note);
  EXPECT_EQ(button(note), shown) << "the same button throughout";
}

// Two ways to lead nowhere: the stranger has no owner component at all, and the foreign entity has
// one that names something which is no note.
TEST_F(ReactionFrames, AHoveredEntityThatIsNoNoteOrPartOfOneActivatesNothing) {
  const Entity note = note_at(0, 0, reactions_of({"👍"}));
  const Entity stranger = world.spawn();
  const Entity foreign = world.spawn();
  (void)world.insert_component(foreign, ReactionButtonOwner{stranger});
  for (const Entity hovered : {stranger, foreign}) {
    // The pointer lies at the note's centre. With nothing selected that must not count, as the
    // hovered entity alone decides.
    frame(hovered, {0, 0});
    EXPECT_FALSE(system.active_sticker);
  }
  EXPECT_FALSE(button(note));
}

// The first note covers -150 to 150 on both axes, the second -50 to 250 across. The point (100, 0)
// therefore lies in both, and the one created first wins.
TEST_F(ReactionFrames, WithASelectionThePointersPlaceDecides) {
  const Entity first = note_at(0, 0, reactions_of({"👍"}));
  const Entity overlapping = note_at(100, 0, reactions_of({"❤️"}));
  const Entity elsewhere = note_at(1000, 0, reactions_of({"🎉"}));
  // The selected note stands far from every pointer used below, so a result naming it could only
  // come from the selection or the hovered entity.
  interaction.selection = {elsewhere};
  // The first note's badge: 40 px tall at s = 0.8, its top 8 above the bottom edge at 150.
  const float badge_bottom = 150 - 8 + 32;
  const struct {
    const char* name;
    Vec2 pointer;
    std::optional<Entity> active;
  } cases[] = {
      {"inside the first note", {-100, 0}, first},
      {"where both notes lie, the first found", {100, 0}, first},
      {"just inside the reach below the badge", {-140, badge_bottom + 31.9f}, first},
      {"past the reach", {-140, badge_bottom + 32.1f}, std::nullopt},
      {"left of every note", {-200, 0}, std::nullopt},
  };
  // One system runs through all the cases in order, so the last two also show that a note active
  // before is let go.
  for (const auto& c : cases) {
    frame(elsewhere, c.pointer);  // the hovered entity plays no part
    EXPECT_EQ(system.active_sticker, c.active) << c.name;
  }
  (void)overlapping;
}

TEST_F(ReactionFrames, WhileDraggingNoNoteIsActiveAndNoButtonExists) {
  const Entity note = note_at(0, 0, reactions_of({"👍"}));
  frame(note, {0, 0});
  ASSERT_TRUE(button(note));
  // The flag is the only difference between the two frames, so the button's removal can come from
  // nothing else.
  interaction.dragging = true;
  frame(note, {0, 0});
  EXPECT_FALSE(system.active_sticker);
  EXPECT_FALSE(button(note));
  // Badge and button both carry this component. A count of one shows that the button was really
  // destroyed, not just dropped from the link.
  EXPECT_EQ(world.query<const ReactionButtonOwner>().count(), 1u) << "the badge alone";
}

// An event is sent when the badge under the pointer changes, not on each frame it is hovered. The
// frames below walk through entering a badge, moving inside it, switching to another, going back
// to the note and leaving altogether.
TEST_F(ReactionFrames, HoverEventsFollowTheBadgeUnderThePointer) {
  const Entity note = note_at(0, 0, reactions_of({"👍", "❤️"}));
  frame(note, {0, 0});
  EXPECT_TRUE(take_events().empty()) << "no badge under the pointer yet";
  const Entity thumbs = badges(note)[0];
  const Entity heart = badges(note)[1];
  // A badge's position is its centre, so its top is the centre's y less half the height in
  // values[1]. The pointer is put exactly there, which makes the cursor fields equal to the
  // position. Only u1 is listed, because u2 reacted with ❤️.
  const Vec2 at = position(thumbs);
  const auto geometry = *world.get<core::Geometry>(thumbs);

  frame(thumbs, at);
  auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "reaction_badge_hover");
  EXPECT_EQ(events[0].second, (json{{"emoji", "👍"},
                                    {"users", {"u1"}},
                                    {"badgeTopX", at.x},
                                    {"badgeTopY", at.y - geometry.values[1] / 2},
                                    {"badgeWidth", geometry.values[0]},
                                    {"cursorWorldX", at.x},
                                    {"cursorWorldY", at.y},
                                    {"zoom", 1.0f}}));

  frame(thumbs, {at.x + 2, at.y - 1});
  EXPECT_TRUE(take_events().empty()) << "a small move inside the badge";
  // Going straight from one badge to the other sends the new badge's event alone, with no hide in
  // between.
  frame(heart, position(heart));
  events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second.at("emoji"), "❤️");
  frame(note, {0, 0});
  events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, (json{{"hide", true}}));
  frame(note, {0, 0});
  EXPECT_TRUE(take_events().empty()) << "one hide";

  // A badge has to be reported again first, as a hide is only sent when there is something to
  // hide. The event of entering it is thrown away.
  frame(thumbs, at);
  (void)take_events();
  frame(std::nullopt, {5000, 5000});
  events = take_events();
  ASSERT_EQ(events.size(), 1u) << "leaving the note hides too";
  EXPECT_EQ(events[0].second, (json{{"hide", true}}));
}

// The count of zero at the end covers badges as well as the button, since both would carry a
// ReactionButtonOwner.
TEST_F(ReactionFrames, ANoteWithoutRoomForABarNeverGetsAButton) {
  const Entity tiny = note_at(0, 0, reactions_of({"👍"}), 5, 10);  // 10 pixels wide at zoom 1
  frame(tiny, {0, 0});
  // The second frame catches a button that would only turn up once the note had already been
  // active for a frame.
  frame(tiny, {0, 0});
  EXPECT_FALSE(button(tiny));
  EXPECT_EQ(world.query<const ReactionButtonOwner>().count(), 0u);
}

TEST_F(ReactionFrames, ZoomingResizesTheButtonAndItsIcon) {
  const Entity note = note_at(0, 0, reactions_of({"👍"}));
  frame(note, {0, 0});
  const Entity shown = *button(note);
  // The same button has to be refitted in place: 40 × 0.4 = 16 wide, a radius of 10 × 0.4 = 4, and
  // a one-pixel stroke that becomes 1 / 2 = 0.5 world units.
  frame(note, {0, 0}, 2.0f);
  ASSERT_EQ(button(note), shown);
  // 600 pixels wide at zoom 2: s stays 0.8, a pixel 0.4 world units.
  EXPECT_EQ(*world.get<core::Geometry>(shown), (core::Geometry{core::Geometry::rounded_rect, {16, 16, 4}}));
  EXPECT_EQ(*world.get<core::BoundingBox>(shown), (core::BoundingBox{{-8, -8}, {8, 8}}));
  EXPECT_FLOAT_EQ(world.get<core::Stroke>(shown)->width, 0.5f);
  const Entity icon = *world.get<core::ButtonConfig>(shown)->icon_entity;
  EXPECT_FLOAT_EQ(world.get<core::SvgIconSource>(icon)->width, 0.7f * 22 * 0.4f);
  const Vec2 offset = expected_button_offset({{"👍", 1}}, 2.0f);
  EXPECT_FLOAT_EQ(position(shown).x, offset.x);
  EXPECT_FLOAT_EQ(position(shown).y, offset.y);
}

TEST_F(ReactionFrames, TheHoveredBadgeOrButtonIsGreyTheOthersWhite) {
  const Entity note = note_at(0, 0, reactions_of({"👍", "❤️"}));
  // Never hovered, so the system has no cause to touch its badge. The last check tells the fill
  // given at creation from the white that a note gets once it has been active.
  const Entity never = note_at(1000, 0, reactions_of({"🎉"}));
  frame(note, {0, 0});
  const Entity thumbs = badges(note)[0];
  const Entity heart = badges(note)[1];
  const Entity shown = *button(note);
  EXPECT_EQ(fill(thumbs), plain_white);
  frame(thumbs, position(thumbs));
  EXPECT_EQ(fill(thumbs), hover_grey);
  EXPECT_EQ(fill(heart), plain_white);
  EXPECT_EQ(fill(shown), plain_white);
  frame(shown, position(shown));
  EXPECT_EQ(fill(shown), hover_grey);
  EXPECT_EQ(fill(thumbs), plain_white);
  EXPECT_EQ(fill(badges(never)[0]), creation_fill) << "a note never active keeps the creation fill";
}

// A badge under the pointer when its note stopped being active used to stay hover_grey until the note was active
// again.
TEST_F(ReactionFrames, LeavingTheNoteTurnsAGreyBadgeWhite) {
  const Entity note = note_at(0, 0, reactions_of({"👍"}));
  frame(note, {0, 0});
  const Entity thumbs = badges(note)[0];
  frame(thumbs, position(thumbs));
  ASSERT_EQ(fill(thumbs), hover_grey);
  // The pointer jumps away without a frame over the bare note, so the badge has to turn white in
  // the very frame that ends the activation.
  frame(std::nullopt, {5000, 5000});
  EXPECT_EQ(fill(thumbs), plain_white);
}

// The button's stroke and shadow used to be written every frame, so that a resting pointer kept every
// renderer awake.
TEST_F(ReactionFrames, ARestingPointerOverAnActiveNoteRecordsNothing) {
  const Entity note = note_at(0, 0, reactions_of({"👍", "❤️"}));
  frame(note, {0, 0});
  const Entity thumbs = badges(note)[0];
  // The first frame makes the button and raises the bar, and this one turns the badge grey and
  // sends its event. Only after both is there nothing left to do.
  frame(thumbs, position(thumbs));
  (void)take_events();
  world.changes.clear();
  const auto counter = world.change_counter;
  // An exact repeat of the frame before. It still replaces the two resources, which must not show
  // up as a change either.
  frame(thumbs, position(thumbs));
  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_EQ(world.change_counter, counter);
  EXPECT_TRUE(take_events().empty());
}

TEST_F(ReactionFrames, EachActivationMakesANewButtonWhosePayloadKeepsItsPlaceOfCreation) {
  // A wire id with 4 in the upper half and 12 in the lower, 17179869196 as one number. The click
  // payload has to carry this id for the note, but the local entity's bits for the button.
  const Entity note = world.local_entity_for_wire_id((std::uint64_t{4} << 32) | 12);
  ASSERT_TRUE(factory.create(world, note, {{"width", 300}, {"height", 300}, {"reactions", reactions_of({"👍"})}}));
  frame(note, {0, 0});
  const Entity first = *button(note);
  const Vec2 created = position(first);
  const core::ClickAction click = *world.get<core::ClickAction>(first);
  EXPECT_EQ(click.action, "reaction_click");
  EXPECT_EQ(click.payload, (json{{"sticker_id", (std::uint64_t{4} << 32) | 12},
                                  {"button_id", first.to_bits()},
                                  {"x", created.x},
                                  {"y", created.y}}));

  // The transform is written directly and the change recorded by hand, as a move made elsewhere
  // would be. The button follows by 30 while its payload keeps the x it was created with.
  world.get_mut<core::Transform>(note)->position = {30, 0};
  world.changes.mark_changed<core::Transform>(note);
  frame(note, {30, 0});
  EXPECT_FLOAT_EQ(position(first).x, created.x + 30) << "the button follows the note";
  EXPECT_EQ(world.get<core::ClickAction>(first)->payload->at("x"), created.x) << "its payload does not";

  frame(std::nullopt, {5000, 5000});
  frame(note, {30, 0});
  const Entity second = *button(note);
  EXPECT_NE(second, first);
  EXPECT_EQ(world.get<core::ClickAction>(second)->payload->at("button_id"), second.to_bits());
}

TEST_F(ReactionFrames, ADeletedActiveNoteTakesItsButtonAlong) {
  const Entity note = note_at(0, 0, reactions_of({"👍"}));
  frame(note, {0, 0});
  const Entity shown = *button(note);
  (void)world.despawn(note);
  // The system still remembers the deleted note as active when this frame begins, so it has to
  // cope with an entity that no longer exists and still clear away the button.
  frame(std::nullopt, {0, 0});
  EXPECT_FALSE(system.active_sticker);
  EXPECT_FALSE(world.world.contains(shown));
  EXPECT_EQ(world.query<const ReactionButtonOwner>().count(), 0u);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
