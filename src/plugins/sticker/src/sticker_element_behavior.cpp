/*
 * Answers the host's questions about a single note: whether a point hits it, what frame surrounds
 * it, how it resizes and whether its text may be edited. Hit tests and frames start from the
 * transform and bounding box, then add room for the reactions, whose size on the board depends on
 * the view zoom. A resize goes the other way: it writes the geometry first and then derives text
 * box, bounds and shadow from the new sides, so the four stay in agreement. The class keeps no
 * state; what it needs is read from the world at the time of the call.
 */
#include "sticker_element_behavior.hpp"

#include <algorithm>
#include <cmath>

#include "model/sticker_factory.hpp"
#include "geometry/sticker_geometry.hpp"
#include "geometry/reaction_geometry.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_edit_guard.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"

namespace quillmere::plugins::sticker {

namespace {

using core::text::TextBoxContent;

// Zoom is used as a divisor for the reaction strip, so this floor keeps a zero, negative or tiny
// zoom from giving an infinite, reversed or enormous frame.
constexpr float min_view_zoom = 0.01f;

// The pointer's point as the text box hooks take it; a point that is not finite stands for no point.
std::optional<core::text::TextPoint> note_text_point(core::Vec2 point) {
  // Both coordinates have to be finite; one bad value discards the whole point rather than half of
  // it.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  return core::text::TextPoint{point.x, point.y};
}

float world_view_zoom(const core::WorldContext& world) {
  const auto* zoom = world.resource<core::ViewZoom>();
  // A world without the resource is treated as unscaled, so screen pixels and world units are the
  // same.
  if (zoom == nullptr) return 1.0f;
  return zoom->zoom >= min_view_zoom ? zoom->zoom : min_view_zoom;  // a NaN zoom counts as the minimum
}

// The reaction buttons' span, or none when the note has no button with a transform and a rounded-rectangle
// geometry. Buttons are placed by their centre, in world units, without parent or rotation.
std::optional<ButtonSpan> reaction_button_span(const core::WorldContext& world, core::Entity note) {
  // The badges and the add button are gathered into one list first, so that both kinds pass
  // through the same checks and the same arithmetic below.
  std::vector<core::Entity> buttons;
  {
    const auto link = world.get<StickerReactionLink>(note);
    if (!link) return std::nullopt;
    for (const ReactionBadge& badge : link->badges) buttons.push_back(badge.entity);
    if (link->add_button) buttons.push_back(*link->add_button);
  }
  std::optional<ButtonSpan> span;
  for (const core::Entity button : buttons) {
    const auto transform = world.get<core::Transform>(button);
    const auto geometry = world.get<core::Geometry>(button);
    // A button that lacks a part or has another shape is skipped, and the rest still count. If
    // none qualifies, span stays empty and the caller sees no button area.
    if (!transform || !geometry || geometry->kind != core::Geometry::rounded_rect) continue;
    // The first two geometry values are full width and height, while the position is the centre,
    // hence the halves.
    const float half_width = geometry->values[0] / 2.0f;
    const float left = transform->position.x - half_width;
    const float right = transform->position.x + half_width;
    // World y grows downwards, so the bottom is the centre plus half the height, and the lowest
    // button is the one with the largest value.
    const float bottom = transform->position.y + geometry->values[1] / 2.0f;
    // The first usable button sets the span; starting from zeros instead would stretch it to the
    // world's origin. Later ones only widen it, gaps included: buttons 20 wide centred at x 0 and
    // 50 give -10 to 60.
    if (!span) {
      span = ButtonSpan{left, right, bottom};
      continue;
    }
    span->left = std::min(span->left, left);
    span->right = std::max(span->right, right);
    span->bottom = std::max(span->bottom, bottom);
  }
  return span;
}

// The edge margin goes on the left, top and right; the bottom gets only the space the caller asks
// for, which is where the reaction row sits.
core::Rect grown_note_frame(const core::Rect& note, float below) {
  const float margin = note_edge_margin(note);
  return core::Rect{note.min_x - margin, note.min_y - margin, note.max_x + margin, note.max_y + below};
}

// The text box's inset from the note's edges, on both sides together.
float text_inset(float smaller) { return 2.0f * std::max(0.07f * smaller, 8.0f); }

// Growth multiplies the font already there, so this must run once per resize; a second call with
// the same numbers would scale the text again.
void refit_note_text(core::WorldContext& world, core::Entity entity, float width, float height, float growth) {
  {
    auto box = world.get_mut<TextBoxContent>(entity);
    if (box) {
      // The inset follows the smaller side and never drops below 8 per edge. A 200 by 200 note
      // loses 28 and gets a text box of 172; a 100 by 100 note would lose 14 by the percentage,
      // but loses 16.
      const float inset = text_inset(smaller_side(width, height));
      // On a tiny note the inset can exceed the side, so the box is held to at least 1 in both
      // directions.
      box->width = std::max(width - inset, 1.0f);
      box->height = std::max(height - inset, 1.0f);
      // Both the set size and the effective size are scaled, so their ratio survives the resize.
      box->font_size *= growth;
      box->effective_font_size *= growth;
      // The stored layout belongs to the old width and font, so it is flagged for a new one.
      box->layout_dirty = true;
    }
  }
  world.changes.mark_changed<TextBoxContent>(entity);
}

// Bounds are centred on the note's origin: 200 by 100 becomes -100 to 100 across and -50 to 50
// down.
void refit_note_bounds(core::WorldContext& world, core::Entity entity, float width, float height) {
  {
    auto bounds = world.get_mut<core::BoundingBox>(entity);
    if (bounds) *bounds = core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  }
  world.changes.mark_changed<core::BoundingBox>(entity);
}

// The shadow grows with the note; its colour and trapezoid widths stay.
void refit_note_shadow(core::WorldContext& world, core::Entity entity, float smaller) {
  {
    auto shadow = world.get_mut<core::Shadow>(entity);
    if (shadow) {
      shadow->offset_x = 0.0f;
      // A smaller side of 200 gives an offset of 2 and a blur of 30. These are computed from the
      // side, not multiplied by growth, so repeated resizes cannot drift.
      shadow->offset_y = 0.01f * smaller;
      shadow->blur_radius = 0.15f * smaller;
    }
  }
  world.changes.mark_changed<core::Shadow>(entity);
}

}  // namespace

bool resize_sticker(core::WorldContext& world, core::Entity entity, float width, float height) {
  // A NaN or infinite side would be written into every component and saved; refuse it instead.
  if (!std::isfinite(width) || !std::isfinite(height)) return false;
  const float new_width = std::max(width, 1.0f);
  const float new_height = std::max(height, 1.0f);
  float old_width = 0.0f;
  float old_height = 0.0f;
  {
    auto geometry = world.get_mut<core::Geometry>(entity);
    // This check comes before the first write, so a refusal leaves the note untouched.
    if (!geometry || geometry->kind != core::Geometry::rect) return false;
    // The old sides must be read before they are overwritten, since growth is measured against
    // them.
    old_width = geometry->values[0];
    old_height = geometry->values[1];
    geometry->values[0] = new_width;
    geometry->values[1] = new_height;
  }
  world.changes.mark_changed<core::Geometry>(entity);
  // Growth is the mean of the two side ratios: from 200 by 200 to 300 by 200 it is (1.5 + 1) / 2 =
  // 1.25, so a 16 font becomes 20. Old sides are held to at least 1 to avoid dividing by zero, and
  // the result to at least 0.001 so that the font never collapses to nothing.
  const float growth =
      std::max((new_width / std::max(old_width, 1.0f) + new_height / std::max(old_height, 1.0f)) / 2.0f, 0.001f);
  refit_note_text(world, entity, new_width, new_height, growth);
  refit_note_bounds(world, entity, new_width, new_height);
  refit_note_shadow(world, entity, smaller_side(new_width, new_height));
  return true;
}

bool sticker_editing_allowed(const core::WorldContext& world, core::Entity entity) {
  const auto* guard = world.resource<core::text::TextEditGuard>();
  if (guard == nullptr || !guard->enabled) return true;
  const auto owner = world.get<core::EntityOwner>(entity);
  // A note without an owner, or with an empty owner id, is open to everybody even while the guard
  // is on.
  return !owner || owner->user_id.empty() || owner->user_id == guard->user_id;
}

float sticker_reaction_bar_scale(const core::WorldContext& world, core::Entity entity, const core::Rect& note) {
  std::vector<ReactionGroup> groups;
  // A note without reactions keeps an empty group list, and the scale is still computed for it.
  if (const auto reactions = world.get<StickerReactions>(entity)) groups = group_reactions_by_emoji(reactions->reactions);
  const float zoom = world_view_zoom(world);
  const float width = note.width();
  const float height = note.height();
  // The compact choice is made from the same width, height and zoom as the scale, so the two
  // cannot disagree about the bar's layout.
  return reaction_bar_scale(width, height, zoom, groups, reaction_bar_compact(width, height, zoom),
                            selection_frame_bar_cap);
}

bool StickerElementBehavior::contains_point(core::Vec2 point, const core::Transform& transform,
                                            const core::BoundingBox& bounds) const {
  return note_contains(point, transform, bounds, 1.0f);
}

bool StickerElementBehavior::hit_test(core::Vec2 point, const core::Transform& transform,
                                      const core::BoundingBox& bounds, const core::WorldContext& world,
                                      core::Entity entity, float tolerance) const {
  // Written so that a NaN also fails the comparison and falls back to the minimum, as in
  // world_view_zoom.
  const float zoom = tolerance >= min_view_zoom ? tolerance : min_view_zoom;
  // The note's own area is tried first; the button entities are looked up only when it misses.
  if (note_contains(point, transform, bounds, zoom)) return true;
  const auto buttons = reaction_button_span(world, entity);
  return buttons && note_or_buttons_contain(point, transform, bounds, *buttons);
}

// The 30 below is in world units here: this frame does not know the zoom.
core::OrientedRect StickerElementBehavior::outline_bounds(const core::Transform& transform,
                                                          const core::BoundingBox& bounds) const {
  return core::OrientedRect{grown_note_frame(note_rect(transform, bounds), reaction_strip_pixels), transform.rotation};
}

core::OrientedRect StickerElementBehavior::oriented_bounds(const core::Transform& transform,
                                                           const core::BoundingBox& bounds,
                                                           const core::WorldContext& world,
                                                           core::Entity entity) const {
  const core::Rect note = note_rect(transform, bounds);
  // The strip is a screen measure, so dividing by zoom turns it into world units: at zoom 2 and
  // bar scale 1 it takes half of reaction_strip_pixels on the board.
  const float below = reaction_strip_pixels * sticker_reaction_bar_scale(world, entity, note) / world_view_zoom(world);
  return core::OrientedRect{grown_note_frame(note, below), transform.rotation};
}

// With the ratio kept, both sides grow by the same factor, and the mean growth in resize_sticker
// equals that factor.
bool StickerElementBehavior::keeps_aspect_ratio(const core::WorldContext&, core::Entity) const { return true; }
std::uint8_t StickerElementBehavior::handle_mode(const core::WorldContext&, core::Entity) const { return 1; }
bool StickerElementBehavior::resize_to_size(core::WorldContext& world, core::Entity entity, float width,
                                            float height) const {
  return resize_sticker(world, entity, width, height);
}

std::string_view StickerElementBehavior::sized_component_key() const { return StickerFactory::kind_name; }

void StickerElementBehavior::begin_editing(core::WorldContext& world, core::Entity entity,
                                           std::optional<core::Vec2> point) const {
  if (!sticker_editing_allowed(world, entity)) return;
  // Wrapping an optional in std::optional this way copies it instead of nesting it, so a missing
  // click and a click that is not finite both arrive as an empty point.
  text::text_box_begin_editing(world, entity, point ? std::optional(note_text_point(*point)) : std::nullopt);
}

void StickerElementBehavior::select_word_at(core::WorldContext& world, core::Entity entity, core::Vec2 point) const {
  text::text_box_select_word_at(world, entity, note_text_point(point));
}

}  // namespace quillmere::plugins::sticker
