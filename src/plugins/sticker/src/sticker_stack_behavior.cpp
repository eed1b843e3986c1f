/*
 * Gives the host the behaviour of a sticker stack: a card whose title is a separate label entity.
 * Bounds and hit tests use the card's frame rectangle, while text questions are led to the label
 * through the stack's visual link. A resize therefore touches two entities, first the card and
 * then the label, and still succeeds when there is no label. Points for the caret and for text
 * drags are checked for finite values and then mapped from the card to the title.
 */
#include "sticker_stack_behavior.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "geometry/sticker_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"

namespace quillmere::plugins::sticker {

namespace {

// The "sticker-stack" element data carries the stack; it is also what a resize or a title edit changes.
constexpr std::string_view stack_registry_key = "sticker-stack";
// A card never gets smaller than this on either side.
constexpr float min_card_side = 32.0f;

// Turns a point with a NaN or infinite coordinate into no point, which map_point_to_stack_title
// passes on as no point.
std::optional<core::Vec2> finite_card_point(core::Vec2 point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  return point;
}

// The title rectangle is worked out from the card's size alone, so the position written here is
// relative to the card and not a place on the board.
void place_title_label(core::WorldContext& world, core::Entity label, const StackTitleRect& title) {
  {
    auto transform = world.get_mut<core::Transform>(label);
    if (transform) transform->position = core::Vec2{title.left, title.top};
  }
  world.changes.mark_changed<core::Transform>(label);
  {
    auto bounds = world.get_mut<core::BoundingBox>(label);
    // The label's origin is its top left corner, so its bounds start at 0, 0, unlike the card's,
    // which are centred.
    if (bounds) *bounds = core::BoundingBox{{0.0f, 0.0f}, {title.width, title.height}};
  }
  world.changes.mark_changed<core::BoundingBox>(label);
}

// The title keeps one line clipped to its band, its font scaled by the card's mean growth.
void refit_title_text(core::WorldContext& world, core::Entity label, const StackTitleRect& title, float growth) {
  {
    auto box = world.get_mut<core::text::TextBoxContent>(label);
    if (box) {
      box->width = title.width;
      box->height = title.height;
      // The font is multiplied in place, so this must run once per resize, with the growth
      // measured from the card's previous size.
      box->font_size *= growth;
      box->effective_font_size *= growth;
      // These settings are written again on each resize, so a label that had other fitting options
      // returns to one clipped line.
      box->sticky_fit = false;
      box->overflow_clip = true;
      box->single_line = true;
      box->single_line_fit = true;
      // A wrap width kept from before would belong to the old band, so it is cleared before the
      // new layout is made.
      box->auto_fit_wrap_width.reset();
      box->layout_dirty = true;
    }
  }
  world.changes.mark_changed<core::text::TextBoxContent>(label);
}

}  // namespace

std::optional<core::Entity> stack_title_entity(const core::WorldContext& world, core::Entity stack) {
  const auto link = world.get<StickerStackVisualLink>(stack);
  // The link can be absent, hold no label, or name an entity that has since left the world. All
  // three count as no title, so callers need only one test.
  if (!link || !link->title_label || !world.world.contains(*link->title_label)) return std::nullopt;
  return *link->title_label;
}

std::optional<core::Vec2> map_point_to_stack_title(const core::WorldContext& world, core::Entity stack,
                                                   std::optional<core::Vec2> point) {
  // An empty point passes through unchanged, which lets callers hand over the result of
  // finite_card_point without testing it.
  if (!point) return std::nullopt;
  const auto card = world.get<StickerStack>(stack);
  if (!card) return std::nullopt;
  // The card's current size is read at call time, so the mapping stays right after a resize.
  return card_point_to_title(card->width, card->height, *point);
}

// False is returned only before the first write: for a side that is not finite, or an entity
// without a StickerStack. From then on the resize counts as done.
bool resize_sticker_stack(core::WorldContext& world, core::Entity stack, float width, float height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return false;
  // A request for 10 by 400 gives a card of 32 by 400; the title and the growth below use these
  // held sides, not the requested ones.
  const float new_width = std::max(width, min_card_side);
  const float new_height = std::max(height, min_card_side);
  float old_width = 1.0f;
  float old_height = 1.0f;
  {
    auto card = world.get_mut<StickerStack>(stack);
    if (!card) return false;
    // The old sides are saved before being overwritten, and held to at least 1 because growth
    // divides by them.
    old_width = std::max(card->width, 1.0f);
    old_height = std::max(card->height, 1.0f);
    card->width = new_width;
    card->height = new_height;
  }
  world.changes.mark_changed<StickerStack>(stack);
  // The handle inside is written through without a test of its own, so this check is what keeps a
  // stack without bounds from being dereferenced.
  if (world.world.has<core::BoundingBox>(stack)) {
    {
      auto bounds = world.get_mut<core::BoundingBox>(stack);
      *bounds = core::BoundingBox{{-new_width / 2.0f, -new_height / 2.0f}, {new_width / 2.0f, new_height / 2.0f}};
    }
    world.changes.mark_changed<core::BoundingBox>(stack);
  }
  const StackTitleRect title = stack_title_rect(new_width, new_height);
  const auto label = stack_title_entity(world, stack);
  // Without a label the card and its bounds are already resized, so this is a success, not a
  // failure.
  if (!label) return true;
  place_title_label(world, *label, title);
  // The mean of both side ratios: going from 320 by 320 to 320 by 160 gives (0.5 + 1) / 2 = 0.75,
  // so a 20 font becomes 15. The floor keeps the font above zero.
  const float growth = std::max((new_height / old_height + new_width / old_width) / 2.0f, 0.001f);
  refit_title_text(world, *label, title, growth);
  return true;
}

core::Rect StickerStackElementBehavior::world_bounds(const core::Transform& transform,
                                                     const core::BoundingBox& bounds) const {
  return core::transformed_aabb(stack_frame_rect(bounds), transform);
}

bool StickerStackElementBehavior::contains_point(core::Vec2 point, const core::Transform& transform,
                                                 const core::BoundingBox& bounds) const {
  const core::Rect box = world_bounds(transform, bounds);
  // The edges count as inside. A NaN coordinate fails these comparisons, so such a point never
  // hits.
  return point.x >= box.min_x && point.x <= box.max_x && point.y >= box.min_y && point.y <= box.max_y;
}

bool StickerStackElementBehavior::hit_test(core::Vec2 point, const core::Transform& transform,
                                           const core::BoundingBox& bounds, const core::WorldContext&, core::Entity,
                                           float) const {
  // The last argument, which carries the zoom for notes, is ignored: a stack's hit area is the
  // same in world units at any zoom.
  return contains_point(point, transform, bounds);
}

core::Vec2 StickerStackElementBehavior::center(const core::Transform& transform,
                                               const core::BoundingBox& bounds) const {
  // The centre is taken from the same frame rectangle as world_bounds, not from the raw bounds, so
  // it belongs to the frame the user sees.
  return core::rect_center(core::placed_bounds(stack_frame_rect(bounds), transform));
}

core::OrientedRect StickerStackElementBehavior::outline_bounds(const core::Transform& transform,
                                                               const core::BoundingBox& bounds) const {
  return core::OrientedRect{world_bounds(transform, bounds), transform.rotation};
}

core::OrientedRect StickerStackElementBehavior::oriented_bounds(const core::Transform& transform,
                                                                const core::BoundingBox& bounds,
                                                                const core::WorldContext&, core::Entity) const {
  return outline_bounds(transform, bounds);
}

bool StickerStackElementBehavior::keeps_aspect_ratio(const core::WorldContext&, core::Entity) const { return true; }
std::uint8_t StickerStackElementBehavior::handle_mode(const core::WorldContext&, core::Entity) const { return 1; }
bool StickerStackElementBehavior::resize_to_size(core::WorldContext& world, core::Entity entity, float width,
                                                 float height) const {
  return resize_sticker_stack(world, entity, width, height);
}

std::string_view StickerStackElementBehavior::sized_component_key() const { return stack_registry_key; }

// True even when the label is missing; text_box_entity is the one that then reports no entity, so
// a caller must still test its result.
bool StickerStackElementBehavior::has_text(const core::WorldContext&, core::Entity) const { return true; }

std::optional<core::Entity> StickerStackElementBehavior::text_box_entity(const core::WorldContext& world,
                                                                          core::Entity entity) const {
  return stack_title_entity(world, entity);
}

std::optional<core::Vec2> StickerStackElementBehavior::caret_point(const core::WorldContext& world, core::Entity entity,
                                                                   core::Vec2 point) const {
  // The result is empty for a point that is not finite or an entity without a StickerStack. A
  // missing label is not checked here.
  return map_point_to_stack_title(world, entity, finite_card_point(point));
}

std::optional<core::Vec2> StickerStackElementBehavior::drag_point(const core::WorldContext& world, core::Entity entity,
                                                                  core::Vec2 point) const {
  // The same mapping as for the caret, so a text selection starts and continues in one coordinate
  // system.
  return map_point_to_stack_title(world, entity, finite_card_point(point));
}

}  // namespace quillmere::plugins::sticker
