/*
 * Forwards element-level editing calls to the text-box editing functions, after turning the
 * element into the entity that holds its text box and the point into that box's coordinates.
 * text_box_entity makes the first step, caret_point or drag_point the second, and none from either
 * ends the call with nothing done. Typing into a selection is gated separately by
 * takes_selection_typing. The second group of methods resizes a box by its own size, with its
 * rectangle entries meeting in one function. No state is kept here: whatever changes is in the
 * world passed in.
 */
#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

#include <algorithm>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"

namespace quillmere::plugins::text {

namespace {

TextPoint to_text_point(core::Vec2 point) { return TextPoint{point.x, point.y}; }

}  // namespace

bool EmbeddedTextBoxBehavior::has_text(const core::WorldContext& world, core::Entity entity) const {
  return text_box_entity(world, entity).has_value();
}

// A missing point and a point that cannot be mapped are different cases: without a point editing
// begins with none given, while a point for which caret_point answers none leaves editing
// unstarted.
void EmbeddedTextBoxBehavior::begin_editing(core::WorldContext& world, core::Entity entity,
                                            std::optional<core::Vec2> point) const {
  const auto box = text_box_entity(world, entity);
  if (!box) return;
  if (!point) {
    text_box_begin_editing(world, *box, std::nullopt);
    return;
  }
  const auto mapped = caret_point(world, entity, *point);
  if (!mapped) return;
  text_box_begin_editing(world, *box, to_text_point(*mapped));
}

// Maps through caret_point as begin_editing does, so a word is picked in the same coordinates in
// which a caret is placed.
void EmbeddedTextBoxBehavior::select_word_at(core::WorldContext& world, core::Entity entity, core::Vec2 point) const {
  const auto box = text_box_entity(world, entity);
  if (!box) return;
  if (const auto mapped = caret_point(world, entity, point)) text_box_select_word_at(world, *box, to_text_point(*mapped));
}

void EmbeddedTextBoxBehavior::end_editing(core::WorldContext& world, core::Entity entity) const {
  if (const auto box = text_box_entity(world, entity)) text_box_end_editing(world, *box);
}

// False when there is no text box, so the key counts as unhandled. The modifiers are passed by
// position, in the order shift, ctrl, alt, meta.
bool EmbeddedTextBoxBehavior::edit_key(core::WorldContext& world, core::Entity entity, std::string_view text,
                                       std::string_view key, core::KeyModifiers modifiers) const {
  const auto box = text_box_entity(world, entity);
  if (!box) return false;
  return handle_text_box_key(world, *box, text, key, modifiers.shift, modifiers.ctrl, modifiers.alt, modifiers.meta);
}

// Press and drag both map through drag_point, not caret_point, which keeps the two ends of a
// dragged selection in one coordinate space.
void EmbeddedTextBoxBehavior::pointer_down(core::WorldContext& world, core::Entity entity, core::Vec2 point) const {
  const auto box = text_box_entity(world, entity);
  if (!box) return;
  if (const auto mapped = drag_point(world, entity, point)) text_box_pointer_down(world, *box, mapped->x, mapped->y);
}

void EmbeddedTextBoxBehavior::pointer_drag(core::WorldContext& world, core::Entity entity, core::Vec2 point) const {
  const auto box = text_box_entity(world, entity);
  if (!box) return;
  if (const auto mapped = drag_point(world, entity, point)) text_box_pointer_drag(world, *box, mapped->x, mapped->y);
}

// The release point is ignored and nothing is mapped, so a release reaches the box even where
// drag_point would answer none for that position.
void EmbeddedTextBoxBehavior::pointer_up(core::WorldContext& world, core::Entity entity, core::Vec2) const {
  if (const auto box = text_box_entity(world, entity)) text_box_pointer_up(world, *box);
}

// The gate comes before the entity lookup here and in the three methods below: while
// takes_selection_typing is false they answer false or none without touching the world.
bool EmbeddedTextBoxBehavior::caret_at_edge(const core::WorldContext& world, core::Entity entity,
                                            std::string_view arrow_key) const {
  if (!takes_selection_typing()) return false;
  const auto box = text_box_entity(world, entity);
  return box && text_box_caret_at_edge(world, *box, arrow_key);
}

bool EmbeddedTextBoxBehavior::edit_with_text(core::WorldContext& world, core::Entity entity,
                                             std::optional<std::string> text) const {
  if (!takes_selection_typing()) return false;
  const auto box = text_box_entity(world, entity);
  if (!box) return false;
  // The view borrows from the by-value parameter `text`, which lives until this call returns. None
  // is handed on as none, distinct from an empty string.
  return text_box_edit_with_text(world, *box, text ? std::optional<std::string_view>(*text) : std::nullopt);
}

std::optional<std::string> EmbeddedTextBoxBehavior::selected_text(const core::WorldContext& world,
                                                                  core::Entity entity) const {
  if (!takes_selection_typing()) return std::nullopt;
  const auto box = text_box_entity(world, entity);
  if (!box) return std::nullopt;
  return text_box_selected_text(world, *box);
}

bool EmbeddedTextBoxBehavior::replace_selection(core::WorldContext& world, core::Entity entity,
                                                std::string_view text) const {
  if (!takes_selection_typing()) return false;
  const auto box = text_box_entity(world, entity);
  return box && text_box_replace_selection(world, *box, text);
}

// Answers with the element itself, the case where the element carries its own text box. Callers
// still test for none, so an answer of none turns their calls into no-ops.
std::optional<core::Entity> EmbeddedTextBoxBehavior::text_box_entity(const core::WorldContext&,
                                                                      core::Entity entity) const {
  return entity;
}

std::optional<core::Vec2> EmbeddedTextBoxBehavior::caret_point(const core::WorldContext&, core::Entity,
                                                               core::Vec2 point) const {
  return point;
}

std::optional<core::Vec2> EmbeddedTextBoxBehavior::drag_point(const core::WorldContext&, core::Entity,
                                                              core::Vec2 point) const {
  return point;
}

// False keeps caret_at_edge, edit_with_text, selected_text and replace_selection switched off;
// plain key and pointer editing does not ask this.
bool EmbeddedTextBoxBehavior::takes_selection_typing() const { return false; }

bool OwnSizeTextBoxBehavior::resizes_by_size(const core::WorldContext&, core::Entity) const { return true; }
bool OwnSizeTextBoxBehavior::uses_own_size_resize(std::uint8_t) const { return true; }

// The result of resize_to_size is dropped because this entry returns nothing; set_size_from_rect
// passes it on.
void OwnSizeTextBoxBehavior::set_size(float width, float height, bool, core::WorldContext& world,
                                      core::Entity entity) const {
  (void)resize_to_size(world, entity, width, height);
}

bool OwnSizeTextBoxBehavior::set_size_from_rect(const core::Rect& rect, bool, core::WorldContext& world,
                                                core::Entity entity) const {
  // Each side is raised to at least 1, so a rectangle collapsed to 0 by 40 resizes the box to 1 by
  // 40. Only the size is used, not the rectangle's position.
  return resize_to_size(world, entity, std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f));
}

// Goes through set_size_from_rect to share its minimum size. The `true` has no effect there, as
// that parameter is unnamed and unread.
bool OwnSizeTextBoxBehavior::resize_to_rect(const core::Rect& rect, std::uint8_t, core::WorldContext& world,
                                            core::Entity entity) const {
  return set_size_from_rect(rect, true, world, entity);
}

// A resize not made by a handle gives an empty list, which is a present value and not none; a
// handle resize names the one component under sized_component_key, the key text_component_type
// also returns.
std::optional<std::vector<std::string>> OwnSizeTextBoxBehavior::resized_component_types(bool by_handle) const {
  if (!by_handle) return std::vector<std::string>{};
  return std::vector<std::string>{std::string(sized_component_key())};
}

std::optional<std::string> OwnSizeTextBoxBehavior::text_component_type() const {
  return std::string(sized_component_key());
}

}  // namespace quillmere::plugins::text
