#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"

namespace quillmere::plugins::text {

namespace {

TextPoint to_text_point(core::Vec2 point) { return TextPoint{point.x, point.y}; }

}  // namespace

bool EmbeddedTextBoxBehavior::has_text(const core::WorldContext& world, core::Entity entity) const {
  return text_box_entity(world, entity).has_value();
}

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

void EmbeddedTextBoxBehavior::select_word_at(core::WorldContext& world, core::Entity entity, core::Vec2 point) const {
  const auto box = text_box_entity(world, entity);
  if (!box) return;
  if (const auto mapped = caret_point(world, entity, point)) text_box_select_word_at(world, *box, to_text_point(*mapped));
}

void EmbeddedTextBoxBehavior::end_editing(core::WorldContext& world, core::Entity entity) const {
  if (const auto box = text_box_entity(world, entity)) text_box_end_editing(world, *box);
}

bool EmbeddedTextBoxBehavior::edit_key(core::WorldContext& world, core::Entity entity, std::string_view text,
                                       std::string_view key, core::KeyModifiers modifiers) const {
  const auto box = text_box_entity(world, entity);
  if (!box) return false;
  return handle_text_box_key(world, *box, text, key, modifiers.shift, modifiers.ctrl, modifiers.alt, modifiers.meta);
}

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

void EmbeddedTextBoxBehavior::pointer_up(core::WorldContext& world, core::Entity entity, core::Vec2) const {
  if (const auto box = text_box_entity(world, entity)) text_box_pointer_up(world, *box);
}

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

bool EmbeddedTextBoxBehavior::takes_selection_typing() const { return false; }

}  // namespace quillmere::plugins::text
