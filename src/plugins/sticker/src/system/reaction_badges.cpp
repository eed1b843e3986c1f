/*
 * Keeps the emoji badges beside each sticky note in step with that note's reactions, one pass per
 * frame. A pass sweeps out badges and buttons that their note's link does not name, collects the
 * notes that no longer match the layout recorded in their StickerReactionLink, lays those out, and
 * stores a ReactionSyncMark that lets the next pass skip work. The link is the shared state: the
 * gate compares against it, a layout finds its reusable badges in it, and the sweep takes it as
 * the proof of ownership. So a layout has to end by writing the link, and the mark has to be
 * stored after the last layout.
 */
#include "system/reaction_badges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/sticker_factory.hpp"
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
#include "quillmere/core/components/write_if_changed.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/sticker/model/reaction_button_owner.hpp"
#include "geometry/reaction_geometry.hpp"
#include "system/reaction_world.hpp"

namespace quillmere::plugins::sticker {

namespace {

using core::Entity;
using core::WorldContext;

constexpr utils::Color badge_fill_color{0.94f, 0.95f, 1.0f, 1.0f};
constexpr utils::Color badge_stroke_color{0.55f, 0.60f, 0.82f, 1.0f};
constexpr utils::Color badge_shadow_color{0.0f, 0.0f, 0.0f, 0.06f};
constexpr std::array<float, 4> badge_label_color{0.3f, 0.3f, 0.3f, 1.0f};

// A note's layout counts as current within these.
constexpr float layout_move_tolerance = 0.01f;  // squared world units
// Measured against the zoom of the note's last layout, not of the last frame, so many tiny zoom
// steps still add up to a new layout.
constexpr float layout_zoom_tolerance = 0.001f;
// In world units, for a badge's width, its icon's size and its label's font size. The comparison
// is with the value held, so small differences left unwritten do not pile up beyond this.
constexpr float badge_size_tolerance = 0.1f;

// What the last synchronisation saw: the number of entities that had ended (while it is unchanged no note
// can have gone, and the orphan sweep has nothing to find), the zoom, and the notes it placed by a transform
// override (whose drag may have ended since without a change to their Transform).
struct ReactionSyncMark {
  std::uint64_t ended_count = 0;
  float zoom = 0.0f;
  std::vector<Entity> overridden;
};

// Left squared, to be compared with layout_move_tolerance as it is: a move of (0.06, 0.06) gives
// 0.0072 and counts as unmoved, one of (0.08, 0.08) gives 0.0128 and does not.
float distance_squared(core::Vec2 a, core::Vec2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The sizes of one layout, in world units.
struct BadgeMeasures {
  float zoom = 1.0f;
  float scale = 0.0f;
  bool compact = false;
  float icon_size = 0.0f;
  float font_size = 0.0f;
  float corner = 0.0f;

  // Worked out once per layout, so that all badges of a note share the same sizes whether they are
  // new or kept.
  static BadgeMeasures of(float zoom, float scale, bool compact) {
    return {zoom,
            scale,
            compact,
            reaction_pixels(reaction_icon_pixels, zoom, scale),
            reaction_pixels(reaction_font_pixels, zoom, scale),
            reaction_pixels(reaction_badge_corner_pixels, zoom, scale)};
  }
};

// One unit on screen whatever the zoom: at zoom 2 the width is 0.5 world units. It therefore
// changes with every zoom, and the zoom must not be zero.
core::Stroke badge_stroke(float zoom) { return core::Stroke{badge_stroke_color, 1.0f / zoom}; }

// Two of the values grow with the badge: a height of 20 gives 0.4 and 0.7. A badge that changes
// height needs a new shadow.
core::Shadow badge_shadow(float badge_height) {
  return core::Shadow{badge_shadow_color, 0.0f, 0.02f * badge_height, 0.035f * badge_height, 1.0f, 1.2f};
}

// Bounds around the entity's own origin, since badges and labels are positioned by their centre:
// 40 by 20 gives (-20, -10) to (20, 10).
core::BoundingBox centred_bounds(float width, float height) {
  return core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
}

// The extent depends on the zoom as well as on the icon's size, so spawning and resizing both come
// here to get the same box.
core::BoundingBox emoji_icon_bounds(float icon_size, float zoom) {
  const float half = reaction_icon_half_extent(icon_size, zoom);
  return core::BoundingBox{{-half, -half}, {half, half}};
}

// The width comes first in the values; update_badge reads it back from values[0] to tell whether
// the shape has changed.
core::Geometry badge_geometry(const BadgeRect& rect, float corner) {
  return core::Geometry{core::Geometry::rounded_rect, {rect.width, rect.height, corner}};
}

// The payload's three keys are checked one by one in badge_click_is_current. A key added here must
// be added there too, or the check fails on every layout and the action is rewritten each time.
core::ClickAction badge_click(const WorldContext& world, Entity note, const std::string& emoji) {
  return core::ClickAction{std::string(reaction_badge_click_action),
                           nlohmann::json{{"sticker_id", world.wire_id(note)},
                                          {"emoji", emoji},
                                          {"users", reaction_user_names(world, note, emoji)}}};
}

// Whether the held click action is the one badge_click would build, without building it: a kept badge is
// compared on every re-layout, and most find their users unchanged.
bool badge_click_is_current(const WorldContext& world, Entity badge, Entity note, const std::string& emoji) {
  const auto held = world.get<core::ClickAction>(badge);
  // The count of 3 rules out extra keys; the lookups below then show that the three are the
  // expected ones.
  if (!held || held->action != reaction_badge_click_action || !held->payload || !held->payload->is_object() ||
      held->payload->size() != 3) {
    return false;
  }
  const nlohmann::json& payload = *held->payload;
  const auto id = payload.find("sticker_id");
  if (id == payload.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() != world.wire_id(note)) return false;
  const auto named = payload.find("emoji");
  if (named == payload.end() || !named->is_string() || named->get_ref<const std::string&>() != emoji) return false;
  const auto users = payload.find("users");
  if (users == payload.end() || !users->is_array()) return false;
  // Walks the held names and the note's reactions together, passing over other emoji, so the order
  // of the names matters as well as the names. Held names A, B against reactions by A, B and C
  // stop at C, as no name is left to compare.
  std::size_t matched = 0;
  if (const auto reactions = world.get<StickerReactions>(note)) {
    for (const StickerReaction& reaction : reactions->reactions) {
      if (reaction.emoji != emoji) continue;
      if (matched == users->size()) return false;
      const nlohmann::json& user = (*users)[matched++];
      // Has to yield the same name as reaction_user_names does for the payload; if the two
      // differed, the action would look outdated on every layout.
      const std::string& name = reaction.display_name.empty() ? reaction.user_id : reaction.display_name;
      if (!user.is_string() || user.get_ref<const std::string&>() != name) return false;
    }
  }
  // Catches names left over when a user has taken a reaction back: held A, B against A alone ends
  // with 1 of 2 matched. Without any StickerReactions an empty list still counts as current.
  return matched == users->size();
}

// Three reactions give "3", or an empty text in a compact bar, where the badge shows its emoji
// alone.
std::string badge_label_text(const ReactionGroup& group, bool compact) {
  return compact ? std::string() : std::to_string(group.count);
}

// Also inserts when the entity has no such component yet. T needs an equality operator.
template <typename T>
void write_unless_equal(WorldContext& world, Entity entity, T value) {
  if (const auto held = world.get<T>(entity); held && *held == value) return;
  (void)world.insert_component(entity, std::move(value));
}

// ---- Orphan sweep ----

// Whether the note's link still names the badge or button: a note deleted and made again under the same
// entity (a remote batch that does both, an undone deletion) exists but starts with an empty link.
bool link_names(const WorldContext& world, Entity note, Entity entity) {
  // The add button carries the same owner component as the badges, so it is looked for here too. A
  // note without a link names nothing, which makes its parts orphans.
  const auto link = world.get<StickerReactionLink>(note);
  if (!link) return false;
  if (link->add_button == entity) return true;
  return std::ranges::any_of(link->badges, [&](const ReactionBadge& badge) { return badge.entity == entity; });
}

void sweep_orphaned_badges(WorldContext& world, const ReactionSyncMark* mark) {
  // Without a mark, on the first pass, the sweep is made in any case.
  if (mark != nullptr && mark->ended_count == world.world.ended_count()) return;
  // Gathered first, so that nothing is despawned while the query is being walked.
  std::vector<Entity> orphans;
  world.query<const ReactionButtonOwner>().for_each([&](Entity entity, const ReactionButtonOwner& owner) {
    if (!world.world.contains(owner.sticker) || !link_names(world, owner.sticker, entity)) orphans.push_back(entity);
  });
  despawn_all_with_children(world, orphans);
}

// Reads the ended count after the layouts, so that badges despawned by this very pass do not set
// off a sweep in the next one.
void remember_sync(WorldContext& world, float zoom, std::vector<Entity> overridden) {
  ReactionSyncMark seen{world.world.ended_count(), zoom, std::move(overridden)};
  if (auto* mark = world.resource_mut<ReactionSyncMark>()) {
    *mark = std::move(seen);
  } else {
    world.insert_resource(std::move(seen));
  }
}

// ---- Candidates and the change gate ----

struct NoteToLayOut {
  // The frame and count are the ones the note was judged by, and record_layout stores these same
  // values. Reading them afresh later could record a layout that was not the one made.
  Entity note;
  ReactionFrame frame;
  std::uint64_t reaction_count = 0;
};

// All three conditions must hold. With a recorded zoom of 1.0, a zoom of 1.0005 still passes and
// 1.002 does not; the reaction count has no tolerance.
bool layout_is_current(const StickerReactionLink& link, const ReactionFrame& frame, float zoom,
                       std::uint64_t reaction_count) {
  return distance_squared({link.layout_anchor_x, link.layout_anchor_y}, {frame.x, frame.y}) < layout_move_tolerance &&
         std::fabs(link.layout_zoom - zoom) < layout_zoom_tolerance && link.layout_reaction_count == reaction_count;
}

// Whether apply_reaction_text_reserve would write, without writing.
bool reserve_is_off(const WorldContext& world, Entity note, const StickerReactionLink& link) {
  // A note without a text box has no reserve to correct and gives false.
  const auto box = world.get<core::text::TextBoxContent>(note);
  return box && reserved_bottom_differs(box->reserved_bottom, wanted_text_reserve(link));
}

// A note goes into one of the first two lists at most, because lay_out_note applies the text
// reserve itself.
struct Candidates {
  std::vector<NoteToLayOut> to_lay_out;
  std::vector<Entity> reserve_off;
  // The notes placed by a transform override this time.
  std::vector<Entity> overridden;
};

void judge_note(const WorldContext& world, Entity note, const StickerReactionLink& link, float zoom,
                const core::InteractionState* interaction, Candidates& candidates) {
  std::uint64_t reaction_count = 0;
  if (const auto reactions = world.get<StickerReactions>(note)) reaction_count = reactions->reactions.size();
  // A note whose last reaction has gone but which still has badges must get past this line: its
  // count of 0 then differs from the recorded one, and the layout clears the bar.
  if (reaction_count == 0 && link.badges.empty()) return;
  // Without a frame there is nothing to place badges around, and the note is left as it is for
  // this pass.
  const auto frame = sticker_reaction_frame(world, note, interaction);
  if (!frame) return;
  if (!layout_is_current(link, *frame, zoom, reaction_count)) {
    candidates.to_lay_out.push_back({note, *frame, reaction_count});
  } else if (reserve_is_off(world, note, link)) {
    candidates.reserve_off.push_back(note);
  }
}

void judge_every_note(const WorldContext& world, float zoom, const core::InteractionState* interaction,
                      Candidates& candidates) {
  for (auto [note, marker, link] : world.query<const StickerMarker, const StickerReactionLink>()) {
    (void)marker;
    judge_note(world, note, link, zoom, interaction, candidates);
  }
}

// Only a note whose own data changed since the last synchronisation (or whose override came or went) can
// fail the gate when the zoom is the same: the others are judged as they were.
void judge_changed_notes(const WorldContext& world, const ReactionSyncMark& mark, float zoom,
                         const core::InteractionState* interaction, Candidates& candidates) {
  // These are the components whose change can alter a note's verdict. If the gate comes to depend
  // on another one, it must be listed here, or its changes go unnoticed until the zoom or the
  // structure changes.
  core::EntitySet notes = world.changes.changed_entities_of<StickerMarker, StickerReactionLink, StickerReactions,
                                                            core::Transform, core::Geometry, core::text::TextBoxContent>();
  // A note may be changed and overridden at once; the set sees to it that it is judged, and laid
  // out, a single time.
  notes.insert(mark.overridden.begin(), mark.overridden.end());
  if (interaction != nullptr) {
    for (const auto& [entity, transform] : interaction->transform_overrides) notes.insert(entity);
  }
  std::vector<Entity> ordered(notes.begin(), notes.end());
  // The set's order is unspecified: notes are laid out in the order of their entities.
  std::sort(ordered.begin(), ordered.end());
  for (const Entity note : ordered) {
    // Overrides and changed transforms can belong to any kind of element, so everything but notes
    // is dropped here.
    if (!world.world.has<StickerMarker>(note)) continue;
    const auto link = world.get<StickerReactionLink>(note);
    if (link) judge_note(world, note, *link, zoom, interaction, candidates);
  }
}

Candidates collect_candidates(const WorldContext& world, const ReactionSyncMark* mark, float zoom,
                              const core::InteractionState* interaction) {
  Candidates candidates;
  // The zoom is compared exactly here. Any change sends all notes through the gate, whose own
  // tolerance then decides which of them are laid out.
  if (mark == nullptr || mark->zoom != zoom || world.changes.structure_changed) {
    judge_every_note(world, zoom, interaction, candidates);
  } else {
    judge_changed_notes(world, *mark, zoom, interaction, candidates);
  }
  // Recorded on both paths, since the next pass may take the shorter one and must look again at
  // notes whose override has ended by then.
  if (interaction != nullptr) {
    for (const auto& [entity, transform] : interaction->transform_overrides) {
      if (world.world.has<StickerMarker>(entity)) candidates.overridden.push_back(entity);
    }
  }
  return candidates;
}

// ---- Badges ----

Entity spawn_emoji_icon(WorldContext& world, Entity badge, const std::string& emoji, const BadgeContentLayout& content,
                        const BadgeMeasures& measures) {
  const Entity icon = world.spawn();
  // The components go in through world.world, so the counter and the created mark are kept by hand
  // here. The same holds for the label and the badge.
  ++world.change_counter;
  (void)world.world.insert(icon, core::Parent{badge});
  (void)world.world.insert(icon, core::NonSelectable{});
  (void)world.world.insert(icon, core::Transform{.position = {content.icon_x, content.icon_y}});
  (void)world.world.insert(icon, core::SvgIconSource{.icon = emoji,
                                                     .atlas = std::string(emoji_atlas_url),
                                                     .width = measures.icon_size,
                                                     .height = measures.icon_size,
                                                     .color = std::nullopt,
                                                     .opacity = 1.0f});
  (void)world.world.insert(icon, emoji_icon_bounds(measures.icon_size, measures.zoom));
  (void)world.world.insert(icon, core::LocalZ{1});
  world.changes.mark_created(icon);
  return icon;
}

// Spawned even when the text is empty, so that a bar that stops being compact has a label to fill
// again: update_badge changes existing children and does not make new ones.
Entity spawn_count_label(WorldContext& world, Entity badge, std::string text, const BadgeContentLayout& content,
                         const BadgeMeasures& measures) {
  core::text::TextContent label_text(std::move(text), measures.font_size);
  label_text.color = badge_label_color;
  const Entity label = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(label, core::Parent{badge});
  (void)world.world.insert(label, core::NonSelectable{});
  (void)world.world.insert(label, core::Transform{.position = {content.label_x, content.label_y}});
  (void)world.world.insert(label, std::move(label_text));
  (void)world.world.insert(label, centred_bounds(content.label_width, content.label_height));
  (void)world.world.insert(label, core::LocalZ{1});
  world.changes.mark_created(label);
  return label;
}

// The caller must put the returned entity into the note's link. The owner component set here makes
// the badge subject to the sweep, which despawns what the link does not name.
Entity spawn_badge(WorldContext& world, Entity note, const ReactionGroup& group, const BadgeRect& rect,
                   core::Vec2 position, core::ZIndex note_z, const BadgeMeasures& measures) {
  const Entity badge = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(badge, core::Transform{.position = position});
  (void)world.world.insert(badge, badge_geometry(rect, measures.corner));
  (void)world.world.insert(badge, core::Fill::solid_color(badge_fill_color));
  (void)world.world.insert(badge, badge_stroke(measures.zoom));
  (void)world.world.insert(badge, badge_shadow(rect.height));
  (void)world.world.insert(badge, centred_bounds(rect.width, rect.height));
  (void)world.world.insert(badge, core::ButtonMarker{});
  (void)world.world.insert(badge, core::NonSelectable{});
  (void)world.world.insert(badge, core::NonLayoutItem{});
  (void)world.world.insert(badge, ReactionButtonOwner{note});
  (void)world.world.insert(badge, core::ZIndex{raised_z_value(note_z.value, 2), note_z.layer});
  (void)world.world.insert(badge, badge_click(world, note, group.emoji));

  std::string text = badge_label_text(group, measures.compact);
  // Measures the text, so it has to come before the text is moved into the label.
  const BadgeContentLayout content = layout_badge_content(text, measures.icon_size, measures.font_size, measures.zoom,
                                                          measures.scale, measures.compact);
  const Entity icon = spawn_emoji_icon(world, badge, group.emoji, content, measures);
  const Entity label = spawn_count_label(world, badge, std::move(text), content, measures);
  (void)world.world.insert(badge, ReactionBadgeChildren{icon, label});
  // One created mark stands for every component inserted above.
  world.changes.mark_created(badge);
  return badge;
}

// False for an entity that has no Parent as well as for one that was moved under something else.
bool hangs_under(const WorldContext& world, Entity child, Entity badge) {
  const auto parent = world.get<core::Parent>(child);
  return parent && parent->entity == badge;
}

// The badge's icon (the child with an SvgIconSource) and label (the child with a TextContent).
struct BadgeChildren {
  std::optional<Entity> icon;
  std::optional<Entity> label;
};

BadgeChildren badge_children(const WorldContext& world, Entity badge) {
  if (const auto known = world.get<ReactionBadgeChildren>(badge)) {
    // The kinds of both children are checked along with their parent, so that an icon's or label's
    // data is not expected on an entity that no longer holds it.
    if (hangs_under(world, known->icon, badge) && hangs_under(world, known->label, badge) &&
        world.world.has<core::SvgIconSource>(known->icon) && world.world.has<core::text::TextContent>(known->label)) {
      return {known->icon, known->label};
    }
  }
  // Takes the first child of each kind and leaves a missing one empty. The stored pair is not
  // renewed, so such a badge is searched again at each layout.
  BadgeChildren found;
  for (const Entity child : core::children_of(world, badge)) {
    if (!found.icon && world.world.has<core::SvgIconSource>(child)) found.icon = child;
    if (!found.label && world.world.has<core::text::TextContent>(child)) found.label = child;
  }
  return found;
}

// A child's position is relative to its badge. When the badge has moved, the child's Transform is
// marked as changed even with the same values, because its place in the world is a different one.
void place_child(WorldContext& world, Entity child, core::Vec2 position, bool parent_moved) {
  bool changed = parent_moved;
  if (auto transform = world.get_mut<core::Transform>(child); transform && transform->position != position) {
    transform->position = position;
    changed = true;
  }
  if (changed) world.changes.mark_changed<core::Transform>(child);
}

void update_emoji_icon(WorldContext& world, Entity icon, const BadgeContentLayout& content,
                       const BadgeMeasures& measures, bool parent_moved) {
  place_child(world, icon, {content.icon_x, content.icon_y}, parent_moved);
  {
    // The inner block ends the mutable access before the change is marked and the bounds are
    // written.
    auto source = world.get_mut<core::SvgIconSource>(icon);
    // Width and height are set together, so the width speaks for both. Written as a negated
    // comparison, the test also leaves the icon alone when the difference is not a number.
    if (!source || !(std::fabs(source->width - measures.icon_size) > badge_size_tolerance)) return;
    source->width = measures.icon_size;
    source->height = measures.icon_size;
  }
  world.changes.mark_changed<core::SvgIconSource>(icon);
  (void)core::set_bounds_if_changed(world, icon, emoji_icon_bounds(measures.icon_size, measures.zoom));
}

void update_count_label(WorldContext& world, Entity label, const std::string& text, const BadgeContentLayout& content,
                        const BadgeMeasures& measures, bool parent_moved) {
  place_child(world, label, {content.label_x, content.label_y}, parent_moved);
  (void)core::set_bounds_if_changed(world, label, centred_bounds(content.label_width, content.label_height));
  {
    auto held = world.get_mut<core::text::TextContent>(label);
    if (!held) return;
    // Either reason is enough to write: going from 9 to 10 reactions replaces the text at an
    // unchanged font size, and a zoom changes the size under the same text.
    if (held->text == text && !(std::fabs(held->font_size - measures.font_size) > badge_size_tolerance)) return;
    held->text = text;
    held->font_size = measures.font_size;
  }
  world.changes.mark_changed<core::text::TextContent>(label);
}

// Moves and resizes a kept badge; its fill (which the hover may have greyed) and stacking stay.
void update_badge(WorldContext& world, Entity note, Entity badge, const ReactionGroup& group, const BadgeRect& rect,
                  core::Vec2 position, const BadgeMeasures& measures) {
  // Tells the children whether their badge moved. A badge without a Transform is given one after
  // the block and counts as moved.
  bool moved = false;
  bool placed = true;
  {
    auto transform = world.get_mut<core::Transform>(badge);
    if (!transform) {
      placed = false;
    } else if (distance_squared(transform->position, position) > layout_move_tolerance) {
      transform->position = position;
      moved = true;
    }
  }
  if (moved) world.changes.mark_changed<core::Transform>(badge);
  if (!placed) {
    (void)world.insert_component(badge, core::Transform{.position = position});
    moved = true;
  }

  // Stays true for a badge without a Geometry, which then gets one. Shape and bounds are written
  // together so that they agree.
  bool reshaped = true;
  if (const auto geometry = world.get<core::Geometry>(badge)) {
    reshaped = geometry->kind != core::Geometry::rounded_rect ||
               std::fabs(geometry->values[0] - rect.width) > badge_size_tolerance;
  }
  if (reshaped) {
    (void)world.insert_component(badge, badge_geometry(rect, measures.corner));
    (void)world.insert_component(badge, centred_bounds(rect.width, rect.height));
  }
  (void)core::set_stroke_if_changed(world, badge, badge_stroke(measures.zoom));
  write_unless_equal(world, badge, badge_shadow(rect.height));
  if (!badge_click_is_current(world, badge, note, group.emoji)) {
    (void)world.insert_component(badge, badge_click(world, note, group.emoji));
  }

  const BadgeChildren children = badge_children(world, badge);
  const std::string text = badge_label_text(group, measures.compact);
  const BadgeContentLayout content = layout_badge_content(text, measures.icon_size, measures.font_size, measures.zoom,
                                                          measures.scale, measures.compact);
  // The children come after the badge, since they need to know whether it moved. A missing icon or
  // label is passed over.
  if (children.icon) update_emoji_icon(world, *children.icon, content, measures, moved);
  if (children.label) update_count_label(world, *children.label, text, content, measures, moved);
}

// ---- One note ----

// The link's badges becomes `badges`; with a layout, the layout is recorded; without one (a cleared bar) the
// zoom is forgotten, which no frame's zoom matches, so the gate lets the note through until it has badges
// again.
void record_layout(WorldContext& world, Entity note, std::vector<ReactionBadge> badges,
                   const std::optional<NoteToLayOut>& laid_out, float zoom) {
  {
    auto link = world.get_mut<StickerReactionLink>(note);
    if (!link) return;
    if (laid_out) {
      link->badges = std::move(badges);
      link->layout_anchor_x = laid_out->frame.x;
      link->layout_anchor_y = laid_out->frame.y;
      link->layout_zoom = zoom;
      link->layout_reaction_count = laid_out->reaction_count;
    } else {
      // A note with reactions but too small for a bar comes through here each time it is judged.
      // Returning early keeps it from being marked as changed again and again.
      if (link->badges.empty() && link->layout_zoom == 0.0f) return;
      link->badges.clear();
      link->layout_zoom = 0.0f;
    }
  }
  world.changes.mark_changed<StickerReactionLink>(note);
}

std::vector<Entity> badge_entities(std::span<const ReactionBadge> badges) {
  std::vector<Entity> entities;
  entities.reserve(badges.size());
  for (const ReactionBadge& badge : badges) entities.push_back(badge.entity);
  return entities;
}

void clear_bar(WorldContext& world, Entity note, std::span<const ReactionBadge> old, float zoom) {
  despawn_all_with_children(world, badge_entities(old));
  record_layout(world, note, {}, std::nullopt, zoom);
}

// Matches badges by emoji, in the order of the groups. With old badges a, b and groups b, c, the
// badge of b is updated, c gets a new one, a is despawned, and the link ends up as b, c.
void lay_out_note(WorldContext& world, const NoteToLayOut& item, float zoom) {
  const Entity note = item.note;
  const ReactionFrame& frame = item.frame;
  std::vector<ReactionGroup> groups;
  if (const auto reactions = world.get<StickerReactions>(note)) groups = group_reactions_by_emoji(reactions->reactions);
  const core::ZIndex note_z = sticker_z_index(world, note);
  const bool compact = reaction_bar_compact(frame.width, frame.height, zoom);
  const float scale = reaction_bar_scale(frame.width, frame.height, zoom, groups, compact);
  // A copy, because entities are spawned and despawned below while the list is still being read.
  std::vector<ReactionBadge> old;
  if (const auto link = world.get<StickerReactionLink>(note)) old = link->badges;

  if (scale <= 0.0f || groups.empty()) {
    clear_bar(world, note, old, zoom);
    apply_reaction_text_reserve(world, note);
    return;
  }

  const BadgeMeasures measures = BadgeMeasures::of(zoom, scale, compact);
  // Holds one rectangle per group in the same order; the loop pairs them by index.
  const std::vector<BadgeRect> rects = layout_reaction_badges(groups, frame.width, frame.height, zoom, scale, compact);
  std::vector<ReactionBadge> badges;
  badges.reserve(groups.size());
  std::vector<bool> reused(old.size(), false);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const ReactionGroup& group = groups[i];
    const BadgeRect& rect = rects[i];
    // The rectangles are placed relative to the note's centre: a frame at (100, 50) and a
    // rectangle at (-12, 40) put the badge at (88, 90).
    const core::Vec2 position{frame.x + rect.center_x, frame.y + rect.center_y};
    // A badge that something else despawned is not kept: the emoji gets a new one.
    std::optional<std::size_t> kept;
    for (std::size_t j = 0; j < old.size(); ++j) {
      if (!reused[j] && old[j].emoji == group.emoji && world.world.contains(old[j].entity)) {
        kept = j;
        break;
      }
    }
    if (kept) {
      reused[*kept] = true;
      update_badge(world, note, old[*kept].entity, group, rect, position, measures);
      badges.push_back(ReactionBadge{group.emoji, old[*kept].entity});
    } else {
      badges.push_back(ReactionBadge{group.emoji, spawn_badge(world, note, group, rect, position, note_z, measures)});
    }
  }
  std::vector<Entity> gone;
  for (std::size_t j = 0; j < old.size(); ++j) {
    if (!reused[j]) gone.push_back(old[j].entity);
  }
  despawn_all_with_children(world, gone);
  record_layout(world, note, std::move(badges), item, zoom);
  // Comes after record_layout, since the wanted reserve is worked out from the link and must see
  // its new badges.
  apply_reaction_text_reserve(world, note);
}

}  // namespace

std::vector<Entity> reaction_part_children(const WorldContext& world, Entity entity) {
  if (world.world.has<ReactionBadgeChildren>(entity)) {
    const BadgeChildren children = badge_children(world, entity);
    std::vector<Entity> found;
    if (children.icon) found.push_back(*children.icon);
    if (children.label) found.push_back(*children.label);
    return found;
  }
  // The configured icon counts while it still hangs under the button; otherwise the world is
  // searched for children, as for any other entity.
  if (const auto config = world.get<core::ButtonConfig>(entity); config && config->icon_entity) {
    if (hangs_under(world, *config->icon_entity, entity)) return {*config->icon_entity};
  }
  return core::children_of(world, entity);
}

void despawn_all_with_children(WorldContext& world, std::span<const Entity> entities) {
  if (entities.empty()) return;
  if (entities.size() == 1) {
    despawn_with_children(world, entities.front());
    return;
  }
  const std::unordered_set<Entity> parents(entities.begin(), entities.end());
  std::vector<Entity> children;
  // Children are gathered in full before the first despawn, which would otherwise change the
  // components being walked.
  world.query<const core::Parent>().for_each([&](Entity child, const core::Parent& parent) {
    if (parents.contains(parent.entity)) children.push_back(child);
  });
  // Children go before their parents, so that none is left for a moment under a parent that has
  // ended.
  for (const Entity child : children) (void)world.despawn(child);
  for (const Entity entity : entities) (void)world.despawn(entity);
}

void sync_reaction_badges(WorldContext& world, float zoom, const core::InteractionState* interaction) {
  // A copy: the sweep and the layouts below may insert resources.
  std::optional<ReactionSyncMark> mark;
  if (const auto* held = world.resource<ReactionSyncMark>()) mark = *held;
  sweep_orphaned_badges(world, mark ? &*mark : nullptr);
  // All notes are judged before any is laid out, so the layouts can spawn and despawn without
  // disturbing the queries.
  Candidates candidates = collect_candidates(world, mark ? &*mark : nullptr, zoom, interaction);
  for (const Entity note : candidates.reserve_off) apply_reaction_text_reserve(world, note);
  for (const NoteToLayOut& item : candidates.to_lay_out) lay_out_note(world, item, zoom);
  remember_sync(world, zoom, std::move(candidates.overridden));
}

}  // namespace quillmere::plugins::sticker
