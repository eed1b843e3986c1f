#pragma once

// Typed access to the text components of an entity. Inserts replace the component, count one change on the
// world context and mark the component changed; the mark functions record an edit made in place.

#include <expected>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"

namespace quillmere::core::text {

inline std::expected<void, WorldError> insert_text_box_content(WorldContext& world, Entity entity,
                                                               TextBoxContent content) {
  return world.insert_component(entity, std::move(content));
}

inline std::expected<void, WorldError> insert_text_box_links(WorldContext& world, Entity entity, TextBoxLinks links) {
  return world.insert_component(entity, std::move(links));
}

inline void mark_text_box_content_changed(WorldContext& world, Entity entity) {
  world.changes.mark_changed<TextBoxContent>(entity);
}

inline void mark_text_box_links_changed(WorldContext& world, Entity entity) {
  world.changes.mark_changed<TextBoxLinks>(entity);
}

// Empty guards when the entity is gone or carries no such component.
inline Ref<TextBoxContent> text_box_content(const WorldContext& world, Entity entity) {
  return world.get<TextBoxContent>(entity);
}

inline RefMut<TextBoxContent> text_box_content_mut(const WorldContext& world, Entity entity) {
  return world.get_mut<TextBoxContent>(entity);
}

inline Ref<TextBoxLinks> text_box_links(const WorldContext& world, Entity entity) {
  return world.get<TextBoxLinks>(entity);
}

inline RefMut<TextBoxLinks> text_box_links_mut(const WorldContext& world, Entity entity) {
  return world.get_mut<TextBoxLinks>(entity);
}

}  // namespace quillmere::core::text
