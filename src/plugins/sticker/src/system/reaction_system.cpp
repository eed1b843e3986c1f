/*
 * Each frame, ReactionSystem::run synchronises the badges, picks the note the pointer is on, gives
 * that note an add button, raises its bar and greys the part under the pointer. The note's
 * StickerReactionLink is the shared record of its badges and button, which the helpers read to
 * find those entities again. The per-frame helpers compare with what the world holds before they
 * write, so an unchanged bar records no changes. The members active_sticker and last_hover carry
 * over between frames, and a hover event is pushed only when the badge under the pointer changes.
 */
#include "system/reaction_system.hpp"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/sticker_factory.hpp"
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
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/sticker/model/reaction_button_owner.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "system/reaction_badges.hpp"
#include "geometry/reaction_geometry.hpp"
#include "system/reaction_world.hpp"

namespace quillmere::plugins::sticker {

namespace {

using core::Entity;
using core::WorldContext;

constexpr utils::Color reaction_white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr utils::Color reaction_hover_grey{0.941f, 0.941f, 0.941f, 1.0f};
constexpr utils::Color button_edge_color{0.0f, 0.0f, 0.0f, 0.06f};
constexpr std::int32_t raised_z_offset = 10000;
constexpr std::int32_t resting_z_offset = 2;
// With a selection, the pointer keeps a note active down to one badge height below its lowest badge.
constexpr float reach_below_pixels = 40.0f;
// Compared with a squared distance, so it stands for 0.1 units of movement: a shift of (0.08,
// 0.05) gives 0.0089 and is ignored.
constexpr float button_move_tolerance = 0.01f;  // squared world units
constexpr float button_size_tolerance = 0.1f;

// ---- What the bar of a note looks like now ----

struct ButtonPlace {
  // The centre of the button on the board, not its corner.
  core::Vec2 position;
  float zoom = 1.0f;
  float scale = 0.0f;

  // The three sizes are derived on demand from the same zoom and scale, so they always belong
  // together.
  float side() const { return reaction_pixels(reaction_button_pixels, zoom, scale); }
  float corner() const { return reaction_pixels(reaction_badge_corner_pixels, zoom, scale); }
  float icon_size() const { return reaction_pixels(reaction_button_icon_pixels, zoom, scale); }
};

// Returns an empty list for a note without reactions, which still lets button_place find a spot
// for the button.
std::vector<ReactionGroup> note_groups(const WorldContext& world, Entity note) {
  if (const auto reactions = world.get<StickerReactions>(note)) return group_reactions_by_emoji(reactions->reactions);
  return {};
}

// Where the button goes after the note's badges; none without a rect frame or room for a bar.
std::optional<ButtonPlace> button_place(const WorldContext& world, Entity note, float zoom,
                                        const core::InteractionState* interaction) {
  // Passing the interaction state makes the button follow a note whose transform is overridden by
  // a tool; with a null state the stored Transform decides.
  const auto frame = sticker_reaction_frame(world, note, interaction);
  if (!frame) return std::nullopt;
  const std::vector<ReactionGroup> groups = note_groups(world, note);
  const bool compact = reaction_bar_compact(frame->width, frame->height, zoom);
  const float scale = reaction_bar_scale(frame->width, frame->height, zoom, groups, compact);
  // Written as a negated comparison so that a NaN scale is refused along with zero and negative
  // ones.
  if (!(scale > 0.0f)) return std::nullopt;
  // Must use the same groups, scale and compact flag as the lines above; the rectangles serve only
  // to find the offset and no badge is written here.
  const auto rects = layout_reaction_badges(groups, frame->width, frame->height, zoom, scale, compact);
  const core::Vec2 offset = reaction_button_offset(rects, frame->width, frame->height, zoom, scale);
  return ButtonPlace{{frame->x + offset.x, frame->y + offset.y}, zoom, scale};
}

// The values are width, height and corner radius; rounded_box reads the first two back for hit
// tests.
core::Geometry button_geometry(const ButtonPlace& place) {
  return core::Geometry{core::Geometry::rounded_rect, {place.side(), place.side(), place.corner()}};
}

core::BoundingBox square_bounds(float half) { return core::BoundingBox{{-half, -half}, {half, half}}; }

// Two of the shadow's values grow with the button: a side of 40 gives 0.8 and 1.4.
core::Shadow button_shadow(float side) {
  return core::Shadow{button_edge_color, 0.0f, 0.02f * side, 0.035f * side, 1.0f, 1.2f};
}

// Dividing by the zoom keeps the line one pixel wide on screen: at zoom 2 it is 0.5 board units.
// The zoom must not be zero, which current_zoom ensures.
core::Stroke button_stroke(float zoom) { return core::Stroke{button_edge_color, 1.0f / zoom}; }

// An empty result covers both a note without a link and a link without a button.
std::optional<Entity> button_of(const WorldContext& world, Entity note) {
  const auto link = world.get<StickerReactionLink>(note);
  return link ? link->add_button : std::nullopt;
}

std::optional<Entity> button_icon(const WorldContext& world, Entity button) {
  const auto config = world.get<core::ButtonConfig>(button);
  return config ? config->icon_entity : std::nullopt;
}

// The badges of the note, then its button.
std::vector<Entity> bar_entities(const WorldContext& world, Entity note) {
  // The entities are copied out of the link, so callers can write to the world while they walk the
  // list.
  std::vector<Entity> entities;
  const auto link = world.get<StickerReactionLink>(note);
  if (!link) return entities;
  for (const ReactionBadge& badge : link->badges) entities.push_back(badge.entity);
  if (link->add_button) entities.push_back(*link->add_button);
  return entities;
}

// A rounded rectangle placed by its centre: the badges and the button.
struct RoundedBox {
  core::Vec2 center;
  float width = 0.0f;
  float height = 0.0f;

  // The edges count as inside and the rounded corners are tested as if square. A box centred at x
  // 10 with width 40 takes x from -10 to 30.
  bool contains(core::Vec2 point) const {
    return std::fabs(point.x - center.x) <= width / 2.0f && std::fabs(point.y - center.y) <= height / 2.0f;
  }
};

// Position and size are taken as stored, without the scale or rotation of the transform. Entities
// of another geometry kind give nothing and are skipped by the callers.
std::optional<RoundedBox> rounded_box(const WorldContext& world, Entity entity) {
  const auto geometry = world.get<core::Geometry>(entity);
  if (!geometry || geometry->kind != core::Geometry::rounded_rect) return std::nullopt;
  const auto transform = world.get<core::Transform>(entity);
  if (!transform) return std::nullopt;
  return RoundedBox{transform->position, geometry->values[0], geometry->values[1]};
}

void paint_fill(WorldContext& world, Entity entity, const utils::Color& colour) {
  {
    // The inner scope ends the mutable access before the change is recorded, and the early return
    // leaves a matching fill unrecorded.
    auto fill = world.get_mut<core::Fill>(entity);
    if (!fill || fill->start == colour) return;
    fill->start = colour;
    // A solid fill keeps both ends equal; a gradient keeps its own end colour.
    if (!fill->is_gradient()) fill->end = colour;
  }
  world.changes.mark_changed<core::Fill>(entity);
}

// ---- Finding the note ----

struct PointerReading {
  std::optional<Entity> hovered;
  core::Vec2 position;
};

PointerReading read_pointer(const WorldContext& world) {
  const auto* hover = world.resource<renderer::HoverState>();
  // Without a hover state there is no hovered entity, so direct_target finds no note.
  if (hover == nullptr) return {};
  return {hover->hovered_entity(), hover->pointer};
}

// The note under the pointer, or the note of the badge or button under it.
std::optional<Entity> direct_target(const WorldContext& world, std::optional<Entity> hovered) {
  if (!hovered) return std::nullopt;
  if (world.world.has<StickerMarker>(*hovered)) return hovered;
  const auto owner = world.get<ReactionButtonOwner>(*hovered);
  // The owner is checked as well, because the entity it names may no longer be a note.
  if (owner && world.world.has<StickerMarker>(owner->sticker)) return owner->sticker;
  return std::nullopt;
}

// The lowest bottom edge of the note's badges and button, or `bottom` when none lies lower.
float lowest_bar_edge(const WorldContext& world, Entity note, float bottom) {
  for (const Entity entity : bar_entities(world, note)) {
    // Board y grows downwards, so the largest y is the lowest edge. Parts without a rounded box
    // are passed over.
    if (const auto box = rounded_box(world, entity)) bottom = std::fmax(bottom, box->center.y + box->height / 2.0f);
  }
  return bottom;
}

// The first note (in the store's order) whose rectangle, reaching one badge height below its lowest badge or
// button, holds the pointer. Rotation and drag overrides play no part.
std::optional<Entity> area_target(const WorldContext& world, core::Vec2 pointer, float zoom) {
  for (auto [note, marker, transform, bounds] :
       world.query<const StickerMarker, const core::Transform, const core::BoundingBox>()) {
    (void)marker;
    const core::Rect rect = core::placed_bounds(bounds, transform);
    // Only the left, right and top sides are tested here; the lower side stays open because the
    // bar may hang below the note.
    if (!(pointer.x >= rect.min_x && pointer.x <= rect.max_x && pointer.y >= rect.min_y)) continue;
    if (pointer.y <= rect.max_y) return note;
    // Below the note: its bar decides, and only here is it worth measuring.
    const float bottom = lowest_bar_edge(world, note, rect.max_y);
    const float width = rect.width();
    const float height = rect.height();
    // The scale is worked out afresh from the note's bounds, so that the reach shrinks or grows
    // with the badges it extends.
    const float scale = reaction_bar_scale(width, height, zoom, note_groups(world, note),
                                           reaction_bar_compact(width, height, zoom));
    // The first match ends the search, so an earlier note's reach wins even where it overlaps the
    // rectangle of a later note.
    if (pointer.y <= bottom + reaction_pixels(reach_below_pixels, zoom, scale)) return note;
  }
  return std::nullopt;
}

// ---- The active note's button ----

// The note stops being active: its button goes, its bar drops back and its badges lose any grey, so that a
// badge the pointer was on when it left does not stay grey until the note is active again.
void deactivate_note(WorldContext& world, Entity note) {
  // The button goes first, so that lowering the bar afterwards has only the badges left to
  // restack.
  remove_reaction_button(world, note);
  set_reaction_ui_raised(world, note, false);
  // Gathered before painting, so that the link is no longer being read while the fills are
  // written.
  std::vector<Entity> badges;
  if (const auto link = world.get<StickerReactionLink>(note)) {
    for (const ReactionBadge& badge : link->badges) badges.push_back(badge.entity);
  }
  for (const Entity badge : badges) paint_fill(world, badge, reaction_white);
}

void place_button(WorldContext& world, Entity button, const ButtonPlace& place) {
  // These flags carry the outcome out of the scope below, so that the world is changed only after
  // the mutable access to the transform has ended.
  bool moved = false;
  bool placed = true;
  {
    auto transform = world.get_mut<core::Transform>(button);
    if (!transform) {
      placed = false;
    } else if (const core::Vec2 d{transform->position.x - place.position.x, transform->position.y - place.position.y};
               d.x * d.x + d.y * d.y > button_move_tolerance) {
      transform->position = place.position;
      moved = true;
    }
  }
  if (moved) world.changes.mark_changed<core::Transform>(button);
  if (!placed) {
    (void)world.insert_component(button, core::Transform{.position = place.position});
    // An inserted transform counts as a move, so the icon is marked in this case too.
    moved = true;
  }
  if (!moved) return;
  if (const auto icon = button_icon(world, button); icon && world.world.has<core::Transform>(*icon)) {
    // The icon's own Transform keeps its value, since it is relative to the button. The mark
    // records that its place on the board has changed with its parent.
    world.changes.mark_changed<core::Transform>(*icon);
  }
}

void size_button(WorldContext& world, Entity button, const ButtonPlace& place) {
  // Stays true when the button has no geometry, so a missing one is written like an outdated one.
  bool resize = true;
  if (const auto geometry = world.get<core::Geometry>(button)) {
    // The button is square, so comparing the width alone is enough. Geometry and bounds are then
    // replaced together to keep hit testing and drawing in step.
    resize = geometry->kind != core::Geometry::rounded_rect ||
             std::fabs(geometry->values[0] - place.side()) > button_size_tolerance;
  }
  if (resize && world.world.contains(button)) {
    (void)world.insert_component(button, button_geometry(place));
    (void)world.insert_component(button, square_bounds(place.side() / 2.0f));
  }
  // Written only when they differ, so that a pointer resting on the note leaves the renderers asleep.
  (void)core::set_stroke_if_changed(world, button, button_stroke(place.zoom));
  const core::Shadow shadow = button_shadow(place.side());
  bool shadow_differs = true;
  // The shadow is compared exactly, with no tolerance, and a missing one counts as different.
  if (const auto held = world.get<core::Shadow>(button)) shadow_differs = *held != shadow;
  if (shadow_differs && world.world.contains(button)) (void)world.insert_component(button, shadow);
}

void size_button_icon(WorldContext& world, Entity button, const ButtonPlace& place) {
  const auto icon = button_icon(world, button);
  if (!icon) return;
  {
    auto source = world.get_mut<core::SvgIconSource>(*icon);
    // A missing icon source and a size within the tolerance both end here, so the bounds below are
    // touched only after the icon has been resized.
    if (!source || !(std::fabs(source->width - place.icon_size()) > button_size_tolerance)) return;
    source->width = place.icon_size();
    source->height = place.icon_size();
  }
  world.changes.mark_changed<core::SvgIconSource>(*icon);
  (void)core::set_bounds_if_changed(world, *icon,
                                    square_bounds(reaction_icon_half_extent(place.icon_size(), place.zoom)));
}

struct HoveredBadge {
  std::string emoji;
  RoundedBox box;
};

// Takes the first badge in link order that contains the pointer. The add button is not looked at,
// so hovering it yields no badge.
std::optional<HoveredBadge> hovered_badge(const WorldContext& world, Entity note, core::Vec2 pointer) {
  const auto link = world.get<StickerReactionLink>(note);
  if (!link) return std::nullopt;
  for (const ReactionBadge& badge : link->badges) {
    if (const auto box = rounded_box(world, badge.entity); box && box->contains(pointer)) {
      return HoveredBadge{badge.emoji, *box};
    }
  }
  return std::nullopt;
}

nlohmann::json hover_payload(const WorldContext& world, Entity note, const HoveredBadge& badge, core::Vec2 pointer,
                             float zoom) {
  return nlohmann::json{{"emoji", badge.emoji},
                        {"users", reaction_user_names(world, note, badge.emoji)},
                        {"badgeTopX", badge.box.center.x},
                        {"badgeTopY", badge.box.center.y - badge.box.height / 2.0f},
                        {"badgeWidth", badge.box.width},
                        {"cursorWorldX", pointer.x},
                        {"cursorWorldY", pointer.y},
                        {"zoom", zoom}};
}

}  // namespace

void create_reaction_button(WorldContext& world, Entity note, float zoom) {
  {
    const auto link = world.get<StickerReactionLink>(note);
    // A note that already has a button is left alone, so repeated calls never give it a second
    // one.
    if (!link || link->add_button) return;
  }
  // The place comes from the stored transform; when called from run, place_button corrects it in
  // the same frame if a tool overrides that transform.
  const auto place = button_place(world, note, zoom, nullptr);
  if (!place) return;
  const core::ZIndex note_z = sticker_z_index(world, note);

  // The components are inserted straight into the underlying world, and mark_created records the
  // finished entity once, after the last of them.
  const Entity button = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(button, core::Transform{.position = place->position});
  (void)world.world.insert(button, button_geometry(*place));
  (void)world.world.insert(button, core::Fill::solid_color(reaction_white));
  (void)world.world.insert(button, button_shadow(place->side()));
  (void)world.world.insert(button, button_stroke(zoom));
  (void)world.world.insert(button, square_bounds(place->side() / 2.0f));
  (void)world.world.insert(button, core::ButtonMarker{});
  (void)world.world.insert(button, core::NonSelectable{});
  (void)world.world.insert(button, core::NonLayoutItem{});
  (void)world.world.insert(button, ReactionButtonOwner{note});
  (void)world.world.insert(button, core::ZIndex{raised_z_value(note_z.value, resting_z_offset), note_z.layer});
  (void)world.world.insert(button, core::ClickAction{std::string(reaction_click_action),
                                                     nlohmann::json{{"sticker_id", world.wire_id(note)},
                                                                    {"button_id", button.to_bits()},
                                                                    {"x", place->position.x},
                                                                    {"y", place->position.y}}});
  world.changes.mark_created(button);

  // The Parent link is what lets despawn_with_children remove the icon along with the button. Its
  // default Transform leaves it centred on the button.
  const Entity icon = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(icon, core::Parent{button});
  (void)world.world.insert(icon, core::NonSelectable{});
  (void)world.world.insert(icon, core::Transform{});
  (void)world.world.insert(icon, core::SvgIconSource{.icon = std::string(reaction_button_icon),
                                                     .atlas = std::string(icons_atlas_url),
                                                     .width = place->icon_size(),
                                                     .height = place->icon_size(),
                                                     .color = std::nullopt,
                                                     .opacity = 1.0f});
  (void)world.world.insert(icon, square_bounds(reaction_icon_half_extent(place->icon_size(), zoom)));
  (void)world.world.insert(icon, core::LocalZ{1});
  world.changes.mark_created(icon);

  core::ButtonConfig config;
  config.icon = std::string(reaction_button_icon);
  config.icon_atlas = std::string(icons_atlas_url);
  config.hover_color = reaction_hover_grey;
  // button_icon finds the icon through this field; without it the icon would be neither resized
  // nor marked when the button moves.
  config.icon_entity = icon;
  (void)core::insert_button_bundle(world, button, std::move(config));

  // Recorded last, when button and icon are complete. From here on bar_entities includes the
  // button, so it is raised and coloured with the badges.
  if (auto link = world.get_mut<StickerReactionLink>(note)) link->add_button = button;
  world.changes.mark_changed<StickerReactionLink>(note);
  apply_reaction_text_reserve(world, note);
}

void remove_reaction_button(WorldContext& world, Entity note) {
  const auto button = button_of(world, note);
  if (!button) return;
  // The icon has to go too, as nothing else would reach it once the button is forgotten.
  despawn_with_children(world, *button);
  if (auto link = world.get_mut<StickerReactionLink>(note)) link->add_button.reset();
  world.changes.mark_changed<StickerReactionLink>(note);
  apply_reaction_text_reserve(world, note);
}

void set_reaction_ui_raised(WorldContext& world, Entity note, bool raised) {
  if (!world.world.has<StickerReactionLink>(note)) return;
  const core::ZIndex note_z = sticker_z_index(world, note);
  // For a note at z 5, the raised bar sits at 10005 in the overlay layer and the resting bar at 7
  // in the note's own layer.
  const core::ZIndex wanted = raised ? core::ZIndex{raised_z_value(note_z.value, raised_z_offset), core::ZIndex::overlay_layer}
                                     : core::ZIndex{raised_z_value(note_z.value, resting_z_offset), note_z.layer};
  for (const Entity entity : bar_entities(world, note)) {
    // The link may still name an entity that has gone, and inserting into it must be avoided.
    if (!world.world.contains(entity)) continue;
    if (const auto held = world.get<core::ZIndex>(entity); held && *held == wanted) continue;
    (void)world.insert_component(entity, wanted);
    // Children are drawn at their parent's stacking but keep the draw order they were given until they are
    // recorded as restacked too: an emoji left at the note's layer would vanish under its raised badge.
    for (const Entity child : reaction_part_children(world, entity)) world.changes.mark_changed<core::ZIndex>(child);
  }
}

void update_hover_fill(WorldContext& world, Entity entity, float x, float y) {
  const auto box = rounded_box(world, entity);
  if (!box) return;
  paint_fill(world, entity, box->contains({x, y}) ? reaction_hover_grey : reaction_white);
}

void ReactionSystem::run(WorldContext& world, core::InteractionState* interaction) {
  const PointerReading pointer = read_pointer(world);
  const float zoom = current_zoom(world);
  std::optional<Entity> target = direct_target(world, pointer.hovered);
  // A deleted note is only forgotten; deactivate_note is for notes that still exist.
  if (active_sticker && !world.world.contains(*active_sticker)) active_sticker.reset();

  // Comes before the bar is raised, coloured and hit tested, because those steps read the badge
  // list from the link.
  sync_reaction_badges(world, zoom, interaction);

  if (interaction != nullptr) {
    if (interaction->dragging) {
      // Dragging clears the target, so the active note loses its button and raised bar until the
      // drag ends.
      target.reset();
    } else if (!interaction->selection.empty()) {
      // With a selection the area test replaces the directly hovered entity altogether, even when
      // it finds no note.
      target = area_target(world, pointer.position, zoom);
    }
  }

  if (target != active_sticker) {
    // The old note is put back before the new one is set up, so only one note has its bar raised.
    if (active_sticker) deactivate_note(world, *active_sticker);
    if (target) {
      create_reaction_button(world, *target, zoom);
      set_reaction_ui_raised(world, *target, true);
    }
    // Set even when there was no room for a button; the note still gets its raised bar and badge
    // hover, and the creation is tried again each frame.
    active_sticker = target;
  }

  std::optional<HoveredBadge> hovered;
  if (active_sticker) {
    const Entity note = *active_sticker;
    if (!button_of(world, note)) create_reaction_button(world, note, zoom);
    if (const auto button = button_of(world, note)) {
      const auto place = button_place(world, note, zoom, interaction);
      // An existing button that no longer has room ends the note's active state, which is why
      // active_sticker is tested again below.
      if (!place) {
        deactivate_note(world, note);
        active_sticker.reset();
      } else {
        place_button(world, *button, *place);
        size_button(world, *button, *place);
        size_button_icon(world, *button, *place);
        apply_reaction_text_reserve(world, note);
      }
    }
    if (active_sticker) {
      // Repeated each frame to lift parts that were added since the note became active; parts
      // already at that height are skipped.
      set_reaction_ui_raised(world, note, true);
      for (const Entity entity : bar_entities(world, note)) {
        update_hover_fill(world, entity, pointer.position.x, pointer.position.y);
      }
      hovered = hovered_badge(world, note, pointer.position);
    }
  }

  const bool was_hovering = last_hover.emoji.has_value();
  if (!was_hovering && !hovered) return;
  // Moving within the same badge sends nothing, so the pointer position in the payload is the one
  // at which the badge was first hovered. The same emoji on another note does count as new.
  if (was_hovering && hovered && last_hover.note == active_sticker && *last_hover.emoji == hovered->emoji) return;
  // Going straight from one badge to another sends only the new badge's event, with no hide in
  // between. A hovered badge implies an active note, so active_sticker can be dereferenced.
  if (hovered) {
    core::push_ui_event(world, std::string(reaction_badge_hover_event),
                        hover_payload(world, *active_sticker, *hovered, pointer.position, zoom));
    last_hover = Hover{active_sticker, hovered->emoji};
  } else {
    core::push_ui_event(world, std::string(reaction_badge_hover_event), nlohmann::json{{"hide", true}});
    last_hover = Hover{active_sticker, std::nullopt};
  }
}

}  // namespace quillmere::plugins::sticker
