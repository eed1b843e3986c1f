#pragma once

// Typed access to the frame components of an entity: empty guards when the entity is gone or lacks the
// component; the mark functions record an edit made in place through a guard.

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {

inline core::Ref<Frame> world_get_frame(const core::WorldContext& world, core::Entity entity) {
  return world.get<Frame>(entity);
}

inline core::RefMut<Frame> world_get_frame_mut(const core::WorldContext& world, core::Entity entity) {
  return world.get_mut<Frame>(entity);
}

inline core::Ref<FrameContent> world_get_frame_content(const core::WorldContext& world, core::Entity entity) {
  return world.get<FrameContent>(entity);
}

inline core::Ref<FrameTitleLink> world_get_frame_title_link(const core::WorldContext& world, core::Entity entity) {
  return world.get<FrameTitleLink>(entity);
}

inline void mark_frame_changed(core::WorldContext& world, core::Entity entity) {
  world.changes.mark_changed<Frame>(entity);
}

inline void mark_frame_content_changed(core::WorldContext& world, core::Entity entity) {
  world.changes.mark_changed<FrameContent>(entity);
}

}  // namespace quillmere::plugins::frame
