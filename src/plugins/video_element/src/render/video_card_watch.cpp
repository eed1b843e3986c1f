/*
 * Tells the card renderer which entities it draws and which component types concern it, through
 * one world lookup and one fixed list, with no state kept about single cards.
 */
#include "render/video_card_watch.hpp"

#include <array>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/video_element/components.hpp"

namespace quillmere::plugins::video_element {

bool owns_video_card(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<core::Transform>(entity) && world.world.has<VideoSource>(entity);
}

std::span<const core::TypeId> video_card_watched_components() {
  // Static because the returned span only points at these elements: with a local array the caller
  // would hold a view of destroyed memory.
  static const std::array<core::TypeId, 6> watched{
      core::TypeId::of<core::Transform>(), core::TypeId::of<VideoSource>(), core::TypeId::of<core::BoundingBox>(),
      core::TypeId::of<core::ZIndex>(),    core::TypeId::of<core::ZOrder>(), core::TypeId::of<core::Parent>()};
  return watched;
}

}  // namespace quillmere::plugins::video_element
